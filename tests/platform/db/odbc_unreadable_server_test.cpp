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
  return qm::db::Drivers().front()->Connect(alias, Env("QM_TEST_DB_USER"), Env("QM_TEST_DB_PASSWORD"));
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

TEST(OdbcUnreadable, PostgresShowsTheRowsOfValues) {
  auto c = Connect("QmTestPg");
  if (!c) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  EXPECT_EQ(Rows(*c->Execute("VALUES (1), (2)", {})), "1;2;");
  EXPECT_EQ(Rows(*c->Execute("(VALUES (3))", {})), "3;");
  EXPECT_EQ(Rows(*c->Execute("SELECT 4", {})), "4;");
}

}  // namespace
