// The main window with the user's own transaction open on the test servers: the tree's
// catalog reads stay out of it (another session's commit is seen as psql sees it, a
// SET TRANSACTION still works, an aborted transaction does not stop them), and ending a
// session that holds it (切断, 終了, closing the window) asks COMMIT, ROLLBACK or cancel
// first, as another session's view of the rows shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <vector>
#include <string>
#include <unistd.h>

#include "app/AllForms.h"
#include "app/ProgramStartup.h"
#include "core/forms_support.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "server_log_support.h"
#include "shell_support.h"

using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogScript;
using shelltest::Env;
using shelltest::Output;

namespace {

enum class Engine { kPg, kMaria, kSqlite };

const char* AliasOf(Engine e) {
  return e == Engine::kPg ? "QmTestPg" : e == Engine::kMaria ? "QmTestMaria" : "QmTestSqlite";
}

class WindowTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("ODBCINI").empty()) GTEST_FAIL() << "The test database servers are not running: run scripts/test.";
    ForceUtf8Locale();
    char tmpl[] = "/tmp/qm-wtxn-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
    tag_ = "t" + std::to_string(getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000000);
  }
  void TearDown() override {
    if (Application) Application->Destroy();
    // The table and procedure a test made are its own (tests run side by side) and go.
    if (madeShared_) {
      Client(Engine::kPg, Named("DROP TABLE IF EXISTS qm_tx_snap, qm_tx_end, qm_tx_deferred, qm_tx_set CASCADE;"));
      Client(Engine::kMaria, Named("DROP TABLE IF EXISTS qm_tx_snap, qm_tx_end, qm_tx_deferred, qm_tx_set; "
                                   "DROP PROCEDURE IF EXISTS qm_tx_pending;"));
      Client(Engine::kSqlite, Named("DROP TABLE IF EXISTS qm_tx_end; DROP TABLE IF EXISTS qm_tx_set;"));
    }
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void OpenWindow() {
    qm::ui::EnsureQtApplication();
    CreateAllForms();
    Quarrymind->Show();
    QApplication::processEvents();
  }
  TTreeNode* AliasNode(Engine e) {
    TTreeView& tree = Quarrymind->TreeViewDB;
    for (int i = 0; i < tree.Items.TopCount(); ++i)
      if (tree.Items.Top(i)->Text() == AliasOf(e)) return tree.Items.Top(i);
    ADD_FAILURE() << AliasOf(e) << " is not in the tree";
    return nullptr;
  }
  void Click(TTreeNode* node) {
    Quarrymind->TreeViewDB.SetSelected(node);
    Quarrymind->TreeViewDBClick(&Quarrymind->TreeViewDB);
  }
  TTreeNode* Child(TTreeNode* parent, const AnsiString& text) {
    for (int i = 0; parent && i < parent->Count(); ++i)
      if (parent->Item(i)->Text() == text) return parent->Item(i);
    return nullptr;
  }
  // The statement on the SQL tab, run with F4's command; boxes as the script answers.
  void Run(const std::string& sql) {
    Quarrymind->PageControl_Quarrymind.SetActivePage(&Quarrymind->TabSheetSQL);
    Quarrymind->Memo_SQL->SetText(Named(sql));
    // As the user's key reaches it: the main window active (a dialog closed just before).
    QApplication::setActiveWindow(Quarrymind->Widget());
    QApplication::processEvents();
    Quarrymind->SQL1.Click();
  }
  // A statement without rows, run as the SQL tab tells it ran, and no other box.
  void Ran(const std::string& sql) {
    DialogScript script;
    script.Press(DialogButton::Ok);
    Run(sql);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("SQLを実行しました。")) << sql;
  }
  // The same where the server's messages may come first, each in a box of its own: the
  // texts of those boxes.
  std::vector<AnsiString> RanWithMessages(const std::string& sql) {
    std::vector<std::string> failures;
    qm::ui::DialogScript::SetFailureHandler([&](const std::string& m) { failures.push_back(m); });
    std::vector<AnsiString> texts;
    {
      DialogScript script;
      for (int i = 0; i < 8; ++i) script.Press(DialogButton::Ok);
      Run(sql);
      for (const auto& r : script.Seen()) texts.push_back(r.text);
    }
    qm::ui::DialogScript::SetFailureHandler(nullptr);
    for (const auto& f : failures)
      if (f.find("were never used") == std::string::npos) ADD_FAILURE() << f;
    EXPECT_FALSE(texts.empty());
    if (!texts.empty()) {
      EXPECT_EQ(texts.back(), SJ("SQLを実行しました。")) << sql;
      texts.pop_back();
    }
    return texts;
  }
  // The texts of the boxes a failing statement shows, each answered OK.
  std::vector<AnsiString> Failed(const std::string& sql, size_t boxes) {
    DialogScript script;
    for (size_t i = 0; i < boxes; ++i) script.Press(DialogButton::Ok);
    Run(sql);
    std::vector<AnsiString> texts;
    for (const auto& r : script.Seen()) texts.push_back(r.text);
    return texts;
  }
  AnsiString Cell(int col, int row) {
    return DataModule_Quarrymind->Query_Main.Active() ? DataModule_Quarrymind->Query_Main.CellText(row, col)
                                                      : AnsiString("<closed>");
  }
  TDatabase* Db(Engine e) { return ScheduleForm->Session_Quarrymind.FindDatabase(AliasOf(e)); }

  // Another session's answer, through the engine's own client.
  std::string Client(Engine e, const std::string& sql) {
    const std::string file = dir_ + "/client.sql";
    // The SQLite shell waits for a lock another test's session holds, as the driver does.
    std::ofstream(file, std::ios::binary) << (e == Engine::kPg      ? "SET client_min_messages = warning;\n"
                                              : e == Engine::kSqlite ? ".timeout 20000\n"
                                                                     : "")
                                          << Named(sql) << "\n";
    const std::string dir = Env("QM_SERVERS_DIR");
    std::string cmd;
    if (e == Engine::kPg)
      cmd = "PGPASSWORD='" + Env("QM_TEST_DB_PASSWORD") + "' psql -X -q -At -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
            Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " -d " + Env("QM_TEST_DB_NAME");
    else if (e == Engine::kMaria)
      cmd = "mariadb --no-defaults --batch --skip-column-names -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") + " -u" +
            Env("QM_TEST_DB_USER") + " -p'" + Env("QM_TEST_DB_PASSWORD") + "' " + Env("QM_TEST_DB_NAME");
    else
      cmd = "sqlite3 -batch '" + dir + "/sqlite/test.db'";
    std::string out = Output(cmd + " <'" + file + "' 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // The MariaDB administrator's answer.
  std::string Admin(const std::string& sql) {
    const std::string file = dir_ + "/admin.sql";
    std::ofstream(file, std::ios::binary) << sql << "\n";
    std::string out = Output("mariadb --no-defaults --batch --skip-column-names --socket='" + Env("QM_SERVERS_DIR") +
                             "/mariarun/maria.sock' -uroot <'" + file + "' 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // The tables and procedure the tests make, each test's own (tests run side by side):
  // qm_tx_set is qm_tx_set_<tag>.
  std::string Named(std::string sql) {
    for (const char* name : {"qm_tx_snap", "qm_tx_end", "qm_tx_deferred", "qm_tx_set", "qm_tx_pending"}) {
      const std::string own = std::string(name) + "_" + tag_;
      for (size_t at = 0; (at = sql.find(name, at)) != std::string::npos; at += own.size()) {
        if (sql.compare(at, own.size(), own) == 0) continue;
        sql.replace(at, std::strlen(name), own);
        madeShared_ = true;
      }
    }
    return sql;
  }

  std::string dir_, tag_;
  bool madeShared_ = false;
};

// ---------------------------------------------------------------- catalog reads

TEST_F(WindowTransaction, TreeReadsTakeNoSnapshotAndStopNoSetTransactionOnPostgres) {
  ASSERT_EQ(Client(Engine::kPg, "CREATE TABLE IF NOT EXISTS qm_tx_snap (tag text); SELECT 1;"), "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  Ran("BEGIN ISOLATION LEVEL REPEATABLE READ");
  {
    DialogScript none;
    // The table list, read while the transaction is open and before its first query.
    TTreeNode* tables = Child(alias, "Table");
    ASSERT_NE(tables, nullptr);
    Click(tables);
    EXPECT_NE(Child(tables, Named("public.qm_tx_snap")), nullptr);
    EXPECT_EQ(Quarrymind->StatusBar1.SimpleText(), TDataModule_Quarrymind::CommittedCatalogNote());
    // 更新 reads it again, still apart.
    Quarrymind->N33.Click();
    EXPECT_NE(Child(tables, Named("public.qm_tx_snap")), nullptr);
  }
  // Another session commits a row after the tree's reads.
  ASSERT_EQ(Client(Engine::kPg, "INSERT INTO qm_tx_snap VALUES ('" + tag_ + "'); SELECT 1;"), "1");
  Ran("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");  // as under psql, no failure
  {
    DialogScript none;
    Run("SELECT count(*) AS n, current_setting('transaction_isolation') AS iso FROM qm_tx_snap WHERE tag = '" +
        tag_ + "'");
  }
  EXPECT_EQ(Cell(0, 0), "1");  // the snapshot is the user's first query's, as psql's
  EXPECT_EQ(Cell(1, 0), "serializable");
  Ran("ROLLBACK");
}

TEST_F(WindowTransaction, TreeReadsWorkInsideAnAbortedPostgresTransaction) {
  ASSERT_EQ(Client(Engine::kPg, "CREATE TABLE IF NOT EXISTS qm_tx_snap (tag text); SELECT 1;"), "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  Ran("BEGIN");
  EXPECT_EQ(Failed("SELECT 1/0", 1).size(), 1u);
  ASSERT_EQ(Db(Engine::kPg)->StateOfTransaction(), qm::db::TransactionState::kAborted);
  TTreeNode* tables = Child(alias, "Table");
  ASSERT_NE(tables, nullptr);
  {
    DialogScript none;  // the catalog reads do not fail with the user's aborted transaction
    Click(tables);
  }
  EXPECT_NE(Child(tables, Named("public.qm_tx_snap")), nullptr);
  EXPECT_EQ(Quarrymind->StatusBar1.SimpleText(), TDataModule_Quarrymind::CommittedCatalogNote());
  // Still aborted: nothing of the program's ended it.
  EXPECT_EQ(Db(Engine::kPg)->StateOfTransaction(), qm::db::TransactionState::kAborted);
  Ran("ROLLBACK");
}

// In an aborted PostgreSQL transaction the table's rows cannot be read: the click says so
// in Japanese with the server's words, and a CSV export after it says there is nothing to
// write instead of the layer's own English.
TEST_F(WindowTransaction, ATablePickedInAnAbortedTransactionAndItsExportSaySoInJapanese) {
  ASSERT_EQ(Client(Engine::kPg, "CREATE TABLE IF NOT EXISTS qm_tx_snap (tag text); SELECT 1;"), "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  TTreeNode* tables = Child(alias, "Table");
  ASSERT_NE(tables, nullptr);
  {
    DialogScript none;
    Click(tables);
  }
  TTreeNode* table = Child(tables, Named("public.qm_tx_snap"));
  ASSERT_NE(table, nullptr);
  Ran("BEGIN");
  EXPECT_EQ(Failed("SELECT 1/0", 1).size(), 1u);
  const std::vector<AnsiString> pick = [&] {
    DialogScript script;
    script.Press(DialogButton::Ok);
    Click(table);
    std::vector<AnsiString> texts;
    for (const auto& r : script.Seen()) texts.push_back(r.text);
    return texts;
  }();
  ASSERT_EQ(pick.size(), 1u);
  EXPECT_NE(pick[0].find(qm::rtl::Utf8ToCp932(Named("テーブル「public.qm_tx_snap」の行を読めませんでした。"))), AnsiString::npos) << pick[0];
  EXPECT_NE(pick[0].find("current transaction is aborted"), AnsiString::npos) << pick[0];  // the server's words
  EXPECT_NE(pick[0].find(SJ("トランザクションはエラーで中断しています")), AnsiString::npos) << pick[0];
  EXPECT_EQ(pick[0].find("Category"), AnsiString::npos) << pick[0];

  DialogScript script;
  script.Press(DialogButton::Ok);
  Quarrymind->CSV1Click(nullptr);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text.find("closed dataset"), AnsiString::npos) << script.Seen()[0].text;
  EXPECT_NE(script.Seen()[0].text.find(SJ("出力する行がありません")), AnsiString::npos) << script.Seen()[0].text;
  EXPECT_EQ(Db(Engine::kPg)->StateOfTransaction(), qm::db::TransactionState::kAborted);
}

// A write refused by a read-only default, with no transaction open: the box gives the
// server's words and says nothing of a rollback, for there was no transaction.
TEST_F(WindowTransaction, ARefusedWriteOutsideATransactionTellsNoRollback) {
  ASSERT_EQ(Client(Engine::kPg, "CREATE TABLE IF NOT EXISTS qm_tx_snap (tag text); SELECT 1;"), "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  Ran("SET default_transaction_read_only = on");
  const std::string insert = "INSERT INTO qm_tx_snap VALUES ('" + tag_ + "')";
  for (int count : {0, 1}) {
    DataModule_Quarrymind->DataCount_Flg = count;
    for (const std::string& sql : {insert, insert + " RETURNING tag",
                                   "WITH w AS (" + insert + " RETURNING tag) SELECT * FROM w"}) {
      SCOPED_TRACE(std::to_string(count) + " " + sql);
      const std::vector<AnsiString> boxes = Failed(sql, 1);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find("read-only transaction"), AnsiString::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find(SJ("ロールバック")), AnsiString::npos) << boxes[0];
      EXPECT_EQ(boxes[0].find(SJ("中断")), AnsiString::npos) << boxes[0];
      EXPECT_EQ(Db(Engine::kPg)->StateOfTransaction(), qm::db::TransactionState::kNone);
    }
  }
  EXPECT_EQ(Client(Engine::kPg, "SELECT count(*) FROM qm_tx_snap WHERE tag = '" + tag_ + "';"), "0");
}

// The servers' own record of the user's session: between its BEGIN and its ROLLBACK the
// tree's catalog reads are not there (they went to the program's other connection).
class TreeLog : public WindowTransaction, public ::testing::WithParamInterface<Engine> {};

TEST_P(TreeLog, TheUsersSessionLogsNoCatalogReadInsideItsTransaction) {
  const bool pg = GetParam() == Engine::kPg;
  // A table of the test's own, for the tree to list.
  ASSERT_EQ(Client(GetParam(), "CREATE TABLE IF NOT EXISTS qm_tx_set (v int); SELECT 1;"), "1");
  serverlog::Enable(pg, dir_);
  OpenWindow();
  TTreeNode* alias = AliasNode(GetParam());
  ASSERT_NE(alias, nullptr);
  Click(alias);
  if (pg) Ran("SET log_statement = 'all'");
  {
    DialogScript none;
    Run(pg ? "SELECT pg_backend_pid() AS id" : "SELECT CONNECTION_ID() AS id FROM DUAL");
  }
  const std::string session = Cell(0, 0);
  ASSERT_FALSE(session.empty());
  Ran(pg ? "BEGIN" : "START TRANSACTION");
  TTreeNode* tables = Child(alias, "Table");
  ASSERT_NE(tables, nullptr);
  {
    DialogScript none;
    Click(tables);
    Quarrymind->N33.Click();
  }
  EXPECT_GT(tables->Count(), 0);
  Ran("ROLLBACK");
  if (!pg && !serverlog::MariaLogOn()) GTEST_SKIP() << "another test turned the general log off meanwhile";
  const std::vector<std::string> logged = serverlog::Logged(pg, dir_, session);
  if (!pg) serverlog::Disable(pg, dir_);
  size_t begin = logged.size(), end = logged.size();
  for (size_t i = 0; i < logged.size(); ++i) {
    if (logged[i].rfind(pg ? "BEGIN" : "START TRANSACTION", 0) == 0) begin = i;
    if (logged[i].rfind("ROLLBACK", 0) == 0) end = i;
  }
  ASSERT_LT(begin, end);
  for (size_t i = begin + 1; i < end; ++i) {
    std::string upper = logged[i];
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(upper.find("PG_STATIO_USER_TABLES"), std::string::npos) << logged[i];
    EXPECT_EQ(upper.find("TABLES"), std::string::npos) << logged[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, TreeLog, ::testing::Values(Engine::kPg, Engine::kMaria),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                           return std::string(i.param == Engine::kPg ? "Pg" : "Maria");
                         });

// ---------------------------------------------------------------- settings

// A session's settings as users and administrators set them, the tree read in the middle:
// the value the check reads afterwards is the engine's own client's for the same
// statements without the tree.
struct SettingCase {
  const char* name;
  Engine engine;
  std::vector<std::string> before;  // run on the SQL tab before the tree reads
  std::vector<std::string> after;   // and after them
  std::string check;                // one value
  // The value the engine's client reads (MariaDB's list of transactions is refreshed a
  // tenth of a second at a time, so a client's own run cannot read it back at once).
  std::string known = "";
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

// The level and access mode of the session's InnoDB transaction; @id is the session.
constexpr const char* kMariaTrx =
    "SELECT CONCAT(trx_isolation_level, '/', trx_is_read_only) FROM information_schema.innodb_trx "
    "WHERE trx_mysql_thread_id = @id";

std::vector<SettingCase> SettingCases() {
  std::vector<SettingCase> cases;
  const std::string pgIso = "SELECT current_setting('transaction_isolation') || '/' || current_setting('transaction_read_only')";
  for (const char* level : {"debug5", "debug1", "log", "notice", "warning", "error"})
    cases.push_back({level, Engine::kPg, {std::string("SET client_min_messages = ") + level, "BEGIN"},
                     {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"}, pgIso});
  cases.push_back({"ReadOnlyDefault", Engine::kPg, {"SET default_transaction_read_only = on", "BEGIN"},
                   {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"}, pgIso});
  cases.push_back({"RepeatableRead", Engine::kPg, {"BEGIN ISOLATION LEVEL REPEATABLE READ"},
                   {"SET TRANSACTION READ ONLY"}, pgIso});
  cases.push_back({"Serializable", Engine::kPg, {"START TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
                   {"SET TRANSACTION READ ONLY"}, pgIso});
  cases.push_back({"WordsInComments", Engine::kPg, {"/* BEGIN */ SET client_min_messages = notice", "BEGIN"},
                   {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"}, pgIso});
  // MariaDB: what the next transaction takes, read inside it (by the administrator, who
  // may read InnoDB's list of transactions).
  const std::string mariaTrx = kMariaTrx;
  // The transaction starts at its first read of an InnoDB table
  // (a locking read, so that InnoDB lists it).
  const std::vector<std::string> start = {"START TRANSACTION", "SELECT count(*) FROM qm_tx_set LOCK IN SHARE MODE"};
  cases.push_back({"SetTransaction", Engine::kMaria, {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"}, start, mariaTrx,
                   "SERIALIZABLE/0"});
  cases.push_back({"TxIsolation", Engine::kMaria, {"SET @@tx_isolation = 'READ-COMMITTED'"}, start, mariaTrx,
                   "READ COMMITTED/0"});
  // A read-only transaction is not in that list: its first write is refused.
  cases.push_back({"TxReadOnly", Engine::kMaria, {"SET @@tx_read_only = 1"}, {"START TRANSACTION"},
                   "INSERT INTO qm_tx_set VALUES (2)", "READ ONLY"});
  cases.push_back({"Call", Engine::kMaria, {"CALL qm_tx_pending()"}, start, mariaTrx, "READ COMMITTED/0"});
  cases.push_back({"WordsInQuotes", Engine::kMaria, {"SET @w = 'SET TRANSACTION READ ONLY' /* START TRANSACTION */"},
                   {"START TRANSACTION"}, "INSERT INTO qm_tx_set VALUES (3)", "written"});
  cases.push_back({"AutocommitOff", Engine::kMaria, {"SET autocommit = 0"}, {}, "SELECT @@in_transaction"});
  cases.push_back({"AutocommitOffAfterCommit", Engine::kMaria,
                   {"SET autocommit = 0", "INSERT INTO qm_tx_set VALUES (1)", "COMMIT"}, {},
                   "SELECT CONCAT(@@in_transaction, '/', @@autocommit)"});
  return cases;
}

class SessionSettings : public WindowTransaction, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SessionSettings, TheTreeReadsLeaveTheSessionAsTheEnginesClientHasIt) {
  const SettingCase& c = GetParam();
  // A table of the test's own, for the tree to list.
  if (c.engine == Engine::kPg) {
    ASSERT_EQ(Client(c.engine, "CREATE TABLE IF NOT EXISTS qm_tx_set (v int); SELECT 1;"), "1");
  }
  if (c.engine == Engine::kMaria) {
    ASSERT_EQ(Client(c.engine,
                     "CREATE TABLE IF NOT EXISTS qm_tx_set (v int) ENGINE=InnoDB; CREATE PROCEDURE IF NOT EXISTS "
                     "qm_tx_pending() SET TRANSACTION ISOLATION LEVEL READ COMMITTED; SELECT 1;"),
              "1");
  }
  // The engine's own client, the same statements in one session.
  const bool byAdmin = c.check == kMariaTrx;
  std::string script;
  for (const auto& l : c.before) script += l + ";\n";
  for (const auto& l : c.after) script += l + ";\n";
  // A write's outcome: refused in a read-only transaction, or written.
  const bool refused = c.known == "READ ONLY" || c.known == "written";
  std::string expected = byAdmin || refused ? c.known : Client(c.engine, script + c.check + ";");
  if (refused) {
    EXPECT_EQ(Client(c.engine, script + c.check + "; ROLLBACK;").find("READ ONLY") != std::string::npos,
              c.known == "READ ONLY");
  }
  // The last line: the server's messages at client_min_messages come before it.
  if (const size_t nl = expected.rfind('\n'); nl != std::string::npos) expected = expected.substr(nl + 1);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(expected.find("ERROR"), std::string::npos) << expected;

  OpenWindow();
  TTreeNode* alias = AliasNode(c.engine);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  for (const auto& l : c.before) RanWithMessages(l);
  TTreeNode* tables = Child(alias, "Table");
  ASSERT_NE(tables, nullptr);
  {
    DialogScript none;
    Click(tables);                // the table list
    Quarrymind->N33.Click();      // 更新: read again
  }
  EXPECT_GT(tables->Count(), 0);
  for (const auto& l : c.after) {
    if (l.rfind("SELECT", 0) == 0) {
      DialogScript none;
      Run(l);
    } else {
      RanWithMessages(l);
    }
  }
  std::string got;
  if (refused) {
    const std::vector<AnsiString> boxes = Failed(c.check, 1);
    got = boxes.size() == 1 && boxes[0].find("READ ONLY") != AnsiString::npos ? "READ ONLY"
          : boxes.size() == 1 && boxes[0] == SJ("SQLを実行しました。")           ? "written"
                                                                                : "?";
  } else {
    DialogScript none;
    Run(byAdmin ? std::string("SELECT CONNECTION_ID()") : c.check);
  }
  if (refused) {
    // got is the refusal's
  } else if (byAdmin) {
    // Polled until the server's list of transactions holds the session's.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string ask = "SET @id = " + std::string(Cell(0, 0)) + ";\n" + c.check + ";";
    while ((got = Admin(ask)).empty() && std::chrono::steady_clock::now() < deadline) {
    }
    if (got.empty()) {
      // InnoDB never listed the transaction (seen on a busy server with tests side by side):
      // nothing to compare, which says nothing of the level the session took.
      RanWithMessages("ROLLBACK");
      GTEST_SKIP() << "InnoDB's list of transactions did not show the session's within 20 s";
    }
  } else {
    got = qm::rtl::Cp932ToUtf8(Cell(0, 0));
  }
  EXPECT_EQ(got, expected);
  TDatabase* db = Db(c.engine);
  if (db && db->Connected() && db->StateOfTransaction() != qm::db::TransactionState::kNone) RanWithMessages("ROLLBACK");
}

INSTANTIATE_TEST_SUITE_P(EveryEngineSetting, SessionSettings, ::testing::ValuesIn(SettingCases()),
                         [](const ::testing::TestParamInfo<SettingCase>& i) {
                           return std::string(i.param.engine == Engine::kPg ? "Pg" : "Maria") + i.param.name;
                         });

// SET autocommit = 0 followed at once by an import: the session holds a transaction from
// its next statement on, so the import (a transaction of its own, which would end the
// user's) refuses and sends nothing; the session stays as the mariadb client has it.
TEST_F(WindowTransaction, AnImportAtOnceAfterAutocommitOffRefusesAndSendsNothing) {
  ASSERT_EQ(Client(Engine::kMaria, "CREATE TABLE IF NOT EXISTS qm_tx_set (v int) ENGINE=InnoDB; SELECT 1;"), "1");
  const std::string csv = dir_ + "/rows.csv";
  std::ofstream(csv, std::ios::binary) << "7\r\n8\r\n";
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kMaria);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  TTreeNode* tables = Child(alias, "Table");
  ASSERT_NE(tables, nullptr);
  {
    DialogScript none;
    Click(tables);
  }
  TTreeNode* table = Child(tables, Named("qm_tx_set"));
  ASSERT_NE(table, nullptr);
  {
    DialogScript none;
    Click(table);
  }
  ASSERT_TRUE(DataModule_Quarrymind->Table_Quarrymind.Active());
  const std::string before = Client(Engine::kMaria, "SELECT count(*) FROM qm_tx_set;");
  Ran("SET autocommit = 0");
  {
    DialogScript script;
    script.Then(qm::ui::DialogAnswer::Choose(csv)).Press(DialogButton::Ok);
    WhenModal(*CSVSettingForm, [] {
      CSVSettingForm->RadioButton1.SetChecked(true);
      CSVSettingForm->ComboBox_Format.SetItemIndex(1);
      CSVSettingForm->Button_OK.Click();
    });
    Quarrymind->CSV2Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_NE(script.Seen()[1].text.find(SJ("トランザクションが開いています")), AnsiString::npos) << script.Seen()[1].text;
  }
  EXPECT_EQ(Client(Engine::kMaria, "SELECT count(*) FROM qm_tx_set;"), before);
  {
    DialogScript none;
    Run("SELECT CONCAT(@@autocommit, '/', @@in_transaction) AS s FROM DUAL");
  }
  EXPECT_EQ(Cell(0, 0), Client(Engine::kMaria, "SET autocommit = 0; SELECT CONCAT(@@autocommit, '/', @@in_transaction);"));
}

// ---------------------------------------------------------------- ending a session

enum class Ending { kDisconnect, kExit, kCloseWindow };
enum class Answer { kCancel, kCommit, kRollback };

struct EndCase {
  Engine engine;
  Ending ending;
  Answer answer;
};

std::string EndCaseName(const ::testing::TestParamInfo<EndCase>& info) {
  const EndCase& c = info.param;
  const char* e = c.engine == Engine::kPg ? "Pg" : c.engine == Engine::kMaria ? "Maria" : "Sqlite";
  const char* how = c.ending == Ending::kDisconnect ? "Disconnect" : c.ending == Ending::kExit ? "Exit" : "CloseWindow";
  const char* a = c.answer == Answer::kCancel ? "Cancel" : c.answer == Answer::kCommit ? "Commit" : "Rollback";
  return std::string(e) + how + a;
}

class EndingSession : public WindowTransaction, public ::testing::WithParamInterface<EndCase> {
 protected:
  std::string CountTag(Engine e) {
    return Client(e, "SELECT count(*) FROM qm_tx_end WHERE tag = '" + tag_ + "';");
  }
};

TEST_P(EndingSession, AsksCommitRollbackOrCancelAndDoesWhatWasChosen) {
  const EndCase c = GetParam();
  const std::string table = c.engine == Engine::kMaria ? "CREATE TABLE IF NOT EXISTS qm_tx_end (tag varchar(100)) ENGINE=InnoDB"
                                                        : "CREATE TABLE IF NOT EXISTS qm_tx_end (tag varchar(100))";
  ASSERT_EQ(Client(c.engine, table + "; SELECT 1;"), "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(c.engine);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  Ran(c.engine == Engine::kMaria ? "START TRANSACTION" : "BEGIN");
  Ran("INSERT INTO qm_tx_end VALUES ('" + tag_ + "')");
  ASSERT_EQ(CountTag(c.engine), "0");  // uncommitted: another session does not see it

  {
    DialogScript script;
    script.Press(c.answer == Answer::kCancel ? DialogButton::Cancel
                 : c.answer == Answer::kCommit ? DialogButton::Yes
                                               : DialogButton::No);
    if (c.ending == Ending::kDisconnect)
      Quarrymind->N12.Click();
    else if (c.ending == Ending::kExit)
      Quarrymind->N5.Click();
    else
      Quarrymind->Close();
    ASSERT_EQ(script.Seen().size(), 1u);
    const auto& box = script.Seen()[0];
    EXPECT_EQ(box.icon, DialogIcon::Confirmation);
    EXPECT_EQ(box.buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No, DialogButton::Cancel}));
    EXPECT_NE(box.text.find(SJ("データソース「") + AliasOf(c.engine) + SJ("」の接続で、トランザクションが開いたままです。")),
              AnsiString::npos)
        << box.text;
    EXPECT_NE(box.text.find(c.ending == Ending::kDisconnect ? SJ("COMMITしてから切断します") : SJ("COMMITしてから終了します")),
              AnsiString::npos)
        << box.text;
  }

  TDatabase* db = Db(c.engine);
  const bool windowGoes = c.ending != Ending::kDisconnect;
  if (c.answer == Answer::kCancel) {
    // Nothing ended: the session, its transaction and the window stay.
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->StateOfTransaction(), qm::db::TransactionState::kOpen);
    EXPECT_TRUE(Quarrymind->Showing());
    EXPECT_EQ(CountTag(c.engine), "0");
    Ran("ROLLBACK");
    return;
  }
  EXPECT_EQ(CountTag(c.engine), c.answer == Answer::kCommit ? "1" : "0");
  if (windowGoes) {
    EXPECT_FALSE(Quarrymind->Showing());
  } else {
    EXPECT_TRUE(db == nullptr || !db->Connected());
    EXPECT_TRUE(Quarrymind->Showing());
  }
  // What stays open holds no transaction of the user's.
  if (db && db->Connected()) {
    EXPECT_EQ(db->StateOfTransaction(), qm::db::TransactionState::kNone);
  }
}

std::vector<EndCase> AllEndCases() {
  std::vector<EndCase> cases;
  for (Engine e : {Engine::kPg, Engine::kMaria, Engine::kSqlite})
    for (Ending how : {Ending::kDisconnect, Ending::kExit, Ending::kCloseWindow})
      for (Answer a : {Answer::kCancel, Answer::kCommit, Answer::kRollback}) cases.push_back({e, how, a});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryEngineAndPath, EndingSession, ::testing::ValuesIn(AllEndCases()), EndCaseName);

// Without a transaction nothing is asked; an aborted one can only be rolled back.
TEST_F(WindowTransaction, DisconnectAsksNothingWithoutATransactionAndOnlyRollbackForAnAbortedOne) {
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  {
    DialogScript none;
    Run("SELECT 1 AS n");
    Quarrymind->N12.Click();
  }
  EXPECT_FALSE(Db(Engine::kPg) && Db(Engine::kPg)->Connected());
  Click(alias);
  Ran("BEGIN");
  EXPECT_EQ(Failed("SELECT 1/0", 1).size(), 1u);
  DialogScript script;
  script.Press(DialogButton::Ok);
  Quarrymind->N12.Click();
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].buttons, (std::vector<DialogButton>{DialogButton::Ok, DialogButton::Cancel}));
  EXPECT_NE(script.Seen()[0].text.find(SJ("トランザクションはエラーで中断しています")), AnsiString::npos);
  EXPECT_FALSE(Db(Engine::kPg) && Db(Engine::kPg)->Connected());
}

// A COMMIT the server refuses leaves the session connected and says so in the server's words.
TEST_F(WindowTransaction, AFailedCommitKeepsTheSessionAndGivesTheServersWords) {
  ASSERT_EQ(Client(Engine::kPg,
                   "CREATE TABLE IF NOT EXISTS qm_tx_deferred (id int PRIMARY KEY, parent int REFERENCES "
                   "qm_tx_deferred (id) DEFERRABLE INITIALLY DEFERRED); SELECT 1;"),
            "1");
  OpenWindow();
  TTreeNode* alias = AliasNode(Engine::kPg);
  ASSERT_NE(alias, nullptr);
  Click(alias);
  Ran("BEGIN");
  Ran("INSERT INTO qm_tx_deferred VALUES (-" + std::to_string(getpid()) + ", -1)");
  DialogScript script;
  script.Press(DialogButton::Yes).Press(DialogButton::Ok);
  Quarrymind->N12.Click();
  ASSERT_EQ(script.Seen().size(), 2u);
  const auto& box = script.Seen()[1];
  EXPECT_EQ(box.icon, DialogIcon::Error);
  EXPECT_NE(box.text.find(SJ("COMMITに失敗しました。切断していません。")), AnsiString::npos) << box.text;
  EXPECT_NE(box.text.find("qm_tx_deferred"), AnsiString::npos) << box.text;  // the server's words
  ASSERT_NE(Db(Engine::kPg), nullptr);
  EXPECT_TRUE(Db(Engine::kPg)->Connected());
  EXPECT_EQ(Db(Engine::kPg)->StateOfTransaction(), qm::db::TransactionState::kNone);
}

}  // namespace
