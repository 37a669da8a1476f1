// Find and replace on the main window's panes through the data module's dialogs and
// the window's find handlers, with the message boxes answered by script.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "editor/VekEdit.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

namespace {

// Each test fills a pane, sets text and options on the data module's dialogs, clicks the main
// window's own S2, R1 or N29, and then reads back caret, text and dialog state. Find and
// OpenReplace go through those clicks, so the program itself sets FindMode; only the matcher test
// sets it by hand. Caret columns and lines count from 0, while MemoFind reports a position counted
// from 1, with 0 for no match. A DialogScript has to be alive before the step that raises a
// message box.
class PaneFindTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    W().SetBounds(0, 0, 983, 715);
    W().Widget()->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().FindDialog1.CloseDialog();
    DM().ReplaceDialog1.CloseDialog();
    FormsTest::TearDown();
  }
  TVekEdit& Sql() { return *W().Memo_SQL; }
  void OnSqlPage(const AnsiString& text) {
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    Sql().SetText(text);
    Sql().UpdateView();
    Sql().SetCaretPosition(0, 0, 0);
  }
  // Opens the find dialog with the text and options and presses its Find Next.
  void Find(const AnsiString& what, unsigned options) {
    // Closing first makes the Visible check below prove that this click opened the dialog, not an
    // earlier call.
    DM().FindDialog1.CloseDialog();
    DM().FindDialog1.FindText = what;
    DM().FindDialog1.Options = options;
    W().S2.Click();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(1, DM().FindMode);
    ASSERT_TRUE(DM().FindDialog1.Visible());
    DM().FindDialog1.PressFindNext();
  }
  // Opens the replace dialog with the two texts.
  void OpenReplace(const AnsiString& what, const AnsiString& with) {
    // The replace dialog stays open after a run, so a test that loops over cases has to close it
    // before each new opening.
    DM().ReplaceDialog1.CloseDialog();
    DM().ReplaceDialog1.FindText = what;
    DM().ReplaceDialog1.ReplaceText = with;
    W().R1.Click();
    ASSERT_EQ(2, DM().FindMode);
    ASSERT_TRUE(DM().ReplaceDialog1.Visible());
  }
  struct Pos {
    int col, line;
    friend bool operator==(const Pos&, const Pos&) = default;
  };
  Pos Caret() { return {Sql().CaretCol(), Sql().CaretLine()}; }
  static AnsiString NotFound(const char* what) {
    return AnsiString("\"") + what + "\"" + SJ("  が見つかりませんでした。     ");
  }
};

TEST_F(PaneFindTest, TheMatcherFollowsMatchCaseAndWholeWord) {
  struct Case {
    const char* name;
    AnsiString str, what;
    unsigned options;
    int x;
  };
  // The expected x counts bytes from 1: in "SELECT a FROM t" the F is the tenth. The bytes 83 61
  // are one CP932 character whose second byte equals "a", so a search for "A" must not stop inside
  // it. The explicit length 8 keeps the two NULs that a plain literal would lose.
  const Case cases[] = {
      {"case ignored", "SELECT a FROM t", "from", 0, 10},
      {"case counts", "SELECT a FROM t", "from", frMatchCase, 0},
      {"only single-byte letters fold", AnsiString("x\x83\x61"), "A", 0, 0},
      {"whole word at the start", "ab abc ab", "ab", frWholeWord, 1},
      {"whole word after a longer one", "abc ab", "ab", frWholeWord, 5},
      {"whole word before CR LF", "xab ab\r\n", "ab", frWholeWord, 5},
      {"whole word before the last line's end", AnsiString("xab ab\0\0", 8), "ab", frWholeWord, 5},
      {"no word at all", "xab abx", "ab", frWholeWord, 0},
  };
  DM().FindMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DM().FindDialog1.Options = frDown | c.options;
    // MemoFind takes x by reference and leaves the result there; len goes in as the byte length of
    // the searched text.
    int x = 0, len = static_cast<int>(c.what.size());
    W().MemoFind(&Sql(), c.str, c.what, 7, x, len);
    EXPECT_EQ(c.x, x);
  }
}

TEST_F(PaneFindTest, FindNextAndF3StepThroughTheSqlPaneAndReportTheEnd) {
  OnSqlPage("select a\r\nfrom t where A = 1");
  Find("a", frDown);
  EXPECT_EQ((Pos{7, 0}), Caret());
  EXPECT_EQ((THitMark{7, 0, 1, 0xFF0000}), Sql().Model().HitMark) << "the hit is marked in blue";
  EXPECT_FALSE(DM().FindDialog1.Visible()) << "the find dialog closes after a step on the SQL pane";
  W().N29.Click();
  EXPECT_EQ((Pos{13, 1}), Caret()) << "the capital A, case ignored";
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    // The click needs the script above: no third "a" follows column 13, so this step ends in a
    // message box.
    W().N29.Click();
    ASSERT_EQ(1u, script.Seen().size());
    EXPECT_EQ(DialogKind::ShowMessage, script.Seen()[0].kind);
    EXPECT_EQ(NotFound("a"), script.Seen()[0].text);
  }
  EXPECT_EQ((Pos{13, 1}), Caret()) << "the caret goes back to where the step began";
}

TEST_F(PaneFindTest, FindUpwardsFromTheCaret) {
  DialogScript noBoxes;  // a box here is a failure
  OnSqlPage("abab\r\nabab");
  // Column 4 is the end of the last line, so the first hit upwards is the "ab" at 2. The loop then
  // steps to 0 and on to the line above.
  Sql().SetCaretPosition(4, 1, 0);
  Find("ab", 0);
  EXPECT_EQ((Pos{2, 1}), Caret());
  // A match right before the last hit is found.
  for (Pos p : {Pos{0, 1}, Pos{2, 0}, Pos{0, 0}}) {
    W().N29.Click();
    EXPECT_EQ(p, Caret());
  }
}

TEST_F(PaneFindTest, TurningUpwardsAfterADownwardHitFindsTheMatchBeforeIt) {
  DialogScript noBoxes;  // a box here is a failure
  OnSqlPage("abab");
  // A match at the caret itself counts for the first search, so this hit is at column 0 and the
  // next step lands on 2.
  Find("ab", frDown);
  W().N29.Click();
  ASSERT_EQ((Pos{2, 0}), Caret());
  // N29 reads the dialog's options at each click, so clearing frDown here turns the next step
  // upwards. It must find column 0, not the hit at 2 again.
  DM().FindDialog1.Options = 0;
  W().N29.Click();
  EXPECT_EQ((Pos{0, 0}), Caret());
}

TEST_F(PaneFindTest, FindInTheDefinitionPaneClosesTheDialog) {
  DialogScript noBoxes;  // a box here is a failure
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetDefinition);
  TVekEdit& pane = *W().Memo_Definition;
  pane.SetText("CREATE TABLE dept (dept_code CHAR(2))");
  pane.UpdateView();
  pane.SetCaretPosition(0, 0, 0);
  Find("DEPT_CODE", frDown);
  // The bracket is at column 18, so dept_code starts at 19; the shorter "dept" at 13 is no match.
  EXPECT_EQ(19, pane.CaretCol());
  EXPECT_EQ(9, pane.SearchParam().HitLength);
  EXPECT_FALSE(DM().FindDialog1.Visible());
}

TEST_F(PaneFindTest, ReplaceAsksBeforeEachReplacementAndReportsTheCount) {
  struct Case {
    const char* name;
    std::vector<DialogButton> answers;
    AnsiString expected;
    int count;
  };
  const Case cases[] = {
      {"yes, no, yes", {DialogButton::Yes, DialogButton::No, DialogButton::Yes}, "b a b", 2},
      {"all after the first", {DialogButton::No, DialogButton::All}, "a b b", 2},
      {"abort", {DialogButton::Yes, DialogButton::Abort}, "b a a", 1},
      {"closed boxes replace nothing", {DialogButton::Cancel, DialogButton::Cancel, DialogButton::Cancel}, "a a a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnSqlPage("a a a");
    OpenReplace("a", "b");
    DialogScript script;
    for (DialogButton b : c.answers) script.Press(b);
    // The last press answers the count message, hence one more box seen than answers given. In the
    // abort case Yes and Abort leave "b a a", and the third "a" is never asked about.
    script.Press(DialogButton::Ok);
    DM().ReplaceDialog1.PressReplace();
    EXPECT_EQ(c.expected, Sql().GetText());
    const auto& seen = script.Seen();
    ASSERT_EQ(c.answers.size() + 1, seen.size());
    EXPECT_EQ(SJ(" 置換しますか？"), seen[0].text);
    EXPECT_EQ(DialogIcon::Information, seen[0].icon);
    EXPECT_EQ((std::vector<DialogButton>{DialogButton::Yes, DialogButton::No, DialogButton::Abort, DialogButton::All}),
              seen[0].buttons);
    EXPECT_EQ(DialogKind::ShowMessage, seen.back().kind);
    EXPECT_EQ(IntToStr(c.count) + SJ(" 個置換しました。"), seen.back().text);
    EXPECT_TRUE(DM().ReplaceDialog1.Visible()) << "the replace dialog stays open";
  }
}

TEST_F(PaneFindTest, ReplaceAllAsksNothingAndKeepsToTheSelectedLines) {
  OnSqlPage("x = 1\r\nx = 2\r\nx = 3");
  TVekEditModel& m = Sql().Model();
  m.SelActive = true;
  m.SelAnchorCol = 2;
  m.SelAnchorLine = 1;
  m.SelEndCol = m.CaretCol = 1;
  m.SelEndLine = m.CaretLine = 2;
  OpenReplace("x", "y\r\n");
  DialogScript script;
  script.Press(DialogButton::Ok);
  DM().ReplaceDialog1.PressReplaceAll();
  // The first replacement adds a line end and pushes the last selected line down by one. It is
  // still replaced, so the range has to grow with the inserted lines.
  EXPECT_EQ("x = 1\r\ny\r\n = 2\r\ny\r\n = 3", Sql().GetText());
  ASSERT_EQ(1u, script.Seen().size());
  EXPECT_EQ(SJ("2 個置換しました。"), script.Seen()[0].text);
  // The edit menu takes every replacement back.
  for (int i = 0; i < 10 && DM().SqlModified; ++i) W().N25.Click();
  // The undo loop ends when SqlModified clears or after ten clicks, so a flag that never clears
  // cannot hang the test.
  EXPECT_EQ("x = 1\r\nx = 2\r\nx = 3", Sql().GetText());
  W().Y1.Click();
  EXPECT_NE("x = 1\r\nx = 2\r\nx = 3", Sql().GetText()) << "redo";
}

TEST_F(PaneFindTest, ReplaceIsOfferedOnTheSqlPageOnly) {
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSource);
  W().R1.Click();
  // R1 on another page must leave both the dialog and FindMode untouched.
  EXPECT_FALSE(DM().ReplaceDialog1.Visible());
  EXPECT_EQ(0, DM().FindMode);
}

}  // namespace
