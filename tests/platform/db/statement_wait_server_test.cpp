// A result read whole into the dataset as the server sends it, so that nothing is left
// half-read on the server while the rows are looked at; a running statement cancelled
// from another thread. Against the servers scripts/test starts (PostgreSQL, MariaDB, SQLite).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <ostream>

#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct Server {
  const char* alias;
  const char* kind;
  const char* rows;   // 20,000 rows of one integer column n, 1 up
  const char* slow;   // a statement that runs for a minute
};

const Server kServers[] = {
    {"QmTestPg", "Pg", "SELECT g AS n FROM generate_series(1, 20000) AS g", "SELECT pg_sleep(60)"},
    {"QmTestMaria", "Maria", "SELECT seq AS n FROM seq_1_to_20000", "SELECT SLEEP(60)"},
    {"QmTestSqlite", "Sqlite",
     "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 20000) SELECT n FROM c",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c"},
};

void PrintTo(const Server& s, std::ostream* os) { *os << s.alias; }

class StatementWaitServers : public ::testing::TestWithParam<Server> {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    session_.SetSessionName("SessionDB");
    table_ = "qmwait_" + IntToStr(getpid());
  }
  void TearDown() override {
    if (made_) Exec(DbName(), "DROP TABLE " + table_);
  }
  const Server& S() const { return GetParam(); }
  bool Is(const char* kind) const { return std::string(S().kind) == kind; }
  AnsiString DbName() const { return S().alias; }
  void Exec(const AnsiString& db, const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(db);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  AnsiString One(const AnsiString& db, const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(db);
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.Open();
    return q.Fields[0].AsString();
  }
  // A second session on the same data source.
  void OpenOther(TDatabase& other) {
    other.SetSessionName("SessionDB");
    other.SetDatabaseName("QmWaitOther");
    other.SetAliasName(S().alias);
    other.Open();
  }
  void MakeTable() {
    Exec(DbName(), "CREATE TABLE " + table_ + " (n INTEGER)");
    made_ = true;
    Exec(DbName(), "INSERT INTO " + table_ + " " + S().rows);
  }

  TSession session_;
  AnsiString table_;
  bool made_ = false;
};

// The grid's dataset holds every row once it is open: the statement has ended on the
// server, so another session's ALTER TABLE of what it read does not wait for it, and a
// server that gives up on a stalled reader (MariaDB's net_write_timeout) finds none.
TEST_P(StatementWaitServers, AnOpenDatasetHoldsEveryRowAndNothingOnTheServer) {
  MakeTable();
  if (Is("Maria")) Exec(DbName(), "SET SESSION net_write_timeout = 1");
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(DbName());
  q.ParamCheck = false;
  q.SQL.Add("SELECT n FROM " + table_ + " ORDER BY n");
  q.Open();
  EXPECT_TRUE(q.AllRowsFetched());
  EXPECT_EQ(q.FetchedRowCount(), 20000);
  EXPECT_EQ(q.Fields[0].AsInteger(), 1);

  TDatabase other;
  OpenOther(other);
  if (Is("Pg")) Exec(other.DatabaseName(), "SET lock_timeout = '3s'");
  if (Is("Maria")) {
    Exec(other.DatabaseName(), "SET SESSION lock_wait_timeout = 3");
    // The user looks at the first rows for longer than the server waits on a reader.
    const AnsiString id = One(DbName(), "SELECT CONNECTION_ID()");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int idle = 0;
    while (idle < 3 && std::chrono::steady_clock::now() < deadline)
      idle = StrToInt(One(other.DatabaseName(), "SELECT COALESCE(MAX(TIME), 0) FROM information_schema.PROCESSLIST "
                                                "WHERE COMMAND = 'Sleep' AND ID = " + id));
    EXPECT_GE(idle, 3);
  }
  // The other session changes the table the rows came from, while the rows are shown.
  Exec(other.DatabaseName(), "ALTER TABLE " + table_ + " ADD COLUMN extra INTEGER");
  other.Close();

  q.Last();
  EXPECT_EQ(q.Fields[0].AsInteger(), 20000);
  EXPECT_EQ(q.RecNo(), 20000);
  // The user's next statement on the same connection runs as usual.
  EXPECT_EQ(One(DbName(), "SELECT 7"), "7");
  q.Close();
}

// An output's read streams: the dataset opened for it holds only what was walked.
TEST_P(StatementWaitServers, AnOutputsReadIsNotReadAheadAtOpen) {
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(DbName());
  q.ParamCheck = false;
  q.Reading.inBlocks = true;
  q.SQL.Add(S().rows);
  q.Open();
  EXPECT_EQ(q.FetchedRowCount(), 1);
  struct Count : qm::db::RowWriter {
    int64_t values = 0;
    void AddNull() override { ++values; }
    void AddText(std::string_view) override { ++values; }
  } rest;
  EXPECT_EQ(q.ReadRemaining(rest, {}), 19999);
  EXPECT_EQ(rest.values, 19999);
  q.Close();
}

// Cancel, from another thread, stops the statement that runs on the connection: it ends
// long before its minute, with the server's error (MariaDB's SLEEP stopped by KILL QUERY
// ends with 1 instead).
TEST_P(StatementWaitServers, ACancelFromAnotherThreadStopsTheRunningStatement) {
  TDatabase& db = session_.OpenDatabase(DbName());
  qm::db::DriverConnection& c = db.Connection();
  const auto start = std::chrono::steady_clock::now();
  auto run = std::async(std::launch::async, [&]() -> AnsiString {
    try {
      auto cursor = c.Execute(S().slow, {});
      struct First : qm::db::RowWriter {
        AnsiString value;
        void AddNull() override {}
        void AddText(std::string_view t) override { value = AnsiString(t); }
      } first;
      if (cursor && cursor->FetchRow(first)) {
        cursor->FinishRead();
        return "value " + first.value;
      }
      return "no rows";
    } catch (const EDBEngineError& e) {
      return "error " + AnsiString(e.Errors(0).SqlState()) + " " + e.Errors(0).Message();
    }
  });
  // Asked again until the statement ends: a cancel before it has begun does nothing.
  while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    c.Cancel();
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(40)) break;
  }
  const AnsiString outcome = run.get();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40)) << outcome;
  if (Is("Pg")) EXPECT_EQ(outcome.substr(0, 11), "error 57014") << outcome;
  else if (Is("Maria") && outcome.substr(0, 6) != "error ") EXPECT_EQ(outcome, "value 1");
  else EXPECT_EQ(outcome.substr(0, 6), "error ") << outcome;
  // The connection goes on.
  EXPECT_EQ(One(DbName(), "SELECT 7"), "7");
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementWaitServers, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<Server>& i) { return std::string(i.param.kind); });

}  // namespace
