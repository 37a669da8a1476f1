/*
 * Checks how logical lines are cut into display pieces, and how carets and positions translate
 * between the two. SetText and UpdateView wrap in full and count the terminator against the
 * column, while typing and deleting re-cut locally and leave the terminator on the last piece. The
 * tests compare piece sizes in bytes, terminator included, and then compare GetText, which must
 * come back without any trace of the cuts. Most expected sizes rest on the model's initial wrap
 * column of 72.
 */
#include <gtest/gtest.h>

#include <random>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekEditSub.h"

namespace {

// Built by count because a literal of NUL characters would convert to an empty string. These two
// bytes end the last logical line in Lines() but do not appear in GetText.
const std::string NN(2, '\0');

std::vector<std::string> Pieces(const TVekEditModel& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.Lines().Count(); ++i) out.push_back(m.Lines().Get(i));
  return out;
}

// Terminator bytes are counted too, so "next" as the last line has size 6.
std::vector<size_t> Sizes(const TVekEditModel& m) {
  std::vector<size_t> out;
  for (int i = 0; i < m.Lines().Count(); ++i) out.push_back(m.Lines().Get(i).size());
  return out;
}

class VekWrap : public testing::Test {
 protected:
  VekWrap() : m(fm) { m.ResizeView(2000, 404); }
  FakeMetrics fm;
  TVekEditModel m;
};

}  // namespace

TEST_F(VekWrap, FullWrapCutsAtTheColumnCountingTheTerminator) {
  const std::string kan = Sj("漢");
  struct Case {
    const char* name;
    std::string line;  // first logical line, terminator included
    std::vector<size_t> sizes;
  } cases[] = {
      {"70 bytes stay one piece", std::string(70, 'a') + "\r\n", {72}},
      {"71 bytes leave CR LF alone", std::string(71, 'a') + "\r\n", {71, 2}},
      {"72 bytes leave CR LF alone", std::string(72, 'a') + "\r\n", {72, 2}},
      {"73 bytes carry one byte over", std::string(73, 'a') + "\r\n", {72, 3}},
      // The lead byte would be the 72nd byte: the character starts the next piece.
      {"double-byte character at the cut", std::string(71, 'a') + kan + "b\r\n", {71, 5}},
      {"double-byte character just fits", std::string(70, 'a') + kan + "b\r\n", {72, 3}},
      // TabCount 8: each TAB is 8 columns, so 9 of them fill 72.
      {"tabs", std::string(20, '\t') + "\r\n", {9, 9, 4}},
      {"letters then a tab", std::string(68, 'a') + "\tb\r\n", {69, 3}},
  };
  m.SetTabCount(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The added "next" keeps the tested line from being the last one, so that it ends in CR LF
    // rather than the NUL pair.
    m.SetText(c.line + "next");
    std::vector<size_t> expected = c.sizes;
    expected.push_back(6);  // "next" NUL NUL
    EXPECT_EQ(expected, Sizes(m));
    EXPECT_EQ(c.line + "next", m.GetText());
    for (int i = 0; i + 1 < m.Lines().Count(); ++i) {
      const AnsiString& p = m.Lines().Get(i);
      // CharByteType takes a 1-based position, so size() addresses the last byte; 1 means a lead
      // byte, whose second half would sit on the next piece.
      EXPECT_NE(1, CharByteType(p, static_cast<int>(p.size()), false)) << "piece " << i << " ends on a lead byte";
    }
  }
}

TEST_F(VekWrap, LastLogicalLineKeepsItsNulBytesOnItsLastPiece) {
  m.SetText(std::string(150, 'x'));
  // 150 is 72 + 72 + 6, and the two NUL bytes bring the last piece to 8.
  EXPECT_EQ((std::vector<size_t>{72, 72, 8}), Sizes(m));
  EXPECT_EQ("xxxxxx" + NN, m.Lines().Get(2));
}

TEST_F(VekWrap, LocalRecutKeepsTheTerminatorOnTheLastPiece) {
  m.SetText(std::string(71, 'a') + "\r\nz");
  ASSERT_EQ((std::vector<size_t>{71, 2, 3}), Sizes(m));
  m.SetCaretPosition(10, 0, 0);
  m.TypeChar('b');
  // The 72 letters fill the column and CR LF stays with them, giving 74 bytes. After the deletion
  // the line is not split into 71 and 2 again, although a full wrap of the same text did so.
  EXPECT_EQ((std::vector<size_t>{74, 3}), Sizes(m)) << "a local re-cut never cuts for the terminator";
  m.DeleteCharLeft();
  EXPECT_EQ((std::vector<size_t>{73, 3}), Sizes(m));
  EXPECT_EQ(std::string(71, 'a') + "\r\nz", m.GetText());
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(10, m.CaretCol);
}

TEST_F(VekWrap, TypingAcrossTheColumnMovesTheCaretOntoTheNewPiece) {
  m.SetText(std::string(72, 'a'));
  m.CaretLineEnd();  // end of the first piece is the start of the second
  ASSERT_EQ(0, m.CaretLine);
  for (char c : std::string("xyz")) m.TypeChar(static_cast<unsigned char>(c));
  EXPECT_EQ(std::string(72, 'a') + "xyz", m.GetText());
  EXPECT_EQ(1, m.CaretLine);
  EXPECT_EQ(3, m.CaretCol);
  // Deleting back to the cut removes the piece again, with nothing left over.
  m.DeleteCharLeft();
  m.DeleteCharLeft();
  m.DeleteCharLeft();
  EXPECT_EQ(std::string(72, 'a'), m.GetText());
  // The second piece is back to the NUL pair alone, which has no room behind 72 letters.
  EXPECT_EQ((std::vector<size_t>{72, 2}), Sizes(m));
}

TEST_F(VekWrap, ConversionsBetweenLogicalAndDisplayPositions) {
  m.SetText(std::string(82, 'a') + "\r\nb");
  ASSERT_EQ((std::vector<size_t>{72, 12, 3}), Sizes(m));
  struct Case {
    // Logical column and line go in, display column and line are expected. With pieces of 72 and
    // 12 bytes, column 77 becomes 77 - 72 = 5 on piece 1, and column 500 is first held to the
    // line's 82 letters, giving 10.
    int col, line, dcol, dline;
  } cases[] = {
      {72, 0, 0, 1},  // a column equal to a piece's length lands on the next piece
      {77, 0, 5, 1},
      {0, 0, 0, 0},
      {82, 0, 10, 1},
      {1, 1, 1, 2},
      {500, 0, 10, 1},  // beyond the line: its end, not a later line
      {3, 9, 1, 2},     // beyond the text: its last piece
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.col << "," << c.line);
    int col = c.col, line = c.line;
    m.LogicalToDisplay(col, line);
    EXPECT_EQ(c.dcol, col);
    EXPECT_EQ(c.dline, line);
  }
  int col = 5, line = 1;
  m.DisplayToLogical(col, line);
  EXPECT_EQ(77, col);
  EXPECT_EQ(0, line);
}

TEST_F(VekWrap, RandomTextRoundTripsThroughBothConversions) {
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  const std::string alphabet[] = {"a", "\t", " ", Sj("あ"), Sj("漢"), "\r\n"};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (int i = 0; i < 600; ++i) text += alphabet[rng() % 6];
    m.SetColumn(10 + static_cast<int>(rng() % 70));
    m.SetTabCount(1 + static_cast<int>(rng() % 8));
    m.SetText(text);
    ASSERT_EQ(text, m.GetText());
    for (int d = 0; d < m.Lines().Count(); ++d) {
      const AnsiString& piece = m.Lines().Get(d);
      // The end of a body is left out because, on a piece that is not the last of its line, that
      // position converts back to the start of the next piece.
      for (int c = 0; c < TVekEditModel::BodyLen(piece); ++c) {
        // Type 2 is the second byte of a double-byte character, which is not a place for a caret.
        if (CharByteType(piece, c + 1, false) == 2) continue;
        int col = c, line = d;
        m.DisplayToLogical(col, line);
        m.LogicalToDisplay(col, line);
        ASSERT_EQ(d, line) << "column " << c;
        ASSERT_EQ(c, col);
      }
    }
  }
}

TEST_F(VekWrap, SwitchingWrapOffAndOnKeepsTheCaretOnItsCharacter) {
  const std::string text = std::string(100, 'a') + "X" + std::string(50, 'b') + "\r\n" + std::string(30, 'c');
  m.SetText(text);
  const std::vector<std::string> wrapped = Pieces(m);
  // The X has offset 100, which is 72 + 28.
  m.SetCaretPosition(28, 1, 0);  // the X, in the second piece
  ASSERT_EQ('X', m.Lines().Get(m.CaretLine)[static_cast<size_t>(m.CaretCol)]);
  EXPECT_TRUE(m.SetWordWrap(false));
  EXPECT_EQ(2, m.Lines().Count());
  EXPECT_EQ(0, m.CaretLine);
  EXPECT_EQ(100, m.CaretCol);
  // The result tells whether the setting changed, so repeating it gives false.
  EXPECT_FALSE(m.SetWordWrap(false));
  EXPECT_TRUE(m.SetWordWrap(true));
  EXPECT_EQ(wrapped, Pieces(m));
  EXPECT_EQ('X', m.Lines().Get(m.CaretLine)[static_cast<size_t>(m.CaretCol)]);
  EXPECT_EQ(text, m.GetText());
}

TEST_F(VekWrap, ColumnChangesRewrapTheWholeText) {
  m.SetText(std::string(30, 'a'));
  EXPECT_TRUE(m.SetColumn(5));
  // A request for 5 is raised to 10, the smallest column accepted here. Setting 10 afterwards is
  // therefore no change.
  EXPECT_EQ(10, m.Column());
  EXPECT_EQ((std::vector<size_t>{10, 10, 10, 2}), Sizes(m));
  EXPECT_FALSE(m.SetColumn(10));
  EXPECT_TRUE(m.SetColumn(15));
  EXPECT_EQ((std::vector<size_t>{15, 15, 2}), Sizes(m));
}

TEST_F(VekWrap, HostLinesAreWrappedByUpdateView) {
  m.Lines().Clear();
  // Lines added directly must bring their own terminators; UpdateView then cuts 102 bytes into 72
  // and 30.
  m.Lines().Add(std::string(100, 'q') + "\r\n");
  m.Lines().Add("end" + NN);
  m.UpdateView();
  EXPECT_EQ((std::vector<size_t>{72, 30, 5}), Sizes(m));
}

TEST_F(VekWrap, AutoWrapCutsAtThePaneWidthAndAlwaysAdvances) {
  m.SetAutoWrap(true);
  m.ResizeView(10 + 80, 404);  // ten single-byte cells of 8 pixels
  m.SetText(std::string(25, 'a'));
  EXPECT_EQ((std::vector<size_t>{10, 10, 7}), Sizes(m));
  // Narrower than one character: the local re-cut still keeps one character a piece.
  m.ResizeView(10 + 4, 404);
  m.SetText(Sj("漢字") + "\r\n");
  m.SetCaretPosition(0, 0, 0);
  m.TypeChar('x');
  EXPECT_EQ(Sj("x漢字") + "\r\n", m.GetText());
  for (int i = 0; i + 1 < m.Lines().Count(); ++i) EXPECT_FALSE(m.Lines().Get(i).empty());
}

TEST_F(VekWrap, EditsInALongWrappedLineKeepEveryPieceAGreedyCut) {
  // Random typing and deleting in a long logical line of letters, blanks, TABs and
  // kanji between short lines, against the text kept as one string.
  std::mt19937 rng(11);
  const std::string kan = Sj("漢"), ka = Sj("ｶ");
  std::string text = "top\r\n";
  for (int i = 0; i < 400; ++i) text += (i % 7 == 0 ? kan : i % 11 == 0 ? "\t" : "ab c") + std::string(i % 3, 'x');
  text += "\r\nbottom";
  m.SetText(text);
  for (int step = 0; step < 400; ++step) {
    // Skips the first and last display lines, "top" and "bottom", so the edits stay in the long
    // line between them.
    const int line = 1 + static_cast<int>(rng() % static_cast<unsigned>(m.Lines().Count() - 2));
    const AnsiString piece = m.Lines().Get(line);
    // The largest column is size - 2, which on a piece ending in CR LF is the CR, so the caret
    // never lands between the two bytes.
    m.SetCaretPosition(static_cast<int>(rng() % (piece.size() - 1)), line, 0);
    // The offset is read back from the caret where the model placed it, not from the column
    // requested, so the plain string is edited at the same spot.
    const long long at = m.OffsetOf(m.CaretCol, m.CaretLine);
    const auto off = static_cast<size_t>(at);
    switch (rng() % 4) {
      case 0: m.TypeChar('q'), text.insert(off, "q"); break;
      case 1: m.ImeCommit(kan + ka), text.insert(off, kan + ka); break;
      case 2:
        // Deleting a line break would join the long line to "bottom" and upset the choice of lines
        // above, so that step does nothing.
        if (text[off] != '\r') {
          m.DeleteChar();
          text.erase(off, qm::rtl::IsLeadByte(static_cast<unsigned char>(text[off])) ? 2 : 1);
        }
        break;
      default:
        m.TypeChar(' ');
        text.insert(off, " ");
        break;
    }
    ASSERT_EQ(text, m.GetText()) << "step " << step;
  }
  // Every piece that does not end its logical line is the longest cut from its start.
  AnsiString logical;
  size_t start = 0;
  for (int i = 0; i < m.Lines().Count(); ++i) {
    const AnsiString p = m.Lines().Get(i);
    if (logical.empty()) start = 0;
    logical += p;
    if (HasLineTerminator(p)) {
      logical.clear();
      continue;
    }
    const AnsiString rest = m.Lines().Get(i + 1);
    // The candidate text runs past the piece by its successor and 200 letters, so the column
    // decides the cut and not the end of the string. start is the piece's offset within its
    // logical line and goes back to 0 once a terminator has been seen.
    EXPECT_EQ(p.size(), m.CutPiece(logical + rest + std::string(200, 'z'), start, std::string::npos, true))
        << "piece " << i;
    start += p.size();
  }
}
