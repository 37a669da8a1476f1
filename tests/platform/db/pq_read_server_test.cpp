// The PostgreSQL driver over libpq on the real server, beside another session watching:
// rows stream and the statement runs once to its end however far it is read; nothing of
// the program's stays in the session; the transaction's state is the server's at any
// message level; "?" marks values only in the program's own statements; a running
// statement can be cancelled; the data source's own entries make the login.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "platform/db/silent_server_support.h"

namespace {

using qm::db::DriverConnection;
using qm::db::DriverCursor;
using qm::db::ReadOptions;
using qm::db::TransactionEnd;
using qm::db::TransactionState;

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  void AddNull() override { values.emplace_back("<null>"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

std::vector<std::string> Rows(DriverCursor& cur, const char* apart = ",") {
  std::vector<std::string> rows;
  for (Collect row; cur.FetchRow(row); row.values.clear()) {
    std::string line;
    for (size_t i = 0; i < row.values.size(); ++i) line += (i ? apart : "") + row.values[i];
    rows.push_back(line);
  }
  return rows;
}

class PqRead : public ::testing::Test {
 protected:
  void SetUp() override {
    ForceUtf8Locale();
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    c_ = Connect();
    watch_ = Connect();
    suffix_ = std::to_string(getpid());
    log_ = "qm_pq_log_" + suffix_;
    bump_ = "qm_pq_bump_" + suffix_;
    Exec(*watch_, "CREATE TABLE " + log_ + " (n integer)");
    Exec(*watch_, "CREATE FUNCTION " + bump_ + "(g integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN INSERT INTO " +
                      log_ + " VALUES (g); RETURN g; END $$");
    pid_ = Value(*c_, "SELECT pg_backend_pid()");
  }
  void TearDown() override {
    c_.reset();
    try {
      Exec(*watch_, "DROP FUNCTION " + bump_);
      Exec(*watch_, "DROP TABLE " + log_);
    } catch (const std::exception&) {
    }
  }
  static std::unique_ptr<DriverConnection> Connect() {
    return qm::db::ConnectDataSource("QmTestPg", Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  }
  static void Exec(DriverConnection& c, const std::string& sql) { c.Execute(sql, {})->FinishRead(); }
  static std::string Value(DriverConnection& c, const std::string& sql) {
    auto cur = c.Execute(sql, {});
    Collect row;
    const std::string v = cur->FetchRow(row) && !row.values.empty() ? row.values[0] : "<none>";
    cur->FinishRead();
    return v;
  }
  std::string Logged() { return Value(*watch_, "SELECT COUNT(*) FROM " + log_); }
  std::string SessionState() { return Value(*watch_, "SELECT state FROM pg_stat_activity WHERE pid = " + pid_); }
  std::string LocksHeld() {
    return Value(*watch_, "SELECT COUNT(*) FROM pg_locks WHERE pid = " + pid_ + " AND relation IS NOT NULL");
  }
  // The numbers 1..n, each logged as it is computed, dividing by zero at row zeroAt.
  std::string Series(int n, int zeroAt = 0) const {
    std::string sql = "SELECT " + bump_ + "(g) AS b";
    if (zeroAt) sql += ", 1 / (g - " + std::to_string(zeroAt) + ") AS z";
    return sql + " FROM generate_series(1, " + std::to_string(n) + ") AS s(g)";
  }
  std::unique_ptr<DriverConnection> c_, watch_;
  std::string suffix_, log_, bump_, pid_;
};

// However far its rows are read, a statement runs once to its end, as under psql: read
// whole as it runs, or streamed and stopped early, finished by FinishRead or dropped,
// every row is computed once; an error at any row is the statement's and none of its
// writes stay. After it nothing of the program's is open: no cursor, transaction or lock.
TEST_F(PqRead, AStatementRunsOnceToItsEndHoweverFarItIsRead) {
  struct Case {
    const char* name;
    int n, zeroAt;
    ReadOptions options;
    int read;      // rows read before the cursor is finished or dropped; -1 all
    bool finish;   // FinishRead, else dropped
    bool fails;    // the statement's error is raised
    int logged;    // rows its writes leave
  };
  ReadOptions blocks;
  blocks.inBlocks = true;
  const Case cases[] = {
      {"every row read", 3000, 0, {}, -1, true, false, 3000},
      {"one row read, then finished", 3000, 0, blocks, 1, true, false, 3000},
      {"one row read, then dropped", 3000, 0, blocks, 1, false, false, 3000},
      {"none read, then dropped", 3000, 0, {}, 0, false, false, 3000},
      {"an error past the rows read", 3000, 2500, blocks, 10, true, true, 0},
      {"an error at the first row", 3000, 1, {}, -1, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(*watch_, "TRUNCATE " + log_);
    bool raised = false;
    try {
      auto cur = c_->Read(Series(c.n, c.zeroAt), {}, c.options);
      Collect row;
      for (int i = 0; c.read < 0 || i < c.read; ++i)
        if (!cur->FetchRow(row)) break;
      if (c.finish) cur->FinishRead();
    } catch (const EDBEngineError& e) {
      raised = true;
      EXPECT_EQ(e.Errors(0).SqlState(), "22012") << e.what();
    }
    EXPECT_EQ(raised, c.fails);
    EXPECT_EQ(Logged(), std::to_string(c.logged));
    EXPECT_EQ(SessionState(), "idle");
    EXPECT_EQ(LocksHeld(), "0");
    EXPECT_EQ(Value(*c_, "SELECT count(*) FROM pg_cursors"), "0");
    EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
  }
  // A data-modifying WITH and several statements in one text run as written, once.
  Exec(*watch_, "TRUNCATE " + log_);
  auto with = c_->Execute("WITH d AS (INSERT INTO " + log_ + " VALUES (-1), (-2) RETURNING n) SELECT n FROM d", {});
  EXPECT_EQ(Rows(*with), (std::vector<std::string>{"-1", "-2"}));
  auto several = c_->Execute("SELECT 1 AS a; INSERT INTO " + log_ + " VALUES (-3); SELECT 2", {});
  EXPECT_EQ(Rows(*several), std::vector<std::string>{"1"});
  EXPECT_EQ(Logged(), "3");
}

// While its rows stream the statement holds what it reads; another statement on the
// connection takes the rest of them into the cursor first, so both are read whole, and
// the session is free afterwards.
TEST_F(PqRead, AnotherStatementWhileRowsComeTakesTheirRestFirst) {
  ReadOptions blocks;
  blocks.inBlocks = true;
  auto first = c_->Read(Series(4000), {}, blocks);
  Collect row;
  ASSERT_TRUE(first->FetchRow(row));
  EXPECT_EQ(Value(*c_, "SELECT 7"), "7");
  EXPECT_EQ(Logged(), "4000");
  EXPECT_EQ(Rows(*first).size(), 3999u);
  EXPECT_EQ(SessionState(), "idle");
  // The transaction's state asked while rows come is the server's after them.
  Exec(*c_, "BEGIN");
  auto inside = c_->Read("SELECT g FROM generate_series(1, 3000) g", {}, blocks);
  ASSERT_TRUE(inside->FetchRow(row));
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kOpen);
  EXPECT_EQ(Rows(*inside).size(), 2999u);
  Exec(*c_, "ROLLBACK");
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
}

// The transaction's state is the server's after every statement at every message level
// (a probe reading a warning is blind at "error"), and no statement of the program's
// changes or ends it; a COMMIT of an aborted transaction is told as the rollback it is.
TEST_F(PqRead, TheTransactionIsTheServersAtEveryMessageLevel) {
  for (const char* level : {"debug5", "debug1", "log", "notice", "warning", "error"}) {
    SCOPED_TRACE(level);
    Exec(*c_, std::string("SET client_min_messages = ") + level);
    EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
    EXPECT_FALSE(c_->TransactionOpen());
    Exec(*c_, "BEGIN");
    EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kOpen);
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (1)");
    EXPECT_THROW(Exec(*c_, "SELECT 1/0"), EDBEngineError);
    EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kAborted);
    EXPECT_TRUE(c_->TransactionOpen());
    c_->TakeTransactionEnd();
    try {
      Exec(*c_, "COMMIT");
      ADD_FAILURE() << "the COMMIT of an aborted transaction succeeded";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).SqlState(), "40000") << e.what();
    }
    EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kRolledBack);
    EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
    Exec(*c_, "BEGIN");
    Exec(*c_, "INSERT INTO " + log_ + " VALUES (2); SAVEPOINT s; ROLLBACK TO SAVEPOINT s");
    EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kNone);
    Exec(*c_, "COMMIT");
    EXPECT_EQ(c_->TakeTransactionEnd(), TransactionEnd::kCommitted);
    EXPECT_EQ(Value(*c_, "SELECT current_setting('qm.probe', true)"), "<null>");
  }
  EXPECT_EQ(Logged(), "6");
}

// A read-only run of the program's own runs in a read-only transaction only where none
// is open, and ends it: a write is refused and leaves nothing; inside the user's
// transaction nothing is sent and the transaction is left as it was.
TEST_F(PqRead, AReadOnlyRunIsRefusedAWriteAndNeverJoinsTheUsersTransaction) {
  ReadOptions readOnly;
  readOnly.readOnly = true;
  EXPECT_EQ(Rows(*c_->Read("SELECT count(*) FROM " + log_, {}, readOnly)), std::vector<std::string>{"0"});
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
  try {
    Rows(*c_->Read(Series(3), {}, readOnly));
    ADD_FAILURE() << "the write ran";
  } catch (const EDBEngineError& e) {
    EXPECT_TRUE(e.RefusedAsWrite()) << e.what();
  }
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kNone);
  EXPECT_EQ(Logged(), "0");
  // Several statements are no read-only run: refused before any runs.
  EXPECT_THROW(Rows(*c_->Read("SELECT 1; COMMIT; INSERT INTO " + log_ + " VALUES (1)", {}, readOnly)),
               EDBEngineError);
  EXPECT_EQ(Logged(), "0");
  Exec(*c_, "BEGIN");
  Exec(*c_, "INSERT INTO " + log_ + " VALUES (5)");
  try {
    c_->Read("SELECT 1", {}, readOnly);
    ADD_FAILURE() << "the run joined the transaction";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Errors(0).SqlState(), "25001") << e.what();
  }
  EXPECT_EQ(c_->StateOfTransaction(), TransactionState::kOpen);
  Exec(*c_, "COMMIT");
  EXPECT_EQ(Logged(), "1");
}

// A "?" in the user's text is the user's (jsonb's operators run as under psql); in the
// program's own statements each "?" outside quotes is a bound value, never spliced.
TEST_F(PqRead, OnlyTheProgramsOwnStatementsMarkValues) {
  EXPECT_EQ(Value(*c_, "SELECT '{\"k\": 1}'::jsonb ? 'k'"), "t");
  EXPECT_EQ(Value(*c_, "SELECT '{\"k\": 1}'::jsonb ?| array['x', 'k']"), "t");
  struct Case {
    const char* sql;
    std::vector<qm::db::BoundValue> values;
    const char* row;
  };
  const Case cases[] = {
      {"SELECT ? || '?', ?", {{false, "a'; DROP TABLE x; --"}, {}}, "a'; DROP TABLE x; --?,<null>"},
      {"SELECT ?::text /* ? */ -- ?\n", {{false, "b"}}, "b"},
      {"SELECT $q$?$q$, ?", {{false, "c"}}, "?,c"},
      {"SELECT ?::bytea", {{false, "\\x00ff", true}}, "\\x00ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Rows(*c_->Execute(c.sql, c.values)), std::vector<std::string>{c.row});
  }
  EXPECT_THROW(c_->Execute("SELECT ?, ?", {{false, "1"}}), EDatabaseError);
  auto statement = c_->Prepare("INSERT INTO " + log_ + " VALUES (?)");
  for (const char* v : {"1", "2", "3"}) EXPECT_EQ(statement->Execute({{false, v}}), 1);
  EXPECT_EQ(Logged(), "3");
}

// Errors carry the server's SQLSTATE and words with their detail, hint and position;
// the connection goes on after them.
TEST_F(PqRead, ErrorsAreTheServersWords) {
  Exec(*c_, "CREATE TEMPORARY TABLE qm_pq_u (id integer PRIMARY KEY)");
  Exec(*c_, "INSERT INTO qm_pq_u VALUES (1)");
  struct Case {
    const char* sql;
    const char* state;
    std::vector<const char*> words;
  };
  const Case cases[] = {
      {"SELECT * FROM qm_pq_nope", "42P01", {"relation \"qm_pq_nope\" does not exist", "LINE 1:", "^"}},
      {"INSERT INTO qm_pq_u VALUES (1)", "23505", {"duplicate key", "DETAIL:  Key (id)=(1) already exists."}},
      {"SELECT 1 +", "42601", {"syntax error at end of input"}},
      {"SELECT pg_catalog.qm_none()", "42883", {"HINT:  No function matches"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      Exec(*c_, c.sql);
      ADD_FAILURE() << "it ran";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).SqlState(), c.state);
      for (const char* w : c.words) EXPECT_NE(e.Errors(0).Message().find(w), std::string::npos) << e.what();
      EXPECT_FALSE(e.ConnectionLost());
    }
    EXPECT_EQ(Value(*c_, "SELECT 1"), "1");
  }
}

// Cancel, from another thread, stops the running statement with the server's error
// within a bounded wait; the connection is usable after it.
TEST_F(PqRead, ARunningStatementIsCancelled) {
  auto run = std::async(std::launch::async, [this] {
    try {
      Exec(*c_, "SELECT pg_sleep(60)");
      return std::string("ran");
    } catch (const EDBEngineError& e) {
      return e.Errors(0).SqlState();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Value(*watch_, "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid_ + " AND query LIKE '%pg_sleep%' "
                        "AND state = 'active'") != "1" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  c_->Cancel();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(run.get(), "57014");
  EXPECT_EQ(Value(*c_, "SELECT 2"), "2");
}

// CP932 text goes through the session's UTF-8 as the program's conversion gives it,
// beside quotes, ";" and comments: a trail byte that is "\" (ソ is 0x83 0x5C) or "|"
// ends nothing.
TEST_F(PqRead, JapaneseTextBesideQuotesAndSemicolons) {
  const AnsiString so = qm::rtl::Utf8ToCp932("ソ表");
  const AnsiString sql = "SELECT '" + so + "', ';a;b;' /* " + so + " */, $$" + so + "'$$";
  auto cur = c_->Execute(sql, {});
  Collect row;
  ASSERT_TRUE(cur->FetchRow(row));
  EXPECT_EQ(row.values, (std::vector<std::string>{"ソ表", ";a;b;", "ソ表'"}));
  cur->FinishRead();
  EXPECT_EQ(Rows(*c_->Execute("SELECT ?::text", {{false, so}})), std::vector<std::string>{"ソ表"});
}

// The data source's own entries make the login: its user and password where the login
// gives none, its statements at connect; an option it cannot honour fails the login
// clearly, and psqlODBC's own tuning entries are passed over.
TEST_F(PqRead, TheDataSourcesEntriesMakeTheLogin) {
  qm::test::SilentServer unused;
  const std::string base = std::string("Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=") + Env("QM_PG_PORT") +
                           "\nDatabase=" + Env("QM_TEST_DB_NAME") + "\n";
  unused.AddDataSources("[QmPqOwnLogin]\n" + base + "Username=" + Env("QM_TEST_DB_USER") + "\nPassword=" +
                        Env("QM_TEST_DB_PASSWORD") +
                        "\nConnSettings=SET application_name = 'qm_pq_own'\nUseDeclareFetch=1\nFetch=2\n"
                        "Protocol=7.4-1\n\n[QmPqBadOption]\n" +
                        base + "pqopt=no_such_option=1\n\n[QmPqBadSsl]\n" + base + "SSLmode=require\n");
  auto own = qm::db::ConnectDataSource("QmPqOwnLogin", "", "");
  EXPECT_EQ(Value(*own, "SELECT current_user"), Env("QM_TEST_DB_USER"));
  EXPECT_EQ(Value(*own, "SELECT current_setting('application_name')"), "qm_pq_own");
  EXPECT_EQ(Rows(*own->Execute("SELECT g FROM generate_series(1, 5) g", {})).size(), 5u);
  EXPECT_EQ(Value(*own, "SELECT count(*) FROM pg_cursors"), "0");
  for (const char* alias : {"QmPqBadOption", "QmPqBadSsl"}) {
    SCOPED_TRACE(alias);
    try {
      qm::db::ConnectDataSource(alias, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
      ADD_FAILURE() << "logged in";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.Errors(0).SqlState(), "08001") << e.what();
    }
  }
}

// psql's output of a script given to it as UTF-8 (a file of the test's), unaligned, one
// line a row, fields apart by "|".
std::vector<std::string> Psql(const std::string& script, const std::string& file) {
  std::ofstream(file, std::ios::binary) << script;
  const std::string out = file + ".out";
  const std::string cmd = std::string("PGPASSWORD='") + Env("QM_TEST_DB_PASSWORD") + "' PGCLIENTENCODING=UTF8 psql -X -q -A -t -F'|' -h 127.0.0.1 -p " +
                          Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " -d " + Env("QM_TEST_DB_NAME") +
                          " -f '" + file + "' >'" + out + "' 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(file.c_str());
  std::remove(out.c_str());
  return lines;
}

// Every CP932 character whose trail byte is an ASCII byte ("\", "'", ";", "|", letters),
// beside quotes, dollar quotes, comments and ";" in generated statements: the rows are
// psql's, which is given the same text as UTF-8.
TEST_F(PqRead, CP932TextGivesPsqlsRows) {
  std::vector<AnsiString> chars;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0x7E; ++trail) {
      const AnsiString ch{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = qm::rtl::Cp932ToUtf8(ch);
      if (utf8 != "?" && qm::rtl::Utf8ToCp932(utf8) == ch) chars.push_back(ch);
    }
  }
  ASSERT_GT(chars.size(), 3000u);
  const char* const forms[] = {
      "SELECT '%' AS a, ';%;' AS b -- % ;\n",
      "SELECT $$%'$$ AS a /* % ; ' */, $q$;%$q$ AS b",
      "SELECT '%''%' AS a, E'%\\\\' AS b; -- %",
      "SELECT length('%') AS n, '%' || ';' AS b",
  };
  std::vector<AnsiString> statements;
  for (size_t at = 0, k = 0; at < chars.size(); at += 40, ++k) {
    AnsiString piece;
    for (size_t i = at; i < std::min(chars.size(), at + 40); ++i) piece += chars[i];
    AnsiString sql;
    for (const char* p = forms[k % std::size(forms)]; *p; ++p) sql += *p == '%' ? piece : AnsiString(1, *p);
    statements.push_back(sql);
  }
  std::string script;
  std::vector<std::string> ours;
  for (const AnsiString& sql : statements) {
    std::string text = qm::rtl::Cp932ToUtf8(sql);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    script += text + (text.find("--", text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n')) !=
                              std::string::npos
                          ? "\n;\n"
                          : ";\n");
    for (const std::string& row : Rows(*c_->Execute(sql, {}), "|")) ours.push_back(row);
  }
  const std::vector<std::string> theirs = Psql(script, std::string(Env("QM_SERVERS_DIR")) + "/pq-cp932-" + suffix_);
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << qm::rtl::Cp932ToUtf8(statements[i]);
}

// At every client_min_messages level, statements in and after an aborted transaction:
// each statement's SQLSTATE is psql's, and the transaction's state the server's as
// another session sees it.
TEST_F(PqRead, AbortedTransactionsAtEveryMessageLevelAreAsUnderPsql) {
  const std::vector<std::string> steps = {
      "BEGIN", "INSERT INTO " + log_ + " VALUES (1)", "SELECT 1/0", "SELECT 1", "SAVEPOINT s", "COMMIT",
      "BEGIN", "SAVEPOINT s", "SELECT 1/0", "ROLLBACK TO SAVEPOINT s", "INSERT INTO " + log_ + " VALUES (2)",
      "COMMIT", "ROLLBACK", "SELECT count(*) FROM " + log_};
  for (const char* level : {"debug5", "debug4", "debug3", "debug2", "debug1", "log", "notice", "warning", "error"}) {
    SCOPED_TRACE(level);
    Exec(*watch_, "TRUNCATE " + log_);
    std::string script = std::string("SET client_min_messages = ") + level + ";\n";
    std::vector<std::string> ours;
    Exec(*c_, std::string("SET client_min_messages = ") + level);
    for (const std::string& step : steps) {
      script += step + ";\n\\echo :SQLSTATE\n";
      std::string state = "00000";
      try {
        Exec(*c_, step);
      } catch (const EDBEngineError& e) {
        state = e.Errors(0).SqlState();
      }
      // The COMMIT of an aborted transaction is told as the rollback psql shows.
      if (state == "40000") state = "00000";
      ours.push_back(state);
      const std::string seen = SessionState();
      const TransactionState told = c_->StateOfTransaction();
      EXPECT_EQ(told == TransactionState::kNone ? "idle"
                : told == TransactionState::kOpen ? "idle in transaction"
                                                  : "idle in transaction (aborted)",
                seen)
          << step;
    }
    std::vector<std::string> theirs;
    for (const std::string& line : Psql(script, std::string(Env("QM_SERVERS_DIR")) + "/pq-levels-" + suffix_))
      if (line.size() == 5 && line.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
        theirs.push_back(line);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(Logged(), "2");
  }
}

// A child of this test binary under the locale its parent gives it: the program's own
// start-up, a login, Japanese text both ways and in the server's words.
TEST(PqLocales, Child) {
  if (!*Env("QM_PQ_LOCALE_CHILD")) GTEST_SKIP() << "run by LoginsAndJapaneseTextHoldUnderEveryLocale";
  ForceUtf8Locale();
  auto c = qm::db::ConnectDataSource("QmTestPg", Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
  auto cur = c->Execute("SELECT '" + qm::rtl::Utf8ToCp932("表ソ") + "' || ?::text", {{false, qm::rtl::Utf8ToCp932("ー")}});
  EXPECT_EQ(Rows(*cur), std::vector<std::string>{"表ソー"});
  try {
    c->Execute("SELECT * FROM " + qm::rtl::Utf8ToCp932("表なし"), {});
    ADD_FAILURE() << "it ran";
  } catch (const EDBEngineError& e) {
    EXPECT_NE(e.Errors(0).Message().find(qm::rtl::Utf8ToCp932("表なし")), std::string::npos) << e.what();
  }
}

// Logins and Japanese text hold under every locale a user may start the program in:
// LC_ALL=C, no LANG at all, C.UTF-8, and ja_JP.UTF-8 (made here with localedef, as the
// machine has none installed).
TEST(PqLocales, LoginsAndJapaneseTextHoldUnderEveryLocale) {
  if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
    GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  char self[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string dir = std::string(Env("QM_SERVERS_DIR")) + "/locales-" + std::to_string(getpid());
  const bool ja = std::system(("mkdir -p '" + dir + "' && localedef -i ja_JP -f UTF-8 '" + dir +
                               "/ja_JP.UTF-8' >/dev/null 2>&1").c_str()) == 0;
  struct Case {
    const char* name;
    const char* env;  // what the child's environment sets, after LANG and LC_* are unset
  };
  std::vector<Case> cases = {{"LC_ALL=C", "LC_ALL=C"}, {"LANG unset", ""}, {"C.UTF-8", "LC_ALL=C.UTF-8"}};
  // glibc keeps a list of the message catalogs' locale names it looked up under
  // ja_JP.UTF-8 (libpq's translated words) for the process's life: not a leak of ours.
  const std::string jaEnv = "LOCPATH='" + dir + "' LC_ALL=ja_JP.UTF-8 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
  if (ja) cases.push_back({"ja_JP.UTF-8", jaEnv.c_str()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cmd = "env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES QM_PQ_LOCALE_CHILD=1 " +
                            std::string(c.env) + " '" + self + "' --gtest_filter=PqLocales.Child >'" + dir +
                            "/child.log' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream log(dir + "/child.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  }
  const int removed = std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(removed, 0);
  if (!ja) GTEST_SKIP() << "ja_JP.UTF-8 could not be made with localedef here; the other locales were tested";
}

}  // namespace
