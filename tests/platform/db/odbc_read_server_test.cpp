// How statements read their rows on the real servers: whole as they run (nothing left
// open on the server, every row computed, an error at any row the statement's error), in
// blocks through a cursor of the connection's own for outputs, and as read-only runs of
// the program's own that can never write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "odbc_fault_support.h"
#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"

namespace {

using qm::db::DriverConnection;
using qm::db::DriverCursor;
using qm::db::ReadOptions;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  void AddNull() override { values.emplace_back("<null>"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

ReadOptions InBlocks(bool readOnly = false, bool dates = false) {
  ReadOptions o;
  o.inBlocks = true;
  o.readOnly = readOnly;
  o.serverDateText = dates;
  return o;
}

ReadOptions ReadOnly() {
  ReadOptions o;
  o.readOnly = true;
  return o;
}

// Every row of a cursor, each row's values joined by ",".
std::vector<std::string> Rows(DriverCursor& cur) {
  std::vector<std::string> rows;
  for (;;) {
    Collect row;
    if (!cur.FetchRow(row)) break;
    std::string line;
    for (size_t i = 0; i < row.values.size(); ++i) line += (i ? "," : "") + row.values[i];
    rows.push_back(line);
  }
  return rows;
}

class OdbcRead : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    c_ = Connect();
    watch_ = Connect();
    suffix_ = std::to_string(getpid()) + "_" +
              std::to_string(std::hash<std::string>{}(::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                             100000);
    log_ = "qm_rd_log_" + suffix_;
    Exec(*watch_, "CREATE TABLE " + log_ + " (n integer)");
    if (Pg()) {
      // Each call also draws from a sequence, which no rollback takes back: the rows
      // computed, whatever became of the transaction.
      calls_ = "qm_rd_calls_" + suffix_;
      Exec(*watch_, "CREATE SEQUENCE " + calls_);
      bump_ = "qm_rd_bump_" + suffix_;
      Exec(*watch_, "CREATE FUNCTION " + bump_ + "(g integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN PERFORM nextval('" +
                        calls_ + "'); INSERT INTO " + log_ + " VALUES (g); RETURN g; END $$");
    } else {
      bump_ = "qm_rd_bump_" + suffix_;
      Exec(*watch_, "CREATE FUNCTION " + bump_ + "(g integer) RETURNS integer MODIFIES SQL DATA BEGIN INSERT INTO " +
                        log_ + " VALUES (g); RETURN g; END");
    }
  }
  void TearDown() override {
    qm::test::ClearOdbcFaults();
    c_.reset();
    if (!watch_) return;
    try {
      Exec(*watch_, "DROP FUNCTION " + bump_);
      Exec(*watch_, "DROP TABLE " + log_);
      if (!calls_.empty()) Exec(*watch_, "DROP SEQUENCE " + calls_);
    } catch (const std::exception&) {
    }
  }
  bool Pg() const { return std::string(GetParam()) == "QmTestPg"; }
  std::unique_ptr<DriverConnection> Connect() {
    return qm::db::Drivers().front()->Connect(GetParam(), Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  }
  static void Exec(DriverConnection& c, const std::string& sql) { c.Execute(sql, {}); }
  static std::string Value(DriverConnection& c, const std::string& sql) {
    auto cur = c.Execute(sql, {});
    Collect row;
    return cur->FetchRow(row) && !row.values.empty() ? row.values[0] : "<none>";
  }
  // What the other connection sees of the log table.
  std::string Logged() { return Value(*watch_, "SELECT COUNT(*) FROM " + log_); }
  // The rows of the numbers 1..n, bumping the log for each, dividing by zero at row zeroAt.
  std::string Series(int n, int zeroAt = 0) const {
    const std::string g = Pg() ? "g" : "seq";
    const std::string from =
        Pg() ? "generate_series(1, " + std::to_string(n) + ") AS s(g)" : "seq_1_to_" + std::to_string(n);
    std::string sql = "SELECT " + bump_ + "(" + g + ") AS b";
    if (zeroAt) sql += ", 1 / (" + g + " - " + std::to_string(zeroAt) + ") AS z";
    return sql + " FROM " + from;
  }
  // PostgreSQL: the rows bump has computed so far, also those rolled back.
  std::string Computed() {
    return Value(*watch_, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM " + calls_);
  }
  // PostgreSQL: the state of the tested connection's session as another one sees it.
  std::string SessionState(const std::string& pid) {
    return Value(*watch_, "SELECT state FROM pg_stat_activity WHERE pid = " + pid);
  }
  std::string LocksHeld(const std::string& pid) {
    return Value(*watch_, "SELECT COUNT(*) FROM pg_locks WHERE pid = " + pid + " AND relation IS NOT NULL");
  }
  std::string OpenCursors() { return Value(*c_, "SELECT COUNT(*) FROM pg_cursors"); }
  // Statements of the tested connection commit one by one: another session sees an
  // insert at once, and no transaction is open on it.
  void ExpectAutocommit(const std::string& pid) {
    EXPECT_FALSE(c_->TransactionOpen());
    const std::string before = Logged();
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (-7)");
    EXPECT_EQ(std::stoi(Logged()), std::stoi(before) + 1) << "the insert is not committed";
    if (Pg()) {
      EXPECT_EQ(SessionState(pid), "idle");
    }
  }
  std::unique_ptr<DriverConnection> c_, watch_;
  std::string suffix_, log_, bump_, calls_;
};

}  // namespace

// MariaDB's division by zero gives NULL: the failures at a row are PostgreSQL's.
TEST_P(OdbcRead, AStatementRunsWholeAsItRunsAndHoldsNothingAfter) {
  if (!Pg()) GTEST_SKIP() << "PostgreSQL's reading; MariaDB's driver reads whole already";
  // The test data source asks for the driver's declare/fetch mode: it is not taken.
  const std::string pid = Value(*c_, "SELECT pg_backend_pid()");
  const std::string table = "qm_rd_t_" + suffix_;
  Exec(*watch_, "CREATE TABLE " + table + " AS SELECT g AS id, 'v' || g AS v FROM generate_series(1, 5000) g");
  {
    auto shown = c_->Execute("SELECT id, v FROM " + table, {});
    Collect first;
    ASSERT_TRUE(shown->FetchRow(first));
    EXPECT_EQ(shown->ResultRows(), 5000);  // read whole: the driver knows its rows
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM pg_locks WHERE pid = " + pid + " AND relation IS NOT NULL"), "0");
    // Another session may change the table while the rows are shown.
    Exec(*watch_, "SET lock_timeout = '3s'");
    EXPECT_NO_THROW(Exec(*watch_, "ALTER TABLE " + table + " ADD COLUMN z integer"));
  }
  Exec(*watch_, "DROP TABLE " + table);

  // Every row is computed when it runs, however few are read.
  auto bumped = c_->Execute(Series(5000), {});
  Collect one;
  ASSERT_TRUE(bumped->FetchRow(one));
  EXPECT_EQ(Logged(), "5000");
  bumped.reset();
  // An error at any row is the statement's, and none of its writes stay.
  EXPECT_THROW(c_->Execute(Series(5000, 3000), {}), EDBEngineError);
  EXPECT_EQ(Logged(), "5000");
  // A data-modifying WITH runs.
  auto with = c_->Execute("WITH d AS (INSERT INTO " + log_ + " VALUES (-1), (-2) RETURNING n) SELECT n FROM d", {});
  EXPECT_EQ(Rows(*with), (std::vector<std::string>{"-1", "-2"}));
  EXPECT_EQ(Logged(), "5002");
}

TEST_P(OdbcRead, InBlocksEveryRowArrivesAndTheStatementRunsToItsEnd) {
  if (!Pg()) GTEST_SKIP() << "MariaDB reads no blocks: see OnMariaDbAReadInBlocksIsReadWholeAsItRuns";
  const std::string pid = Value(*c_, "SELECT pg_backend_pid()");
  {
    auto cur = c_->Read(Series(4500), {}, InBlocks());
    ASSERT_EQ(cur->Columns().size(), 1u);
    EXPECT_EQ(cur->Columns()[0].name, "b");
    // Read a block at a time: the first block's rows only, before the rest is read.
    Collect first;
    ASSERT_TRUE(cur->FetchRow(first));
    EXPECT_EQ(Computed(), "2000");
    std::vector<std::string> rows = Rows(*cur);
    rows.insert(rows.begin(), first.values[0]);
    ASSERT_EQ(rows.size(), 4500u);
    EXPECT_EQ(rows.front(), "1");
    EXPECT_EQ(rows[2000], "2001");
    EXPECT_EQ(rows.back(), "4500");
    // Ended with its last row: committed, nothing left open.
    EXPECT_EQ(Logged(), "4500");
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(OpenCursors(), "0");
  }
  {
    // A failure at a later block fails the read, and nothing of the statement stays.
    auto cur = c_->Read(Series(5000, 3000), {}, InBlocks());
    EXPECT_THROW(Rows(*cur), EDBEngineError);
    cur.reset();
    EXPECT_EQ(Logged(), "4500");
    EXPECT_EQ(SessionState(pid), "idle");
  }
  {
    // What cannot be a cursor is read whole, once.
    auto cur = c_->Read("WITH d AS (INSERT INTO " + log_ + " VALUES (-1) RETURNING n) SELECT n FROM d", {}, InBlocks());
    EXPECT_EQ(Rows(*cur), std::vector<std::string>{"-1"});
    EXPECT_EQ(Logged(), "4501");
  }
  {
    // More than one statement is never made a cursor (its other statements would run in
    // its transaction): both run at once, as they would read whole.
    auto cur = c_->Read("SELECT 1 AS a; INSERT INTO " + log_ + " VALUES (-2)", {}, InBlocks());
    EXPECT_EQ(Logged(), "4502");
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(OpenCursors(), "0");
    EXPECT_EQ(Rows(*cur), std::vector<std::string>{"1"});
  }
  {
    // Inside the user's own transaction: read there, and left to the user.
    Exec(*c_, "BEGIN");
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (0)");
    auto cur = c_->Read(Series(2500), {}, InBlocks());
    EXPECT_EQ(Rows(*cur).size(), 2500u);
    cur.reset();
    EXPECT_EQ(Logged(), "4502");
    EXPECT_EQ(SessionState(pid), "idle in transaction");
    Exec(*c_, "ROLLBACK");
    EXPECT_EQ(Value(*c_, "SELECT COUNT(*) FROM " + log_), "4502");
  }
}

TEST_P(OdbcRead, InBlocksAReadDroppedBeforeItsEndFailedAndFinishReadRunsItToItsEnd) {
  if (!Pg()) GTEST_SKIP() << "MariaDB reads no blocks: see OnMariaDbAReadInBlocksIsReadWholeAsItRuns";
  const std::string pid = Value(*c_, "SELECT pg_backend_pid()");
  auto firstRow = [](DriverCursor& cur) {
    Collect row;
    ASSERT_TRUE(cur.FetchRow(row));
  };
  {
    // An output that failed drops its cursor: rolled back at once, the rest never computed.
    auto cur = c_->Read(Series(50000), {}, InBlocks());
    firstRow(*cur);
    cur.reset();
    EXPECT_EQ(Computed(), "2000");
    EXPECT_EQ(Logged(), "0");
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(LocksHeld(pid), "0");
    EXPECT_EQ(OpenCursors(), "0");
  }
  {
    // One that has what it needs finishes the read: every row computed, and committed.
    auto cur = c_->Read(Series(4500), {}, InBlocks());
    firstRow(*cur);
    cur->FinishRead();
    EXPECT_EQ(Computed(), "6500");
    EXPECT_EQ(Logged(), "4500");
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(OpenCursors(), "0");
    Collect more;
    EXPECT_FALSE(cur->FetchRow(more));
  }
  {
    // An error in the rows finished is the caller's, and nothing of the statement stays.
    auto cur = c_->Read(Series(5000, 4000), {}, InBlocks());
    firstRow(*cur);
    EXPECT_THROW(cur->FinishRead(), EDBEngineError);
    const int computed = std::stoi(Computed()) - 6500;
    EXPECT_GT(computed, 3000);  // past the first block, to the failing row
    EXPECT_LT(computed, 5000);
    EXPECT_EQ(Logged(), "4500");
    EXPECT_EQ(SessionState(pid), "idle");
    EXPECT_EQ(OpenCursors(), "0");
  }
  {
    // Inside the user's transaction both end only the cursor.
    const int before = std::stoi(Computed());
    Exec(*c_, "BEGIN");
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (0)");
    auto dropped = c_->Read(Series(5000, 4000), {}, InBlocks());
    firstRow(*dropped);
    dropped.reset();
    EXPECT_EQ(std::stoi(Computed()) - before, 2000);
    EXPECT_EQ(SessionState(pid), "idle in transaction");
    EXPECT_EQ(OpenCursors(), "0");
    auto finished = c_->Read(Series(5000, 4000), {}, InBlocks());
    firstRow(*finished);
    EXPECT_THROW(finished->FinishRead(), EDBEngineError);
    finished.reset();
    EXPECT_EQ(SessionState(pid), "idle in transaction");
    EXPECT_EQ(OpenCursors(), "0");
    EXPECT_EQ(Value(*c_, "SELECT COUNT(*) FROM " + log_ + " WHERE n = 0"), "1");
    Exec(*c_, "COMMIT");
    EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM " + log_ + " WHERE n = 0"), "1");
  }
}

TEST_P(OdbcRead, InBlocksTheColumnsAreBoundOnceForEveryBlock) {
  if (!Pg()) GTEST_SKIP() << "MariaDB reads no blocks";
  // Binding a block's row arrays (allocated and cleared) for every block cost more than
  // reading its rows.
  auto bindingsOf = [&](int rows) {
    const long before = qm::test::ColumnsBound();
    auto cur = c_->Read("SELECT g AS a, 'v' || g AS b, md5(g::text) AS c FROM generate_series(1, " +
                            std::to_string(rows) + ") AS g",
                        {}, InBlocks(false, true));
    EXPECT_EQ(Rows(*cur).size(), static_cast<size_t>(rows));
    return qm::test::ColumnsBound() - before;
  };
  const long oneBlock = bindingsOf(1000);
  EXPECT_GE(oneBlock, 3);
  EXPECT_EQ(bindingsOf(11000), oneBlock);  // six blocks
}

TEST_P(OdbcRead, OnMariaDbAReadInBlocksIsReadWholeAsItRuns) {
  if (Pg()) GTEST_SKIP() << "PostgreSQL reads in blocks: see InBlocksEveryRowArrivesAndTheStatementRunsToItsEnd";
  // The driver reads every result whole as the statement runs, in autocommit.
  auto cur = c_->Read(Series(4500), {}, InBlocks());
  EXPECT_EQ(Logged(), "4500");
  EXPECT_EQ(cur->ResultRows(), 4500);
  EXPECT_FALSE(c_->TransactionOpen());
  Collect first;
  ASSERT_TRUE(cur->FetchRow(first));
  cur.reset();
  EXPECT_EQ(Logged(), "4500");
  // The same inside the user's transaction, which stays the user's.
  Exec(*c_, "START TRANSACTION");
  auto inside = c_->Read(Series(10), {}, InBlocks());
  EXPECT_EQ(Rows(*inside).size(), 10u);
  inside.reset();
  EXPECT_TRUE(c_->TransactionOpen());
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(Logged(), "4500");
}

TEST_P(OdbcRead, InBlocksDatesComeAsTheServerWroteThem) {
  if (!Pg()) GTEST_SKIP() << "only the PostgreSQL driver rewrites dates";
  const std::string sql =
      "SELECT DATE '0044-03-15 BC' AS d, TIMESTAMP 'infinity' AS t, TIMESTAMP '-infinity' AS m, "
      "DATE '12345-01-02' AS far, 7 AS n -- a comment at the end";
  auto plain = c_->Read(sql, {}, InBlocks());
  const std::vector<std::string> driver = Rows(*plain);
  auto server = c_->Read(sql, {}, InBlocks(false, true));
  ASSERT_EQ(server->Columns().size(), 5u);
  EXPECT_EQ(server->Columns()[0].name, "d");
  EXPECT_EQ(server->Columns()[0].type, TFieldType::ftDate);
  EXPECT_EQ(server->Columns()[1].type, TFieldType::ftDateTime);
  const std::vector<std::string> text = Rows(*server);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0], "0044/03/15 BC,infinity,-infinity,12345/01/02,7");
  EXPECT_NE(driver, text);  // what the driver would have made of them
}

TEST_P(OdbcRead, AReadOnlyRunNeverWrites) {
  // A read runs; what would write is refused and leaves nothing, also in blocks.
  EXPECT_EQ(Rows(*c_->Read("SELECT COUNT(*) FROM " + log_, {}, ReadOnly())), std::vector<std::string>{"0"});
  struct Case {
    const char* name;
    std::string sql;
    ReadOptions options;
  };
  const std::string seq = "qm_rd_seq_" + suffix_;
  Exec(*watch_, "CREATE SEQUENCE " + seq);
  const std::string next = Pg() ? "nextval('" + seq + "')" : "NEXTVAL(" + seq + ")";
  const std::vector<Case> cases = {
      {"a function that writes", "SELECT COUNT(*) FROM (" + Series(10) + ") AS x", ReadOnly()},
      {"a function that writes, in blocks", Series(10), InBlocks(true)},
      {"a sequence", "SELECT " + next + " AS v", ReadOnly()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto cur = c_->Read(c.sql, {}, c.options);
      Rows(*cur);
      ADD_FAILURE() << "it ran";
    } catch (const EDBEngineError& e) {
      EXPECT_TRUE(e.RefusedAsWrite()) << e.what();
    }
    EXPECT_EQ(Logged(), "0");
  }
  EXPECT_EQ(Value(*watch_, Pg() ? "SELECT last_value FROM " + seq : "SELECT NEXTVAL(" + seq + ")"), "1");
  // Afterwards statements commit as before.
  Exec(*c_, "INSERT INTO " + log_ + " VALUES (1)");
  EXPECT_EQ(Logged(), "1");
  Exec(*watch_, "DROP SEQUENCE " + seq);
}

TEST_P(OdbcRead, AReadOnlyRunInsideTheUsersTransactionIsRefusedAndLeavesItAsItWas) {
  // The user's BEGIN, and the session's own transaction (autocommit off, as
  // TDatabase::StartTransaction makes it), each met before any statement ran in it.
  struct Case {
    const char* name;
    std::function<void()> open, commit;
  };
  const std::vector<Case> cases = {
      {"the user's transaction", [&] { Exec(*c_, Pg() ? "BEGIN" : "START TRANSACTION"); },
       [&] { Exec(*c_, "COMMIT"); }},
      {"the session's transaction", [&] { ASSERT_TRUE(c_->SetAutoCommit(false)); },
       [&] {
         c_->EndTransaction(true);
         c_->SetAutoCommit(true);
       }},
  };
  int committed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    for (const ReadOptions& o : {ReadOnly(), InBlocks(true)}) {
      try {
        c_->Read("SELECT COUNT(*) FROM " + log_, {}, o);
        ADD_FAILURE() << "it ran";
      } catch (const EDBEngineError& e) {
        EXPECT_TRUE(e.RefusedAsWrite()) << e.what();
      }
    }
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (1)");
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (2)");
    EXPECT_EQ(std::stoi(Logged()), committed);
    EXPECT_TRUE(c_->TransactionOpen());
    c.commit();
    committed += 2;
    EXPECT_EQ(std::stoi(Logged()), committed);
    // Afterwards a read-only run runs again.
    EXPECT_EQ(Rows(*c_->Read("SELECT COUNT(*) FROM " + log_, {}, ReadOnly())),
              std::vector<std::string>{std::to_string(committed)});
  }
}

TEST_P(OdbcRead, AReadOfItsOwnThatCannotBeginLeavesTheConnectionInAutocommit) {
  // SET TRANSACTION READ ONLY refused by the server where the read begins its transaction.
  const std::string pid = Pg() ? Value(*c_, "SELECT pg_backend_pid()") : "";
  struct Case {
    const char* name;
    std::string sql;
    ReadOptions options;
    int nth;  // the run of SET TRANSACTION READ ONLY refused
    bool pgOnly;
  };
  const std::vector<Case> cases = {
      {"a read-only run", "SELECT COUNT(*) FROM " + log_, ReadOnly(), 1, false},
      {"a read-only run in blocks", "SELECT COUNT(*) FROM " + log_, InBlocks(true), 1, false},
      // Refused as a cursor, it begins again to be read whole.
      {"a read-only run begun again", "WITH d AS (INSERT INTO " + log_ + " VALUES (-1) RETURNING n) SELECT n FROM d",
       InBlocks(true), 2, true},
  };
  for (const Case& c : cases) {
    if (c.pgOnly && !Pg()) continue;
    SCOPED_TRACE(c.name);
    qm::test::RefuseStatement(u"SET TRANSACTION READ ONLY", c.nth);
    EXPECT_THROW(Rows(*c_->Read(c.sql, {}, c.options)), EDBEngineError);
    qm::test::ClearOdbcFaults();
    ExpectAutocommit(pid);
    // And the next read of its own runs.
    EXPECT_EQ(Rows(*c_->Read("SELECT 5 AS v", {}, c.options)), std::vector<std::string>{"5"});
  }
}

TEST_P(OdbcRead, ATransactionOfItsOwnThatFailsToEndLeavesTheConnectionInAutocommit) {
  const std::string pid = Pg() ? Value(*c_, "SELECT pg_backend_pid()") : "";
  {
    SCOPED_TRACE("the end of a read-only run fails");
    qm::test::FailNextEndTransaction();
    EXPECT_THROW(c_->Read("SELECT COUNT(*) FROM " + log_, {}, ReadOnly()), EDBEngineError);
    qm::test::ClearOdbcFaults();
    ExpectAutocommit(pid);
  }
  if (!Pg()) return;
  {
    SCOPED_TRACE("the server refuses the commit of a read in blocks");
    const std::string parent = "qm_rd_parent_" + suffix_, child = "qm_rd_child_" + suffix_;
    const std::string orphan = "qm_rd_orphan_" + suffix_;
    Exec(*watch_, "CREATE TABLE " + parent + " (id integer PRIMARY KEY)");
    Exec(*watch_, "CREATE TABLE " + child + " (p integer REFERENCES " + parent + " DEFERRABLE INITIALLY DEFERRED)");
    Exec(*watch_, "CREATE FUNCTION " + orphan + "(g integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " +
                      child + " VALUES (g); RETURN g; END $$");
    auto cur = c_->Read("SELECT " + orphan + "(g) AS o FROM generate_series(1, 10) AS g", {}, InBlocks());
    try {
      Rows(*cur);
      ADD_FAILURE() << "the commit went through";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).SqlState(), "23503") << e.what();
    }
    cur.reset();
    ExpectAutocommit(pid);
    EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM " + child), "0");
    Exec(*watch_, "DROP FUNCTION " + orphan);
    Exec(*watch_, "DROP TABLE " + child);
    Exec(*watch_, "DROP TABLE " + parent);
  }
}

TEST_P(OdbcRead, ABlockCursorOutlivingItsConnectionReadsNothingMore) {
  if (!Pg()) GTEST_SKIP() << "only PostgreSQL reads in blocks";
  const std::string pid = Value(*c_, "SELECT pg_backend_pid()");
  auto cur = c_->Read(Series(4500), {}, InBlocks());
  Collect row;
  ASSERT_TRUE(cur->FetchRow(row));
  c_.reset();
  Collect more;
  EXPECT_FALSE(cur->FetchRow(more));
  EXPECT_NO_THROW(cur->FinishRead());
  cur.reset();
  // The session ended with its connection, and its transaction with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SessionState(pid) != "<none>" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SessionState(pid), "<none>");
  EXPECT_EQ(Logged(), "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcRead, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });
