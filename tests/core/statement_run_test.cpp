// The run command and the history over the recording driver: texts sent, the SQL
// page's buttons, the history ring, and what an inactive window or an empty pane does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include "forms_support.h"
#include "platform/db/RecordingDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using qm::db::RecordingDriver;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

class RunTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    fake_ = std::make_shared<RecordingDriver>();
    fake_->AddDataSource("QmOracle", "ORACLE");
    fake_->AddDataSource("QmGeneric", "SQLite3");
    use_ = std::make_unique<qm::db::ScopedDriver>(fake_);
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    FormsTest::TearDown();
    use_.reset();
  }
  void UseAlias(const char* alias) {
    node_ = W().TreeViewDB.Items.Add(nullptr, alias);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
  }
  void Type(const AnsiString& text) {
    W().Memo_SQL->SetText(text);
    W().Memo_SQL->Model().Modified = true;
  }
  AnsiString Pane() { return W().Memo_SQL->GetText(); }

  std::shared_ptr<RecordingDriver> fake_;
  std::unique_ptr<qm::db::ScopedDriver> use_;
  TTreeNode* node_ = nullptr;
};

TEST_F(RunTest, OracleSelectIsCountedAsADerivedTableAndSentAsWritten) {
  UseAlias("QmOracle");
  DM().DataCount_Flg = 1;
  fake_->When("FROM emp", RecordingDriver::Rows({"A", "X"}, {{"1", "2"}, {"3", "4"}}));
  fake_->When("COUNT(*)", RecordingDriver::Rows({"N"}, {{"2"}}));
  DialogScript script;
  Type("SELECT /*+ FIRST_ROWS */ a x,\r\n       b\r\n  FROM emp\r\n WHERE a > 0");
  W().SpeedButton11Click(nullptr);
  const std::vector<AnsiString> sent = fake_->Statements();
  ASSERT_EQ(sent.size(), 2u);
  // The select list's lines as typed, its first and last set in a blank, joined by the
  // one line break; the count is built around that same text.
  const AnsiString select = " SELECT /*+ FIRST_ROWS */ a x,\n       b \n FROM emp \n WHERE a > 0";
  EXPECT_EQ(sent[0], " SELECT COUNT(*)          \r\n        FROM  (\r\n " + select + " \r\n ) X\r\n");
  EXPECT_EQ(sent[1], select);
  EXPECT_EQ(DM().SelectText, "SELECT /*+ FIRST_ROWS */ ");
  EXPECT_EQ(W().EditTblViewName.Text(), SJ("ＳＱＬ実行データ"));
  EXPECT_EQ(W().MemoDataCnt.Text(), "2");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "a");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(2, 1), "x");
}

// The main window's count of a table or a statement read past what an int holds: whole,
// with no conversion error (which would end the count or try another way).
TEST_F(RunTest, CountsPastTheIntRangeAreReadWhole) {
  fake_->AddDataSource("QmMy", "MySQL ODBC 8.0 Unicode Driver");
  struct Case {
    const char* name;
    const char* alias;
    AnsiString line;
    int countSqlText;
    const char* step;  // the count's read step
  } cases[] = {
      {"a table", "QmOracle", "BIG", 0, "PDS_120008"},
      {"a statement", "QmOracle", "SELECT a FROM big", 1, "PDS_120008"},
      {"a MySQL table", "QmMy", "big", 0, "PDS_120020"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->ClearCalls();
    fake_->When("COUNT(*)", RecordingDriver::Rows({"N"}, {{"3000000000"}}));
    UseAlias(c.alias);
    DM().CountSqlText = c.countSqlText;
    TStringList lines;
    lines.Add(c.line);
    DialogScript script;  // no box
    EXPECT_EQ(DM().CountRows(node_, lines), int64_t{3000000000});
    EXPECT_EQ(DM().CountFailure, 0);
    EXPECT_EQ(DM().TraceCode, c.step);
    EXPECT_EQ(fake_->Statements().size(), 1u);
    EXPECT_TRUE(script.Seen().empty());
  }
}

// The one line break of every path, whatever the line-join setting says.
TEST_F(RunTest, StatementIsOneTextJoinedByTheOneLineBreak) {
  UseAlias("QmGeneric");
  DM().LineBreak = "\r";
  fake_->When("", RecordingDriver::Done(1));
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("UPDATE t\r\n   SET a = ':x'");
  W().SpeedButton11Click(nullptr);
  ASSERT_EQ(fake_->Statements().size(), 1u);
  EXPECT_EQ(fake_->Statements()[0], "UPDATE t\n   SET a = ':x'\n");
  EXPECT_TRUE(fake_->Calls()[0].params.empty());
}

// Oracle takes a PL/SQL unit whole, with the ";" after its last END, and a statement
// without the ";" or the "/" line that ends it for sqlplus; anything after them is a
// second statement, which the pane runs none of.
TEST_F(RunTest, OraclePlSqlUnitsAreOneStatementAndGoWithTheirLastSemicolon) {
  UseAlias("QmOracle");
  DM().LineBreak = "\n";
  const AnsiString refused = OneStatementRefusal();
  struct Case {
    const char* title;
    const char* typed;
    const char* sent;  // nullptr: refused
  } cases[] = {
      {"anonymous block", "BEGIN NULL; END;", "BEGIN NULL; END;"},
      {"procedure", "CREATE OR REPLACE PROCEDURE p IS\r\nBEGIN\r\n  UPDATE t SET a = 1;\r\nEND;",
       "CREATE OR REPLACE PROCEDURE p IS\nBEGIN\n  UPDATE t SET a = 1;\nEND;"},
      {"DECLARE block", "DECLARE n NUMBER;\r\nBEGIN\r\n  SELECT COUNT(*) INTO n FROM t;\r\nEND;\r\n",
       "DECLARE n NUMBER;\nBEGIN\n  SELECT COUNT(*) INTO n FROM t;\nEND;"},
      {"package body", "CREATE PACKAGE BODY k AS\r\n  PROCEDURE q IS BEGIN NULL; END;\r\nEND k;",
       "CREATE PACKAGE BODY k AS\n  PROCEDURE q IS BEGIN NULL; END;\nEND k;"},
      {"trigger and its / line", "CREATE TRIGGER g BEFORE INSERT ON t BEGIN NULL; END;\r\n/",
       "CREATE TRIGGER g BEFORE INSERT ON t BEGIN NULL; END;"},
      {"a statement's ;", "UPDATE t SET a = 1;", "UPDATE t SET a = 1"},
      {"a statement's / line", "UPDATE t\r\n   SET a = 1\r\n/", "UPDATE t\n   SET a = 1"},
      {"a block, its / line, a query", "BEGIN NULL; END;\r\n/\r\nSELECT 1 FROM dual", nullptr},
      {"two statements", "UPDATE t SET a = 1; DELETE FROM t", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fake_->ClearCalls();
    DialogScript script;
    script.Press(DialogButton::Ok);
    Type(c.typed);
    W().SpeedButton11Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    if (c.sent) {
      EXPECT_EQ(script.Seen()[0].text, SJ("SQLを実行しました。"));
      // The statement's text is its lines joined by the one line break.
      EXPECT_EQ(fake_->Statements(), std::vector<AnsiString>{c.sent});
    } else {
      EXPECT_EQ(script.Seen()[0].text, refused);
      EXPECT_TRUE(fake_->Statements().empty());
    }
  }
}

TEST_F(RunTest, WrappedPiecesAreAnalysedAsTheirLogicalLine) {
  UseAlias("QmGeneric");
  W().Memo_SQL->SetText("SELECT a_rather_long_column_name_that_wraps, b FROM t");
  W().Memo_SQL->SetColumn(20);
  W().Memo_SQL->UpdateView();
  ASSERT_GT(W().Memo_SQL->Lines().Count(), 1);
  EXPECT_EQ(DM().SqlPaneLines(), (std::vector<AnsiString>{"SELECT a_rather_long_column_name_that_wraps, b FROM t" +
                                                          AnsiString(2, '\0')}));
  DM().AnalyzeSelect();
  EXPECT_EQ(DM().StatementKind, 1);
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "a_rather_long_column_name_that_wraps");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 2), "b");
}

TEST_F(RunTest, InactiveWindowOrEmptyPaneOnlyUnquotesTheAliases) {
  UseAlias("QmGeneric");
  TStringGrid& g = W().StringGrid_AnalyzeSQL;
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    g.SetRowCount(2);
    g.SetCell(2, 1, "\"x y\"");
    if (active) {
      W().Memo_SQL->Clear();
    } else {
      Type("DELETE FROM t");
      QApplication::setActiveWindow(nullptr);
    }
    DialogScript script;  // no box
    W().SpeedButton11Click(nullptr);
    EXPECT_TRUE(fake_->Statements().empty());
    EXPECT_EQ(g.Cell(2, 1), "x y");
    EXPECT_EQ(DM().SqlHistoryTop, 0);
    QApplication::setActiveWindow(W().Window());
  }
}

TEST_F(RunTest, ProcedureCallWithoutAnAliasIsAFailure) {
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("EXEC p1('a')");
  W().SpeedButton11Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, "Message     :" + SJ("接続DBまたはプロシージャ名が間違っています。確認してください。"));
  EXPECT_EQ(DM().ProcRunResult, "N");
}

TEST_F(RunTest, StatementWithoutAnAliasIsReportedNotRun) {
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("DELETE FROM t");
  W().SpeedButton11Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, "Message     :" + SJ("接続DBが選択されていません。確認してください。"));
  EXPECT_EQ(W().EditTblViewName.Text(), SJ("ＳＱＬ実行エラー"));
}

TEST_F(RunTest, SqlButtonsFollowThePage) {
  struct Case {
    TTabSheet* page;
    bool on;
  } cases[] = {{&W().TabSheetSQL, true}, {&W().TabSheetAnalyzeCol, false}, {&W().TabSheetDefinition, false}};
  for (const Case& c : cases) {
    W().PageControl_Quarrymind.SetActivePage(c.page);
    W().PageControl_QuarrymindChange(nullptr);
    for (TSpeedButton* b : {&W().SpeedButton9, &W().SpeedButton10, &W().SpeedButton11}) {
      EXPECT_EQ(b->Enabled(), c.on);
      EXPECT_EQ(b->Hint().empty(), !c.on);
    }
  }
  EXPECT_TRUE(W().SpeedButton11.Hint().empty());
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  W().PageControl_QuarrymindChange(nullptr);
  EXPECT_EQ(W().SpeedButton11.Hint(), SJ("SQL実行"));
}

class HistoryTest : public RunTest {
 protected:
  void Push(const AnsiString& text) {
    W().Memo_SQL->SetText(text);
    DM().PushSqlHistory();
  }
  void Back() { W().SpeedButton9Click(nullptr); }
  void Forward() { W().SpeedButton10Click(nullptr); }
};

TEST_F(HistoryTest, TheTwentyFirstTextGoesIntoSlotOne) {
  for (int i = 1; i <= 21; ++i) Push("SELECT " + IntToStr(i));
  EXPECT_EQ(DM().SqlHistoryTop, 1);
  EXPECT_EQ(DM().SqlHistoryFull, 20);
  EXPECT_EQ(DM().SqlHistoryIndex, 1);
  EXPECT_EQ(DM().SqlHistorySlots[0]->Text(), "SELECT 21" + AnsiString(2, '\0') + "\r\n");
  EXPECT_EQ(DM().SqlHistorySlots[1]->Strings(0), "SELECT 2" + AnsiString(2, '\0'));
  // Back from slot 1 wraps to slot 20.
  Back();
  EXPECT_EQ(DM().SqlHistoryIndex, 20);
  EXPECT_EQ(Pane(), "SELECT 20");
}

TEST_F(HistoryTest, StepsBackAndForwardOverTheFilledSlots) {
  Back();  // nothing stored: nothing happens
  EXPECT_EQ(DM().SqlHistoryIndex, 1);
  Push("A1\r\nA2");
  Push("B");
  Push("C");
  Forward();  // at the newest: the pane is cleared
  EXPECT_EQ(Pane(), "");
  EXPECT_EQ(DM().SqlHistoryIndex, 4);
  Back();  // empty pane after the newest: the newest comes back
  EXPECT_EQ(Pane(), "C");
  EXPECT_EQ(DM().SqlHistoryIndex, 3);
  Back();
  Back();
  EXPECT_EQ(Pane(), "A1\r\nA2");
  Back();  // at the oldest with text: stays on slot 1
  EXPECT_EQ(DM().SqlHistoryIndex, 1);
  EXPECT_EQ(Pane(), "A1\r\nA2");
  Forward();
  EXPECT_EQ(Pane(), "B");
  Forward();
  Forward();  // newest: cleared again
  EXPECT_EQ(Pane(), "");
  W().Memo_SQL->SetText("typed");
  Back();  // typed text after the newest stays
  EXPECT_EQ(Pane(), "typed");
  Forward();  // and nothing lies beyond the newest to replace it
  EXPECT_EQ(Pane(), "typed");
  EXPECT_EQ(DM().SqlHistoryIndex, 4);
}

TEST_F(HistoryTest, RunPushesOnlyAChangedNonBlankText) {
  UseAlias("QmGeneric");
  fake_->When("", RecordingDriver::Done(0));
  struct Case {
    AnsiString text;
    bool modified;
    int top;
  } cases[] = {{"DELETE FROM t", true, 1}, {"DELETE FROM t", false, 1}, {"   ", true, 1}, {"DELETE FROM u", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DialogScript script;
    script.Press(DialogButton::Ok);  // "SQLを実行しました。" (blanks run as a statement too)
    W().Memo_SQL->SetText(c.text);
    W().Memo_SQL->Model().Modified = c.modified;
    W().SpeedButton11Click(nullptr);
    EXPECT_EQ(DM().SqlHistoryTop, c.top);
  }
}

}  // namespace
