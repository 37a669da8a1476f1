/*
 * Exercises the edit model with no widget: its defaults, the clamping of setters, the view
 * geometry, the repair of stale positions and the split of text into lines. Each test builds its
 * own model over FakeMetrics, so the expected pixels can be worked out by hand from the fixed
 * character sizes. Geometry is read after ResizeView. Where a test writes lines or caret fields
 * directly, it calls UpdateView before reading the result, since that call restores the rules.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"

namespace {
// The two NUL bytes that end the last line. The count constructor is needed because a plain
// literal would stop at its first NUL and give an empty string.
const std::string NN(2, '\0');
}

TEST(VekEditModel, NewControlHoldsOneEmptyLineAndTheDefaults) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  ASSERT_EQ(1, m.Lines().Count());
  EXPECT_EQ(NN, m.Lines().Get(0));
  EXPECT_EQ("", m.GetText());
  EXPECT_EQ(4, m.TopMargin());
  EXPECT_EQ(10, m.LeftMargin());
  EXPECT_EQ(2, m.ScrollStep());
  EXPECT_TRUE(m.CurSetMode());
  EXPECT_EQ(0x000000u, m.SelColor());
  EXPECT_EQ(0x808000u, m.CREOFcolor());
  EXPECT_EQ(6, m.TabCount());
  EXPECT_TRUE(m.ShowEOF() && m.ShowCR() && m.ShowDblSpace());
  EXPECT_EQ(0xF8000, m.UndoBuf());
  EXPECT_EQ(0, m.LineSpace());
  EXPECT_FALSE(m.ShowUnderLine() || m.AutoIndent() || m.ReadOnly() || m.HorzScrollBar() || m.AutoWrap());
  EXPECT_EQ(TBorderStyle::bsNone, m.BorderStyle());
  EXPECT_EQ(0xFFFFFFu, m.Color());
  EXPECT_EQ("FixedSys", m.Font().Name);
  EXPECT_EQ(14, m.Font().Size);
  // Agrees with 14 points at 96 dots per inch: 14 * 96 / 72 = 18.67, rounded to 19 and negated.
  EXPECT_EQ(-19, m.Font().Height());
  EXPECT_TRUE(m.VertScrollBar() && m.WordWrap() && m.WantTabs() && m.ColorPrintF());
  EXPECT_EQ(72, m.Column());
  EXPECT_EQ(">", m.Inyostr());
  EXPECT_EQ(0xFF0000u, m.URLColor());
  EXPECT_EQ(0x808080u, m.InyoColor());
  EXPECT_EQ(0x000000u, m.UlineColor());
  EXPECT_EQ("TVekEdit Ver1.18Beta", m.Version());
  EXPECT_FALSE(m.ShowLineNumber());
  EXPECT_EQ(5, m.LineNoColumn());
  EXPECT_FALSE(m.SingleByteMode());
  EXPECT_TRUE(m.InsertMode);
  EXPECT_EQ(10, m.TextLeft);
  EXPECT_EQ(0, m.GutterWidth);
}

TEST(VekEditModel, SettersClampToTheirRanges) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  // Setter and getter are paired as lambdas so that one loop covers every property. An
  // out-of-range value lands on the nearest bound: TabCount 9 gives 8, Column 5 gives 10, while
  // Column 200 is kept.
  struct Case {
    const char* name;
    std::function<void(int)> set;
    std::function<int()> get;
    int value, expected;
  } cases[] = {
      {"TabCount 0", [&](int v) { m.SetTabCount(v); }, [&] { return m.TabCount(); }, 0, 1},
      {"TabCount 9", [&](int v) { m.SetTabCount(v); }, [&] { return m.TabCount(); }, 9, 8},
      {"LineNoColumn 0", [&](int v) { m.SetLineNoColumn(v); }, [&] { return m.LineNoColumn(); }, 0, 1},
      {"LineNoColumn 6", [&](int v) { m.SetLineNoColumn(v); }, [&] { return m.LineNoColumn(); }, 6, 5},
      {"TopMargin -3", [&](int v) { m.SetTopMargin(v); }, [&] { return m.TopMargin(); }, -3, 0},
      {"TopMargin 31", [&](int v) { m.SetTopMargin(v); }, [&] { return m.TopMargin(); }, 31, 30},
      {"LeftMargin -3", [&](int v) { m.SetLeftMargin(v); }, [&] { return m.LeftMargin(); }, -3, 0},
      {"LeftMargin 31", [&](int v) { m.SetLeftMargin(v); }, [&] { return m.LeftMargin(); }, 31, 30},
      {"LineSpace 150", [&](int v) { m.SetLineSpace(v); }, [&] { return m.LineSpace(); }, 150, 100},
      {"LineSpace -1", [&](int v) { m.SetLineSpace(v); }, [&] { return m.LineSpace(); }, -1, 0},
      {"Column 5", [&](int v) { m.SetColumn(v); }, [&] { return m.Column(); }, 5, 10},
      {"Column 200", [&](int v) { m.SetColumn(v); }, [&] { return m.Column(); }, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(c.value);
    EXPECT_EQ(c.expected, c.get());
  }
}

TEST(VekEditModel, LineHeightAddsLineSpaceRoundedHalfToEven) {
  FakeMetrics fm;
  fm.height = 19;
  TVekEditModel m(fm);
  // The top margin takes 4 pixels, which leaves 87 for rows: exactly three rows of 29, or four of
  // 21 with 3 pixels over.
  m.ResizeView(200, 4 + 29 * 3);
  // The space is a percentage of the height and is rounded before it is added: 50% of 19 is 9.5,
  // which becomes 10 and gives 29. Rounding the sum 28.5 to even would give 28. A space of 150 is
  // first clamped to 100, hence 38.
  struct Case {
    int space, lineHeight;
  } cases[] = {{0, 19}, {50, 29}, {15, 22}, {150, 38}, {10, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    m.SetLineSpace(c.space);
    EXPECT_EQ(c.lineHeight, m.LineHeight);
    EXPECT_EQ((29 * 3) / c.lineHeight, m.VisibleLines);
    // A fifth of the visible rows, rounded up: 4 rows give 1, 12 rows give 3.
    EXPECT_EQ((m.VisibleLines + 4) / 5, m.BottomPad);
  }
  // The loop leaves the line height at 21, yet the marks follow the character height: 19 * 0.2 and
  // 19 * 0.8.
  EXPECT_EQ(4, m.CrMarkTop);      // 3.8
  EXPECT_EQ(15, m.CrMarkBottom);  // 15.2
}

TEST(VekEditModel, AssigningTheSameValueAgainChangesNothing) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  // The setters return whether the value changed, so assigning a default reports false.
  EXPECT_FALSE(m.SetWordWrap(true));
  EXPECT_FALSE(m.SetColumn(72));
  EXPECT_FALSE(m.SetBorderStyle(TBorderStyle::bsNone));
  EXPECT_FALSE(m.SetHorzScrollBar(false));
  EXPECT_FALSE(m.SetVertScrollBar(true));
  EXPECT_TRUE(m.SetHorzScrollBar(true));
  EXPECT_EQ(m.SystemHScrollHeight, m.HScrollBarHeight);
  EXPECT_TRUE(m.SetVertScrollBar(false));
  EXPECT_EQ(0, m.VScrollBarWidth);
}

TEST(VekEditModel, ColoursAreStoredResolvedToRgb) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  m.SetColor(clWindow);
  EXPECT_EQ(ClassicSystemColor(5), m.Color());
  m.SetSelColor(clHighlight);
  EXPECT_EQ(ClassicSystemColor(13), m.SelColor());
  m.SetURLColor(0x12345678);  // not a system colour: the high byte is dropped
  EXPECT_EQ(0x345678u, m.URLColor());
  TVekFont f;
  f.Color = clWindowText;
  m.SetFont(f);
  EXPECT_EQ(ClassicSystemColor(8), m.Font().Color);
}

TEST(VekEditModel, GeometryFollowsTheClientSize) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  // Width 400 less the left margin 10 is 390, and a fifth of that is the scroll step 78. Height
  // 200 less the top margin 4 is 196, which holds 12 whole rows of 16.
  m.ResizeView(400, 200);
  EXPECT_EQ(390, m.TextWidth);
  EXPECT_EQ(196, m.TextHeight);
  EXPECT_EQ(12, m.VisibleLines);
  EXPECT_EQ(3, m.BottomPad);
  EXPECT_EQ(78, m.HScrollStep);
  EXPECT_EQ((TVekRect{10, 0, 400, 12 * 16 + 4}), m.TextRect);
  EXPECT_EQ((TVekRect{0, 4, 400, 12 * 16 + 4}), m.LinesRectangle);
  AnsiString text;
  for (int i = 0; i < 99; ++i) text += "x\r\n";
  m.SetText(text);
  EXPECT_EQ(100, m.Lines().Count());
  EXPECT_EQ(100 + 3 - 12 - 1, m.MaxTopLine);
  EXPECT_EQ(90, m.VScrollMax);
  EXPECT_TRUE(m.VScrollEnabled);
  m.SetCurSetMode(false);
  EXPECT_EQ(78, m.CaretHPad);
}

TEST(VekEditModel, CollapsedPaneKeepsGeometryPositive) {
  FakeMetrics fm;
  // Zero metrics must be raised to at least 1, because the row count is a division by the line
  // height.
  fm.avg = 0;
  fm.height = 0;
  TVekEditModel m(fm);
  m.CreateView();
  for (auto size : {std::pair{0, 0}, std::pair{-5, -5}, std::pair{3, 2}}) {
    SCOPED_TRACE(size.first);
    m.ResizeView(size.first, size.second);
    EXPECT_GE(m.CharWidth, 1);
    EXPECT_GE(m.LineHeight, 1);
    EXPECT_GE(m.TextWidth, 1);
    EXPECT_GE(m.HScrollStep, 1);
    EXPECT_EQ(0, m.VisibleLines);
    // With no visible rows the last index lies before the first, so a loop from first to last runs
    // zero times.
    EXPECT_LT(m.LastVisibleLine(), m.FirstVisibleLine());
    m.UpdateView();
  }
}

TEST(VekEditModel, UpdateViewReestablishesTheLastLineAndClampsPositions) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  m.ResizeView(400, 200);
  // These positions all lie beyond the single line that remains after Clear, so each has to be
  // pulled back to 0.
  m.CaretLine = 40;
  m.CaretCol = 9;
  m.SelAnchorLine = 7;
  m.TopLine = 30;
  m.Lines().Clear();
  m.UpdateView();
  ASSERT_EQ(1, m.Lines().Count());
  EXPECT_EQ(NN, m.Lines().Get(0));
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(0, m.CaretCol);
  EXPECT_EQ(0, m.SelAnchorLine);
  EXPECT_EQ(0, m.TopLine);

  // The caret never stays on the second byte of a double-byte character.
  m.Lines().Put(0, Sj("a表b") + NN);
  // "a" is byte 0, the double-byte character bytes 1 and 2, "b" byte 3. Column 2 would split the
  // character, so the caret moves back to 1, at 8 pixels; column 3 is at 8 + 16 = 24.
  m.CaretCol = 2;
  m.UpdateView();
  EXPECT_EQ(1, m.CaretCol);
  EXPECT_EQ(8, m.CaretPixelX);
  m.CaretCol = 3;
  m.UpdateView();
  EXPECT_EQ(24, m.CaretPixelX);
}

TEST(VekEditModel, SetTextAlwaysEndsInTwoNulBytes) {
  FakeMetrics fm;
  TVekEditModel m(fm);
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {NN}},
      {"starts_with_nul", std::string("\0abc", 4), {NN}},
      {"nul_nul", NN, {NN}},
      {"abc", "abc", {"abc" + NN}},
      {"abc_nul", std::string("abc\0", 4), {"abc" + NN}},
      {"abc_crlf", "abc\r\n", {"abc\r\n", NN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dirty state set before every case, so that the checks below prove SetText resets it.
    m.CaretLine = 5;
    m.Modified = true;
    m.SetText(c.text);
    std::vector<std::string> got;
    for (int i = 0; i < m.Lines().Count(); ++i) got.push_back(m.Lines().Get(i));
    EXPECT_EQ(c.lines, got);
    EXPECT_EQ(0, m.CaretLine);
    EXPECT_FALSE(m.Modified);
  }
  // GetText leaves out the closing NUL bytes and keeps every break as given, a lone CR included.
  for (std::string t : {"a\r\nb", "x", "\r\n\r\n", "a\rb"}) {
    m.SetText(t);
    EXPECT_EQ(t, m.GetText());
  }
  m.Clear();
  EXPECT_EQ(1, m.Lines().Count());
  EXPECT_EQ("", m.GetText());
}
