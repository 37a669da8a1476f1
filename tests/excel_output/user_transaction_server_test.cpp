// Inside a transaction the user opened in the SQL tab, every path of the window leaves
// it to the user: the server's own record of the window's connection (PostgreSQL's
// log_statement, MariaDB's general log) holds, between the user's BEGIN and end, only
// the user's statements and reads of the program's own that cannot fail; another
// session sees, after the user's COMMIT or ROLLBACK, exactly the user's rows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/AllForms.h"
#include "excel_output/excel_output_fixture.h"
#include "platform/rtl/SysUtils.h"
#include "shell_support.h"

namespace {

void Click(TControl& b) { static_cast<QAbstractButton*>(b.Widget())->click(); }

bool StartsWith(const std::string& s, const char* head) {
  const size_t n = std::char_traits<char>::length(head);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != head[i]) return false;
  return true;
}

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
    if (Pg())
      Admin(true, "GRANT SET ON PARAMETER log_statement TO " + shelltest::Env("QM_TEST_DB_USER") + ";");
    else if (Maria())
      Admin(false, "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = ON;");
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    errList_.reset();
    csv_.reset();
    CSVSettingForm = nullptr;
    ErrSQLForm = nullptr;
    ExcelOutput::TearDown();
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  bool Maria() const { return alias_ == "QmTestMaria"; }
  // SQL as the servers' administrator, on standard input.
  void Admin(bool pg, const std::string& sql) {
    const std::string dir = shelltest::Env("QM_SERVERS_DIR");
    const std::string file = dir_ + "/admin.sql";
    std::ofstream(file, std::ios::binary) << sql << "\n";
    const std::string cmd =
        pg ? "psql -X -q -v ON_ERROR_STOP=1 -h '" + dir + "/pgsock' -p " + shelltest::Env("QM_PG_PORT") +
                 " -U postgres -d " + shelltest::Env("QM_TEST_DB_NAME") + " <'" + file + "' >/dev/null"
           : "mariadb --no-defaults --socket='" + dir + "/mariarun/maria.sock' -uroot <'" + file + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << sql;
  }
  // The statements the server recorded for the session with this id, in their order
  // (each statement's first line).
  std::vector<std::string> Logged(const std::string& session) {
    std::vector<std::string> out;
    const std::string dir = shelltest::Env("QM_SERVERS_DIR");
    if (Pg()) {
      std::istringstream log(shelltest::ReadFile(dir + "/pg/server.log"));
      const std::string mine = "[" + session + "] LOG:  ";
      for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(mine);
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + mine.size());
        for (const char* head : {"statement: ", "execute <unnamed>: "})
          if (rest.rfind(head, 0) == 0) out.push_back(rest.substr(std::char_traits<char>::length(head)));
      }
    } else {
      const std::string file = dir_ + "/log.sql";
      std::ofstream(file, std::ios::binary)
          << "SELECT REPLACE(REPLACE(CONVERT(argument USING utf8mb4), '\\n', ' '), '\\r', ' ') FROM mysql.general_log "
             "WHERE thread_id = "
          << session << " AND command_type IN ('Query', 'Execute') ORDER BY event_time;\n";
      std::istringstream rows(shelltest::Output("mariadb --no-defaults --batch --raw --skip-column-names --socket='" +
                                                dir + "/mariarun/maria.sock' -uroot <'" + file + "'"));
      for (std::string line; std::getline(rows, line);) out.push_back(line);
    }
    return out;
  }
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
  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TErrSQLForm> errList_;
};

// Whether a statement of the program's own, sent inside the user's transaction, is a
// read that cannot fail there (and takes no snapshot before the user's statements).
bool OwnRead(const std::string& statement, bool pg) {
  const std::string s = statement.substr(std::min(statement.find_first_not_of(" \t"), statement.size()));
  for (const char* head : {"SELECT ", "SELECT\t", "SHOW ", "FETCH ", "MOVE FORWARD ALL IN QM_READ_", "CLOSE QM_READ_",
                           "DECLARE QM_READ_"})
    if (StartsWith(s, head)) return true;
  if (pg)
    for (const char* head : {"SET LOCAL qm.probe", "SAVEPOINT qm_own_read", "RELEASE SAVEPOINT qm_own_read"})
      if (s.rfind(head, 0) == 0) return true;
  return false;
}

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

    // A table picked in the tree, its CSV export and its output with sums.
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
    const std::vector<std::string> logged = Logged(session);
    size_t from = logged.size();
    for (size_t i = logged.size(); i-- > 0;)
      if (logged[i] == std::string(begin)) {
        from = i;
        break;
      }
    ASSERT_LT(from, logged.size()) << "the server did not record the user's " << begin;
    size_t to = from + 1;
    while (to < logged.size() && logged[to] != std::string(end)) ++to;
    ASSERT_LT(to, logged.size()) << "the server did not record the user's " << end;
    int savepoints = 0, releases = 0, inserts = 0;
    for (size_t i = from + 1; i < to; ++i) {
      const std::string& s = logged[i];
      if (s == insert) {
        ++inserts;
        continue;
      }
      if (s.find("qmxl_utxn") != std::string::npos && s.rfind("SELECT", 0) == 0) continue;
      if (s.rfind("SAVEPOINT qm_own_read", 0) == 0) ++savepoints;
      if (s.rfind("RELEASE SAVEPOINT qm_own_read", 0) == 0) ++releases;
      EXPECT_TRUE(OwnRead(s, Pg())) << "sent inside the user's transaction: " << s;
    }
    EXPECT_EQ(inserts, 1);
    // Every savepoint of the program's own is released, none left behind.
    EXPECT_EQ(savepoints, releases);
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
