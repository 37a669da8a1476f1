// Statements the MariaDB driver cannot read as a result (it reports no columns, leaves
// the rows unread and crashes at the connection's next statement): refused before they
// are sent, on every way a statement reaches the driver, and the connection goes on;
// the statements around them that it reads run as written. PostgreSQL shows their rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DBTables.h"
#include "platform/db/Driver.h"
#include "shell_support.h"
#include "unreadable_forms_support.h"

namespace {

using shelltest::Env;

using qm::db::DriverConnection;
using qm::db::DriverCursor;

struct Collect : qm::db::RowWriter {
  std::vector<std::string> values;
  void AddNull() override { values.emplace_back("<null>"); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

std::string Rows(DriverCursor& cur) {
  std::string out;
  for (;;) {
    Collect row;
    if (!cur.FetchRow(row)) break;
    for (size_t i = 0; i < row.values.size(); ++i) out += (i ? "," : "") + row.values[i];
    out += ";";
  }
  return out;
}

std::unique_ptr<DriverConnection> Connect(const char* alias) {
  ForceUtf8Locale();
  if (Env("ODBCINI").empty() || Env("QM_TEST_DB_USER").empty()) return nullptr;
  return DriverForAlias(alias, nullptr)->Connect(alias, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
}

TEST(OdbcUnreadable, OnMariaDbWhatTheDriverCannotReadIsRefusedBeforeItIsSentAndTheConnectionGoesOn) {
  auto c = Connect("QmTestMaria");
  if (!c) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const std::string suffix = std::to_string(getpid());
  const std::string t = "qm_unr_" + suffix, log = "qm_unr_log_" + suffix, fn = "qm_unr_fn_" + suffix;
  c->Execute("CREATE TABLE " + t + " (a INT PRIMARY KEY)", {});
  c->Execute("CREATE TABLE " + log + " (n INT)", {});
  c->Execute("CREATE FUNCTION " + fn + "() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + log +
                 " VALUES (1); RETURN 7; END",
             {});
  c->Execute("INSERT INTO " + t + " VALUES (1), (2)", {});
  c->Execute("HANDLER " + t + " OPEN", {});
  struct Case {
    std::string sql;
    const char* refusedHead;  // "" when the statement runs; else the words the refusal names
  };
  const std::vector<Case> cases = {
      {"VALUES (1), (2)", "VALUES"},
      {"(VALUES (1))", "VALUES"},
      {"values(" + fn + "())", "VALUES"},
      {"  ( (VALUES (1)) UNION (SELECT 2))", "VALUES"},
      {"VALUES (1) ORDER BY 1 LIMIT 1", "VALUES"},
      {"/* a comment */ VALUES (1)", "VALUES"},
      {"-- a comment\nVALUES (1)", "VALUES"},
      {"# a comment\nVALUES (1)", "VALUES"},
      {"(/* c */VALUES (1))", "VALUES"},
      {"/*!VALUES (" + fn + "())*/", "VALUES"},
      {"/*!100000 VALUES (1)*/", "VALUES"},
      {"/*M!VALUES (1)*/", "VALUES"},
      {"HANDLER " + t + " READ FIRST", "HANDLER ... READ"},
      {"handler `" + t + "` read next", "HANDLER ... READ"},
      {"HANDLER qmtest." + t + " READ `PRIMARY` FIRST", "HANDLER ... READ"},
      {"OPTIMIZE TABLE " + t, "OPTIMIZE"},
      {"OPTIMIZE LOCAL TABLE " + t, "OPTIMIZE"},
      {"REPAIR TABLE " + t, "REPAIR"},
      {"HELP 'contents'", "HELP"},
      {"XA RECOVER", "XA RECOVER"},
      {"CACHE INDEX " + t + " IN default", "CACHE INDEX"},
      {"LOAD INDEX INTO CACHE " + t, "LOAD INDEX"},
      // What the driver reads runs as written.
      {"HANDLER " + t + " CLOSE", ""},
      {"SELECT 1 UNION VALUES (2)", ""},
      {"(SELECT 1) UNION (VALUES (5))", ""},
      {"WITH w AS (SELECT 1) VALUES (3)", ""},
      {"WITH w AS (VALUES (4)) SELECT * FROM w", ""},
      {"SELECT 'VALUES (1)' AS v", ""},
      {"SELECT 1 AS `values`", ""},
      {"-- VALUES (1)\nSELECT 8", ""},
      {"/* VALUES (1) */ SELECT 9", ""},
      {"EXPLAIN VALUES (1)", ""},
      {"INSERT INTO " + t + " VALUES (3)", ""},
      {"ANALYZE TABLE " + t, ""},
      {"CHECK TABLE " + t, ""},
      {"CHECKSUM TABLE " + t, ""},
      {"SHOW TABLES LIKE '" + t + "'", ""},
      {"DESCRIBE " + t, ""},
      {"SHOW CREATE TABLE " + t, ""},
  };
  qm::db::ReadOptions blocks;
  blocks.inBlocks = true;
  qm::db::ReadOptions readOnly;
  readOnly.readOnly = true;
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> paths = {
      {"Execute", [&](const std::string& sql) { Rows(*c->Execute(sql, {})); }},
      {"Prepare", [&](const std::string& sql) { c->Prepare(sql); }},
      {"Read in blocks", [&](const std::string& sql) { Rows(*c->Read(sql, {}, blocks)); }},
      {"Read read-only", [&](const std::string& sql) { Rows(*c->Read(sql, {}, readOnly)); }},
  };
  for (const auto& [path, run] : paths) {
    SCOPED_TRACE(path);
    for (const Case& k : cases) {
      if (!*k.refusedHead && std::string(path) != "Execute") continue;  // run once: they change the table
      SCOPED_TRACE(k.sql);
      try {
        run(k.sql);
        EXPECT_FALSE(*k.refusedHead) << "ran";
      } catch (const EDBEngineError& e) {
        const AnsiString message = e.Errors(0).Message();
        EXPECT_TRUE(*k.refusedHead) << message;
        EXPECT_NE(message.find(SJ("「") + k.refusedHead + SJ("」で始まる文の結果を読めず")), AnsiString::npos) << message;
        EXPECT_NE(message.find(SJ("この文は送りませんでした")), AnsiString::npos) << message;
      }
      // The connection goes on (a statement sent would crash the driver here).
      EXPECT_EQ(Rows(*c->Execute("SELECT 1 AS a", {})), "1;");
    }
  }
  // Nothing of a refused statement reached the server.
  EXPECT_EQ(Rows(*c->Execute("SELECT COUNT(*) FROM " + log, {})), "0;");
  EXPECT_EQ(Rows(*c->Execute("SELECT a FROM " + t + " ORDER BY a", {})), "1;2;3;");
  c->Execute("DROP FUNCTION " + fn, {});
  c->Execute("DROP TABLE " + log, {});
  c->Execute("DROP TABLE " + t, {});
}

// The refusal reads the statement as the server reads it: through comments, SET STATEMENT
// ... FOR, versioned comments kept or skipped by the server's version (10.11 here),
// parentheses, and any mix of these; it refuses where the driver cannot read the rows
// the server sends, and sends what it reads.
TEST(OdbcUnreadable, OnMariaDbAWrappedStatementIsRefusedAsTheServerReadsIt) {
  auto c = Connect("QmTestMaria");
  if (!c) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const std::string t = "qm_unw_" + std::to_string(getpid());
  c->Execute("CREATE TABLE " + t + " (a INT PRIMARY KEY)", {});
  c->Execute("INSERT INTO " + t + " VALUES (1)", {});
  c->Execute("HANDLER " + t + " OPEN", {});
  qm::db::ReadOptions blocks;
  blocks.inBlocks = true;
  qm::db::ReadOptions readOnly;
  readOnly.readOnly = true;
  const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> paths = {
      {"Execute", [&](const std::string& sql) { return Rows(*c->Execute(sql, {})); }},
      {"Prepare", [&](const std::string& sql) { return c->Prepare(sql) ? std::string("prepared") : std::string(); }},
      {"Read in blocks", [&](const std::string& sql) { return Rows(*c->Read(sql, {}, blocks)); }},
      {"Read read-only", [&](const std::string& sql) { return Rows(*c->Read(sql, {}, readOnly)); }},
  };
  const std::vector<unreadable::Form> refused = unreadable::Refused(t);
  for (const auto& [path, run] : paths) {
    SCOPED_TRACE(path);
    for (const unreadable::Form& f : refused) {
      SCOPED_TRACE(f.sql);
      try {
        run(f.sql);
        ADD_FAILURE() << "sent";
      } catch (const EDBEngineError& e) {
        const AnsiString message = e.Errors(0).Message();
        EXPECT_NE(message.find(SJ("「") + f.head + SJ("」で始まる文の結果を読めず")), AnsiString::npos) << message;
        EXPECT_NE(message.find(SJ("この文は送りませんでした")), AnsiString::npos) << message;
      }
      EXPECT_EQ(Rows(*c->Execute("SELECT 1 AS a", {})), "1;");
    }
  }
  // What the driver reads is sent as written: its rows, or the server's own error.
  struct Sent {
    std::string sql;
    std::string rows;  // "error": the server's error
  };
  const std::vector<Sent> sent = {
      {"WITH w AS (SELECT 1) VALUES (3)", "3;"},
      {"/*!999999 VALUES (1) */ SELECT 3", "3;"},
      {"/*M!101120 OPTIMIZE TABLE " + t + " */ SELECT 3", "3;"},
      {"/*!99999 VALUES (1) */ SELECT 4", "4;"},  // a MySQL 5.7 to 9.99 version: skipped
      {"/*!VALUES (1) UNION */ SELECT 2", "1;2;"},
      {"/*!SET STATEMENT max_statement_time=10 FOR */ SELECT 5", "5;"},
      {"/*M!100000 SET STATEMENT max_statement_time=10 FOR */ CHECK TABLE " + t + " QUICK", "qmtest." + t +
                                                                                              ",check,status,OK;"},
      {"SELECT 6 /*!999999 INTO @qm_x */", "6;"},
      {"SET STATEMENT max_statement_time=10 FOR SELECT 1 INTO @qm_x", ""},
      {"SET STATEMENT max_statement_time=10 FOR VALUES (7) INTO @qm_x", ""},
      {"SET STATEMENT max_statement_time=10 FOR (SELECT 8) INTO @qm_y", ""},
      {"SET STATEMENT max_statement_time=10 FOR DO 1", ""},
      {"SET STATEMENT max_statement_time=10 FOR HANDLER " + t + " OPEN AS qm_h", ""},
      {"HANDLER qm_h CLOSE", ""},
      {"SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE 'DO 1'", ""},
      {"SELECT @qm_x, @qm_y", "7,8;"},
      {"(OPTIMIZE TABLE " + t + ")", "error"},
      {"/*!1 VALUES (1) */ SELECT 9", "error"},
  };
  for (const Sent& k : sent) {
    SCOPED_TRACE(k.sql);
    try {
      EXPECT_EQ(Rows(*c->Execute(k.sql, {})), k.rows);
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(k.rows, "error") << e.Errors(0).Message();
      EXPECT_EQ(e.Errors(0).NativeError(), 1064) << e.Errors(0).Message();
    }
    EXPECT_EQ(Rows(*c->Execute("SELECT 1 AS a", {})), "1;");
  }
  // HANDLER ... READ also after a versioned comment the server keeps.
  c->Execute("HANDLER " + t + " OPEN", {});
  EXPECT_THROW(c->Execute("/*!50000 HANDLER " + t + " READ FIRST */", {}), EDBEngineError);
  EXPECT_EQ(Rows(*c->Execute("SELECT 1 AS a", {})), "1;");
  c->Execute("HANDLER " + t + " CLOSE", {});
  c->Execute("DROP TABLE " + t, {});
}

// A generated set of wrapped forms, of what the driver cannot read and of what it reads:
// none of them ends the process, and the connection goes on after each.
TEST(OdbcUnreadable, OnMariaDbNoWrappedFormEndsTheProgram) {
  auto c = Connect("QmTestMaria");
  if (!c) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  const std::string t = "qm_ung_" + std::to_string(getpid());
  c->Execute("CREATE TABLE " + t + " (a INT PRIMARY KEY)", {});
  c->Execute("HANDLER " + t + " OPEN", {});
  std::vector<std::string> bodies;
  for (const unreadable::Form& b : unreadable::Bodies(t)) bodies.push_back(b.sql);
  for (const std::string& b : std::vector<std::string>{
           "SELECT 1", "select 2 AS b FROM DUAL", "(SELECT 3)", "WITH w AS (SELECT 4) SELECT * FROM w",
        "SHOW TABLES LIKE 'qm_none'", "CHECK TABLE " + t, "DESC " + t, "EXPLAIN SELECT 1", "SELECT 5 INTO @qm_g",
        "DELETE FROM " + t + " WHERE a < 0 RETURNING a", "DO 6", "SET @qm_h = 7", "VALUES (8) UNION SELECT 9"})
    bodies.push_back(b);
  std::vector<std::string> wrappers = unreadable::Wrappers();
  for (const char* w :
       {"(@)", "((@))", "WITH w AS (SELECT 1) @", "/*!50000 @ */", "/*!99999 @ */", "/*M!99999 @ */", "/*!101119 @ */",
        "/*!101120 @ */", "/*!1 @ */", "/*!@ */ /* c */", "SET STATEMENT sql_mode='' FOR SET STATEMENT max_statement_time=10 FOR @",
        "/*!SET STATEMENT sql_mode='' FOR*/ SET STATEMENT max_statement_time=10 FOR @", "/*+ a hint */ @",
        "/*!999999 it's skipped */ @", "EXECUTE IMMEDIATE '@'", "SET STATEMENT max_statement_time=10 FOR EXECUTE IMMEDIATE \"@\""})
    wrappers.push_back(w);
  int forms = 0, refused = 0;
  for (const std::string& w : wrappers) {
    for (const std::string& b : bodies) {
      std::string body = b;
      if (w.find("IMMEDIATE '") != std::string::npos)
        for (size_t q = body.find('\''); q != std::string::npos; q = body.find('\'', q + 2)) body.insert(q, 1, '\'');
      const std::string sql = unreadable::Wrapped(w, body);
      SCOPED_TRACE(sql);
      ++forms;
      try {
        Rows(*c->Execute(sql, {}));
      } catch (const EDBEngineError& e) {
        if (e.Errors(0).Message().find(SJ("この文は送りませんでした")) != AnsiString::npos) ++refused;
      }
      ASSERT_EQ(Rows(*c->Execute("SELECT 1 AS a", {})), "1;");
    }
  }
  EXPECT_GE(forms, 300);
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, forms);
  c->Execute("DROP TABLE " + t, {});
}

TEST(OdbcUnreadable, PostgresShowsTheRowsOfValues) {
  auto c = Connect("QmTestPg");
  if (!c) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  EXPECT_EQ(Rows(*c->Execute("VALUES (1), (2)", {})), "1;2;");
  EXPECT_EQ(Rows(*c->Execute("(VALUES (3))", {})), "3;");
  EXPECT_EQ(Rows(*c->Execute("SELECT 4", {})), "4;");
}

}  // namespace
