/*
 * Checks stepping through matches, replacing them and marking a hit in the edit model, where the
 * host supplies the matching through the OnFind event. The fixture installs a plain byte matcher
 * and handlers that log hits, failures and final replacement counts, so a test compares the order
 * of events as well as the text. The model walks over lines and wrapped pieces and asks the
 * matcher again and again; it also has to reject matches that begin inside a double-byte character
 * or have no length. Replacements are undone again to show that each one was recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeMetrics.h"
#include "editor/VekEditModel.h"
#include "editor/VekPainter.h"

namespace {

// Counts the model's repaint requests.
class CountingHost : public IVekEditHost {
 public:
  void RepaintAllRequested() override { ++repaints; }
  void Changed() override { ++changes; }
  int repaints = 0, changes = 0;
};

// The position and length count bytes, with CR LF as two; count is the running number that the
// model passes with the hit.
struct Hit {
  int x, y, len, count;
  friend bool operator==(const Hit&, const Hit&) = default;
};
// Stands in the log for a failed step, so that hits and failures keep their order in one vector.
constexpr Hit kNoHit{-1, -1, -1, -1};

// Must stay in the namespace of Hit, where the test library finds it by argument lookup; failed
// comparisons then print readable hits instead of raw bytes.
void PrintTo(const Hit& h, std::ostream* os) {
  if (h == kNoHit) *os << "no hit";
  else *os << "(" << h.x << "," << h.y << " len " << h.len << " #" << h.count << ")";
}

class VekFind : public testing::Test {
 public:
  VekFind() : m(fm) {
    m.ResizeView(2000, 4 + 30 * 16);
    m.SetWordWrap(false);
    m.SetHost(&host);
    // A byte matcher, as a host with match case on would be.
    m.Events().OnFind = [this](TVekEdit*, const AnsiString& str, const AnsiString& what, int, int& x, int&) {
      // A walk that never ends fails instead of hanging.
      if (++asked > 10000) {
        ADD_FAILURE() << "the search does not end";
        x = 0;
        return;
      }
      const size_t at = str.find(what);
      // The position is one-based and 0 means no match. An empty find text needs its own check
      // because find would return 0 for it, a match at the start. The length argument is left as
      // the model passed it in.
      x = what.empty() || at == AnsiString::npos ? 0 : static_cast<int>(at) + 1;
    };
    m.Events().OnFindHit = [this](TVekEdit*, const AnsiString&, int x, int y, int len, int count) {
      EXPECT_EQ(x, m.CaretCol) << "the caret stands at the hit";
      EXPECT_EQ(y, m.CaretLine);
      hits.push_back({x, y, len, count});
    };
    m.Events().OnFindNoHit = [this](TVekEdit*, const AnsiString&) { hits.push_back(kNoHit); };
    m.Events().OnFindChangeEnd = [this](TVekEdit*, const AnsiString&, const AnsiString&, int count) {
      ends.push_back(count);
    };
  }
  // Loading also drops the hits logged so far, but not the final counts in ends or the host's
  // counters, so tests clear or offset those themselves.
  void Load(const AnsiString& text, int col = 0, int line = 0) {
    m.SetText(text);
    m.UpdateView();
    m.SetCaretPosition(col, line, 0);
    hits.clear();
  }
  // Steps: 'n' FindNext, 'p' FindPrev.
  std::vector<Hit> Steps(const AnsiString& what, const std::string& steps) {
    // Sets the search text anew on each call. A test that has to go on with a running search calls
    // FindNext itself.
    m.SetSearchText(what);
    hits.clear();
    for (char c : steps) c == 'n' ? m.FindNext() : m.FindPrev();
    return hits;
  }
  FakeMetrics fm;
  TVekEditModel m;
  CountingHost host;
  std::vector<Hit> hits;
  std::vector<int> ends;
  int asked = 0;
};

}  // namespace

TEST_F(VekFind, StepsForwardsAndBackwardsOverLinesAndLineEnds) {
  struct Case {
    const char* name;
    AnsiString text;
    int col, line;
    AnsiString what;
    std::string steps;
    std::vector<Hit> expected;
  };
  // Forward steps resume after the last hit and backward steps before it, and the running number
  // goes on when the direction changes: from column 8, two steps back reach 6 and 3, and a step
  // forward from 3 finds 6 again as number 3. A failed step ends the run, so the next one starts
  // at the far end of the text with number 1.
  const Case cases[] = {
      {"a match runs on across the line end", "ab\r\ncd", 0, 0, "b\r\nc", "n", {{1, 0, 4, 1}}},
      {"two hits, a failure, then over again from the top",
       "xxabxxxxabxx",
       0,
       0,
       "ab",
       "nnnn",
       {{2, 0, 2, 1}, {8, 0, 2, 2}, kNoHit, {2, 0, 2, 1}}},
      {"the next line's match is reported with its own line", "abc\r\nfoo", 0, 0, "foo", "n", {{0, 1, 3, 1}}},
      {"forward from the caret", "ab ab ab", 3, 0, "ab", "n", {{3, 0, 2, 1}}},
      {"backward from the caret: last match first, then the lines above",
       "abc\r\nabc abc abc",
       11,
       1,
       "abc",
       "ppppp",
       {{8, 1, 3, 1}, {4, 1, 3, 2}, {0, 1, 3, 3}, {0, 0, 3, 4}, kNoHit}},
      {"backward after a failure starts over at the bottom", "ab\r\nab", 0, 0, "ab", "pp", {kNoHit, {0, 1, 2, 1}}},
      {"backward after forward finds the text before the forward hit",
       "ab ab ab",
       0,
       0,
       "ab",
       "nnp",
       {{0, 0, 2, 1}, {3, 0, 2, 2}, {0, 0, 2, 3}}},
      {"forward after backward goes on after the hit", "ab ab ab", 8, 0, "ab", "ppn", {{6, 0, 2, 1}, {3, 0, 2, 2}, {6, 0, 2, 3}}},
      {"a start on a trail byte is passed over",
       Bytes({0x95, 0x5C, '\\', 'x'}),  // the second byte of the first character is a backslash
       0,
       0,
       "\\",
       "n",
       {{2, 0, 1, 1}}},
      {"only trail bytes: no hit", Bytes({0x95, 0x5C, 0x95, 0x7C}), 0, 0, "|", "n", {kNoHit}},
      {"backward passes over trail bytes too", Bytes({'\\', 0x95, 0x5C, 'x'}), 4, 0, "\\", "p", {{0, 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The caret must be placed before the first step, as the search starts from it.
    Load(c.text, c.col, c.line);
    EXPECT_EQ(c.expected, Steps(c.what, c.steps));
  }
}

TEST_F(VekFind, MatchesRunOnAcrossWrappedPieces) {
  m.SetWordWrap(true);
  m.SetColumn(10);
  Load("aaaaaaaaXYZaaa\r\nqqXYZ");
  // These two checks pin the wrap, since the hits are given by piece. XYZ starts at column 8 of
  // piece 0 and its last letter is in piece 1, which makes the second line of the text piece 2.
  ASSERT_EQ("aaaaaaaaXY", m.Lines().Get(0));
  ASSERT_EQ("Zaaa\r\n", m.Lines().Get(1));
  EXPECT_EQ((std::vector<Hit>{{8, 0, 3, 1}, {2, 2, 3, 2}, kNoHit}), Steps("XYZ", "nnn"));
  // Puts the caret behind the last match, so that the backward steps meet both.
  m.SetCaretPosition(5, 2, 0);
  EXPECT_EQ((std::vector<Hit>{{2, 2, 3, 1}, {8, 0, 3, 2}}), Steps("XYZ", "pp"));
}

TEST_F(VekFind, MovingTheCaretStartsTheNextStepThere) {
  Load("ab ab ab ab");
  EXPECT_EQ((std::vector<Hit>{{0, 0, 2, 1}}), Steps("ab", "n"));
  m.SetCaretPosition(7, 0, 0);
  hits.clear();
  m.FindNext();
  // The matches start at 0, 3, 6 and 9. Column 7 is inside the third, so the step finds the
  // fourth, yet the running number goes on from 1 to 2.
  EXPECT_EQ((std::vector<Hit>{{9, 0, 2, 2}}), hits);
  // Esc does the same.
  m.SetCaretPosition(1, 0, 0);
  m.RunCommand(TVekCommand::Escape);
  hits.clear();
  m.FindNext();
  EXPECT_EQ((std::vector<Hit>{{3, 0, 2, 3}}), hits);
}

TEST_F(VekFind, WithoutAMatcherNothingIsFoundAndNothingReplaced) {
  m.Events().OnFind = nullptr;
  Load("abc");
  EXPECT_EQ((std::vector<Hit>{kNoHit, kNoHit}), Steps("b", "np"));
  m.ReplaceAll("b", "x", false, true);
  EXPECT_EQ("abc", m.GetText());
  // The end event comes even when nothing was found, with a count of 0.
  EXPECT_EQ(std::vector<int>{0}, ends);
}

TEST_F(VekFind, ReplaceAllOverTheWholeTextOrTheSelectedLines) {
  struct Case {
    const char* name;
    AnsiString text;
    bool wrap;
    AnsiString what, with;
    // Only the lines count, not the columns: both ends are set to column 1 below, and still the x
    // at column 0 of the first line and the one at column 2 of the last are replaced.
    int selFrom, selTo;  // selected lines, -1 for none
    AnsiString expected;
    int count;
  };
  // Inserted text is not searched again, otherwise replacing ab by abab would never end. In the
  // case with line breaks in the selection, each replacement adds two lines, so the end of the
  // range has to move down with the text while the third line stays as it was.
  const Case cases[] = {
      {"the replacement holds the find text", "abab", false, "ab", "abab", -1, -1, "abababab", 2},
      {"an empty replacement", "aXbXXc", false, "X", "", -1, -1, "abc", 3},
      {"a replacement with line breaks adds lines", "a;b;c", false, ";", "\r\n", -1, -1, "a\r\nb\r\nc", 2},
      {"a match over a line end", "ab\r\ncd\r\nab\r\ncd", false, "b\r\nc", "-", -1, -1, "a-d\r\na-d", 2},
      {"only the selected lines, all of each",
       "x1x\r\nx2x\r\nx3x\r\nx4x\r\nx5x\r\nx6x",
       false,
       "x",
       "yy",
       2,
       4,
       "x1x\r\nx2x\r\nyy3yy\r\nyy4yy\r\nyy5yy\r\nx6x",
       6},
      {"line breaks added inside the selection move its end",
       "a,a\r\na,a\r\na,a",
       false,
       ",",
       "\r\n,\r\n",
       0,
       1,
       "a\r\n,\r\na\r\na\r\n,\r\na\r\na,a",
       2},
      {"growing past the wrap column goes on after the inserted text",
       "abcabcabcabcabc",
       true,
       "abc",
       "abcabc",
       -1,
       -1,
       "abcabcabcabcabcabcabcabcabcabc",
       5},
      {"a match across wrapped pieces", "aaaaaaaaXYZaaa", true, "XYZ", "-", -1, -1, "aaaaaaaa-aaa", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.SetWordWrap(c.wrap);
    if (c.wrap) m.SetColumn(10);
    Load(c.text);
    if (c.selFrom >= 0) {
      m.SelActive = true;
      m.SelAnchorCol = 1;
      m.SelAnchorLine = c.selFrom;
      m.CaretCol = m.SelEndCol = 1;
      m.CaretLine = m.SelEndLine = c.selTo;
    }
    ends.clear();
    // The host's counter runs on over all cases, so only the difference belongs to this one.
    const int changes = host.changes;
    m.ReplaceAll(c.what, c.with, false, false);
    EXPECT_EQ(c.expected, m.GetText());
    EXPECT_EQ(std::vector<int>{c.count}, ends);
    EXPECT_EQ(c.count, host.changes - changes) << "OnChange after each replacement";
    EXPECT_FALSE(m.SelActive);
    // Undo takes every replacement back.
    while (!m.UndoList.empty()) m.Undo();
    EXPECT_EQ(c.text, m.GetText());
  }
  m.SetWordWrap(false);
}

TEST_F(VekFind, ReplaceAllAsksBeforeEachReplacement) {
  enum Answer { Yes, No, All, Abort };
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    AnsiString expected;
    int count;
  };
  const Case cases[] = {
      {"yes and no", {Yes, No, Yes, No}, "b a b a", 2},
      {"all answers the rest", {No, All}, "a b b b", 3},
      {"abort stops at once", {Yes, Abort}, "b a a a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load("a a a a");
    size_t next = 0;
    std::vector<Hit> offered;
    // The three references carry the answer back. They arrive as change and ask true and abort
    // false, so a handler that touches nothing says yes. The handler holds this round's locals, so
    // each round installs its own.
    m.Events().OnFindChange = [&](TVekEdit*, const AnsiString& what, const AnsiString& with, int x, int y, int len,
                                  int count, bool& change, bool& ask, bool& abort) {
      EXPECT_EQ("a", what);
      EXPECT_EQ("b", with);
      EXPECT_TRUE(change);
      EXPECT_TRUE(ask);
      EXPECT_FALSE(abort);
      EXPECT_EQ(x, m.CaretCol);
      m.MarkFound(0xFF0000);
      EXPECT_EQ(len, m.HitMark.Length) << "the offered hit can be marked";
      offered.push_back({x, y, len, count});
      // Leaves the handler before answers is read past its end, should the model ask more often
      // than planned.
      ASSERT_LT(next, c.answers.size());
      switch (c.answers[next++]) {
        case Yes: break;
        case No: change = false; break;
        // Leaves change true, so the offered match is replaced along with the rest: after one No,
        // three of the four are changed.
        case All: ask = false; break;
        // Abort outweighs change, which is still true here: the offered match stays as it is.
        case Abort: abort = true; break;
      }
    };
    ends.clear();
    m.ReplaceAll("a", "b", true, true);
    EXPECT_EQ(c.expected, m.GetText());
    EXPECT_EQ(std::vector<int>{c.count}, ends);
    // All answers were used and no question came after All or Abort.
    EXPECT_EQ(c.answers.size(), next);
    // The number passed with a question is that of the replacements already made, so the first one
    // carries 0.
    EXPECT_EQ(0, offered.front().count);
    EXPECT_EQ(0, m.HitMark.Length) << "the mark is gone at the end";
  }
}

TEST_F(VekFind, ReplaceAllDoesNothingOnAReadOnlyPaneOrForAnEmptyFindText) {
  Load("abab");
  m.SetReadOnly(true);
  m.ReplaceAll("ab", "", false, true);
  m.ReplaceRange("x", 0, 0, 2, 0, true);
  EXPECT_EQ("abab", m.GetText());
  m.SetReadOnly(false);
  m.ReplaceAll("", "x", false, true);
  EXPECT_EQ("abab", m.GetText());
  // A refused call sends no end event at all, unlike a search without matches, which reports 0.
  // The matcher is not asked either.
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(0, asked);
}

TEST_F(VekFind, ZeroLengthMatchesAreNoHits) {
  // Claims a match of no length at the start of whatever it is given. Taken as a hit it would give
  // the search nothing to step over.
  m.Events().OnFind = [](TVekEdit*, const AnsiString&, const AnsiString&, int, int& x, int& len) {
    x = 1;
    len = 0;
  };
  Load("abc\r\ndef");
  EXPECT_EQ((std::vector<Hit>{kNoHit, kNoHit}), Steps("b", "np"));
  m.ReplaceAll("b", "", false, true);
  EXPECT_EQ("abc\r\ndef", m.GetText());
  EXPECT_EQ(std::vector<int>{0}, ends);
}

TEST_F(VekFind, MarkFoundPaintsTheHitOnlyWhenSomethingChanged) {
  Load("one\r\ntwo two");
  Steps("two", "n");
  ASSERT_EQ(3, m.SearchParam.HitLength);
  // The search itself may have asked for repaints, so the mark is measured from here.
  const int before = host.repaints;
  m.MarkFound(0xFF0000);
  EXPECT_EQ(before + 1, host.repaints);
  m.MarkFound(0xFF0000);
  EXPECT_EQ(before + 1, host.repaints) << "the same mark again does not repaint";

  TVekPaintPlan plan;
  TVekPainter(m, plan).PaintAll();
  bool back = false, text = false;
  for (const TPaintOp& op : plan.Ops) {
    if (op.Line != 1) continue;
    back |= op.Kind == TPaintOpKind::FillRect && op.Color == 0xFF0000;
    // The hit has to come out as a text run of its own, apart from the rest of its line. Its
    // colour is the mark's colour with all 24 bits inverted: 0xFF0000 becomes 0x00FFFF.
    text |= op.Kind == TPaintOpKind::Text && op.Color == 0x00FFFF && op.Text == "two";
  }
  EXPECT_TRUE(back) << "blue background";
  EXPECT_TRUE(text) << "yellow text";

  // Moving the caret takes the mark away; marking without a hit does nothing.
  m.SetCaretPosition(0, 0, 0);
  EXPECT_EQ(0, m.HitMark.Length);
  const int after = host.repaints;
  m.MarkFound(0xFF0000);
  EXPECT_EQ(after, host.repaints);
}

TEST_F(VekFind, ReplaceAllInALongWrappedLineEndsAsAFullWrapAndUndoesBack) {
  // Hits in many pieces of one logical line, some across piece ends; the result is
  // wrapped as a whole, and undo goes back through every replacement.
  std::string line;
  // The growing numbers make the words uneven, so the hits fall at many different places within
  // the pieces.
  for (int i = 0; line.size() < 9000; ++i) line += i % 5 == 0 ? "abab " : "cb" + std::to_string(i) + " ";
  const AnsiString text = "top\r\n" + line + "\r\nbottom b";
  std::string expected = text;
  int count = 0;
  // Works out the expected text and count independently of the model. The search goes on three
  // bytes further, behind the inserted xyz.
  for (size_t at = expected.find('b'); at != std::string::npos; at = expected.find('b', at + 3), ++count)
    expected.replace(at, 1, "xyz");
  m.SetWordWrap(true);
  m.SetText(text);
  m.ReplaceAll("b", "xyz", false, true);
  EXPECT_EQ(expected, m.GetText());
  EXPECT_EQ(std::vector<int>{count}, ends);
  FakeMetrics wrapMetrics;
  // A second model wraps the finished text in one go at the same view width. Its pieces must equal
  // those left by the many single replacements, or the rewrapping after an edit would depend on
  // the edit's history.
  TVekEditModel wrapped(wrapMetrics);
  wrapped.ResizeView(2000, 4 + 30 * 16);
  wrapped.SetText(expected);
  ASSERT_EQ(wrapped.Lines().Count(), m.Lines().Count());
  for (int i = 0; i < m.Lines().Count(); ++i) ASSERT_EQ(wrapped.Lines().Get(i), m.Lines().Get(i)) << i;
  while (!m.UndoList.empty()) m.Undo();
  EXPECT_EQ(text, m.GetText());
}
