/*
 * Drives the edit model directly, with FakeMetrics, and checks how text, caret, clipboard and
 * change notifications behave when text is pasted, cut, deleted or selected. A test loads its
 * text, places the caret or a selection, runs an edit and compares the outcome with GetText or,
 * where line terminators matter, with the raw stored lines. Columns count bytes from zero, so a
 * double-byte character takes two of them. The host's counter and the collected error codes show
 * whether a refused edit really left everything alone.
 */
#include <gtest/gtest.h>

#include "FakeMetrics.h"
#include "editor/VekClipboard.h"
#include "editor/VekEditModel.h"
#include "editor/VekErrors.h"

namespace {

// The last stored line ends in two NUL bytes where the others end in CR LF, so comparisons of raw
// lines append this to it.
const std::string NN(2, '\0');

struct CountingHost : IVekEditHost {
  void Changed() override { ++changes; }
  int changes = 0;
};

class RefusingClipboard : public IVekClipboard {
 public:
  bool HasText() const override { return false; }
  AnsiString GetText() const override { return {}; }
  bool SetText(const AnsiString&) override { return false; }
};

class VekEditing : public testing::Test {
 protected:
  VekEditing() : m(fm) {
    m.ResizeView(2000, 4 + 30 * 16);  // 30 visible lines
    m.SetHost(&host);
    // The reporter is set outside the model and its lambda holds this, so the destructor must take
    // it away before the fixture is gone.
    SetVekErrorReporter([this](const AnsiString& code) { errors.push_back(code); });
  }
  ~VekEditing() override { SetVekErrorReporter(nullptr); }
  void Unwrapped(const std::string& text) {
    m.SetWordWrap(false);
    m.SetText(text);
  }
  // Writes the selection fields directly, past the clamping in SetCaretPosition, so callers must
  // pass columns that lie on character boundaries. The anchor may come after the end, which makes
  // a backwards selection.
  void Select(int anchorCol, int anchorLine, int col, int line) {
    m.SetCaretPosition(anchorCol, anchorLine, 0);
    m.SelAnchorCol = anchorCol;
    m.SelAnchorLine = anchorLine;
    m.CaretCol = m.SelEndCol = col;
    m.CaretLine = m.SelEndLine = line;
    m.SelActive = true;
  }
  // Returns the lines as stored, each with its terminator, while GetText joins them and leaves out
  // the final NULs.
  std::vector<std::string> AllLines() const {
    std::vector<std::string> out;
    for (int i = 0; i < m.Lines().Count(); ++i) out.push_back(m.Lines().Get(i));
    return out;
  }
  FakeMetrics fm;
  TVekEditModel m;
  CountingHost host;
  std::vector<AnsiString> errors;
};

}  // namespace

TEST_F(VekEditing, PastingThreeLinesSplitsTheCaretLine) {
  Unwrapped("abcdef\r\nxyz");
  m.Clipboard().SetText("1\r\n2\r\n3");
  m.SetCaretPosition(3, 0, 0);
  m.PasteFromClipboard();
  // The head abc takes the first pasted line and the tail def follows the last one, so two stored
  // lines become four. The whole paste counts as one change.
  EXPECT_EQ((std::vector<std::string>{"abc1\r\n", "2\r\n", "3def\r\n", "xyz" + NN}), AllLines());
  EXPECT_EQ(2, m.CaretLine);
  EXPECT_EQ(1, m.CaretCol) << "just before the tail";
  EXPECT_EQ(1, host.changes);
}

TEST_F(VekEditing, PasteStoresEveryLineBreakAsCrLf) {
  // In the mixed case LF, CR and CR LF before the b are three separate breaks, and the final LF is
  // a fourth. The NUL case gives its length explicitly, because a plain literal would already stop
  // at the NUL and test nothing.
  struct Case {
    const char* name;
    std::u16string clip;
    std::string stored;
  } cases[] = {
      {"CR alone", u"a\rb", "a\r\nb"},
      {"LF alone", u"a\nb", "a\r\nb"},
      {"CR LF", u"a\r\nb", "a\r\nb"},
      {"mixed and doubled", u"a\n\r\r\nb\n", "a\r\n\r\n\r\nb\r\n"},
      {"cut at the first NUL", std::u16string(u"ab\0cd", 5), "ab"},
      {"unmappable characters", u"x\u00A6y\u00E9", "x?y?"},
      {"Japanese", u"\u6F22\u5B57", Sj("漢字")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stored, ClipboardTextToCp932(c.clip));
  }
  // The way back to the clipboard keeps CR LF and drops the two NULs of a last line.
  EXPECT_EQ(std::u16string(u"a\r\n\u6F22"), Cp932ToClipboardText("a\r\n" + Sj("漢") + NN));

  Unwrapped("[]");
  m.Clipboard().SetText(ClipboardTextToCp932(u"1\n2\r3"));
  m.SetCaretPosition(1, 0, 0);
  m.PasteFromClipboard();
  EXPECT_EQ("[1\r\n2\r\n3]", m.GetText());
}

TEST_F(VekEditing, DeletingAcrossLinesJoinsTheEnds) {
  Unwrapped("line0\r\nline1\r\nline2\r\nline3\r\nline4\r\nline5\r\nline6");
  Select(3, 2, 1, 5);
  ASSERT_TRUE(m.DeleteSelection(true));
  EXPECT_EQ((std::vector<std::string>{"line0\r\n", "line1\r\n", "linine5\r\n", "line6" + NN}), AllLines());
  EXPECT_EQ(3, m.CaretCol);
  EXPECT_EQ(2, m.CaretLine);
  EXPECT_FALSE(m.HasSelection());
  // Backwards selections delete the same text.
  Unwrapped("line0\r\nline1\r\nline2\r\nline3\r\nline4\r\nline5\r\nline6");
  Select(1, 5, 3, 2);
  m.DeleteSelection(true);
  EXPECT_EQ("line0\r\nline1\r\nlinine5\r\nline6", m.GetText());
}

TEST_F(VekEditing, SelectionEndingAtALineStartStopsBeforeThatLine) {
  Unwrapped("a\r\nb\r\nc\r\nddd\r\ne");
  Select(0, 1, 0, 4);
  VekCol fc, lc;
  VekLine fl, ll;
  ASSERT_TRUE(m.GetSelectionBounds(fc, fl, ll, lc));
  EXPECT_EQ(0, fc);
  EXPECT_EQ(1, fl);
  EXPECT_EQ(3, ll);
  EXPECT_EQ(5, lc) << "line 3 with its CR LF";
  EXPECT_EQ("b\r\nc\r\nddd\r\n", m.GetSelectedText());
}

TEST_F(VekEditing, SelectAllCopiesTheWholeTextAndLeavesTheCaret) {
  Unwrapped("");
  m.SelectAll();
  EXPECT_FALSE(m.HasSelection()) << "an empty text selects nothing";
  Unwrapped("one\r\ntwo");
  m.SetCaretPosition(1, 1, 0);
  m.SelectAll();
  ASSERT_TRUE(m.CopyToClipboard());
  EXPECT_EQ("one\r\ntwo", m.Clipboard().GetText());
  EXPECT_EQ(1, m.CaretLine);
  EXPECT_EQ(1, m.CaretCol);
  EXPECT_TRUE(m.SelectAllActive);
}

TEST_F(VekEditing, SetCaretPositionClampsToCharactersAndLines) {
  // The first line holds a at column 0, the kanji at 1 and 2, b at 3 and its end at 4. Column 2 is
  // therefore inside a character and moves back to 1.
  Unwrapped("a" + Sj("漢") + "b\r\nlast");
  struct Case {
    const char* name;
    int col, line, expCol, expLine;
  } cases[] = {
      {"trail byte", 2, 0, 1, 0},
      {"beyond the line's end", 40, 0, 4, 0},
      {"beyond the last line", 2, 9, 2, 1},
      {"above the first line", 1, -3, 1, 0},
      {"negative column", -4, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetCaretPosition(c.col, c.line, 0);
    EXPECT_EQ(c.expCol, m.CaretCol);
    EXPECT_EQ(c.expLine, m.CaretLine);
  }
}

TEST_F(VekEditing, SetCaretPositionScrollsByMode) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row\r\n";
  Unwrapped(text);
  ASSERT_EQ(30, m.VisibleLines);
  struct Case {
    const char* name;
    int top, mode, expTop;
  } cases[] = {
      {"upper fifth", 0, 2, 94},
      {"centre", 0, 1, 85},
      {"keep visible from above", 0, 0, 76},
      {"keep visible from below", 120, 0, 94},
      {"already visible", 90, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetCaretPosition(0, 0, 0);
    // Set after the caret is reset, since moving the caret can itself scroll the view.
    m.TopLine = c.top;
    m.SetCaretPosition(0, 100, c.mode);
    EXPECT_EQ(c.expTop, m.TopLine);
  }
}

TEST_F(VekEditing, EmptySelectionsDeleteNothing) {
  Unwrapped("ab\r\n\r\ncd");
  m.SetCaretPosition(0, 1, 0);
  m.SelActive = true;  // anchor and caret at the same place, on a line of CR LF only
  m.ClearSelection();
  EXPECT_EQ("ab\r\n\r\ncd", m.GetText());
  m.CutToClipboard();
  EXPECT_EQ("ab\r\n\r\ncd", m.GetText());
  EXPECT_EQ(0, host.changes);
}

TEST_F(VekEditing, ACutWhoseCopyFailedDeletesNothing) {
  RefusingClipboard refusing;
  m.SetClipboard(&refusing);
  Unwrapped("keep me");
  Select(0, 0, 4, 0);
  // Cut copies first and deletes only when the clipboard took the text; here it reports one error
  // instead.
  m.CutToClipboard();
  EXPECT_EQ("keep me", m.GetText());
  EXPECT_EQ(std::vector<AnsiString>{"Error:OC003"}, errors);
  EXPECT_EQ(0, host.changes);
  // The refusing clipboard is a local that ends before the model does, so the model must let go of
  // it first.
  m.SetClipboard(nullptr);
}

TEST_F(VekEditing, ReadOnlyChangesNothingButCopies) {
  Unwrapped("fixed text");
  m.SetReadOnly(true);
  m.Clipboard().SetText("pasted");
  Select(0, 0, 5, 0);
  m.CutToClipboard();
  m.ClearSelection();
  m.PasteFromClipboard();
  m.SetSelText("new");
  m.TypeChar('x');
  m.InsertNewLine();
  m.DeleteChar();
  m.DeleteCharLeft();
  EXPECT_EQ("fixed text", m.GetText());
  EXPECT_EQ(0, host.changes);
  // The selection has survived all the refused edits, and copying it replaces the text that was
  // put on the clipboard above.
  EXPECT_TRUE(m.CopyToClipboard());
  EXPECT_EQ("fixed", m.Clipboard().GetText());
}

TEST_F(VekEditing, EditsAcrossPiecesOfAWrappedLine) {
  m.SetColumn(10);
  const std::string base = "0123456789abcdefghij\r\nz";
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::string text;
    int col, line;  // caret afterwards
  } cases[] = {
      {"line break at a piece end",
       [&] {
         m.SetCaretPosition(10, 0, 0);
         m.InsertNewLine();
       },
       "0123456789\r\nabcdefghij\r\nz", 0, 2},
      {"selection across pieces",
       [&] {
         Select(8, 0, 2, 1);
         m.DeleteSelection(true);
       },
       "01234567cdefghij\r\nz", 8, 0},
      {"Delete at the CR joins the next line",
       [&] {
         m.SetCaretPosition(10, 1, 0);
         m.DeleteChar();
       },
       "0123456789abcdefghijz", 0, 2},
      {"Backspace at a piece start takes the previous piece's last character",
       [&] {
         m.SetCaretPosition(0, 1, 0);
         m.DeleteCharLeft();
       },
       "012345678abcdefghij\r\nz", 9, 0},
      {"paste of lines into the second piece",
       [&] {
         m.SetCaretPosition(5, 1, 0);
         m.Clipboard().SetText("X\r\nY");
         m.PasteFromClipboard();
       },
       "0123456789abcdeX\r\nYfghij\r\nz", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each edit starts from a fresh wrap of the same text, so the cases do not depend on their
    // order.
    m.SetText(base);
    ASSERT_EQ(4, m.Lines().Count());
    c.edit();
    EXPECT_EQ(c.text, m.GetText());
    EXPECT_EQ(c.col, m.CaretCol);
    EXPECT_EQ(c.line, m.CaretLine);
    // The store is what a full wrap would make of the text, but for local terminators.
    for (int i = 0; i < m.Lines().Count(); ++i) EXPECT_LE(TVekEditModel::BodyLen(m.Lines().Get(i)), 10) << i;
  }
}
