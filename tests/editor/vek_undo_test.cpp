/*
 * Drives the edit model with key presses and typed bytes, then checks that undo and redo carry the
 * text, caret, Modified flag and byte count back and forth. An edit puts a record at the front of
 * UndoList, Undo moves the change over to RedoList, and Redo brings it back. The fixture starts
 * unwrapped; two tests turn wrapping on, because records hold logical positions that must outlive
 * a re-wrap. SetText begins each scenario with both lists empty and Modified off.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekKeys.h"

using namespace vek;

namespace {

// fm is declared before m because members are built in declaration order and m takes fm in its
// constructor. The event handlers append to modifies and redos, so a test can check the sequence
// of reports and not just the final state.
class VekUndo : public testing::Test {
 public:
  VekUndo() : m(fm) {
    m.ResizeView(2000, 4 + 30 * 16);
    m.SetWordWrap(false);
    m.Events().OnChangeModify = [&](TVekEdit*, bool v) { modifies.push_back(v); };
    m.Events().OnChangeRedoMode = [&](TVekEdit*, bool v) { redos.push_back(v); };
  }
  void Key(unsigned short key, bool ctrl = false) {
    m.CtrlDown = ctrl;
    m.KeyDown(key);
    m.CtrlDown = false;
  }
  // Bytes go in one at a time; the cast keeps values above 0x7F from being sign-extended where
  // char is signed.
  void Type(const std::string& s) {
    for (char c : s) m.TypeChar(static_cast<unsigned char>(c));
  }
  FakeMetrics fm;
  TVekEditModel m;
  std::vector<bool> modifies, redos;
};

}  // namespace

TEST_F(VekUndo, EachKindIsUndoneWithItsPartnerAndRedone) {
  struct Case {
    const char* name;
    const char* text;
    int col, line;
    std::function<void(VekUndo&)> edit;
    const char* edited;
    // Overwriting "xyz" with "ab" takes two, since each typed character is its own record. The
    // other cases take one, even where a selection or a word goes.
    int undos;  // steps to get back to the start
    int caretCol, caretLine;  // after the undo steps
  };
  const Case cases[] = {
      {"typed over a selection", "abc", 0, 0,
       [](VekUndo& t) {
         // Selects "abc" by hand, anchor at column 0 and caret at 3. Replacing it is a single
         // record, so one undo restores both the text and caret column 3.
         t.m.SetCaretPosition(0, 0, 0);
         t.m.SelActive = true;
         t.m.SelAnchorCol = 0;
         t.m.CaretCol = 3;
         t.Type("X");
       },
       "X", 1, 3, 0},
      {"Backspace", "abc", 2, 0, [](VekUndo& t) { t.Key(vkBack); }, "ac", 1, 2, 0},
      {"Delete", "abc", 1, 0, [](VekUndo& t) { t.Key(vkDelete); }, "ac", 1, 1, 0},
      {"Enter in a line", "abcd", 2, 0, [](VekUndo& t) { t.Key(vkReturn); }, "ab\r\ncd", 1, 2, 0},
      {"Backspace over a line break", "ab\r\ncd", 0, 1, [](VekUndo& t) { t.Key(vkBack); }, "abcd", 1, 0, 1},
      {"Delete of a line break", "ab\r\ncd", 2, 0, [](VekUndo& t) { t.Key(vkDelete); }, "abcd", 1, 2, 0},
      {"overwrite, two characters", "xyz", 0, 0,
       [](VekUndo& t) {
         // Insert toggles overwrite mode in the shared model, so it is pressed again to leave the
         // following cases inserting.
         t.Key(vkInsert);
         t.Type("ab");
         t.Key(vkInsert);
       },
       "abz", 2, 0, 0},
      {"double-byte Backspace", "a\x82\xa0" "b", 3, 0, [](VekUndo& t) { t.Key(vkBack); }, "ab", 1, 3, 0},
      {"word deletion", "abc def", 7, 0, [](VekUndo& t) { t.Key(vkBack, true); }, "abc ", 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetText(c.text);
    m.SetCaretPosition(c.col, c.line, 0);
    c.edit(*this);
    ASSERT_EQ(c.edited, m.GetText());
    EXPECT_TRUE(m.Modified);
    const int bytes = m.UndoBytes;
    for (int i = 0; i < c.undos; ++i) m.Undo();
    EXPECT_EQ(c.text, m.GetText());
    EXPECT_EQ(c.caretCol, m.CaretCol);
    EXPECT_EQ(c.caretLine, m.CaretLine);
    EXPECT_TRUE(m.UndoList.empty());
    EXPECT_FALSE(m.Modified);
    for (int i = 0; i < c.undos; ++i) m.Redo();
    EXPECT_EQ(c.edited, m.GetText());
    EXPECT_EQ(bytes, m.UndoBytes);
    // Undone and redone entries carry kinds 0 and 1 only.
    for (const TUndoRecord& r : m.UndoList) EXPECT_LE(r.Kind, 1);
    for (int i = 0; i < c.undos; ++i) m.Undo();
    EXPECT_EQ(c.text, m.GetText());
  }
}

TEST_F(VekUndo, BudgetDropsOldestEntriesAndKeepsTheTextModified) {
  m.SetText("");
  m.SetUndoBuf(10);
  Type("abcd");
  // Typed characters are one entry each; record whole words directly instead.
  m.SetText("");
  EXPECT_TRUE(m.AddUndo(0, 0, 0, "1111"));
  EXPECT_TRUE(m.AddUndo(0, 0, 0, "2222"));
  // A third record would make 12 bytes against a budget of 10, so "1111" is dropped and 8 remain.
  // Index 0 is the newest record.
  EXPECT_TRUE(m.AddUndo(0, 0, 0, "3333"));
  ASSERT_EQ(2u, m.UndoList.size());
  EXPECT_EQ(8, m.UndoBytes);
  EXPECT_EQ("3333", m.UndoList[0].Text);
  EXPECT_EQ("2222", m.UndoList[1].Text);
  EXPECT_TRUE(m.HistoryLost);

  m.SetText("");
  Type("abcdefgh");  // eight one-byte entries
  EXPECT_EQ(8, m.UndoBytes);
  // Eleven one-byte records exceed the budget by one, so the record of "a" goes; ten undos then
  // remove "k" back to "b".
  Type("ijk");
  EXPECT_EQ(10, m.UndoBytes);
  for (int i = 0; i < 10; ++i) m.Undo();
  EXPECT_EQ("a", m.GetText()) << "the oldest entry was dropped";
  EXPECT_TRUE(m.UndoList.empty());
  EXPECT_TRUE(m.Modified) << "lost history keeps the text modified";
}

TEST_F(VekUndo, EntryLargerThanTheBudgetEmptiesTheHistory) {
  m.SetText("");
  m.SetUndoBuf(10);
  Type("ab");
  // Eleven bytes cannot fit in 10, so the call fails and the two records of "ab" are discarded as
  // well.
  EXPECT_FALSE(m.AddUndo(0, 0, 0, "12345678901"));
  EXPECT_TRUE(m.UndoList.empty());
  EXPECT_EQ(0, m.UndoBytes);
  EXPECT_TRUE(m.HistoryLost);
  m.Undo();
  EXPECT_EQ("ab", m.GetText());
  EXPECT_TRUE(m.AddUndo(0, 0, 0, "")) << "an empty text records nothing";
  EXPECT_TRUE(m.UndoList.empty());
}

TEST_F(VekUndo, NewEditClearsRedoAndReportsIt) {
  m.SetText("ab");
  m.SetCaretPosition(2, 0, 0);
  modifies.clear();
  Type("c");
  m.Undo();
  EXPECT_EQ("ab", m.GetText());
  EXPECT_EQ((std::vector<bool>{true}), redos);
  Type("d");
  EXPECT_EQ((std::vector<bool>{true, false}), redos);
  EXPECT_TRUE(m.RedoList.empty());
  m.Redo();
  EXPECT_EQ("abd", m.GetText());
  // Typing "c" reports true, its undo false, typing "d" true. The Redo above had an empty list and
  // reported nothing.
  EXPECT_EQ((std::vector<bool>{true, false, true}), modifies);
  m.Undo();
  m.Redo();
  EXPECT_EQ("abd", m.GetText());
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), redos) << "the last redo reports redo gone";

  m.SetReadOnly(true);
  m.Undo();
  EXPECT_EQ("abd", m.GetText());
  m.SetReadOnly(false);

  m.SetText("x");
  EXPECT_TRUE(m.UndoList.empty());
  EXPECT_TRUE(m.RedoList.empty());
  EXPECT_FALSE(m.Modified);
}

TEST_F(VekUndo, PositionsSurviveSwitchingWordWrapAndColumn) {
  // 30 characters wrap at 10 columns into three pieces.
  const std::string text = "aaaaaaaaaabbbbbbbbbbcccccccccc";
  m.SetColumn(10);
  m.SetWordWrap(true);
  m.SetText(text);
  ASSERT_GE(m.Lines().Count(), 3);
  m.SetCaretPosition(5, 2, 0);  // inside the c run
  Type("X");
  ASSERT_EQ("aaaaaaaaaabbbbbbbbbbcccccXccccc", m.GetText());
  EXPECT_EQ(25, m.UndoList[0].Col) << "recorded as a logical position";
  EXPECT_EQ(0, m.UndoList[0].Line);
  m.SetWordWrap(false);
  m.Undo();
  EXPECT_EQ(text, m.GetText());
  m.SetWordWrap(true);
  m.Redo();
  m.SetColumn(12);
  m.Undo();
  EXPECT_EQ(text, m.GetText());
  m.Redo();
  EXPECT_EQ("aaaaaaaaaabbbbbbbbbbcccccXccccc", m.GetText());
}

TEST_F(VekUndo, EditsAboveEarlierOnesAreUndoneInPlaceWithWordWrap) {
  // Wrapped lines; edits far down, then above them, then far down again.
  std::string text;
  for (int i = 0; i < 60; ++i) text += std::string(25, static_cast<char>('a' + i % 26)) + "\r\n";
  text += "end";
  m.SetColumn(10);
  m.SetWordWrap(true);
  m.SetText(text);
  const struct {
    int col, line;
    const char* typed;
  } edits[] = {{3, 150, "X"}, {4, 2, "Y"}, {0, 1, "Z"}, {2, 160, "W"}};
  for (const auto& e : edits) {
    m.SetCaretPosition(e.col, e.line, 0);
    Type(e.typed);
    if (e.line == 2) Key(vkReturn);  // a line break above the first edit shifts it down
  }
  // Undo runs newest first, so the line break above "X" is gone again before the record of "X" is
  // applied at its old position.
  const std::string edited = m.GetText();
  while (!m.UndoList.empty()) m.Undo();
  EXPECT_EQ(text, m.GetText());
  while (!m.RedoList.empty()) m.Redo();
  EXPECT_EQ(edited, m.GetText());
}
