/*
 * Checks what the painter would draw, without drawing it. Each test sets up an edit model, has the
 * painter turn it into a plan of operations, and picks operations by role and line to compare
 * their text, colour and pixel positions. The model is the only input, so a test changes settings,
 * TopLine, ScrollX or the selection and then asks for a new plan. Expected positions rest on cells
 * 8 pixels wide in rows of 16, starting at the model's TextLeft and TopMargin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekPainter.h"

namespace {

// Two NUL bytes, the terminator that ends the last line of a text. Built by count, because a
// string literal would be cut at its first NUL.
const std::string NN(2, '\0');

class VekPainterTest : public testing::Test {
 protected:
  // Below the top margin of 4 there is room for 12 whole rows; the last one ends at pixel 196 of
  // 200.
  VekPainterTest() : m(fm) { m.ResizeView(400, 200); }

  void SetText(const AnsiString& text) { m.SetText(text); }
  // Stores the strings as given, so each must bring its own terminator. One without a terminator
  // counts as a wrapped piece that goes on in the next string.
  void SetLines(const std::vector<std::string>& lines) {
    m.Lines().Clear();
    for (const auto& l : lines) m.Lines().Add(l);
    // The cases give their pieces as they are: refresh the view without re-wrapping.
    m.UpdateVertRange();
    m.UpdateHorzRange();
    m.PlaceCaret();
  }
  // The plan is a snapshot: later changes to the model show only in a new call.
  TVekPaintPlan Plan() {
    TVekPaintPlan plan;
    TVekPainter(m, plan).PaintAll();
    return plan;
  }
  // Copies the matching operations in painting order. A line of -2, the default, accepts every
  // line.
  static std::vector<TPaintOp> Ops(const TVekPaintPlan& plan, TPaintRole role, VekLine line = -2) {
    std::vector<TPaintOp> out;
    for (const auto& op : plan.Ops)
      if (op.Role == role && (line == -2 || op.Line == line)) out.push_back(op);
    return out;
  }
  // Which bytes of a single-byte line are painted as link: 'L' linked, '.' not.
  std::string LinkCoverage(const TVekPaintPlan& plan, VekLine line) {
    std::string raw = m.Lines().Get(line);
    // Both CR LF and NUL NUL count as terminators and take two bytes, which get no coverage mark.
    size_t len = raw.size() - (HasLineTerminator(raw) ? 2 : 0);
    std::string cover(len, '.');
    for (const auto& op : Ops(plan, TPaintRole::LinkText, line)) {
      EXPECT_TRUE(op.Underline);
      EXPECT_EQ(m.URLColor(), op.Color);
      // Turns the clip rectangle back into byte positions: a clip starting 24 pixels right of
      // TextLeft marks from index 3. This holds only with ScrollX at 0 and one cell per byte.
      for (int x = op.Clip.Left; x < op.Clip.Right; x += 8) cover[static_cast<size_t>((x - m.TextLeft) / 8)] = 'L';
    }
    return cover;
  }

  FakeMetrics fm;
  TVekEditModel m;
};

}  // namespace

// No SetText call is made, so this is the state of a newly built model.
TEST_F(VekPainterTest, EofMarkStandsAtTheTextLeftOfAnEmptyText) {
  auto plan = Plan();
  auto eof = Ops(plan, TPaintRole::EofMark);
  ASSERT_EQ(1u, eof.size());
  EXPECT_EQ("[EOF]", eof[0].Text);
  EXPECT_EQ(m.TextLeft, eof[0].X);
  EXPECT_EQ(m.TopMargin(), eof[0].Y);
  EXPECT_EQ(m.CREOFcolor(), eof[0].Color);
  m.SetShowEOF(false);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::EofMark).empty());
}

TEST_F(VekPainterTest, CrArrowStandsFourPixelsRightOfTheText) {
  SetText("abc\r\n");
  auto arrow = Ops(Plan(), TPaintRole::CrMark, 0);
  // The arrow is three strokes: a shaft from t down to b, then two barbs from its foot, each going
  // 3 pixels up and 3 to the side.
  ASSERT_EQ(3u, arrow.size());
  const int x = m.TextLeft + 24, t = m.TopMargin() + 3, b = m.TopMargin() + 13;  // 0.2 / 0.8 of 16
  EXPECT_EQ((std::vector<int>{x + 4, t, x + 4, b}), (std::vector<int>{arrow[0].X, arrow[0].Y, arrow[0].X2, arrow[0].Y2}));
  EXPECT_EQ((std::vector<int>{x + 4, b, x + 1, b - 3}),
            (std::vector<int>{arrow[1].X, arrow[1].Y, arrow[1].X2, arrow[1].Y2}));
  EXPECT_EQ((std::vector<int>{x + 4, b, x + 7, b - 3}),
            (std::vector<int>{arrow[2].X, arrow[2].Y, arrow[2].X2, arrow[2].Y2}));
  EXPECT_EQ(m.CREOFcolor(), arrow[0].Color);
  EXPECT_EQ(1u, Ops(Plan(), TPaintRole::EofMark, 1).size());

  // Selected, the line break gets an 8-pixel box in the selection colour and an inverted arrow.
  m.SetSelColor(0x00FF00);
  m.SelActive = true;
  m.SelAnchorLine = 0;
  m.SelAnchorCol = 0;
  m.SelEndLine = 1;
  m.SelEndCol = 0;
  auto plan = Plan();
  auto box = Ops(plan, TPaintRole::CrMarkBox, 0);
  ASSERT_EQ(1u, box.size());
  EXPECT_EQ((TVekRect{x, m.TopMargin(), x + 8, m.TopMargin() + 16}), box[0].Rect);
  EXPECT_EQ(0x00FF00u, box[0].Color);
  auto sel = Ops(plan, TPaintRole::SelectedText, 0);
  ASSERT_EQ(1u, sel.size());
  EXPECT_EQ("abc", sel[0].Text);
  // XOR with 0xFFFFFF inverts each colour channel.
  EXPECT_EQ(m.Font().Color ^ 0xFFFFFFu, sel[0].Color);
  EXPECT_EQ(m.CREOFcolor() ^ 0xFFFFFFu, Ops(plan, TPaintRole::CrMark, 0)[0].Color);
  m.SetShowCR(false);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::CrMark).empty());
}

TEST_F(VekPainterTest, SelectionSplitsLinesIntoParts) {
  SetText("abcdef\r\nghij\r\nklm");
  m.SelActive = true;
  m.SelAnchorLine = 2;  // anchor after the end: parts are ordered
  m.SelAnchorCol = 1;
  m.SelEndLine = 0;
  m.SelEndCol = 2;
  auto plan = Plan();
  auto texts = [&](TPaintRole role, VekLine l) {
    std::vector<std::string> out;
    for (auto& op : Ops(plan, role, l)) out.push_back(op.Text);
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"ab"}), texts(TPaintRole::Text, 0));
  EXPECT_EQ((std::vector<std::string>{"cdef"}), texts(TPaintRole::SelectedText, 0));
  EXPECT_EQ((std::vector<std::string>{"ghij"}), texts(TPaintRole::SelectedText, 1));
  EXPECT_EQ((std::vector<std::string>{"k"}), texts(TPaintRole::SelectedText, 2));
  EXPECT_EQ((std::vector<std::string>{"lm"}), texts(TPaintRole::Text, 2));
  auto sel = Ops(plan, TPaintRole::SelectedText, 0);
  // The selected part starts after "ab", two cells of 8 pixels.
  EXPECT_EQ(m.TextLeft + 16, sel[0].X);
  EXPECT_TRUE(Ops(plan, TPaintRole::CaretUnderline).empty());
}

TEST_F(VekPainterTest, TabsExpandToTheNextStop) {
  m.SetTabCount(4);
  SetText("a\tb\r\n\tb\r\nab\tc\td");
  auto plan = Plan();
  EXPECT_EQ("a   b", Ops(plan, TPaintRole::Text, 0)[0].Text);
  EXPECT_EQ("    b", Ops(plan, TPaintRole::Text, 1)[0].Text);
  EXPECT_EQ("ab  c   d", Ops(plan, TPaintRole::Text, 2)[0].Text);
  // The mark follows the expanded width, five cells, and not the three bytes stored.
  EXPECT_EQ(m.TextLeft + 5 * 8 + 4, Ops(plan, TPaintRole::CrMark, 0)[0].X);
}

TEST_F(VekPainterTest, QuoteLinesTakeTheQuoteColour) {
  // Sets two quote characters, one single-byte and one double-byte; either marks a line only at
  // its start, so "x>y" stays plain.
  m.SetInyostr(">" + Sj("＞"));
  SetText("> quoted\r\nplain\r\n" + Sj("＞全角") + "\r\nx>y");
  auto plan = Plan();
  EXPECT_EQ(m.InyoColor(), Ops(plan, TPaintRole::Text, 0)[0].Color);
  EXPECT_EQ(m.Font().Color, Ops(plan, TPaintRole::Text, 1)[0].Color);
  EXPECT_EQ(m.InyoColor(), Ops(plan, TPaintRole::Text, 2)[0].Color);
  EXPECT_EQ(m.Font().Color, Ops(plan, TPaintRole::Text, 3)[0].Color);
  // This switch turns off quote colouring, and link colouring as well, as the link test shows.
  m.SetColorPrintF(false);
  EXPECT_EQ(m.Font().Color, Ops(Plan(), TPaintRole::Text, 0)[0].Color);
}

TEST_F(VekPainterTest, QuoteColourIsNotMatchedOnATrailByte) {
  m.SetInyostr("\\");             // 0x5C
  // A plain byte search would find 0x5C at index 1 of the first line, inside a double-byte
  // character. Only the second line really has the backslash.
  SetText(Sj("表示") + "\r\n\\x");  // 表 = 0x95 0x5C
  auto plan = Plan();
  EXPECT_EQ(m.Font().Color, Ops(plan, TPaintRole::Text, 0)[0].Color);
  EXPECT_EQ(m.InyoColor(), Ops(plan, TPaintRole::Text, 1)[0].Color);
}

TEST_F(VekPainterTest, LinksOfEverySchemeEndAtTheirDelimiter) {
  // Schemes match in either case, and a link stops before a blank, a quotation mark, '|' or '>'. A
  // tag differs: it ends at a delimiter such as a comma or blank only once a dot has been seen, so
  // "tag:nodot here" is linked to the end of the line.
  struct Case {
    std::string line;
    std::string coverage;
  } cases[] = {
      {"see http://x.jp/a b", "....LLLLLLLLLLLLL.."},
      {"HTTP://X|y", "LLLLLLLL.."},
      {"https://a\"b", "LLLLLLLLL.."},
      {"mailto:me@x>z", "LLLLLLLLLLL.."},
      {"mail:me x", "LLLLLLL.."},
      {"a\thttp://t", "..LLLLLLLL"},
      {"tag:foo.bar,baz", "LLLLLLLLLLL...."},
      {"tag:nodot here", "LLLLLLLLLLLLLL"},
      {"x http://a b tag:c.d e", "..LLLLLLLL...LLLLLLL.."},
      {"no link here", "............"},
  };
  m.SetTabCount(2);  // "a" + TAB spans two cells, as many as its bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetText(c.line + "\r\n");
    EXPECT_EQ(c.coverage, LinkCoverage(Plan(), 0));
  }
  // The full-width space ends a link too.
  SetText("http://a" + Sj("　") + "b");
  auto links = Ops(Plan(), TPaintRole::LinkText, 0);
  ASSERT_EQ(1u, links.size());
  EXPECT_EQ(m.TextLeft + 8 * 8, links[0].Clip.Right);
  m.SetColorPrintF(false);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::LinkText).empty());
}

TEST_F(VekPainterTest, LinksContinueOnTheNextPieceOfAWrappedLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> coverage;
  } cases[] = {
      {"link", {"go http://ab", "cd ef\r\n", "next\r\n"}, {"...LLLLLLLLL", "LL...", "...."}},
      {"keyword cut", {"see htt", "p://x y\r\n"}, {"....LLL", "LLLLL.."}},
      {"tag without dot", {"tag:ab", "cd.ef gh\r\n"}, {"LLLLLL", "LLLLL..."}},
      {"tag tail", {"a tag:b.c", "de f\r\n"}, {"..LLLLLLL", "LL.."}},
      {"empty line resets", {"tag:ab", "\r\n", "cd.e\r\n"}, {"LLLLLL", "", "...."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = c.lines;
    // The last line of a text ends in NUL NUL, so the CR LF written in the table is exchanged
    // here.
    lines.back().replace(lines.back().size() - 2, 2, NN);
    SetLines(lines);
    auto plan = Plan();
    for (size_t l = 0; l < c.coverage.size(); ++l) {
      SCOPED_TRACE(l);
      EXPECT_EQ(c.coverage[l], LinkCoverage(plan, static_cast<VekLine>(l)));
    }
  }
}

TEST_F(VekPainterTest, LinksStartScanningAtTheFirstPieceAboveTheView) {
  SetLines({"x\r\n", "go http://ab", "cd ef" + NN});
  m.TopLine = 2;
  auto plan = Plan();
  EXPECT_EQ("LL...", LinkCoverage(plan, 2));
  EXPECT_TRUE(Ops(plan, TPaintRole::LinkText, 1).empty());  // above the view: not painted
}

TEST_F(VekPainterTest, FullWidthSpaceGetsADottedBox) {
  SetText("a" + Sj("　") + "b");
  auto boxes = Ops(Plan(), TPaintRole::WideSpaceBox, 0);
  ASSERT_EQ(1u, boxes.size());
  // Right edge of the wide space: one cell for "a", then 16 pixels. The box is inset by 3 pixels
  // at the sides and 2 at top and bottom.
  const int r = m.TextLeft + 8 + 16;
  const int left = r - 16 + 3, right = r - 3, top = m.TopMargin() + 2, bottom = m.TopMargin() + 16 - 2;
  const auto& pts = boxes[0].Points;
  EXPECT_EQ((TVekPoint{right, top}), pts.front());
  // The box is 10 by 12 pixels, an outline of 44 points, of which 22 are drawn.
  EXPECT_EQ(static_cast<size_t>((right - left + bottom - top)), pts.size());  // every other point of the outline
  for (const auto& p : pts) {
    bool onEdge = ((p.X == left || p.X == right) && p.Y >= top && p.Y <= bottom) ||
                  ((p.Y == top || p.Y == bottom) && p.X >= left && p.X <= right);
    EXPECT_TRUE(onEdge) << p.X << "," << p.Y;
  }
  for (size_t i = 1; i < pts.size(); ++i)
    EXPECT_NE(pts[i - 1], pts[i]);
  m.SetShowDblSpace(false);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::WideSpaceBox).empty());
}

TEST_F(VekPainterTest, FullWidthSpaceAtTheRightEdgeIsBoxedOnlyWhenPartlyInside) {
  SetText("aaaa" + Sj("　"));  // the space ends at TextLeft + 48
  // The space covers 32 to 48 pixels from TextLeft. Both limits are inclusive: it is boxed when
  // its left edge is exactly at the client width (42) or its right edge exactly at TextLeft
  // (scroll 48), and one pixel further it is not.
  struct Case {
    int clientWidth, scrollX;
    size_t boxes;
  } cases[] = {{400, 0, 1}, {50, 0, 1}, {10 + 32, 0, 1}, {10 + 31, 0, 0}, {400, 49, 0}, {400, 48, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clientWidth << " scroll " << c.scrollX);
    m.ResizeView(c.clientWidth, 200);
    m.ScrollX = c.scrollX;
    EXPECT_EQ(c.boxes, Ops(Plan(), TPaintRole::WideSpaceBox).size());
  }
}

TEST_F(VekPainterTest, GutterWidensInTenPixelStepsUntilTheCountFits) {
  m.SetShowLineNumber(true);
  m.SetLineNoColumn(1);
  // The line number settings take effect in the layout only after CreateView, here and below.
  m.CreateView();
  EXPECT_EQ(15, m.GutterWidth);  // one digit + 7
  EXPECT_EQ(25, m.TextLeft);
  AnsiString text;
  for (int i = 0; i < 999; ++i) text += "x\r\n";
  SetText(text);  // 1000 lines: "1000" is 32 pixels, + margin 10 + 7
  // The number needs 32 + 10 + 7 = 49 pixels. From 25 the text edge moves by tens past 35 and 45,
  // both too small, to 55.
  EXPECT_EQ(55, m.TextLeft);
  EXPECT_EQ(45, m.GutterWidth);
  EXPECT_EQ(400 - 55, m.TextWidth);
  auto plan = Plan();
  auto numbers = Ops(plan, TPaintRole::LineNumber);
  ASSERT_EQ(static_cast<size_t>(m.VisibleLines), numbers.size());
  EXPECT_EQ("1", numbers[0].Text);
  // Numbers are aligned to the right, 7 pixels before the text, so each further digit starts 8
  // pixels more to the left.
  EXPECT_EQ(55 - 7 - 8, numbers[0].X);
  EXPECT_EQ("12", numbers[11].Text);
  EXPECT_EQ(55 - 7 - 16, numbers[11].X);
  EXPECT_EQ(m.LineTop(11), numbers[11].Y);
  auto sep = Ops(plan, TPaintRole::GutterSeparator);
  ASSERT_EQ(1u, sep.size());
  EXPECT_EQ(55 - 4, sep[0].X);
  EXPECT_EQ(m.TopMargin(), sep[0].Y);

  SetText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");  // narrows while the count still fits
  // One step back from 55; "10" needs only 16 + 17 = 33 pixels.
  EXPECT_EQ(45, m.TextLeft);

  m.SetLineNoColumn(5);
  m.CreateView();
  SetText(text);
  // Five digits give a gutter of 40 + 7, and TextLeft 57 already exceeds the 49 needed, so no step
  // is added.
  EXPECT_EQ(10 + 47, m.TextLeft);  // five digits fit already

  m.SetShowLineNumber(false);
  m.CreateView();
  m.UpdateView();
  EXPECT_EQ(0, m.GutterWidth);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::LineNumber).empty());
}

TEST_F(VekPainterTest, CaretLineUnderlineRunsUnderTheCharacterCell) {
  SetText("a\r\nb\r\nc");
  m.CaretLine = 1;
  EXPECT_TRUE(Ops(Plan(), TPaintRole::CaretUnderline).empty());
  m.SetShowUnderLine(true);
  m.SetUlineColor(0x0000FF);
  auto ul = Ops(Plan(), TPaintRole::CaretUnderline);
  ASSERT_EQ(1u, ul.size());
  // Row 1 starts 16 pixels below the margin and the line runs just under its 16 pixel cell.
  EXPECT_EQ(m.TopMargin() + 16 + 16, ul[0].Y);
  EXPECT_EQ(m.LeftMargin(), ul[0].X);
  // The line runs to the client width, not just to the end of the text.
  EXPECT_EQ(400, ul[0].X2);
  EXPECT_EQ(0x0000FFu, ul[0].Color);
}

TEST_F(VekPainterTest, PaintsOnlyTheVisibleLinesAndCoversTheRest) {
  AnsiString text;
  for (int i = 0; i < 50; ++i) text += "line\r\n";
  SetText(text);
  m.TopLine = 20;
  auto plan = Plan();
  std::vector<VekLine> painted;
  for (auto& op : Ops(plan, TPaintRole::Text)) painted.push_back(op.Line);
  ASSERT_EQ(12u, painted.size());
  EXPECT_EQ(20, painted.front());
  EXPECT_EQ(31, painted.back());
  EXPECT_EQ(m.TopMargin(), Ops(plan, TPaintRole::Text, 20)[0].Y);
  auto below = Ops(plan, TPaintRole::BelowText);
  ASSERT_EQ(1u, below.size());
  // The area under the last row, 196 to 200, is covered separately so that no old pixels remain
  // there.
  EXPECT_EQ(m.TopMargin() + 11 * 16 + 16, below[0].Rect.Top);
  EXPECT_EQ(200, below[0].Rect.Bottom);
  auto top = Ops(plan, TPaintRole::TopMargin);
  ASSERT_EQ(1u, top.size());
  EXPECT_EQ((TVekRect{0, 0, 400, 4}), top[0].Rect);

  m.ScrollX = 16;
  auto scrolled = Plan();
  auto t = Ops(scrolled, TPaintRole::Text, 20)[0];
  // Scrolling moves the text origin left of TextLeft while the clip stays put.
  EXPECT_EQ(m.TextLeft - 16, t.X);
  EXPECT_EQ(m.TextLeft, t.Clip.Left);  // never drawn into the gutter
}

TEST_F(VekPainterTest, CollapsedPanePaintsNoLines) {
  SetText("abc\r\ndef");
  m.ResizeView(0, 0);
  auto plan = Plan();
  EXPECT_TRUE(Ops(plan, TPaintRole::Text).empty());
  // Narrower than the left margin and lower than the top margin, so no room is left for text.
  m.ResizeView(5, 3);
  EXPECT_TRUE(Ops(Plan(), TPaintRole::Text).empty());
}

TEST_F(VekPainterTest, LinksInALongWrappedLineMatchAFreshScanAfterScrollsAndEdits) {
  // One logical line of many pieces with links and tags running across piece ends.
  std::string line;
  // The 150 and 60 byte runs make links and tags longer than what is left of a piece, so they
  // cross piece ends at many different places.
  for (int i = 0; line.size() < 6000; ++i)
    line += i % 9 == 0 ? "see http://example.jp/a" + std::to_string(i) + "/" + std::string(150, 'p') + " "
            : i % 13 == 0 ? "tag:" + std::string(60, 'k') + ".tail "
                          : "w" + std::to_string(i) + " ";
  SetText("head\r\n" + line + "\r\nfoot");
  auto links = [](TVekEditModel& model) {
    TVekPaintPlan plan;
    TVekPainter(model, plan).PaintAll();
    std::vector<std::pair<VekLine, int>> out;
    for (const auto& op : plan.Ops)
      if (op.Role == TPaintRole::LinkText) out.push_back({op.Line, op.Clip.Left * 10000 + op.Clip.Right});
    return out;
  };
  // A fixed seed lets a failing step be repeated.
  std::mt19937 rng(3);
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE(step);
    if (step < 20) {
      // Small forward steps come first, so that the model has painted the line from its start
      // before the random jumps begin.
      m.TopLine = std::min(m.MaxTopLine, step * 5);  // through the whole line first
    } else {
      m.TopLine = std::min(m.MaxTopLine, 3 + static_cast<int>(rng() % static_cast<unsigned>(m.Lines().Count())));
      // An edit just above the view: a link keyword broken or made, a link cut.
      const VekLine l = std::max(1, m.TopLine - 1 - static_cast<int>(rng() % 2));
      AnsiString p = m.Lines().Get(l);
      // Each edit replaces a single byte and keeps the length, so the pieces stay where they are
      // and only the link state can change.
      const size_t h = p.find("http");
      if (h != AnsiString::npos)
        p[h] = 'x';
      else
        p[p.size() - 3] = step % 2 ? ' ' : 'x';
      m.Lines().Put(l, p);
    }
    // The same model is painted at every step, so link state left from earlier paints would show
    // here.
    const auto seen = links(m);
    FakeMetrics freshMetrics;
    TVekEditModel fresh(freshMetrics);
    fresh.ResizeView(400, 200);
    // Wrapping is off and the pieces are copied one by one, so the new model has the same line
    // numbers as m but has never been painted.
    fresh.SetWordWrap(false);
    fresh.Lines().Clear();
    for (int i = 0; i < m.Lines().Count(); ++i) fresh.Lines().Add(m.Lines().Get(i));
    fresh.UpdateVertRange();
    fresh.TopLine = m.TopLine;
    EXPECT_EQ(links(fresh), seen);
  }
}
