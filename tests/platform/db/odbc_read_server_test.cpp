// How statements read their rows on the real servers: whole as they run (nothing left
// open on the server, every row computed, an error at any row the statement's error), in
// blocks through a cursor of the connection's own for outputs (on MariaDB in pieces of a
// temporary table the statement fills once), and as read-only runs of the program's own
// that can never write.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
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
using qm::db::BoundValue;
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
    for (auto d = drops_.rbegin(); d != drops_.rend(); ++d) {
      try {
        Exec(*watch_, *d);
      } catch (const std::exception&) {
      }
    }
    try {
      Exec(*watch_, "DROP FUNCTION " + bump_);
      Exec(*watch_, "DROP TABLE " + log_);
      if (!calls_.empty()) Exec(*watch_, "DROP SEQUENCE " + calls_);
    } catch (const std::exception&) {
    }
  }
  bool Pg() const { return std::string(GetParam()) == "QmTestPg"; }
  std::unique_ptr<DriverConnection> Connect() {
    return qm::db::ConnectDataSource(GetParam(), Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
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
  // MariaDB: the temporary table of the tested connection's n-th read in pieces, and the
  // number of its rows as the connection sees it ("<none>" when there is no such table).
  std::string Piece(int n) {
    if (cid_.empty()) cid_ = Value(*c_, "SELECT CONNECTION_ID()");
    return "qm_out_" + cid_ + "_" + std::to_string(n);
  }
  std::string PieceRows(int n) {
    try {
      return Value(*c_, "SELECT COUNT(*) FROM " + Piece(n));
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).NativeError(), 1146) << e.what();
      return "<none>";
    }
  }
  // MariaDB: whether the tested connection's next transaction reads a row again as it
  // first read it while another session tries to change it: REPEATABLE READ does not see
  // the change, SERIALIZABLE holds it off; READ COMMITTED sees it.
  bool NextTransactionRepeatsItsReads(const std::string& table) {
    Exec(*c_, "START TRANSACTION");
    const std::string first = Value(*c_, "SELECT v FROM " + table + " WHERE id = 1");
    Exec(*watch_, "SET SESSION innodb_lock_wait_timeout = 1");
    bool held = false;
    try {
      Exec(*watch_, "UPDATE " + table + " SET v = v + 1 WHERE id = 1");
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).NativeError(), 1205) << e.what();
      held = true;
    }
    const std::string again = Value(*c_, "SELECT v FROM " + table + " WHERE id = 1");
    Exec(*c_, "COMMIT");
    return held || first == again;
  }
  // A table made for one test, dropped after it.
  std::string Table(const std::string& stem, const std::string& definition) {
    const std::string t = stem + "_" + suffix_;
    Exec(*watch_, "CREATE TABLE " + t + " " + definition);
    drops_.push_back("DROP TABLE " + t);
    return t;
  }
  std::unique_ptr<DriverConnection> c_, watch_;
  std::string suffix_, log_, bump_, calls_, cid_;
  std::vector<std::string> drops_;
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

TEST_P(OdbcRead, OnMariaDbAReadInBlocksIsReadWholeAsItRuns) {
  // The driver reads every result whole as the statement runs, in autocommit.
  auto cur = c_->Read(Series(4500), {}, InBlocks());
  EXPECT_EQ(cur->ResultRows(), -1);
  EXPECT_FALSE(c_->TransactionOpen());
  Collect first;
  ASSERT_TRUE(cur->FetchRow(first));
  cur->FinishRead();
  EXPECT_EQ(Logged(), "4500");
  EXPECT_FALSE(cur->FetchRow(first));
  // A statement while rows stream: the rest is read into the cursor first, and both go on.
  auto open = c_->Read(Series(3000), {}, InBlocks());
  ASSERT_TRUE(open->FetchRow(first));
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  EXPECT_EQ(Logged(), "7500");
  EXPECT_EQ(Rows(*open).size(), 2999u);
  // The same inside the user's transaction, which stays the user's.
  Exec(*c_, "START TRANSACTION");
  auto inside = c_->Read(Series(10), {}, InBlocks());
  EXPECT_EQ(Rows(*inside).size(), 10u);
  inside.reset();
  EXPECT_TRUE(c_->TransactionOpen());
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(Logged(), "7500");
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

// A read in blocks inside the user's transaction of a statement the server takes as no
// cursor (a data-modifying WITH, SELECT ... INTO): the refused declaration undoes only
// itself, the statement runs whole once, and the transaction keeps every row the user's
// statements wrote; its COMMIT commits them. A statement that fails as itself still
// aborts the transaction, as under psql.
TEST_P(OdbcRead, InsideTheUsersTransactionARefusedCursorUndoesOnlyItself) {
  if (!Pg()) GTEST_SKIP() << "only PostgreSQL reads in blocks; MariaDB reads whole inside a transaction";
  const std::string t = Table("qm_rd_kept", "(id integer, d date)");
  const std::string copy = "qm_rd_copy_" + suffix_;
  drops_.push_back("DROP TABLE IF EXISTS " + copy);
  for (const bool dates : {false, true}) {
    SCOPED_TRACE(dates ? "dates as the server's text" : "as the driver reads them");
    Exec(*watch_, "DELETE FROM " + t);
    Exec(*watch_, "DROP TABLE IF EXISTS " + copy);
    Exec(*c_, "BEGIN");
    Exec(*c_, "INSERT INTO " + t + " VALUES (1, DATE '2024-01-02')");
    EXPECT_EQ(Rows(*c_->Read("WITH x AS (INSERT INTO " + t + " VALUES (2, DATE '2024-03-04') RETURNING id, d) "
                             "SELECT id, d FROM x",
                             {}, InBlocks(false, dates))),
              std::vector<std::string>{"2,2024/03/04"});
    EXPECT_TRUE(Rows(*c_->Read("SELECT id INTO " + copy + " FROM " + t, {}, InBlocks(false, dates))).empty());
    // A query the server takes as a cursor is read in blocks in the same transaction.
    EXPECT_EQ(Rows(*c_->Read("SELECT id, d FROM " + t + " ORDER BY id", {}, InBlocks(false, dates))),
              (std::vector<std::string>{"1,2024/01/02", "2,2024/03/04"}));
    EXPECT_EQ(c_->StateOfTransaction(), qm::db::TransactionState::kOpen);
    EXPECT_EQ(OpenCursors(), "0");
    Exec(*c_, "COMMIT");
    EXPECT_EQ(c_->TakeTransactionEnd(), qm::db::TransactionEnd::kCommitted);
    EXPECT_EQ(Rows(*watch_->Execute("SELECT id FROM " + t + " ORDER BY id", {})),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM " + copy), "2");
  }
  // The user's own failing statement read in blocks aborts the transaction.
  Exec(*c_, "BEGIN");
  Exec(*c_, "INSERT INTO " + t + " VALUES (3, NULL)");
  EXPECT_THROW(Rows(*c_->Read("SELECT 1 / (id - 3) FROM " + t, {}, InBlocks())), EDBEngineError);
  EXPECT_EQ(c_->StateOfTransaction(), qm::db::TransactionState::kAborted);
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(c_->StateOfTransaction(), qm::db::TransactionState::kNone);
}

// The program's own statements inside the user's transaction leave it as psql would:
// telling whether one is open takes no snapshot (SET TRANSACTION still works after it),
// and a read in blocks through a declared cursor leaves no savepoint of its own behind.
TEST_P(OdbcRead, InsideTheUsersTransactionTheProgramsOwnStatementsLeaveNothingOfTheirs) {
  using qm::db::TransactionState;
  if (!Pg()) GTEST_SKIP() << "PostgreSQL: snapshots and savepoints of the program's own";
  const std::string t = Table("qm_rd_snap", "(id integer)");
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
  EXPECT_FALSE(c_->SessionHoldsTransaction());
  Exec(*c_, "BEGIN");
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kOpen);
  EXPECT_TRUE(c_->TransactionOpen());
  EXPECT_TRUE(c_->SessionHoldsTransaction());
  // Refused once the transaction has a snapshot ("must be called before any query").
  Exec(*c_, "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE");
  EXPECT_EQ(Value(*c_, "SHOW transaction_isolation"), "serializable");
  Exec(*c_, "INSERT INTO " + t + " VALUES (1), (2)");
  EXPECT_EQ(Rows(*c_->Read("SELECT id FROM " + t + " ORDER BY id", {}, InBlocks())),
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(OpenCursors(), "0");
  // The savepoint around the cursor's declaration is gone with it.
  try {
    Exec(*c_, "RELEASE SAVEPOINT qm_own_read");
    ADD_FAILURE() << "a savepoint of the program's own stayed in the user's transaction";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "3B001") << e.what();
  }
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
  EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM " + t), "0");
}

// How a statement ended the session's transaction is the server's word: the state before
// it. The COMMIT (or END) of a transaction an error aborted is the server's ROLLBACK and
// fails as one (40000); the others end it as written; what ends no transaction is none.
TEST_P(OdbcRead, AStatementEndingTheTransactionIsToldAsTheServerEndedIt) {
  using qm::db::TransactionEnd;
  const std::string begin = Pg() ? "BEGIN" : "START TRANSACTION";
  struct Case {
    const char* name;
    std::vector<std::string> before;  // run first; a statement starting "!" fails
    std::string ending;
    bool fails;
    TransactionEnd told;
    const char* kept;  // rows another session sees
  };
  std::vector<Case> cases = {
      {"committed", {begin, "INSERT 5"}, "COMMIT", false, TransactionEnd::kCommitted, "1"},
      {"rolled back", {begin, "INSERT 5"}, "ROLLBACK", false, TransactionEnd::kRolledBack, "0"},
      {"no transaction", {}, "COMMIT", false, TransactionEnd::kNone, "0"},
      {"to a savepoint", {begin, "INSERT 5", "SAVEPOINT s"}, "ROLLBACK TO SAVEPOINT s", false, TransactionEnd::kNone,
       "0"},
  };
  if (Pg()) {
    cases.push_back({"aborted, COMMIT", {begin, "INSERT 5", "!INSERT 1/0"}, "COMMIT", true,
                     TransactionEnd::kRolledBack, "0"});
    cases.push_back({"aborted, END", {begin, "INSERT 5", "!INSERT 1/0"}, "end transaction", true,
                     TransactionEnd::kRolledBack, "0"});
    cases.push_back({"aborted, ROLLBACK", {begin, "INSERT 5", "!INSERT 1/0"}, "ROLLBACK", false,
                     TransactionEnd::kRolledBack, "0"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(*watch_, "DELETE FROM " + log_);
    for (const std::string& b : c.before) {
      if (b.rfind("INSERT ", 0) == 0) {
        Exec(*c_, "INSERT INTO " + log_ + " VALUES (" + b.substr(7) + ")");
      } else if (b[0] == '!') {
        EXPECT_THROW(Exec(*c_, "INSERT INTO " + log_ + " VALUES (" + b.substr(8) + ")"), EDBEngineError);
      } else {
        Exec(*c_, b);
      }
    }
    c_->TakeTransactionEnd();
    if (c.fails) {
      try {
        Exec(*c_, c.ending);
        ADD_FAILURE() << "told as a commit";
      } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Errors(0).SqlState(), "40000") << e.what();
        EXPECT_NE(std::string(e.what()).find("ROLLBACK"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(Exec(*c_, c.ending));
    }
    EXPECT_EQ(c_->TakeTransactionEnd(), c.told);
    EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kNone);
    if (c.told == TransactionEnd::kNone && !c.before.empty()) Exec(*c_, "ROLLBACK");
    EXPECT_EQ(c_->StateOfTransaction(), qm::db::TransactionState::kNone);
    EXPECT_EQ(Logged(), c.kept);
  }
}

TEST_P(OdbcRead, AReadOfItsOwnThatCannotBeginLeavesTheConnectionInAutocommit) {
  GTEST_SKIP() << "the ODBC driver's own reads and faults: PostgreSQL and MariaDB run on their client libraries";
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
  GTEST_SKIP() << "the ODBC driver's own reads and faults: PostgreSQL and MariaDB run on their client libraries";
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

// Every row's values and the columns as one whole read gives them, each row as text.
struct WholeAndPieces {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  int64_t resultRows = -1;
  std::string asClient;  // the rows as mariadb --batch --raw --skip-column-names prints them
};

// A value as the client prints it: a binary one, which the rows give as "\x" and hex
// digits, as its bytes.
std::string ClientBytes(const std::string& v) {
  if (v.size() < 2 || v.compare(0, 2, "\\x") != 0 || v.size() % 2 != 0 ||
      v.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos)
    return v;
  std::string bytes;
  for (size_t i = 2; i < v.size(); i += 2) bytes += static_cast<char>(std::stoi(v.substr(i, 2), nullptr, 16));
  return bytes;
}

WholeAndPieces Described(DriverCursor& cur) {
  WholeAndPieces r;
  for (const auto& d : cur.Columns())
    r.columns.push_back(std::string(d.name) + " " + std::to_string(static_cast<int>(d.type)) + " " +
                        std::to_string(d.size) + "," + std::to_string(d.decimals));
  r.resultRows = cur.ResultRows();
  for (;;) {
    Collect row;
    if (!cur.FetchRow(row)) break;
    std::string line, client;
    for (size_t i = 0; i < row.values.size(); ++i) {
      line += (i ? "," : "") + row.values[i];
      client += (i ? "\t" : "") + (row.values[i] == "<null>" ? std::string("NULL") : ClientBytes(row.values[i]));
    }
    r.rows.push_back(line);
    r.asClient += client + "\n";
  }
  return r;
}

// MariaDB: what the session's last statement left: FOUND_ROWS(), ROW_COUNT(),
// @@warning_count and its warnings, as the mariadb client prints them (neither query
// changes what the other reads).
std::string SessionAfter(DriverConnection& c) {
  std::string text;
  for (const char* sql : {"SELECT FOUND_ROWS(), ROW_COUNT(), @@warning_count", "SHOW WARNINGS"}) {
    auto cur = c.Execute(sql, {});
    for (;;) {
      Collect row;
      if (!cur->FetchRow(row)) break;
      for (size_t i = 0; i < row.values.size(); ++i) text += (i ? "\t" : "") + row.values[i];
      text += "\n";
    }
  }
  return text;
}

// The mariadb client's output of the session statement (if any), the statement and
// then SessionAfter's queries: --batch --raw --skip-column-names.
std::string ClientOutput(const std::string& session, const std::string& sql) {
  const std::string script = (session.empty() ? "" : session + "; ") + sql +
                             "; SELECT FOUND_ROWS(), ROW_COUNT(), @@warning_count; SHOW WARNINGS";
  std::string quoted = "'";
  for (const char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  quoted += "'";
  // The password goes through the environment, never the command line.
  setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD"), 1);
  const std::string cmd = std::string("mariadb --no-defaults --batch --raw --skip-column-names -h 127.0.0.1 -P ") +
                          Env("QM_MARIA_PORT") + " -u " + Env("QM_TEST_DB_USER") + " -D " + Env("QM_TEST_DB_NAME") +
                          " -e " + quoted + " 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  unsetenv("MYSQL_PWD");
  return out;
}

TEST_P(OdbcRead, InPiecesAnErrorAtALaterRowFailsTheReadAndTheStatementRunsOnce) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces; PostgreSQL's are above";
  // A log that keeps what a failed statement wrote: the rows it computed.
  const std::string kept = Table("qm_rd_kept", "(n INT) ENGINE=MyISAM");
  const std::string keep = "qm_rd_keep_" + suffix_;
  Exec(*watch_, "CREATE FUNCTION " + keep + "(g INT) RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + kept +
                    " VALUES (g); RETURN g; END");
  drops_.push_back("DROP FUNCTION " + keep);
  EXPECT_EQ(Value(*c_, "SELECT LAST_INSERT_ID(7)"), "7");
  // Row 15000's subquery gives two rows.
  const std::string sql = "SELECT " + keep + "(o.seq) AS k, " + bump_ +
                          "(o.seq) AS b, (SELECT 1 FROM seq_1_to_2 AS i WHERE i.seq = 1 OR o.seq = 15000) AS x "
                          "FROM seq_1_to_20000 AS o";
  try {
    auto cur = c_->Read(sql, {}, InBlocks());
    Rows(*cur);
    ADD_FAILURE() << "it read";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).NativeError(), 1242) << e.what();
  }
  EXPECT_EQ(Value(*watch_, "SELECT COUNT(*) FROM " + kept), "15000");
  EXPECT_EQ(Logged(), "0");  // what it wrote transactionally is undone
  EXPECT_EQ(PieceRows(1), "<none>");
  EXPECT_EQ(Value(*c_, "SELECT @@in_transaction"), "0");
  EXPECT_EQ(Value(*c_, "SELECT LAST_INSERT_ID()"), "7");
  // The session reads at its own level again after a failed run that read no InnoDB table.
  const std::string t = Table("qm_rd_rr", "(id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
  Exec(*watch_, "INSERT INTO " + t + " VALUES (1, 0)");
  EXPECT_THROW(Rows(*c_->Read("SELECT seq, (SELECT 1 FROM seq_1_to_2 AS i WHERE i.seq = 1 OR o.seq = 3) AS x "
                              "FROM seq_1_to_5 AS o",
                              {}, InBlocks())),
               EDBEngineError);
  EXPECT_TRUE(NextTransactionRepeatsItsReads(t));
}

TEST_P(OdbcRead, InPiecesWhatTheTableCannotHoldIsReadWholeOnce) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces";
  const std::string t = Table("qm_rd_rr", "(id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
  Exec(*watch_, "INSERT INTO " + t + " VALUES (1, 0)");
  struct Case {
    const char* name;
    std::string sql;
    size_t columns;
    int bumps;
    const char* lastInsertId;  // the session's afterwards
  };
  const std::vector<Case> cases = {
      {"two columns of one name", "SELECT " + bump_ + "(seq) AS b, seq AS B FROM seq_1_to_3000", 2, 3000, "0"},
      {"two columns of one name, no InnoDB table read or written", "SELECT seq AS b, seq AS B FROM seq_1_to_3000", 2,
       0, "0"},
      {"a column named as the row number", "SELECT " + bump_ + "(seq) AS QM_RN FROM seq_1_to_3000", 1, 3000, "0"},
      {"an unnamed expression longer than a column name",
       "SELECT " + bump_ + "(seq) + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 + 0 FROM seq_1_to_3000", 1,
       3000, "0"},
      {"one that sets LAST_INSERT_ID() itself",
       "SELECT " + bump_ + "(seq) AS b, Last_Insert_Id(seq) AS l FROM seq_1_to_3000", 2, 3000, "3000"},
  };
  int logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cur = c_->Read(c.sql, {}, InBlocks());
    ASSERT_EQ(cur->Columns().size(), c.columns);
    const std::vector<std::string> rows = Rows(*cur);
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows[2999].substr(0, 4), "3000");
    logged += c.bumps;
    EXPECT_EQ(Logged(), std::to_string(logged));
    EXPECT_EQ(Value(*c_, "SELECT LAST_INSERT_ID()"), c.lastInsertId);
    // The session reads at its own level again.
    EXPECT_TRUE(NextTransactionRepeatsItsReads(t));
  }

  {
    // More columns than a table may have: one row, its statement run once.
    std::string wide = "SELECT " + bump_ + "(1) AS c0";
    for (int i = 1; i < 4100; ++i) wide += ", " + std::to_string(i) + " AS c" + std::to_string(i);
    auto cur = c_->Read(wide, {}, InBlocks());
    ASSERT_EQ(cur->Columns().size(), 4100u);
    const std::vector<std::string> rows = Rows(*cur);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 10), ",4098,4099");
    EXPECT_EQ(Logged(), std::to_string(++logged));
  }

  // A login that may not make temporary tables reads whole.
  ASSERT_TRUE(*Env("QM_TEST_DB_NOTEMP_USER")) << "run scripts/test: it makes the login without the privilege";
  auto notemp = qm::db::ConnectDataSource(GetParam(), Env("QM_TEST_DB_NOTEMP_USER"), Env("QM_TEST_DB_PASSWORD"));
  auto cur = notemp->Read(Series(3000), {}, InBlocks());
  const std::vector<std::string> rows = Rows(*cur);
  ASSERT_EQ(rows.size(), 3000u);
  EXPECT_EQ(rows.back(), "3000");
  EXPECT_EQ(Logged(), std::to_string(logged + 3000));
}

TEST_P(OdbcRead, InPiecesInsideTheUsersTransactionTheWholeReadIsKeptAndTheTransactionLeftOpen) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces";
  Exec(*c_, "START TRANSACTION");
  Exec(*c_, "INSERT INTO " + log_ + " VALUES (0)");
  auto cur = c_->Read(Series(3000), {}, InBlocks());
  Collect first;
  ASSERT_TRUE(cur->FetchRow(first));
  EXPECT_EQ(PieceRows(1), "<none>");
  EXPECT_EQ(Rows(*cur).size(), 2999u);
  cur.reset();
  EXPECT_EQ(Value(*c_, "SELECT @@in_transaction"), "1");
  EXPECT_EQ(Logged(), "0");
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(Value(*c_, "SELECT COUNT(*) FROM " + log_), "0");
}

TEST_P(OdbcRead, InPiecesTheFillLocksNoRowAndGivesTheSelectsValuesWhateverTheSession) {
  if (Pg()) GTEST_SKIP() << "MariaDB's outputs read in pieces";
  const std::string t = Table("qm_rd_locked", "(id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
  Exec(*watch_, "INSERT INTO " + t + " SELECT seq, 0 FROM seq_1_to_3");
  auto waiter = Connect();
  const std::string cid = Value(*c_, "SELECT CONNECTION_ID()");
  const std::string gate = "qm_rd_gate_" + suffix_;
  struct Case {
    const char* level;
    const char* mode;
  };
  const Case cases[] = {{"REPEATABLE READ", "TRADITIONAL"},
                        {"SERIALIZABLE", "STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ZERO_IN_DATE"}};
  int pieces = 0;  // the reads in pieces of c_ so far
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Exec(*c_, std::string("SET SESSION TRANSACTION ISOLATION LEVEL ") + c.level);
    Exec(*c_, std::string("SET SESSION sql_mode = '") + c.mode + "'");
    const std::string mode = Value(*c_, "SELECT @@sql_mode");
    // Values a strict write refuses and a SELECT gives, with a warning, read in pieces
    // (a date would be read whole under these modes).
    const std::string warned =
        "SELECT seq, 1 / (CAST(seq AS SIGNED) - 2) AS z, CAST(CONCAT('x', seq) AS INT) AS c, "
        "CAST(CONCAT('2020-02-', 27 + seq) AS CHAR) AS d FROM seq_1_to_3";
    const std::vector<std::string> want = Rows(*c_->Execute(warned, {}));
    EXPECT_EQ(want[1], "2,<null>,0,2020-02-29");
    auto warnedRead = c_->Read(warned, {}, InBlocks());
    EXPECT_EQ(PieceRows(++pieces), "<none>") << "read through a table of the program's";
    EXPECT_EQ(Rows(*warnedRead), want);
    warnedRead.reset();
    // READ COMMITTED was for the filling run only, also where it read no InnoDB table.
    EXPECT_TRUE(NextTransactionRepeatsItsReads(t));

    // Another session changes a row the statement has read while it still runs: it waits
    // at row 2 for a lock the waiter holds.
    EXPECT_EQ(Value(*waiter, "SELECT GET_LOCK('" + gate + "', 0)"), "1");
    ++pieces;
    auto read = std::async(std::launch::async, [&] {
      return Rows(*c_->Read("SELECT id, v, IF(id = 2, GET_LOCK('" + gate + "', 60) + RELEASE_LOCK('" + gate +
                                "'), 0) AS w FROM " + t + " ORDER BY id",
                            {}, InBlocks()));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The statement waiting is the user's statement itself (no table of the program's).
    while (Value(*watch_, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + cid +
                              " AND STATE = 'User lock' AND INFO LIKE 'SELECT id, v,%'") != "1") {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the statement never waited";
      std::this_thread::yield();
    }
    Exec(*watch_, "SET SESSION innodb_lock_wait_timeout = 5");
    EXPECT_NO_THROW(Exec(*watch_, "UPDATE " + t + " SET v = v + 1 WHERE id = 1"));
    EXPECT_EQ(Value(*waiter, "SELECT RELEASE_LOCK('" + gate + "')"), "1");
    const std::vector<std::string> rows = read.get();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "2,0,2");
    // The session is as it was.
    EXPECT_EQ(Value(*c_, "SELECT @@sql_mode"), mode);
    EXPECT_TRUE(NextTransactionRepeatsItsReads(t));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcRead, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });
