// The run command of the SQL tab against the real servers that scripts/test starts: a
// SELECT with aliases, statements, engine errors, row counts, SHOW, procedure and
// function calls, disconnect.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/StatementAnalyzer.h"
#include "forms_support.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "shell_support.h"
#include "unreadable_forms_support.h"

using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

namespace {

class StatementRun : public FormsTest {
 protected:
  void Connect(const char* alias) {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    TStringList names;
    ScheduleForm->Session_Quarrymind.GetAliasNames(names);
    if (names.IndexOf(alias) < 0) GTEST_FAIL() << alias << " is not configured: run scripts/test.";
    alias_ = alias;
    node_ = W().TreeViewDB.Items.Add(nullptr, alias);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\n";
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) {
      try {
        Exec(*it);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup " << *it << ": " << e.what();
      }
    }
    FormsTest::TearDown();
  }
  bool Pg() const { return alias_ == "QmTestPg"; }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  AnsiString Value(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    return q.Eof() ? AnsiString("<none>") : q.Fields[0].AsString();
  }
  // A table of three rows, dropped at the end.
  void MakeTable(const AnsiString& name = "qmrun_t") {
    try {
      Exec("DROP TABLE " + name);
    } catch (const std::exception&) {
    }
    Exec("CREATE TABLE " + name + " (id INT, name VARCHAR(20))");
    cleanup_.push_back("DROP TABLE " + name);
    Exec("INSERT INTO " + name + " VALUES (1, 'c'), (2, 'a'), (3, 'b')");
  }
  void Type(const AnsiString& text) {
    W().Memo_SQL->SetText(text);
    W().Memo_SQL->Model().Modified = true;
  }
  void Run() { W().SpeedButton11Click(nullptr); }
  AnsiString NameBox() { return W().EditTblViewName.Text(); }
  std::vector<AnsiString> Column(TDBDataSet& ds, int col) {
    std::vector<AnsiString> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.Fields[col].AsString());
    return out;
  }

  AnsiString alias_;
  TTreeNode* node_ = nullptr;
  std::vector<AnsiString> cleanup_;
};

class StatementRunOn : public StatementRun, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    StatementRun::SetUp();
    Connect(GetParam());
  }
};

TEST_P(StatementRunOn, SelectWithAliasesShowsItsRowsLabelsAndCount) {
  MakeTable();
  DM().DataCount_Flg = 1;
  DialogScript script;  // no box
  // The alias of an expression item and ORDER BY an alias work on every kind.
  Type("SELECT id + 0 AS \"No\", name nm, DATE '2024-01-02' d\r\n  FROM qmrun_t\r\n WHERE id > 0 ORDER BY nm");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(DM().DataSource_Quarrymind.DataSet(), &DM().Query_Main);
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
  EXPECT_EQ(W().MemoDataCnt.Text(), "3");
  EXPECT_EQ(DM().ResultRowCount, 3);
  EXPECT_EQ(Column(DM().Query_Main, 1), (std::vector<AnsiString>{"a", "b", "c"}));
  EXPECT_EQ(Column(DM().Query_Main, 0), (std::vector<AnsiString>{"2", "3", "1"}));
  EXPECT_EQ(DM().Query_Main.Fields[0].DisplayLabel(), "No");
  EXPECT_EQ(DM().Query_Main.Fields[1].DisplayLabel(), "nm");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "id+0");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(2, 1), "No");  // unquoted at the end of the run
  // The three-word item reaches the server whole.
  DM().Query_Main.First();
  EXPECT_EQ(DM().Query_Main.Fields[2].AsString().substr(0, 10), "2024/01/02");
  EXPECT_EQ(DM().Query_Main.Fields[2].FieldName(), "d");
}

TEST_P(StatementRunOn, StatementRunsAsOneTextWithItsColons) {
  MakeTable();
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("UPDATE qmrun_t\r\n   SET name = 'x:y'\r\n WHERE id = 2");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, SJ("SQLを実行しました。"));
  EXPECT_EQ(script.Seen()[0].icon, DialogIcon::Information);
  EXPECT_EQ(Value("SELECT name FROM qmrun_t WHERE id = 2"), "x:y");
  EXPECT_TRUE(DM().Query_ExecSQL.ParamCheck);
}

TEST_P(StatementRunOn, FailingSelectShowsEachEngineErrorAndTheErrorName) {
  MakeTable();
  DM().DataCount_Flg = 0;
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("SELECT nosuchcol FROM qmrun_t");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  const auto& box = script.Seen()[0];
  EXPECT_EQ(box.kind, DialogKind::ShowMessage);
  // Unknown column: 42703 on PostgreSQL (libpq has no native code), 42S22 on MariaDB (ErrorCode 0x2203).
  const AnsiString head = "Category    :34\r\nErrorCode   :8707\r\nSubCode     :3\r\nNativeError :" +
                          AnsiString(Pg() ? "0" : "1054") + "\r\nMessage     :";
  EXPECT_EQ(box.text.substr(0, head.size()), head);
  EXPECT_NE(box.text.find("nosuchcol"), AnsiString::npos) << box.text;
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行エラー"));
  EXPECT_EQ(W().MemoDataCnt.Text(), "");
  EXPECT_EQ(DM().CountFailure, 2);
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.RowCount(), 2);
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "");
}

TEST_P(StatementRunOn, FailingStatementShowsItsMessageOnce) {
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("DELETE FROM qmrun_nosuch");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text.substr(0, 13), "Message     :");
  EXPECT_NE(script.Seen()[0].text.find("qmrun_nosuch"), AnsiString::npos) << script.Seen()[0].text;
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行エラー"));
}

TEST_P(StatementRunOn, CountsOfTablesQuoteTheirNames) {
  const AnsiString q = Pg() ? "\"" : "`";
  MakeTable();
  MakeTable(q + "Run Table" + q);
  MakeTable("qmrun_selections");  // holds the letters SELECT but is a table name
  struct Case {
    AnsiString name;
    int count;
  } cases[] = {{"qmrun_t", 3}, {"Run Table", 3}, {"qmrun_selections", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList lines;
    lines.Add(c.name);
    DM().CountSqlText = 0;
    EXPECT_EQ(DM().CountRows(node_, lines), c.count);
    EXPECT_EQ(DM().CountFailure, 0);
    EXPECT_EQ(DM().CountSqlText, 0);
    EXPECT_FALSE(DM().Query_DataCnt.Active());
  }
}

// Inside the user's own transaction no count can be made read-only: a table's rows are
// then counted as the table reads them, its own rows among them.
TEST_P(StatementRunOn, ATableInsideTheUsersTransactionIsCountedAsItReads) {
  MakeTable();
  DM().DataCount_Flg = 1;
  DialogScript script;  // no box
  auto child = [](TTreeNode* n, const AnsiString& tail) -> TTreeNode* {
    for (int i = 0; n && i < n->Count(); ++i) {
      const AnsiString& t = n->Item(i)->Text();
      if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0) return n->Item(i);
    }
    return nullptr;
  };
  auto click = [this](TTreeNode* n) {
    ASSERT_NE(n, nullptr);
    W().TreeViewDB.SetSelected(n);
    W().TreeViewDBClick(&W().TreeViewDB);
  };
  click(node_);
  click(child(node_, "Table"));
  TTreeNode* table = child(child(node_, "Table"), "qmrun_t");
  Exec(Pg() ? "BEGIN" : "START TRANSACTION");
  Exec("INSERT INTO qmrun_t VALUES (4, 'd')");
  click(table);
  EXPECT_TRUE(DM().Table_Quarrymind.Active());
  EXPECT_EQ(W().MemoDataCnt.Text(), "4");
  EXPECT_EQ(DM().ResultRowCount, 4);
  DM().Table_Quarrymind.Close();
  Exec("ROLLBACK");
  EXPECT_TRUE(script.Seen().empty());
  // Outside it, counted as before.
  click(table);
  EXPECT_EQ(W().MemoDataCnt.Text(), "3");
  DM().Table_Quarrymind.Close();
}

TEST_P(StatementRunOn, CountOfAMissingTableFailsWithItsStep) {
  TStringList lines;
  lines.Add("qmrun_nosuch");
  DM().CountSqlText = 0;
  DialogScript script;
  if (!Pg()) script.Press(DialogButton::Ok);
  EXPECT_EQ(DM().CountRows(node_, lines), -1);
  EXPECT_EQ(DM().CountFailure, 1);
  if (Pg()) {
    // The second way has no statement for a table: no message.
    EXPECT_TRUE(script.Seen().empty());
  } else {
    ASSERT_EQ(script.Seen().size(), 1u);
    const AnsiString& t = script.Seen()[0].text;
    EXPECT_EQ(t.substr(0, 13), "Message     :");
    EXPECT_EQ(t.substr(t.size() - 11), " PDS_120019");
  }
}

// PostgreSQL's and MariaDB's drivers read a result whole: a statement is counted as its
// own run reads it, never by a statement of the count. A temporary sequence it draws
// from (which even a read-only run would move) moves once, with the run.
TEST_P(StatementRunOn, AStatementIsCountedAsItsOwnRunReadsIt) {
  MakeTable();
  Exec(Pg() ? "CREATE TEMP SEQUENCE qmrun_seq" : "CREATE TEMPORARY SEQUENCE qmrun_seq");
  cleanup_.push_back(Pg() ? "DROP SEQUENCE qmrun_seq" : "DROP TEMPORARY SEQUENCE qmrun_seq");
  const AnsiString next = Pg() ? "nextval('qmrun_seq')" : "NEXTVAL(qmrun_seq)";
  TStringList lines;
  lines.Add("SELECT " + next + " AS n, id FROM qmrun_t");
  lines.Add("WHERE id < 3");
  DM().CountSqlText = 1;
  DialogScript script;  // no box
  EXPECT_EQ(DM().CountRows(node_, lines), -1);
  EXPECT_EQ(DM().CountFailure, 0);
  EXPECT_TRUE(DM().CountAsRead);
  EXPECT_EQ(DM().CountSqlText, 1);
  EXPECT_EQ(Value("SELECT " + next), "1");  // nothing ran

  // The editor's run with the count on: the count is its run's rows.
  DM().DataCount_Flg = 1;
  Type("SELECT " + next + " AS n, id FROM qmrun_t WHERE id < 3");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(W().MemoDataCnt.Text(), "2");
  EXPECT_EQ(DM().ResultRowCount, 2);
  std::vector<AnsiString> drawn = Column(DM().Query_Main, 0);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<AnsiString>{"2", "3"}));
  DM().Query_Main.Close();
  EXPECT_EQ(Value("SELECT " + next), "4");
  EXPECT_TRUE(script.Seen().empty());
}

TEST_P(StatementRunOn, SelectThatCannotBeCountedStillRuns) {
  MakeTable();
  DM().DataCount_Flg = 1;
  // One failure box of the count on MariaDB, on PostgreSQL as well when the statement
  // cannot stand as a derived table and also fails the second way.
  DialogScript script;
  // The semicolon breaks the derived table; the second way opens the statement itself.
  Type("SELECT id FROM qmrun_t WHERE id < 3;");
  Run();
  EXPECT_TRUE(script.Seen().empty());
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
  EXPECT_EQ(W().MemoDataCnt.Text(), "2");
}

TEST_P(StatementRunOn, ProcedureTakesAQuotedArgumentWithABlankAndAComma) {
  try {
    Exec("DROP TABLE qmrun_log");
  } catch (const std::exception&) {
  }
  Exec("CREATE TABLE qmrun_log (v VARCHAR(50))");
  cleanup_.push_back("DROP TABLE qmrun_log");
  if (Pg())
    Exec("CREATE OR REPLACE PROCEDURE qmrun_p(a VARCHAR, b INT) LANGUAGE sql AS $$ INSERT INTO qmrun_log VALUES (a || b) $$");
  else
    Exec("CREATE OR REPLACE PROCEDURE qmrun_p(IN a VARCHAR(50), IN b INT) INSERT INTO qmrun_log VALUES (CONCAT(a, b))");
  cleanup_.push_back("DROP PROCEDURE qmrun_p");
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    Type("EXEC qmrun_p('a b, c',\r\n   7);");
    Run();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("プロシージャを実行しました。"));
    EXPECT_EQ(DM().ProcName, "qmrun_p");
    EXPECT_EQ(DM().ProcRunResult, "Y");
    EXPECT_EQ(Value("SELECT v FROM qmrun_log"), "a b, c7");
  }
  {
    // One argument for two parameters.
    DialogScript script;
    script.Press(DialogButton::Ok);
    Type("EXECUTE qmrun_p('x')");
    Run();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text.substr(0, 13), "Message     :");
    EXPECT_EQ(DM().ProcRunResult, "N");
  }
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    Type("EXEC qmrun_nosuch(1)");
    Run();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, "Message     :" + SJ("接続DBまたはプロシージャ名が間違っています。確認してください。"));
    EXPECT_EQ(DM().ProcRunResult, "N");
  }
}

TEST_P(StatementRunOn, DisconnectClosesTheAliasAndItsNodes) {
  MakeTable();
  DialogScript script;  // no box
  Type("SELECT id FROM qmrun_t");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  ASSERT_TRUE(DM().IsConnected());
  W().TreeViewDB.Items.AddChild(node_, "Table");
  W().MemoDataCnt.SetText("3");
  DM().Disconnect();
  EXPECT_FALSE(DM().IsConnected());
  EXPECT_FALSE(DM().Query_Main.Active());
  EXPECT_FALSE(node_->HasChildren());
  EXPECT_EQ(DM().CurrentDatabaseNode, node_);
  EXPECT_EQ(W().MemoDataCnt.Text(), "");
  EXPECT_EQ(NameBox(), "");
  // The next use connects again.
  Type("SELECT id FROM qmrun_t");
  Run();
  EXPECT_TRUE(DM().Query_Main.Active());
}

TEST_P(StatementRunOn, EveryStatementThatReturnsRowsShowsThem) {
  MakeTable();
  // What a statement of the SQL tab shows: its kind and the first row's first value.
  const struct {
    const char* sql;
    int kind;
    const char* first;
  } cases[] = {
      {"WITH x AS (SELECT 7 AS n) SELECT n FROM x", 0, "7"},
      {"(SELECT 8 AS n)", 0, "8"},
      {"SELECT 1 + 1 AS n", 0, "2"},
      {"SELECT* FROM qmrun_t WHERE id = 2", 1, "2"},
      {"SELECT(id) n FROM qmrun_t WHERE id = 3", 1, "3"},
      {"SELECT n FROM(SELECT 4 AS n) x", 1, "4"},
      {"select id\r\nfrom(select id from qmrun_t) x where(id = 1)", 1, "1"},
      // MariaDB's connector (3.1) reports no result set for VALUES.
      {"VALUES (5)", 0, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    if (!Pg() && AnsiString(c.sql).rfind("VALUES", 0) == 0) continue;
    // A different result is shown before, so a grid that kept it would show.
    Type("SELECT name FROM qmrun_t WHERE id = 2");
    Run();
    ASSERT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{"a"});
    DialogScript script;  // no box: rows are no "executed" message
    Type(c.sql);
    Run();
    EXPECT_EQ(DM().StatementKind, c.kind);
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(DM().DataSource_Quarrymind.DataSet(), &DM().Query_Main);
    DM().Query_Main.First();
    EXPECT_EQ(DM().Query_Main.Fields[0].AsString(), c.first);
    EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
    // An analysed SELECT's items, or else the result's columns, fill the analysis grid.
    if (c.kind == 0) {
      EXPECT_EQ(W().StringGrid_AnalyzeSQL.RowCount(), DM().Query_Main.FieldCount() + 1);
    }
    EXPECT_NE(W().StringGrid_AnalyzeSQL.Cell(1, 1), "");
  }
  // SHOW on each server.
  DialogScript script;
  Type(Pg() ? "SHOW server_encoding" : "SHOW TABLES");
  Run();
  EXPECT_EQ(DM().StatementKind, 4);
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
  if (Pg()) {
    EXPECT_EQ(DM().Query_Main.Fields[0].AsString(), "UTF8");
  }
}

TEST_P(StatementRunOn, ResultTitlesAreTheAliasesAsWritten) {
  MakeTable();
  DialogScript script;
  Type("SELECT ROW_NUMBER() OVER (ORDER BY id) rn, DATE '2024-01-02' d, name IS NULL isnull_flag,\r\n"
       "       id AS MixedCase, id \"Quoted Id\"\r\n  FROM qmrun_t ORDER BY id");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  std::vector<AnsiString> titles;
  for (int i = 0; i < DM().Query_Main.FieldCount(); ++i) titles.push_back(DM().Query_Main.Fields[i].DisplayLabel());
  EXPECT_EQ(titles, (std::vector<AnsiString>{"rn", "d", "isnull_flag", "MixedCase", "Quoted Id"}));
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "ROW_NUMBER() OVER (ORDER BY id)");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(2, 1), "rn");
}

// With the count on, a failing SELECT is reported once, by its own run: no count ran it.
TEST_P(StatementRunOn, FailedCountIsReportedOnce) {
  MakeTable();
  DM().DataCount_Flg = 1;
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("SELECT nosuchcol FROM qmrun_t");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  const AnsiString& box = script.Seen()[0].text;
  EXPECT_NE(box.find("nosuchcol"), AnsiString::npos) << box;
  EXPECT_EQ(box.substr(0, 13), "Category    :") << box;
  EXPECT_EQ(box.find("PDS_"), AnsiString::npos) << box;
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行エラー"));
  EXPECT_EQ(W().MemoDataCnt.Text(), "");
  EXPECT_FALSE(DM().Query_Main.Active());
}

TEST_P(StatementRunOn, TableNamesWithAFullStopOpenAndCount) {
  // PostgreSQL's tree names a table "schema.table"; other kinds name it alone.
  const AnsiString q = Pg() ? "\"" : "`";
  if (Pg()) {
    Exec("CREATE SCHEMA IF NOT EXISTS qmrun_s");
    cleanup_.push_back("DROP SCHEMA qmrun_s");
    MakeTable("qmrun_s.\"we.ird\"");
  } else {
    MakeTable("`we.ird`");
  }
  const AnsiString node = Pg() ? "qmrun_s.we.ird" : "we.ird";
  DialogScript script;  // no box
  DM().ShowTableRows(node_, node);
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  EXPECT_EQ(Column(DM().Table_Quarrymind, 0), (std::vector<AnsiString>{"1", "2", "3"}));
  TStringList lines;
  lines.Add(node);
  DM().CountSqlText = 0;
  EXPECT_EQ(DM().CountRows(node_, lines), 3);
  EXPECT_EQ(DM().CountFailure, 0);
  EXPECT_NE(DM().QueryLines->Text().find(Pg() ? "\"qmrun_s\".\"we.ird\"" : "`we.ird`"), AnsiString::npos)
      << DM().QueryLines->Text();
  DM().Table_Quarrymind.Close();
}

// More than one statement in the SQL pane runs nothing, on every server alike, and a box
// says why; a ";", blanks and comments after the one statement are no second one.
TEST_P(StatementRunOn, MoreThanOneStatementRunsNothingAndSaysWhy) {
  MakeTable();
  DM().DataCount_Flg = 1;
  const AnsiString refused = OneStatementRefusal();
  struct Case {
    const char* title;
    AnsiString text;
    bool runs;
  };
  const Case cases[] = {
      {"a SELECT, then a DELETE", "SELECT * FROM qmrun_t WHERE id <= 3; DELETE FROM qmrun_t WHERE id = 2", false},
      {"no blank after the ;", "SELECT id FROM qmrun_t;DELETE FROM qmrun_t WHERE id = 2", false},
      {"over lines", "UPDATE qmrun_t SET name = 'x' WHERE id = 1;\r\nDELETE FROM qmrun_t WHERE id = 2", false},
      {"UNION before the ;", "SELECT id FROM qmrun_t UNION SELECT id FROM qmrun_t; DELETE FROM qmrun_t WHERE id = 2",
       false},
      // 表$$ is a name, no dollar quote (表 ends in the byte of a backslash).
      {"$$ after a double-byte name",
       qm::rtl::Utf8ToCp932("SELECT id AS 表$$ FROM qmrun_t; DELETE FROM qmrun_t WHERE id = 2; SELECT 1 AS 表$$"), false},
      {"a procedure call first", "EXEC qmrun_nosuch(1); DELETE FROM qmrun_t WHERE id = 2", false},
      {"then a comment", "SELECT id FROM qmrun_t WHERE id <= 3; -- done", true},
      {"then lines, a block comment and ;", "SELECT id FROM qmrun_t WHERE id <= 3 ;\r\n\r\n/* the end */ ;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DM().Query_Main.Close();
    Exec("DELETE FROM qmrun_t");
    Exec("INSERT INTO qmrun_t VALUES (1, 'c'), (2, 'a'), (3, 'b')");
    DialogScript script;
    if (!c.runs) script.Press(DialogButton::Ok);
    Type(c.text);
    Run();
    if (c.runs) {
      EXPECT_TRUE(script.Seen().empty());
      EXPECT_TRUE(DM().Query_Main.Active());
      EXPECT_EQ(W().MemoDataCnt.Text(), "3");
    } else {
      EXPECT_EQ(script.Seen().size(), 1u);
      if (!script.Seen().empty()) {
        EXPECT_EQ(script.Seen()[0].text, refused);
      }
      EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行エラー"));
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_t"), "3");
    EXPECT_EQ(Value("SELECT name FROM qmrun_t WHERE id = 1"), "c");
  }
}

// With the count on, the count box holds the rows the run read, of every statement whose
// rows the grid shows (a query without FROM, WITH, a parenthesised first SELECT, VALUES,
// TABLE, SHOW); a run that gives no count leaves the box empty, never the count of the
// statement before. With the count off the box stays empty. The name box says what the
// run did: rows shown, an error, or nothing.
TEST_P(StatementRunOn, TheCountBoxHoldsTheRowsOfThisRunOrNothing) {
  MakeTable();
  const AnsiString rows = SJ("ＳＱＬ実行データ"), error = SJ("ＳＱＬ実行エラー");
  enum Only { Both, PgOnly, MariaOnly };
  struct Case {
    const char* title;
    AnsiString text;
    int boxes;  // boxes the run shows (each answered OK)
    const char* count;
    AnsiString name;
    Only only = Both;
  };
  const Case cases[] = {
      {"a SELECT without FROM", "SELECT 1 AS one", 0, "1", rows},
      {"an empty text", "SELECT ''", 0, "1", rows},
      {"two rows without FROM", "SELECT 1 AS a UNION ALL SELECT 2", 0, "2", rows},
      {"WITH", "WITH x AS (SELECT id FROM qmrun_t WHERE id > 1) SELECT id FROM x", 0, "2", rows},
      {"a parenthesised first SELECT", "(SELECT id FROM qmrun_t WHERE id = 1) UNION ALL (SELECT 9)", 0, "2", rows},
      {"no rows without FROM", "SELECT 1 AS a WHERE 1 = 0", 0, "0", rows},
      {"VALUES", "VALUES (1), (2)", 0, "2", rows, PgOnly},
      {"TABLE", "TABLE qmrun_t", 0, "3", rows, PgOnly},
      {"SHOW", "SHOW COLUMNS FROM qmrun_t", 0, "2", rows, MariaOnly},
      {"a refused batch", "SELECT id FROM qmrun_t; DELETE FROM qmrun_t WHERE id = 2", 1, "", error},
      {"a statement that is not a SELECT", "UPDATE qmrun_t SET name = name WHERE id = 1", 1, "", ""},
      {"a failing SELECT", "SELECT nosuchcol FROM qmrun_t", 1, "", error},
      {"a failing SELECT without FROM", "SELECT nosuchcol", 1, "", error},
      {"a failing UPDATE", "UPDATE qmrun_t SET nosuchcol = 1", 1, "", error},
  };
  for (const int flag : {1, 0}) {
    SCOPED_TRACE(flag ? "count on" : "count off");
    DM().DataCount_Flg = flag;
    for (const Case& c : cases) {
      if ((c.only == PgOnly && !Pg()) || (c.only == MariaOnly && Pg())) continue;
      SCOPED_TRACE(c.title);
      // A count and a name shown before, which the run must not leave standing.
      {
        DialogScript none;
        Type("SELECT id FROM qmrun_t ORDER BY id");
        Run();
        ASSERT_EQ(W().MemoDataCnt.Text(), flag ? "3" : "");
        ASSERT_EQ(NameBox(), rows);
      }
      DialogScript script;
      for (int i = 0; i < c.boxes; ++i) script.Press(DialogButton::Ok);
      Type(c.text);
      Run();
      EXPECT_EQ(static_cast<int>(script.Seen().size()), c.boxes);
      EXPECT_EQ(W().MemoDataCnt.Text(), flag ? c.count : "");
      if (flag && *c.count) {
        EXPECT_EQ(IntToStr(DM().ResultRowCount), c.count);
      }
      EXPECT_EQ(NameBox(), c.name);
    }
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_t"), "3");
}

// After a failed statement a statement that succeeds without rows leaves the name box
// empty; a table the grid still shows keeps its name.
TEST_P(StatementRunOn, TheNameBoxOutlivesNoFailedStatement) {
  MakeTable();
  const AnsiString error = SJ("ＳＱＬ実行エラー");
  for (const int flag : {1, 0}) {
    SCOPED_TRACE(flag ? "count on" : "count off");
    DM().DataCount_Flg = flag;
    {
      DialogScript script;
      script.Press(DialogButton::Ok);
      Type("SELECT nosuchcol FROM qmrun_t");
      Run();
      ASSERT_EQ(NameBox(), error);
    }
    {
      DialogScript script;
      script.Press(DialogButton::Ok);  // "SQLを実行しました。"
      Type("UPDATE qmrun_t SET name = name WHERE id = 1");
      Run();
      EXPECT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(NameBox(), "");
      EXPECT_EQ(W().MemoDataCnt.Text(), "");
    }
    // A table shown from the tree stays shown, under its name, by a statement without rows.
    DM().ShowTableRows(node_, "qmrun_t");
    W().EditTblViewName.SetText("qmrun_t");
    {
      DialogScript script;
      script.Press(DialogButton::Ok);
      Type("UPDATE qmrun_t SET name = name WHERE id = 1");
      Run();
      EXPECT_TRUE(DM().Table_Quarrymind.Active());
      EXPECT_EQ(NameBox(), "qmrun_t");
    }
    DM().Table_Quarrymind.Close();
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementRunOn, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) { return std::string(info.param) == "QmTestPg" ? "Pg" : "Maria"; });

// A shown result holds nothing on the server: no transaction, cursor or lock of the
// program's or the driver's, so another session may change the table meanwhile.
TEST_F(StatementRun, AShownResultHoldsNothingOnThePostgresServer) {
  Connect("QmTestPg");
  Exec("DROP TABLE IF EXISTS qmrun_shown");
  Exec("CREATE TABLE qmrun_shown AS SELECT g AS id, 'v' || g AS v FROM generate_series(1, 5000) AS g");
  cleanup_.push_back("DROP TABLE qmrun_shown");
  const AnsiString pid = Value("SELECT pg_backend_pid()");
  DM().DataCount_Flg = 1;
  DialogScript script;
  Type("SELECT id, v FROM qmrun_shown");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(W().MemoDataCnt.Text(), "5000");
  TDatabase other;
  other.SetDatabaseName("QmShownOther");
  other.SetAliasName(alias_);
  other.Open();
  TQuery q;
  q.SetDatabaseName("QmShownOther");
  q.ParamCheck = false;
  auto value = [&](const AnsiString& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.Open();
    return q.Fields[0].AsString();
  };
  EXPECT_EQ(value("SELECT state FROM pg_stat_activity WHERE pid = " + pid), "idle");
  EXPECT_EQ(value("SELECT COUNT(*) FROM pg_locks WHERE pid = " + pid + " AND relation IS NOT NULL"), "0");
  q.Close();
  q.SQL.Clear();
  q.SQL.Add("SET lock_timeout = '3s'");
  q.ExecSQL();
  q.SQL.Clear();
  q.SQL.Add("ALTER TABLE qmrun_shown ADD COLUMN z INT");
  EXPECT_NO_THROW(q.ExecSQL());
  EXPECT_TRUE(script.Seen().empty());
}

// A SELECT run from the editor computes every row once, however it is counted and however
// few rows are shown; an error at any row is its error; a data-modifying WITH runs.
TEST_F(StatementRun, TheEditorsSelectRunsToItsEndOnce) {
  Connect("QmTestPg");
  Exec("DROP TABLE IF EXISTS qmrun_log");
  Exec("CREATE TABLE qmrun_log (n INT)");
  cleanup_.push_back("DROP TABLE qmrun_log");
  Exec("CREATE OR REPLACE FUNCTION qmrun_bump(g INT) RETURNS INT LANGUAGE sql AS 'INSERT INTO qmrun_log VALUES (g); SELECT g'");
  cleanup_.push_back("DROP FUNCTION qmrun_bump(INT)");
  for (int count : {1, 0}) {
    SCOPED_TRACE(count);
    Exec("DELETE FROM qmrun_log");
    DM().DataCount_Flg = count;
    DialogScript script;
    Type("SELECT qmrun_bump(g) FROM generate_series(1, 5000) AS g");
    Run();
    ASSERT_TRUE(DM().Query_Main.Active());
    if (count) {
      EXPECT_EQ(W().MemoDataCnt.Text(), "5000");
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_log"), "5000");
    EXPECT_TRUE(script.Seen().empty());
  }
  {
    DialogScript script;
    script.Press(DialogButton::Ok);
    Type("SELECT qmrun_bump(g), 1 / (g - 3000) FROM generate_series(1, 5000) AS g");
    Run();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_NE(script.Seen()[0].text.find("division by zero"), AnsiString::npos) << script.Seen()[0].text;
    EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行エラー"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_log"), "5000");
  }
  {
    DialogScript script;
    Type("WITH d AS (INSERT INTO qmrun_log VALUES (-1), (-2) RETURNING n) SELECT n FROM d");
    Run();
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(Column(DM().Query_Main, 0), (std::vector<AnsiString>{"-1", "-2"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_log WHERE n < 0"), "2");
    EXPECT_TRUE(script.Seen().empty());
  }
}

// Statements whose rows the MariaDB ODBC driver could not read (it crashed at the next
// one): the pane shows their rows, and the next statement on the connection runs.
TEST_F(StatementRun, OnMariaDbStatementsThatSendRowsShowThemAndTheNextStatementRuns) {
  Connect("QmTestMaria");
  struct Case {
    const char* sql;
    std::vector<AnsiString> first;  // the first column's values; empty: not looked at
  };
  const Case cases[] = {{"VALUES (1), (2)", {"1", "2"}}, {"(VALUES (1))", {"1"}}, {"HELP 'contents'", {}}};
  for (const int count : {0, 1}) {
    DM().DataCount_Flg = count;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql);
      DialogScript script;  // no box
      Type(c.sql);
      Run();
      EXPECT_TRUE(script.Seen().empty()) << script.Seen()[0].text;
      ASSERT_TRUE(DM().Query_Main.Active());
      if (!c.first.empty()) {
        EXPECT_EQ(Column(DM().Query_Main, 0), c.first);
      }
    }
    DialogScript script;  // no box
    Type("SELECT 1 AS a");
    Run();
    ASSERT_TRUE(DM().Query_Main.Active());
    DM().Query_Main.First();
    EXPECT_EQ(DM().Query_Main.Fields[0].AsString(), "1");
  }
}

// Each such statement in each wrapper the server reads it through (comments, SET
// STATEMENT ... FOR, versioned comments, parentheses) goes to the server, and the
// SELECT after it shows its row.
TEST_F(StatementRun, OnMariaDbAWrappedStatementThatSendsRowsRunsAndTheNextSelectShowsItsRow) {
  Connect("QmTestMaria");
  MakeTable("qmrun_unr");
  Exec("HANDLER qmrun_unr OPEN");
  for (const unreadable::Form& f : unreadable::Refused("qmrun_unr")) {
    SCOPED_TRACE(f.sql);
    {
      // OPTIMIZE and REPAIR close the table's handler: open anew for each form.
      try {
        Exec("HANDLER qmrun_unr CLOSE");
      } catch (const std::exception&) {
      }
      Exec("HANDLER qmrun_unr OPEN");
      // Whether the server refuses it (a box then shows the server's words).
      bool fails = false;
      try {
        Exec(f.sql.c_str());
      } catch (const std::exception&) {
        fails = true;
      }
      DialogScript script;
      if (fails) script.Press(DialogButton::Ok);
      Type(f.sql.c_str());
      Run();
      const AnsiString said = script.Seen().empty() ? AnsiString() : script.Seen()[0].text;
      EXPECT_EQ(said.find(SJ("この文は送りませんでした")), AnsiString::npos) << said;
    }
    DialogScript none;
    Type("SELECT 7 AS a");
    Run();
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{"7"});
    EXPECT_TRUE(none.Seen().empty());
  }
  try {
    Exec("HANDLER qmrun_unr CLOSE");
  } catch (const std::exception&) {
  }
}

// A CP932 character whose trail byte is 0x5C before a closing quote, semicolons in a
// string: its row is shown, and the SELECT after it shows 7; an INSERT ... RETURNING
// shows the id it gave.
TEST_F(StatementRun, OnMariaDbACp932ValueBesideSemicolonsShowsItsRowAndTheNextSelectRuns) {
  Connect("QmTestMaria");
  DialogScript none;
  Type(SJ("VALUES ('ソ', ';a;b;')"));
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{SJ("ソ")});
  EXPECT_EQ(Column(DM().Query_Main, 1), std::vector<AnsiString>{";a;b;"});
  Type("SELECT 7 AS a");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{"7"});
  try {
    Exec("DROP TABLE qmrun_ret");
  } catch (const std::exception&) {
  }
  Exec("CREATE TABLE qmrun_ret (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(10))");
  cleanup_.push_back("DROP TABLE qmrun_ret");
  Type(SJ("INSERT INTO qmrun_ret (v) VALUES ('代表') RETURNING id"));
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{"1"});
  EXPECT_EQ(Value("SELECT v FROM qmrun_ret"), SJ("代表"));
  EXPECT_TRUE(none.Seen().empty());
}

// The server's general log, as its administrator reads it: how many times it received
// exactly this text, or (like) a text holding it. Logging is turned on here (another test
// may turn it off at its end).
int MariaReceived(const std::string& text, bool like = false) {
  auto mariadb = [](const std::string& sql) {
    const std::string file = "/tmp/qmrun-log-" + std::to_string(getpid()) + ".sql";
    std::ofstream(file, std::ios::binary) << sql << "\n";
    const std::string out = shelltest::Output("mariadb --no-defaults --batch --skip-column-names --socket='" +
                                              shelltest::Env("QM_SERVERS_DIR") + "/mariarun/maria.sock' -uroot <'" +
                                              file + "'");
    std::remove(file.c_str());
    return out;
  };
  if (text.empty()) return mariadb("SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = ON;").empty() ? 0 : -1;
  static const char* hex = "0123456789ABCDEF";
  std::string h;
  for (const unsigned char c : text) h += std::string{hex[c >> 4], hex[c & 15]};
  const std::string out = mariadb("SELECT COUNT(*) FROM mysql.general_log WHERE command_type IN ('Query', 'Execute') "
                                  "AND argument " +
                                  (like ? "LIKE CONCAT('%', UNHEX('" + h + "'), '%')" : "= UNHEX('" + h + "')") + ";");
  return out.empty() ? -1 : std::atoi(out.c_str());
}

// The SQL tab sends every statement as written, once (the server's general log holds
// the text), the forms the MariaDB ODBC driver could not run among them, and the next
// SELECT shows its row.
TEST_F(StatementRun, OnMariaDbTheTabSendsEveryStatementAsWrittenOnce) {
  Connect("QmTestMaria");
  MakeTable("qmrun_gl");
  Exec("DROP PROCEDURE IF EXISTS qmrun_glp");
  Exec("CREATE PROCEDURE qmrun_glp() SELECT 1 UNION ALL SELECT 2");
  cleanup_.push_back("DROP PROCEDURE qmrun_glp");
  const std::string m = "qmgl" + std::to_string(getpid()) + "x" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
  struct Case {
    std::string sql;
    const char* refusedHead;  // "" where it is sent
  };
  const std::vector<Case> cases = {
      {"CREATE OR REPLACE TRIGGER qmrun_gltr BEFORE INSERT ON qmrun_gl FOR EACH ROW\nBEGIN SET NEW.name = '" + m +
           "'; SET NEW.id = NEW.id + 100; END",
       ""},
      {"SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE 'DO 1' /* " + m + "a */", ""},
      {"BEGIN NOT ATOMIC DO 1; DO 2; END /* " + m + "b */", ""},
      {"SET STATEMENT max_statement_time=10 FOR EXECUTE qm_none /* " + m + "c */", "EXECUTE"},
      {"SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE CONCAT('SELECT ', 9) /* " + m + "d */",
       "EXECUTE IMMEDIATE"},
      {"SET STATEMENT max_statement_time=10 FOR CALL qmrun_glp() /* " + m + "e */", "CALL"},
      {"/*!999999 SELECT /* x */ 1 */ VALUES (1) /* " + m + "g */", "VALUES"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    ASSERT_EQ(MariaReceived(""), 0);
    {
      DialogScript script;
      // A box tells a statement without rows as run, and the server's refusal (EXECUTE of
      // no prepared statement); those that send rows (what the guard refused but the
      // EXECUTE) show them.
      const std::string head = k.refusedHead;
      if (head.empty() || head == "EXECUTE") script.Press(DialogButton::Ok);
      Type(k.sql.c_str());
      Run();
      const AnsiString said = script.Seen().empty() ? AnsiString() : script.Seen()[0].text;
      // (refusedHead: what the ODBC driver's guard refused; sent now all the same.)
      EXPECT_EQ(said.find(SJ("送りませんでした")), AnsiString::npos) << said;
      EXPECT_EQ(MariaReceived(k.sql), 1);
    }
    DialogScript none;
    Type("SELECT 7 AS a");
    Run();
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(Column(DM().Query_Main, 0), std::vector<AnsiString>{"7"});
    EXPECT_TRUE(none.Seen().empty());
  }
  // The trigger's two statements run.
  Exec("INSERT INTO qmrun_gl (id) VALUES (5)");
  EXPECT_EQ(Value("SELECT name FROM qmrun_gl WHERE id = 105"), AnsiString(m));
}

TEST_F(StatementRun, PostgresFunctionTakesAQuotedArgument) {
  Connect("QmTestPg");
  Exec("CREATE OR REPLACE FUNCTION qmrun_f(a VARCHAR) RETURNS INT LANGUAGE sql AS $$ SELECT length(a) $$");
  cleanup_.push_back("DROP FUNCTION qmrun_f(VARCHAR)");
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("exec public.qmrun_f( 'a b, c' )");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, SJ("プロシージャを実行しました。"));
  const TParams& params = DM().StoredProc_Procedure.Params;
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].AsString(), "a b, c");
  EXPECT_EQ(params[1].AsString(), "6");
}

TEST_F(StatementRun, ShowStatementFillsTheAnalysisGridFromItsColumns) {
  Connect("QmTestMaria");
  MakeTable();
  DialogScript script;  // no box
  Type("SHOW COLUMNS FROM qmrun_t");
  Run();
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(DM().StatementKind, 4);
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
  EXPECT_TRUE(W().N28.Enabled());
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), "Field");
  EXPECT_EQ(W().StringGrid_AnalyzeSQL.RowCount(), DM().Query_Main.FieldCount() + 1);
}

TEST_F(StatementRun, SqlitePragmaShowsItsRows) {
  Connect("QmTestSqlite");
  DialogScript script;  // no box
  Type("PRAGMA table_info('sqlite_master')");
  Run();
  EXPECT_EQ(DM().StatementKind, 0);
  ASSERT_TRUE(DM().Query_Main.Active());
  EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
  EXPECT_FALSE(DM().Query_Main.Eof());
}

// A MariaDB data source named by the connector's own driver name is a MySQL alias
// everywhere: the table's texts, the index item and the CSV import.
TEST_F(StatementRun, MariaDbUnicodeDriverIsMySql) {
  Connect("QmTestMariaUnicode");
  MakeTable();
  EXPECT_EQ(DM().DriverName, "MariaDB Unicode");
  TTreeNode* kind = W().TreeViewDB.Items.AddChild(node_, "Table");
  TTreeNode* table = W().TreeViewDB.Items.AddChild(kind, "qmrun_t");
  W().TreeViewDB.SetSelected(table);
  DialogScript script;  // no box
  W().TreeViewDBClick(nullptr);
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  EXPECT_EQ(W().Memo_Source->Lines().Get(0), "CREATE TABLE `qmrun_t`(\r\n");
  EXPECT_EQ(W().Memo_Definition->Lines().Get(0), "Object Name        : qmrun_t\r\n");
  W().N13Click(nullptr);
  EXPECT_TRUE(W().Index1.Enabled());
  W().N1Click(nullptr);
  EXPECT_TRUE(W().CSV2.Enabled());
  DM().Table_Quarrymind.Close();
}

// MySQL's own rules of the text: a "#" comment holds its ";"; a stored program's
// definition goes to the server whole, with its body's ";".
TEST_F(StatementRun, MariaDbHashCommentsAndStoredProgramsAreOneStatement) {
  Connect("QmTestMaria");
  MakeTable();
  DM().DataCount_Flg = 1;
  {
    DialogScript script;  // no box
    Type("SELECT id FROM qmrun_t WHERE id <= 2 ORDER BY id # c;d");
    Run();
    EXPECT_TRUE(script.Seen().empty());
    ASSERT_TRUE(DM().Query_Main.Active());
    EXPECT_EQ(NameBox(), SJ("ＳＱＬ実行データ"));
    EXPECT_EQ(W().MemoDataCnt.Text(), "2");
    EXPECT_EQ(Column(DM().Query_Main, 0), (std::vector<AnsiString>{"1", "2"}));
    DM().Query_Main.Close();
  }
  try {
    Exec("DROP PROCEDURE qmrun_two");
  } catch (const std::exception&) {
  }
  cleanup_.push_back("DROP PROCEDURE qmrun_two");
  DialogScript script;
  script.Press(DialogButton::Ok);
  Type("CREATE PROCEDURE qmrun_two()\r\nBEGIN\r\n  UPDATE qmrun_t SET name = 'z' WHERE id = 1;\r\n"
       "  DELETE FROM qmrun_t WHERE id = 3;\r\nEND;");
  Run();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, SJ("SQLを実行しました。"));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_t"), "3");  // defined, not run
  Exec("CALL qmrun_two()");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM qmrun_t"), "2");
  EXPECT_EQ(Value("SELECT name FROM qmrun_t WHERE id = 1"), "z");
}

// A routine's body, or a compound statement, is one statement where its server ends it
// when given the text whole; a statement after it is a second one, which the pane runs
// none of. MariaDB parses the routine's body; SQLite's driver takes a trigger whole.
TEST_F(StatementRun, RoutineBodiesAreOneStatementAsTheServerEndsThem) {
  const AnsiString refused = OneStatementRefusal();
  struct Case {
    const char* title;
    const char* typed;
    bool runs;
    const char* rows;      // of qmrun_t afterwards: id:name, ...
    const char* routines;  // the program's routines or triggers afterwards
  };
  const Case maria[] = {
      {"a compound statement",
       "BEGIN NOT ATOMIC\r\n  UPDATE qmrun_t SET name = 'n' WHERE id = 1;\r\n  DELETE FROM qmrun_t WHERE id = 3;\r\nEND",
       true, "1:n,2:a", ""},
      {"a compound statement, then a DELETE",
       "BEGIN NOT ATOMIC UPDATE qmrun_t SET name = 'n' WHERE id = 1; END; DELETE FROM qmrun_t WHERE id = 2", false,
       "1:c,2:a,3:b", ""},
      {"a one-statement body, then a DELETE", "CREATE PROCEDURE qmrun_p() SELECT 1; DELETE FROM qmrun_t WHERE id = 2",
       false, "1:c,2:a,3:b", ""},
      {"a block body, then a DELETE",
       "CREATE PROCEDURE qmrun_p()\r\nBEGIN\r\n  SELECT 1;\r\nEND;\r\nDELETE FROM qmrun_t WHERE id = 2", false,
       "1:c,2:a,3:b", ""},
      {"a function returning IF(), then a DELETE",
       "CREATE FUNCTION qmrun_f(a INT) RETURNS INT RETURN IF(a, 1, 2); DELETE FROM qmrun_t WHERE id = 2", false,
       "1:c,2:a,3:b", ""},
      {"an IF body", "CREATE PROCEDURE qmrun_p() IF 1 THEN UPDATE qmrun_t SET name = 'i' WHERE id = 1; END IF;", true,
       "1:c,2:a,3:b", "qmrun_p"},
  };
  const Case sqlite[] = {
      {"a trigger",
       "CREATE TRIGGER qmrun_g AFTER INSERT ON qmrun_t BEGIN\r\n  UPDATE qmrun_t SET name = 'g' WHERE id = 1;\r\n"
       "  DELETE FROM qmrun_t WHERE id = 3;\r\nEND;",
       true, "1:c,2:a,3:b", "qmrun_g"},
      {"a trigger, then a DELETE",
       "CREATE TRIGGER qmrun_g AFTER INSERT ON qmrun_t BEGIN DELETE FROM qmrun_t WHERE id = 3; END; "
       "DELETE FROM qmrun_t WHERE id = 2",
       false, "1:c,2:a,3:b", ""},
      {"a transaction's BEGIN and END", "BEGIN; DELETE FROM qmrun_t WHERE id = 2; END;", false, "1:c,2:a,3:b", ""},
  };
  struct Engine {
    const char* alias;
    const Case* cases;
    size_t count;
    const char* routines;  // the statement that lists the program's routines
    const char* drop;      // drops each, by name
  } engines[] = {
      {"QmTestMaria", maria, std::size(maria),
       // Its own names only: other tests' routines come and go meanwhile.
       "SELECT routine_name FROM information_schema.routines WHERE routine_schema = DATABASE() AND routine_name IN "
       "('qmrun_p', 'qmrun_f') ORDER BY 1",
       "DROP PROCEDURE IF EXISTS "},
      {"QmTestSqlite", sqlite, std::size(sqlite),
       "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name = 'qmrun_g' ORDER BY 1", "DROP TRIGGER "},
  };
  for (const Engine& e : engines) {
    SCOPED_TRACE(e.alias);
    Connect(e.alias);
    if (HasFatalFailure()) return;
    MakeTable();
    const bool mariaDb = alias_ == "QmTestMaria";
    auto listed = [&] {
      AnsiString names;
      TQuery q;
      q.SetSessionName("SessionDB");
      q.SetDatabaseName(alias_);
      q.ParamCheck = false;
      q.SQL.Add(e.routines);
      q.Open();
      for (; !q.Eof(); q.Next()) names += (names.empty() ? "" : ",") + q.Fields[0].AsString();
      return names;
    };
    for (size_t i = 0; i < e.count; ++i) {
      const Case& c = e.cases[i];
      SCOPED_TRACE(c.title);
      DM().Query_Main.Close();
      Exec("DELETE FROM qmrun_t");
      Exec("INSERT INTO qmrun_t VALUES (1, 'c'), (2, 'a'), (3, 'b')");
      DialogScript script;
      script.Press(DialogButton::Ok);
      Type(c.typed);
      Run();
      ASSERT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(script.Seen()[0].text, c.runs ? SJ("SQLを実行しました。") : refused);
      AnsiString now;
      TQuery q;
      q.SetSessionName("SessionDB");
      q.SetDatabaseName(alias_);
      q.SQL.Add("SELECT id, name FROM qmrun_t ORDER BY id");
      q.Open();
      for (; !q.Eof(); q.Next())
        now += (now.empty() ? "" : ",") + q.Fields[0].AsString() + ":" + q.Fields[1].AsString();
      q.Close();
      EXPECT_EQ(now, c.rows);
      const AnsiString names = listed();
      EXPECT_EQ(names, c.routines);
      // What was defined is what was typed: a trigger's body runs whole on the next insert.
      if (!mariaDb && !names.empty()) {
        Exec("INSERT INTO qmrun_t VALUES (4, 'd')");
        EXPECT_EQ(Value("SELECT group_concat(id || ':' || name) FROM (SELECT id, name FROM qmrun_t ORDER BY id)"),
                  "1:g,2:a,4:d");
      }
      for (const char* name : {"qmrun_p", "qmrun_g"})
        if (names.find(name) != AnsiString::npos) Exec(AnsiString(e.drop) + name);
      if (mariaDb) Exec("DROP FUNCTION IF EXISTS qmrun_f");
    }
    for (auto it = cleanup_.rbegin(); it != cleanup_.rend(); ++it) Exec(*it);
    cleanup_.clear();
  }
}

}  // namespace
