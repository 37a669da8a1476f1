// How the SQLite path tells whether a transaction is open (the driver cannot say: a
// BEGIN that fails inside one, followed at once by COMMIT outside one), and that asking
// changes and ends nothing of the user's: a transaction, a savepoint, a result being read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/db/DBTables.h"
#include "server_log_support.h"

namespace {

class SqliteTransactionState : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    const std::string servers = shelltest::Env("QM_SERVERS_DIR");
    if (servers.empty() || shelltest::Env("ODBCINI").empty())
      FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    char tmpl[] = "/tmp/qm-sqlite-state-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // A data source of the test's own, its database a file of its own, with the driver's trace.
    std::ofstream(dir_ + "/odbc.ini") << "[QmStateSqlite]\nDriver=SQLite3\nDatabase=" << dir_
                                      << "/state.db\nTimeout=20000\nTracefile=" << dir_ << "/trace.log\n";
    oldIni_ = shelltest::Env("ODBCINI");
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    session_.SetSessionName("SessionDB");
    Exec("CREATE TABLE t (v integer)");
  }
  void TearDown() override {
    session_.CloseDatabase(session_.FindDatabase("QmStateSqlite"));
    setenv("ODBCINI", oldIni_.c_str(), 1);
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName("QmStateSqlite");
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  void Open(TQuery& q, const AnsiString& sql) {
    q.SetSessionName("SessionDB");
    q.SetDatabaseName("QmStateSqlite");
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
  }
  // Another session's view: the sqlite3 shell.
  std::string Shell(const std::string& sql) {
    std::string out = shelltest::Output("sqlite3 -batch '" + dir_ + "/state.db' '" + sql + "' 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  TDatabase& Db() { return session_.OpenDatabase("QmStateSqlite"); }

  std::string dir_, oldIni_;
  TSession session_;
};

}  // namespace

TEST_F(SqliteTransactionState, AskingInsideTheUsersTransactionEndsNothing) {
  Exec("BEGIN");
  Exec("INSERT INTO t VALUES (1)");
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kOpen);
  EXPECT_TRUE(Db().SessionHoldsTransaction());
  Exec("ROLLBACK");  // the user's rollback takes the row back: nothing committed it
  EXPECT_EQ(Shell("SELECT count(*) FROM t"), "0");
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kNone);
  // A savepoint outside a transaction opens one too.
  Exec("SAVEPOINT s");
  Exec("INSERT INTO t VALUES (2)");
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kOpen);
  Exec("ROLLBACK TO s");
  Exec("RELEASE s");
  EXPECT_EQ(Shell("SELECT count(*) FROM t"), "0");
  // What the probe sent, as the driver's trace shows it.
  const auto traced = serverlog::SqliteTraced(dir_ + "/trace.log");
  std::string all;
  for (const auto& s : traced) all += s + "\n";
  EXPECT_NE(all.find("BEGIN -- failed"), std::string::npos) << all;
}

TEST_F(SqliteTransactionState, AskingWhileAResultIsReadLosesNoRow) {
  Exec("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) SELECT i FROM n");
  TQuery q;
  Open(q, "SELECT v FROM t ORDER BY v");
  EXPECT_EQ(Db().StateOfTransaction(), qm::db::TransactionState::kNone);
  EXPECT_EQ(q.RecordCount(), 3000);
}
