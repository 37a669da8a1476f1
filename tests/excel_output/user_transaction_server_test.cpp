// Inside a transaction the user opened in the SQL tab, every path of the window leaves
// it to the user: the server's own record of the window's connection (PostgreSQL's
// log_statement, MariaDB's general log, the SQLite driver's trace) holds, between the
// user's BEGIN and end, only the user's statements and reads of the program's own that
// cannot fail; another session sees, after the user's COMMIT or ROLLBACK, exactly the
// user's rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <fstream>
#include <memory>

#include "app/AllForms.h"
#include "excel_output/excel_output_fixture.h"
#include "platform/rtl/SysUtils.h"
#include "server_log_support.h"
#include "shell_support.h"

namespace {

void Click(TControl& b) { static_cast<QAbstractButton*>(b.Widget())->click(); }

class UserTransaction : public ExcelOutput {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-utxn-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // SQLite: the window's data source writes the driver's trace. It is an entry of this
    // test's own, in a copy of the user data sources; the same database file.
    if (GetParam() == std::string(kSqliteTraced)) {
      const char* ini = std::getenv("ODBCINI");
      ASSERT_TRUE(ini && *ini) << "The test database servers are not running: run scripts/test (it starts them).";
      usersIni_ = ini;
      const std::string copy = dir_ + "/user.ini";
      std::ofstream(copy, std::ios::binary)
          << shelltest::ReadFile(usersIni_) << "\n[" << kSqliteTraced << "]\nDriver=SQLite3\nDatabase="
          << shelltest::Env("QM_SERVERS_DIR") << "/sqlite/test.db\nTimeout=20000\nTracefile=" << Trace() << "\n";
      setenv("ODBCINI", copy.c_str(), 1);
    }
    ExcelOutput::SetUp();
    if (HasFatalFailure()) return;
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    errList_ = std::make_unique<TErrSQLForm>(nullptr);
    ErrSQLForm = errList_.get();
    // The server records the window's connection: PostgreSQL by the session's own
    // setting (granted to the test login), MariaDB in its general log.
    if (Pg() || Maria()) {
      serverlog::Enable(Pg(), dir_);
      logged_ = true;
    }
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    if (logged_) serverlog::Disable(Pg(), dir_);
    errList_.reset();
    csv_.reset();
    CSVSettingForm = nullptr;
    ErrSQLForm = nullptr;
    ExcelOutput::TearDown();
    if (!usersIni_.empty()) setenv("ODBCINI", usersIni_.c_str(), 1);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  static constexpr const char* kSqliteTraced = "QmTestSqliteTraced";
  bool Maria() const { return alias_ == "QmTestMaria"; }
  bool Sqlite() const { return alias_ == kSqliteTraced; }
  std::string Trace() const { return dir_ + "/sqlite-trace.log"; }
  // A statement typed in the SQL tab and run by its run command: the first box it shows.
  AnsiString RunStatement(const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript script;
    script.Press(DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    return script.Seen().empty() ? AnsiString("<no box>") : script.Seen()[0].text;
  }
  // The first column of every row as another session reads them, each followed by ";".
  AnsiString SeenByOther(const AnsiString& sql) {
    TDatabase other;
    other.SetDatabaseName("QmUserTxnOther");
    other.SetAliasName(Sqlite() ? AnsiString("QmTestSqlite") : alias_);
    other.Open();
    TQuery q;
    q.SetDatabaseName("QmUserTxnOther");
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    AnsiString out;
    for (; !q.Eof(); q.Next()) out += q.Fields[0].AsString() + ";";
    q.Close();
    other.Close();
    return out;
  }
  AnsiString Value(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(alias_);
    q.SQL.Add(sql);
    q.Open();
    return q.Fields[0].AsString();
  }
  void AnswerCsvOptions(bool header) {
    WhenModal(*CSVSettingForm, [=] {
      TCSVSettingForm& f = *CSVSettingForm;
      Click(f.RadioButton1);
      f.ComboBox_Format.SetItemIndex(0);  // comma
      f.CheckBox_Title.SetChecked(header);
      f.ComboBox_DataFormat.SetItemIndex(0);
      Click(f.Button_OK);
    });
  }

  std::string dir_;
  std::string usersIni_;  // ODBCINI before the test's own copy
  bool logged_ = false;
  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TErrSQLForm> errList_;
};

TEST_P(UserTransaction, EveryPathOfTheWindowLeavesTheUsersTransactionToTheUser) {
  Table("qmxl_utxn", "id INT, name VARCHAR(10), amount INT", "(1, 'a', 10), (2, 'b', 20)");
  const AnsiString begin = Maria() ? "START TRANSACTION" : "BEGIN";
  if (Pg()) Exec("CREATE INDEX qmxl_utxn_ix ON qmxl_utxn (id)");
  const AnsiString schema = Pg() ? Value("SELECT current_schema()") : AnsiString();
  std::string session;
  if (Pg()) {
    Exec("SET log_statement = 'all'");
    session = Value("SELECT pg_backend_pid()");
  } else if (Maria()) {
    session = Value("SELECT CONNECTION_ID()");
  }
  const AnsiString done = SJ("SQLを実行しました。");
  const std::string csvIn = dir_ + "/in.csv";
  std::ofstream(csvIn, std::ios::binary) << "id,name,amount\r\n81,x,810\r\n";
  const std::string sqlFile = dir_ + "/reads.sql";
  std::ofstream(sqlFile, std::ios::binary) << "SELECT id FROM qmxl_utxn;\n";
  // The user's statements, as sent.
  const std::string insert = "INSERT INTO qmxl_utxn VALUES (80, 'w', 800)";
  const std::string select = "SELECT id, name, amount FROM qmxl_utxn ORDER BY id";
  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    Exec("DELETE FROM qmxl_utxn WHERE id > 2");
    EXPECT_NE(RunStatement(begin).find(done), AnsiString::npos);
    EXPECT_NE(RunStatement(insert).find(done), AnsiString::npos);

    // The SQL tab with its count, and the Excel output of what it shows.
    DM().DataCount_Flg = 1;
    {
      W().Memo_SQL->SetText(select);
      W().Memo_SQL->Model().Modified = true;
      QApplication::setActiveWindow(W().Window());
      DialogScript none;
      W().SpeedButton11Click(nullptr);
      EXPECT_TRUE(none.Seen().empty()) << none.Seen()[0].text;
    }
    EXPECT_EQ(W().MemoDataCnt.Text(), "3");
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    opened_.clear();
    Run(dir_ + "/plain.xlsx");
    EXPECT_EQ(opened_.size(), 1u) << DM().TraceCode;
    // The same output with a pivot: rows by id, columns by name, the sum of amount.
    X().CheckBoxPivotTable.SetChecked(true);  // first: it rebuilds the pivot grid
    ASSERT_EQ(X().PivotGridRows.RowCount(), 4);
    const char* roles[] = {"PF1/PS0/   /   /,", "PF2/PS0/   /   /,", "PF3/PS1/   /   /,"};
    for (int r = 1; r <= 3; ++r) {
      X().PivotGridRows.SetCell(kPivotRoleLabel, r, "x");
      X().PivotGridRows.SetCell(kPivotCode, r, roles[r - 1]);
    }
    X().EditFastRowPivotTable.SetText("1");  // right of the records
    X().EditFastColPivotTable.SetText("7");
    X().ApplySwitchStates();
    opened_.clear();
    Run(dir_ + "/pivot.xlsx");
    EXPECT_EQ(opened_.size(), 1u) << DM().TraceCode << (seen_.empty() ? "" : seen_.back().text);
    X().CheckBoxPivotTable.SetChecked(false);
    X().ApplySwitchStates();

    // The tree refreshed on the data source, then a table picked in it, its CSV export
    // and its output with sums.
    {
      DialogScript none;
      W().TreeViewDB.SetSelected(node_);
      W().RefreshSelected();
      EXPECT_TRUE(none.Seen().empty()) << none.Seen()[0].text;
    }
    EXPECT_GT(node_->Count(), 0);
    // The table clicked in the tree: its rows, and its texts where the engine has them.
    {
      TTreeNode* kind = W().TreeViewDB.Items.AddChild(node_, "Table");
      W().TreeViewDB.SetSelected(W().TreeViewDB.Items.AddChild(kind, "qmxl_utxn"));
      DialogScript none;
      W().TreeViewDBClick(nullptr);
      EXPECT_TRUE(none.Seen().empty()) << none.Seen()[0].text;
      EXPECT_TRUE(DM().Table_Quarrymind.Active());
      if (Maria()) {
        EXPECT_EQ(W().Memo_Source->Lines().Get(0), "CREATE TABLE `qmxl_utxn`(\r\n");
        EXPECT_EQ(W().Memo_Definition->Lines().Get(0), "Object Name        : qmxl_utxn\r\n");
      }
      DM().Table_Quarrymind.Close();
      // PostgreSQL: an index's text.
      if (Pg()) {
        TTreeNode* indexes = W().TreeViewDB.Items.AddChild(node_, "Index");
        W().TreeViewDB.SetSelected(W().TreeViewDB.Items.AddChild(indexes, schema + ".qmxl_utxn_ix"));
        W().TreeViewDBClick(nullptr);
        EXPECT_TRUE(none.Seen().empty()) << none.Seen()[0].text;
        EXPECT_NE(W().Memo_Source->GetText().find("CREATE INDEX qmxl_utxn_ix"), AnsiString::npos)
            << W().Memo_Source->GetText();
      }
    }
    SelectTable("qmxl_utxn");
    {
      DialogScript script;
      AnswerCsvOptions(false);
      script.Then(DialogAnswer::Choose(dir_ + "/out.csv"));
      W().CSV1Click(nullptr);
    }
    EXPECT_EQ(shelltest::ReadFile(dir_ + "/out.csv"), "1,a,10\r\n2,b,20\r\n80,w,800\r\n");
    Item(1, "name");
    Item(2, "amount", *GroupCode("103", 36), "id******,");
    opened_.clear();
    Run(dir_ + "/sums.xlsx");
    EXPECT_EQ(opened_.size(), 1u) << DM().TraceCode;

    // The import, a transaction of its own, is refused.
    {
      DialogScript script;
      AnswerCsvOptions(true);
      script.Then(DialogAnswer::Choose(csvIn));
      script.Press(DialogButton::Ok);
      W().CSV2Click(nullptr);
      ASSERT_EQ(script.Seen().size(), 2u);
      EXPECT_NE(script.Seen()[1].text.find(SJ("トランザクションが開いています")), AnsiString::npos)
          << script.Seen()[1].text;
    }
    DM().Table_Quarrymind.Close();

    // The statement-file runner says the transaction stays open.
    {
      DialogScript script;
      script.Then(DialogAnswer::Choose(sqlFile));
      script.Press(DialogButton::Ok);
      W().SQL2Click(nullptr);
      ASSERT_EQ(script.Seen().size(), 2u);
      EXPECT_NE(script.Seen()[1].text.find(SJ("トランザクションは開いたままです")), AnsiString::npos)
          << script.Seen()[1].text;
    }
    DM().Query_Main.Close();

    EXPECT_EQ(SeenByOther("SELECT id FROM qmxl_utxn ORDER BY id"), "1;2;");
    const AnsiString ended = RunStatement(end);
    EXPECT_NE(ended.find(done), AnsiString::npos) << ended;
    EXPECT_EQ(SeenByOther("SELECT id FROM qmxl_utxn ORDER BY id"),
              std::string(end) == "COMMIT" ? "1;2;80;" : "1;2;");

    if (Sqlite()) {
      serverlog::ExpectOnlyOwnReadsInside(serverlog::SqliteTraced(Trace()), std::string(begin), end, {insert}, false,
                                          false);
      continue;
    }
    const int savepoints = serverlog::ExpectOnlyOwnReadsInside(serverlog::Logged(Pg(), dir_, session),
                                                                std::string(begin), end, {insert}, Pg());
    // The outputs read the user's statement as it runs: no savepoint of their own.
    EXPECT_LE(savepoints, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, UserTransaction, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestSqliteTraced"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           const std::string name = std::string(i.param).substr(6);
                           return name.substr(0, name.find("Traced"));
                         });

}  // namespace
