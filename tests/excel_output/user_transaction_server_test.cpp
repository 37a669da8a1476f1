// Inside a transaction the user opened in the SQL tab, every path of the window leaves
// it to the user: the server's own record of the window's connection (PostgreSQL's
// log_statement, MariaDB's general log) holds, between the user's BEGIN and end, only
// the user's statements and reads of the program's own that cannot fail; another
// session sees, after the user's COMMIT or ROLLBACK, exactly the user's rows.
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
    ExcelOutput::SetUp();
    if (HasFatalFailure()) return;
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    errList_ = std::make_unique<TErrSQLForm>(nullptr);
    ErrSQLForm = errList_.get();
    char tmpl[] = "/tmp/qm-utxn-XXXXXX";
    dir_ = mkdtemp(tmpl);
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
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool Maria() const { return alias_ == "QmTestMaria"; }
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
    other.SetAliasName(alias_);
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
  bool logged_ = false;
  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TErrSQLForm> errList_;
};

TEST_P(UserTransaction, EveryPathOfTheWindowLeavesTheUsersTransactionToTheUser) {
  Table("qmxl_utxn", "id INT, name VARCHAR(10), amount INT", "(1, 'a', 10), (2, 'b', 20)");
  const AnsiString begin = Maria() ? "START TRANSACTION" : "BEGIN";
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

    // The tree refreshed on the data source, then a table picked in it, its CSV export
    // and its output with sums.
    {
      DialogScript none;
      W().TreeViewDB.SetSelected(node_);
      W().RefreshSelected();
      EXPECT_TRUE(none.Seen().empty()) << none.Seen()[0].text;
    }
    EXPECT_GT(node_->Count(), 0);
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

    if (session.empty()) continue;  // SQLite keeps no record of the statements
    const int savepoints = serverlog::ExpectOnlyOwnReadsInside(serverlog::Logged(Pg(), dir_, session),
                                                                std::string(begin), end, {insert}, Pg());
    // PostgreSQL: the outputs read through cursors declared under savepoints of their own.
    if (Pg()) {
      EXPECT_GT(savepoints, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, UserTransaction, ::testing::Values("QmTestPg", "QmTestMaria", "QmTestSqlite"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param).substr(6);
                         });

}  // namespace
