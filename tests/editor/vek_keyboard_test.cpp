/*
 * Feeds key presses, typed bytes and input-method text to the edit model and checks the caret,
 * selection, text and scrolling that follow. The first test covers the plain mapping from a key
 * with its modifiers to a command; the others send keys through KeyDown, so that mapping and
 * command run together. Columns count bytes, and many cases use double-byte characters to show
 * that the caret and edits keep to character boundaries. Wrapping is off in all of them, so a
 * stored line is a line of the text.
 */
#include <gtest/gtest.h>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekKeys.h"

using namespace vek;

namespace {

// Keeps the reported insert modes in order, so a test sees each switch and not just the last
// state.
struct RecordingHost : IVekEditHost {
  void Changed() override { ++changes; }
  void InsertModeChanged(bool v) override { modes.push_back(v); }
  int changes = 0;
  std::vector<bool> modes;
};

class VekKeyboard : public testing::Test {
 protected:
  VekKeyboard() : m(fm) {
    m.ResizeView(2000, 4 + 30 * 16);
    m.SetHost(&host);
    m.SetWordWrap(false);
  }
  // The model reads the modifiers from its own fields, so they are set before the key and cleared
  // after it; a Ctrl left set would make later typing insert nothing. No KeyUp is sent, so several
  // calls in a row look like a key held down.
  void Key(unsigned short key, bool shift = false, bool ctrl = false) {
    m.ShiftDown = shift;
    m.CtrlDown = ctrl;
    m.KeyDown(key);
    m.ShiftDown = m.CtrlDown = false;
  }
  void Type(const std::string& s) {
    // The cast keeps bytes from 0x80 up positive where char is signed. Text goes in byte by byte
    // here; tests hand double-byte characters to ImeCommit instead.
    for (char c : s) m.TypeChar(static_cast<unsigned char>(c));
  }
  FakeMetrics fm;
  TVekEditModel m;
  RecordingHost host;
};

}  // namespace

TEST(VekKeyTable, KeyAndModifiersGiveOneCommand) {
  using C = TVekCommand;
  // Ctrl is looked at first, then Shift, then the key alone. A key without an entry of its own for
  // the modifiers acts as if pressed alone: Ctrl+Return still breaks the line and Shift+Up is
  // still LineUp, with the selecting left to the model.
  struct Case {
    unsigned short key;
    bool shift, ctrl;
    C command;
  } cases[] = {
      {vkBack, false, true, C::DeleteWordLeft},  {vkEnd, false, true, C::CaretTextEnd},
      {vkHome, false, true, C::CaretTextStart},  {vkLeft, false, true, C::CaretWordLeft},
      {vkRight, true, true, C::CaretWordRight},  {vkInsert, false, true, C::Copy},
      {'C', false, true, C::Copy},               {vkDelete, false, true, C::DeleteWordRight},
      {'A', false, true, C::SelectAll},          {'V', false, true, C::Paste},
      {'X', false, true, C::Cut},                {'Z', false, true, C::Undo},
      {'Y', false, true, C::None},               {vkOemComma, false, true, C::CaretLineStart},
      {vkOemPeriod, false, true, C::CaretLineEnd}, {vkBack, false, false, C::DeleteCharLeft},
      {vkBack, true, false, C::DeleteCharLeft},  {vkEnd, false, false, C::CaretLineEnd},
      {vkHome, true, false, C::CaretLineStart},  {vkLeft, false, false, C::CaretLeft},
      {vkRight, true, false, C::CaretRight},     {vkInsert, true, false, C::Paste},
      {vkDelete, true, false, C::Cut},           {vkInsert, false, false, C::ToggleInsertMode},
      {vkDelete, false, false, C::DeleteChar},   {vkTab, false, false, C::InsertTab},
      {vkTab, true, true, C::InsertTab},         {vkReturn, false, true, C::InsertNewLine},
      {vkEscape, true, false, C::Escape},        {vkPrior, false, false, C::PageUp},
      {vkNext, false, true, C::PageDown},        {vkUp, true, false, C::LineUp},
      {vkDown, false, false, C::LineDown},       {'A', false, false, C::None},
      // The Shift table applies only without Ctrl.
      {vkInsert, true, true, C::Copy},           {vkDelete, true, true, C::DeleteWordRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " shift " << c.shift << " ctrl " << c.ctrl);
    // Compared as integers so that a failure prints numbers.
    EXPECT_EQ(static_cast<int>(c.command), static_cast<int>(VekKeyCommand(c.key, c.shift, c.ctrl)));
  }
}

TEST_F(VekKeyboard, CaretMovesByCharacterAndWordRun) {
  struct Case {
    const char* name;
    std::string text;
    // Three hiragana take six bytes, so the run ends at column 6 and the two kanji after it at 10.
    // A run is made of one kind of character: blanks form their own, and a TAB stands alone even
    // next to letters. In the full-width equals signs all four bytes have the same value, so the
    // step back from 4 to 2 can only be found by counting from a known character start.
    int startCol;
    unsigned short key;
    bool ctrl;
    int expCol;
  } cases[] = {
      {"letters and digits are one run", "abc123 def", 0, vkRight, true, 6},
      {"a blank run stops before the next letter", "abc123 def", 6, vkRight, true, 7},
      {"hiragana then kanji", Sj("あいう漢字"), 0, vkRight, true, 6},
      {"kanji run", Sj("あいう漢字"), 6, vkRight, true, 10},
      {"a TAB is one character forwards", "\tab", 0, vkRight, true, 1},
      {"a TAB is one character backwards", "ab\tcd", 3, vkLeft, true, 2},
      {"word run backwards", "abc def", 7, vkLeft, true, 4},
      {"blanks backwards", "abc   def", 6, vkLeft, true, 3},
      {"over a double-byte character", Sj("漢a"), 0, vkRight, false, 2},
      {"back over a double-byte character", Sj("a漢"), 3, vkLeft, false, 1},
      {"back over two full-width equals signs", Sj("＝＝"), 4, vkLeft, false, 2},
      {"Home", "abc", 2, vkHome, false, 0},
      {"End", "abc", 1, vkEnd, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetText(c.text);
    m.SetCaretPosition(c.startCol, 0, 0);
    Key(c.key, false, c.ctrl);
    EXPECT_EQ(c.expCol, m.CaretCol);
    EXPECT_EQ(0, m.CaretLine);
  }
}

TEST_F(VekKeyboard, CaretCrossesLineEndsAndReachesTheTextEnds) {
  // The columns of the second line are 0, 2 and 4, as each kanji takes two bytes.
  m.SetText("ab\r\n" + Sj("漢字") + "\r\nlast");
  m.SetCaretPosition(2, 0, 0);
  Key(vkRight);
  EXPECT_EQ(1, m.CaretLine);
  EXPECT_EQ(0, m.CaretCol);
  Key(vkLeft);
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(2, m.CaretCol) << "before the CR LF";
  Key(vkDown);
  EXPECT_EQ(1, m.CaretLine);
  EXPECT_EQ(2, m.CaretCol) << "same x: after the first kanji";
  Key(vkEnd, false, true);
  EXPECT_EQ(2, m.CaretLine);
  EXPECT_EQ(4, m.CaretCol);
  Key(vkRight);
  EXPECT_EQ(4, m.CaretCol) << "nothing after the end of the text";
  Key(vkHome, false, true);
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(0, m.CaretCol);
  // On the first line Up has nowhere to go and leaves the caret there.
  Key(vkUp);
  EXPECT_EQ(0, m.CaretLine);
}

TEST_F(VekKeyboard, LoneCrIsTextForRightAndCtrlRight) {
  struct Case {
    const char* name;
    bool ctrl;
    int expCol;
    // The CR is at column 2, cd at 3 and 4, and CR LF at 5. From column 3 Right needs two presses
    // to reach 5, while Ctrl+Right takes cd as one run.
    int pressesOverCd;
  } cases[] = {{"Right", false, 3, 2}, {"Ctrl+Right", true, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only CR LF ends a line in the store. A lone CR is an ordinary character that the caret steps
    // over, and treating it as an end would make the caret jump to the next line with cd still
    // ahead.
    m.SetText("ab\rcd\r\nnext");
    m.SetCaretPosition(2, 0, 0);
    Key(vkRight, false, c.ctrl);
    EXPECT_EQ(0, m.CaretLine);
    EXPECT_EQ(c.expCol, m.CaretCol);
    for (int i = 0; i < c.pressesOverCd; ++i) Key(vkRight, false, c.ctrl);
    EXPECT_EQ(0, m.CaretLine) << "cd stays on the line";
    EXPECT_EQ(5, m.CaretCol);
    Key(vkRight, false, c.ctrl);
    EXPECT_EQ(1, m.CaretLine) << "the real terminator ends the line";
    EXPECT_EQ(0, m.CaretCol);
  }
  // The edge timer moves right the same way.
  m.SetText("ab\rcd\r\nnext");
  m.SetCaretPosition(2, 0, 0);
  // With this direction one tick moves the caret a character to the right.
  m.EdgeScrollDir = 2;
  m.EdgeTimerTick();
  m.EdgeScrollDir = 0;
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(3, m.CaretCol);
}

TEST_F(VekKeyboard, RightAtLineEndScrollsWhereDownDoes) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "row\r\n";
  // 30 visible lines, BottomPad 6: Down from line 23 moves the caret, from 24 the view.
  for (int line : {22, 23, 24, 25}) {
    SCOPED_TRACE(line);
    m.SetText(text);
    m.SetCaretPosition(0, line, 0);
    // Loading the text has put the view back to the top, even after the previous round scrolled
    // it.
    ASSERT_EQ(0, m.TopLine);
    Key(vkDown);
    const int downTop = m.TopLine;
    // Rebuilds the same starting state for the second key, with the caret at the end of the row
    // this time, so the two scroll positions can be compared.
    m.SetText(text);
    m.SetCaretPosition(3, line, 0);
    Key(vkRight);
    EXPECT_EQ(downTop, m.TopLine);
    EXPECT_EQ(line + 1, m.CaretLine);
    EXPECT_EQ(0, m.CaretCol);
  }
}

TEST_F(VekKeyboard, ShiftWithCaretKeysSelectsAndPlainKeysCancel) {
  // More lines than the 30 visible ones, so that the wheel has room to scroll.
  std::string tail;
  for (int i = 0; i < 60; ++i) tail += "\r\nmore";
  m.SetText("hello world\r\nnext" + tail);
  Key(vkRight, true, true);
  Key(vkRight, true, false);
  ASSERT_TRUE(m.SelActive);
  EXPECT_EQ("hello ", m.GetSelectedText());
  Key(vkDown, true);
  // These are 11 + 2 + 4 bytes. The caret comes down from column 6, which is past the end of the
  // shorter line, so the selection takes in all of it.
  EXPECT_EQ("hello world\r\nnext", m.GetSelectedText().substr(0, 17));
  Key(vkLeft);
  EXPECT_FALSE(m.HasSelection());
  Key(vkEnd, true, true);
  EXPECT_TRUE(m.SelActive);
  m.SelectAll();
  // Ctrl+End has moved the view down, so it is put back to measure the wheel from 0.
  m.TopLine = 0;
  m.MouseWheel(-120);
  // One wheel step of -120 moves the view two lines down.
  EXPECT_EQ(2, m.TopLine);
  EXPECT_TRUE(m.SelectAllActive) << "a wheel scroll keeps the whole text selected";
  Key(vkLeft);
  EXPECT_FALSE(m.HasSelection()) << "a caret key without Shift cancels it";
}

TEST_F(VekKeyboard, TypingInsertsPrintableBytesOnly) {
  m.SetText("");
  Type("a~");
  m.TypeChar(0xB1);  // half-width katakana
  m.TypeChar(0x7F);
  // A TAB is not taken as typed text; the Tab key inserts it through its own command. The last
  // byte, 0x85, is a lead-byte value and makes no character by itself.
  m.TypeChar(0x09);
  m.TypeChar(0x85);
  EXPECT_EQ("a~\xB1", m.GetText());
  m.CtrlDown = true;
  m.TypeChar('z');
  m.CtrlDown = false;
  EXPECT_EQ("a~\xB1", m.GetText()) << "typing with Ctrl held inserts nothing";
  m.ImeCommit(Sj("日本語"));
  EXPECT_EQ("a~\xB1" + Sj("日本語"), m.GetText());
  // Three typed bytes and three double-byte characters give 3 + 6 = 9.
  EXPECT_EQ(9, m.CaretCol);
  // The three accepted bytes count one change each and the committed text one as a whole; refused
  // input reports none.
  EXPECT_EQ(4, host.changes);
}

// The typed bytes replace as many bytes as they have, and what matters is whether that range ends
// within a character. One byte over a kanji would leave its second half behind, so a blank takes
// that place and x is followed by a space. Two bytes replace the kanji exactly, and a kanji over
// abcd at column 1 takes b and c. At the end of a line nothing is overwritten, since the CR LF
// must stay.
TEST_F(VekKeyboard, OverwriteTestsTheByteTypeAtTheEndOfTheRange) {
  struct Case {
    const char* name;
    std::string text;
    int col;
    std::string typed, result;
  } cases[] = {
      {"one byte over a double-byte character", Sj("漢字"), 0, "x", Sj("x 字")},
      {"two bytes over a double-byte character", Sj("漢字"), 0, "xy", Sj("xy字")},
      {"a double-byte character over two letters", "abcd", 1, Sj("漢"), Sj("a漢d")},
      // 0x81 0x81 0x81 0x81: trail bytes with lead-byte values must not count as leads.
      {"over full-width equals signs", Sj("＝＝"), 0, "ab", Sj("ab＝")},
      {"at the line's end it inserts", "ab\r\ncd", 2, "xy", "abxy\r\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetText(c.text);
    m.InsertMode = false;
    m.SetCaretPosition(c.col, 0, 0);
    // Typing delivers single bytes, which would be two overwrites in a row; the commit replaces
    // the whole range at once.
    if (c.typed.size() == 1)
      Type(c.typed);
    else
      m.ImeCommit(c.typed);
    EXPECT_EQ(c.result, m.GetText());
  }
}

// Where a word command meets a line end it joins the lines, as the plain key does, and takes no
// further text with it. Otherwise it removes a single run: Ctrl+Delete at the start of abc def
// leaves the blank in place.
TEST_F(VekKeyboard, EditingKeys) {
  struct Case {
    const char* name;
    std::string text;
    int col, line;
    unsigned short key;
    bool shift, ctrl;
    std::string result;
    int expCol, expLine;
  } cases[] = {
      {"Backspace", "abc", 3, 0, vkBack, false, false, "ab", 2, 0},
      {"Shift+Backspace extends nothing", "abc", 3, 0, vkBack, true, false, "ab", 2, 0},
      {"Backspace joins lines", "ab\r\ncd", 0, 1, vkBack, false, false, "abcd", 2, 0},
      {"Backspace over a double-byte character", Sj("a漢"), 3, 0, vkBack, false, false, "a", 1, 0},
      {"Backspace at the start", "ab", 0, 0, vkBack, false, false, "ab", 0, 0},
      {"Delete", "abc", 0, 0, vkDelete, false, false, "bc", 0, 0},
      {"Delete at the CR joins", "ab\r\ncd", 2, 0, vkDelete, false, false, "abcd", 2, 0},
      {"Delete at the end", "ab", 2, 0, vkDelete, false, false, "ab", 2, 0},
      {"Ctrl+Backspace removes a run", "abc def", 7, 0, vkBack, false, true, "abc ", 4, 0},
      {"Ctrl+Backspace at column 0 joins", "ab\r\ncd", 0, 1, vkBack, false, true, "abcd", 2, 0},
      {"Ctrl+Delete removes a run", "abc def", 0, 0, vkDelete, false, true, " def", 0, 0},
      {"Ctrl+Delete at the CR joins", "ab\r\ncd", 2, 0, vkDelete, false, true, "abcd", 2, 0},
      {"Tab", "ab", 1, 0, vkTab, false, true, "a\tb", 2, 0},
      {"Return", "abcd", 2, 0, vkReturn, false, false, "ab\r\ncd", 0, 1},
      {"Ctrl+Y does nothing", "ab", 1, 0, 'Y', false, true, "ab", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetText(c.text);
    m.SetCaretPosition(c.col, c.line, 0);
    Key(c.key, c.shift, c.ctrl);
    EXPECT_EQ(c.result, m.GetText());
    EXPECT_EQ(c.expCol, m.CaretCol);
    EXPECT_EQ(c.expLine, m.CaretLine);
    // No editing key may leave a selection behind, not even with Shift held, which extends the
    // selection only for caret keys.
    EXPECT_FALSE(m.SelActive);
  }
}

TEST_F(VekKeyboard, ReturnKeepsTheIndentWithAutoIndent) {
  m.SetAutoIndent(true);
  m.SetText(" \tif x");
  m.SetCaretPosition(6, 0, 0);
  Key(vkReturn);
  // The blank and the TAB are copied byte for byte from the line that was left, so the caret lands
  // at column 2 behind them.
  EXPECT_EQ(" \tif x\r\n \t", m.GetText());
  EXPECT_EQ(2, m.CaretCol);
}

TEST_F(VekKeyboard, InsertTogglesTheModeAndCtrlZUndoes) {
  Key(vkInsert);
  EXPECT_FALSE(m.InsertMode);
  Key(vkInsert);
  EXPECT_TRUE(m.InsertMode);
  EXPECT_EQ((std::vector<bool>{false, true}), host.modes);
  std::vector<TUndoRecord> recorded;
  // Set before the text is loaded, so the two records expected below also show that loading is not
  // recorded.
  m.UndoRecorder = [&](const TUndoRecord& r) { recorded.push_back(r); };
  m.SetText("ab");
  m.SetCaretPosition(1, 0, 0);
  Type("x");
  Key(vkBack);
  // Takes back only the latest edit, the Backspace, so the typed x returns.
  Key('Z', false, true);
  EXPECT_EQ("axb", m.GetText());
  // Typing and Backspace each leave one record, and the undo adds none. Kind is 0 for the inserted
  // text and 2 for the text taken out, and both records keep the text concerned.
  ASSERT_EQ(2u, recorded.size());
  EXPECT_EQ(0, recorded[0].Kind);
  EXPECT_EQ("x", recorded[0].Text);
  EXPECT_EQ(1, recorded[0].Col);
  EXPECT_EQ(2, recorded[1].Kind);
  EXPECT_EQ("x", recorded[1].Text);
}

TEST_F(VekKeyboard, HeldDownKeyAcceleratesAfterFiveScrolls) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "row\r\n";
  m.SetText(text);
  m.SetCaretPosition(0, 24, 0);  // 24 + BottomPad 6 reaches the 30 visible lines
  ASSERT_EQ(0, m.TopLine);
  std::vector<int> tops;
  // The key counts as held because nothing calls KeyUp between the presses.
  for (int i = 0; i < 7; ++i) {
    Key(vkDown);
    tops.push_back(m.TopLine);
  }
  // The first four presses scroll by one line and from the fifth on each scrolls by two: 4, then
  // 6, 8 and 10.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6, 8, 10}), tops);
  m.KeyUp();
  Key(vkDown);
  EXPECT_EQ(11, m.TopLine) << "released: single lines again";
}

TEST_F(VekKeyboard, PagingMovesTheViewThenTheCaret) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "row\r\n";
  m.SetText(text);
  Key(vkNext);
  // A page is the 30 visible lines, and the caret moves down with the view.
  EXPECT_EQ(30, m.TopLine);
  EXPECT_EQ(30, m.CaretLine);
  m.SetCaretPosition(0, m.MaxTopLine, 1);
  // The caret call may choose another top line, so the view is put at its lower limit afterwards.
  m.TopLine = m.MaxTopLine;
  const int caret = m.CaretLine;
  Key(vkNext);
  EXPECT_EQ(m.MaxTopLine, m.TopLine) << "the view cannot move";
  // Near the end of the text the caret stops at the last line instead of going the full 30.
  EXPECT_EQ(std::min(caret + 30, m.Lines().Count() - 1), m.CaretLine) << "the caret moves by the request";
  Key(vkPrior);
  // Upwards there is room again, so the view moves by a full page.
  EXPECT_EQ(m.MaxTopLine - 30, m.TopLine);
}
