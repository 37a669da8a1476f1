// The Excel command after the SQL tab ran a statement the analysis gives no select list
// of (WITH, a SELECT without FROM, a parenthesised UNION, VALUES): the output runs that
// statement whole, as written, whatever table was picked in the tree before; its items
// are the server's columns, headed by the server's names, and the confirm box counts the
// rows written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include "excel_output/excel_output_fixture.h"
#include "platform/rtl/SysUtils.h"

namespace {

class WholeStatement : public ExcelOutput {
 protected:
  void SetUp() override {
    ExcelOutput::SetUp();
    if (HasFatalFailure()) return;
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  // The statement typed in the SQL tab and run by its run command.
  void RunInTab(const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    // The run command runs in the active main window (a save's dialog took it).
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript none;
    W().SpeedButton11Click(nullptr);
    EXPECT_TRUE(none.Seen().empty()) << (none.Seen().empty() ? AnsiString() : none.Seen()[0].text);
  }
  // What the Excel command does before it shows its window.
  void OpenExcelWindow() {
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().EditFastRow.SetText("1");
    X().EditFastCol.SetText("1");
  }
  // The sheet's rows from row 1 (the captions) on, values of a row joined by ",".
  std::vector<std::string> Rows(const std::string& path, int columns) {
    auto cells = Read(path);
    std::vector<std::string> rows;
    for (int r = 1; r < 20; ++r) {
      std::string line;
      bool any = false;
      for (int c = 0; c < columns; ++c) {
        const std::string at = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
        any = any || cells.count(at);
        line += (c ? "," : "") + (cells.count(at) ? cells[at] : std::string());
      }
      if (!any) break;
      rows.push_back(line);
    }
    return rows;
  }
};

TEST_P(WholeStatement, AfterATablePickTheStatementRunsWholeAndItsRowsAreWritten) {
  Table("qmxl_whole", "id INT, name VARCHAR(10)", "(1, 'a'), (2, 'b'), (3, 'c')");
  struct Case {
    const char* title;
    AnsiString sql;
    std::vector<std::string> rows;  // captions first
  };
  std::vector<Case> cases = {
      {"WITH", "WITH x AS (SELECT id, name FROM qmxl_whole WHERE id = 2) SELECT id, name FROM x", {"id,name", "2,b"}},
      {"no FROM", "SELECT 1 AS one, 'x' AS two", {"one,two", "1,x"}},
      {"a parenthesised UNION",
       "(SELECT id FROM qmxl_whole WHERE id = 1)\r\nUNION ALL\r\n(SELECT id FROM qmxl_whole WHERE id = 3)",
       {"id", "1", "3"}},
      {"WITH RECURSIVE",
       "WITH RECURSIVE r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 4)\r\nSELECT n FROM r ORDER BY n",
       {"n", "1", "2", "3", "4"}},
  };
  // VALUES crashes MariaDB's driver (its own guard is elsewhere): PostgreSQL only.
  if (Pg()) cases.push_back({"VALUES", "VALUES (7, 'v'), (8, 'w')", {"column1,column2", "7,v", "8,w"}});
  xltest::TempDir dir;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    SelectTable("qmxl_whole");
    RunInTab(c.sql);
    ASSERT_TRUE(DM().Query_Main.Active());
    OpenExcelWindow();
    const std::string path = dir.File("whole" + std::to_string(i) + ".xlsx");
    opened_.clear();
    Run(path);
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    const int columns = static_cast<int>(std::count(c.rows[0].begin(), c.rows[0].end(), ',')) + 1;
    EXPECT_EQ(Rows(path, columns), c.rows);
    // The confirm box counts the rows written.
    ASSERT_FALSE(seen_.empty());
    const AnsiString count = SJ("データ数：") + IntToStr(static_cast<int>(c.rows.size()) - 1) + SJ("データ");
    EXPECT_NE(seen_[0].text.find(count), AnsiString::npos) << seen_[0].text;
    DM().Query_Main.Close();
  }
}

// Inside the user's transaction the output's read changes nothing the user's statements
// did: on PostgreSQL the server takes a data-modifying WITH as no cursor, and that
// refusal undoes only itself; the output runs the statement whole, and the user's COMMIT
// keeps the user's rows and the output's own run, as another session sees.
TEST_P(WholeStatement, InsideTheUsersTransactionTheOutputKeepsWhatTheUsersStatementsDid) {
  Table("qmxl_txn", "id INT", "(0)");
  // A statement without rows, run by the run command: the box it shows.
  auto runStatement = [&](const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript script;
    script.Press(qm::ui::DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    return script.Seen().empty() ? AnsiString("<no box>") : script.Seen()[0].text;
  };
  const AnsiString done = SJ("SQLを実行しました。");
  EXPECT_NE(runStatement(Pg() ? "BEGIN" : "START TRANSACTION").find(done), AnsiString::npos);
  EXPECT_NE(runStatement("INSERT INTO qmxl_txn VALUES (1)").find(done), AnsiString::npos);
  const AnsiString written = Pg() ? "WITH x AS (INSERT INTO qmxl_txn VALUES (2) RETURNING id) SELECT id FROM x"
                                  : "SELECT id FROM qmxl_txn WHERE id = 1";
  DM().DataCount_Flg = 1;
  RunInTab(written);
  ASSERT_TRUE(DM().Query_Main.Active());
  OpenExcelWindow();
  xltest::TempDir dir;
  Run(dir.File("txn.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(Rows(dir.File("txn.xlsx"), 1), (std::vector<std::string>{"id", Pg() ? "2" : "1"}));
  DM().Query_Main.Close();
  const AnsiString committed = runStatement("COMMIT");
  EXPECT_NE(committed.find(done), AnsiString::npos) << committed;
  TDatabase other;
  other.SetDatabaseName("QmXlTxnOther");
  other.SetAliasName(alias_);
  other.Open();
  TQuery q;
  q.SetDatabaseName("QmXlTxnOther");
  q.SQL.Add("SELECT id FROM qmxl_txn ORDER BY id");
  q.Open();
  std::string seen;
  for (; !q.Eof(); q.Next()) seen += std::string(q.Fields[0].AsString()) + ";";
  q.Close();
  other.Close();
  // PostgreSQL: the output's own run of the statement wrote its row too.
  EXPECT_EQ(seen, Pg() ? "0;1;2;2;" : "0;1;");
}

// A statement that writes its result elsewhere (SELECT ... INTO) runs once and gives no
// rows: the output says so, whether or not the SQL tab ran it before, and never calls
// the run an error.
TEST_P(WholeStatement, AStatementGivingNoRowsIsToldAsRunWithNothingWritten) {
  const AnsiString into = Pg() ? "SELECT 7 AS a INTO TEMP qmxl_into" : "SELECT 7 INTO @qmxl_into";
  const AnsiString read = Pg() ? "SELECT a FROM qmxl_into" : "SELECT @qmxl_into";
  for (const bool ranInTab : {false, true}) {
    SCOPED_TRACE(ranInTab ? "run in the SQL tab first" : "not run before");
    if (Pg()) Exec("DROP TABLE IF EXISTS qmxl_into");
    if (!Pg()) Exec("SET @qmxl_into = NULL");
    if (ranInTab) {
      W().Memo_SQL->SetText(into);
      W().Memo_SQL->Model().Modified = true;
      DialogScript script;
      script.Press(DialogButton::Ok);
      W().SpeedButton11Click(nullptr);
      if (Pg()) Exec("DROP TABLE qmxl_into");
      if (!Pg()) Exec("SET @qmxl_into = NULL");
    } else {
      Analyse(into);
    }
    OpenExcelWindow();
    xltest::TempDir dir;
    opened_.clear();
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    const AnsiString& box = script.Seen()[0].text;
    // Run by the output, it says so; run by the SQL tab, it is not run again.
    EXPECT_EQ(box.find(SJ("SQLを実行しました。")) != AnsiString::npos, !ranInTab) << box;
    EXPECT_NE(box.find(SJ("エクセルには何も出力していません")), AnsiString::npos) << box;
    EXPECT_EQ(box.find(SJ("SQLエラー")), AnsiString::npos) << box;
    EXPECT_TRUE(opened_.empty());
    if (!ranInTab) {
      TQuery q;
      q.SetSessionName("SessionDB");
      q.SetDatabaseName(alias_);
      q.SQL.Add(read);
      q.Open();
      EXPECT_EQ(q.Fields[0].AsString(), "7");
    }
  }
  if (Pg()) Exec("DROP TABLE IF EXISTS qmxl_into");
}

// A failure inside the user's transaction is told with the server's words and what the
// server did with the transaction: aborted by an error at a later row, or rolled back by
// a COMMIT a deferred constraint refused.
TEST_P(WholeStatement, AFailureInsideTheUsersTransactionSaysWhatTheServerDidWithIt) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL: errors at a later row and deferred constraints";
  Table("qmxl_fail", "id INT UNIQUE DEFERRABLE INITIALLY DEFERRED", "(1), (2), (4)");
  auto runStatement = [&](const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript script;
    script.Press(qm::ui::DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    return script.Seen().empty() ? AnsiString("<no box>") : script.Seen()[0].text;
  };
  const AnsiString aborted = SJ("トランザクションはこのエラーで中断しました。");
  const AnsiString rolledBack = SJ("サーバーはトランザクションをロールバックして終えました。");
  // The SQL tab's run of a SELECT, and the output of one, failing at a later row.
  runStatement("BEGIN");
  runStatement("INSERT INTO qmxl_fail VALUES (3)");
  const AnsiString tab = runStatement("SELECT id, 10 / (id - 3) AS q FROM qmxl_fail");
  EXPECT_NE(tab.find("division by zero"), AnsiString::npos) << tab;
  EXPECT_NE(tab.find(aborted), AnsiString::npos) << tab;
  runStatement("ROLLBACK");
  runStatement("BEGIN");
  runStatement("INSERT INTO qmxl_fail VALUES (3)");
  Analyse("SELECT id, 10 / (id - 3) AS q FROM qmxl_fail");
  OpenExcelWindow();
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    const AnsiString& box = script.Seen()[0].text;
    EXPECT_NE(box.find("division by zero"), AnsiString::npos) << box;
    EXPECT_NE(box.find(aborted), AnsiString::npos) << box;
  }
  runStatement("ROLLBACK");
  // An output failing outside any transaction says nothing of one.
  Analyse("SELECT id, 10 / (id - 4) AS q FROM qmxl_fail");
  OpenExcelWindow();
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    const AnsiString& box = script.Seen()[0].text;
    EXPECT_NE(box.find("division by zero"), AnsiString::npos) << box;
    EXPECT_EQ(box.find(aborted), AnsiString::npos) << box;
  }
  runStatement("BEGIN");
  runStatement("INSERT INTO qmxl_fail VALUES (1)");
  const AnsiString commit = runStatement("COMMIT");
  EXPECT_NE(commit.find("qmxl_fail"), AnsiString::npos) << commit;
  EXPECT_NE(commit.find(rolledBack), AnsiString::npos) << commit;
  const AnsiString again = runStatement("INSERT INTO qmxl_fail VALUES (1)");
  EXPECT_EQ(again.find(rolledBack), AnsiString::npos) << again;
}

INSTANTIATE_TEST_SUITE_P(Servers, WholeStatement, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
