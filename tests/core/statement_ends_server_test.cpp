// Where a statement ends, per kind of database, against what the servers' own clients
// cut: each text goes through psql and the mariadb client on the test servers, and the
// statements they send are compared, in number and text, with the program's cut (the
// scanner's statements, the statement-file cutter's), with the statement analyser's
// verdict and with the shape the SQL pane and the jobs go by.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/StatementAnalyzer.h"
#include "core/StatementFileCutter.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/SysUtils.h"
#include "shell_support.h"

using qm::db::SqlDialect;

namespace {

using shelltest::Env;
using shelltest::ReadFile;
using shelltest::Output;

std::string TrimRightText(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.pop_back();
  return s;
}

// Blanks squeezed to one, none at the ends.
std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) <= 0x20) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return TrimRightText(out);
}

// The queries psql sent, as its log (-L) frames them. psql also sends what holds only
// comments or a ";", which the server takes for an empty query: those are left out, and
// of the others the block comment and blanks before the text and the ";" after it.
std::vector<std::string> PsqlQueries(const std::string& log) {
  const std::string open = "********* QUERY **********\n", close = "\n**************************\n";
  std::vector<std::string> out;
  for (size_t at = log.find(open); at != std::string::npos; at = log.find(open, at)) {
    at += open.size();
    const size_t end = log.find(close, at);
    if (end == std::string::npos) break;
    std::string q = log.substr(at, end - at);
    at = end;
    for (;;) {
      size_t b = 0;
      while (b < q.size() && static_cast<unsigned char>(q[b]) <= 0x20) ++b;
      q.erase(0, b);
      if (q.compare(0, 2, "/*") != 0) break;
      const size_t shut = q.find("*/");
      q.erase(0, shut == std::string::npos ? q.size() : shut + 2);
    }
    q = TrimRightText(q);
    if (!q.empty() && q.back() == ';') q.pop_back();
    q = TrimRightText(q);
    if (!q.empty()) out.push_back(q);
  }
  return out;
}

// The statements the mariadb client sent, as -vvv frames them between two lines of dashes.
std::vector<std::string> MariaStatements(const std::string& out) {
  std::vector<std::string> statements;
  std::istringstream in(out);
  bool inside = false;
  std::string current;
  for (std::string line; std::getline(in, line);) {
    if (line == "--------------") {
      if (inside) statements.push_back(current);
      inside = !inside;
      current.clear();
    } else if (inside) {
      current += (current.empty() ? "" : "\n") + line;
    }
  }
  return statements;
}

std::vector<AnsiString> Lines(const AnsiString& text) {
  std::vector<AnsiString> lines;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != AnsiString::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  lines.push_back(text.substr(from));
  return lines;
}

class NoGrid : public qm::core::AnalyzeGridPort {
 public:
  AnsiString Cell(int, int) const override { return {}; }
  void SetCell(int, int, const AnsiString&) override {}
  int RowCount() const override { return 2; }
  void SetRowCount(int) override {}
  void Clear() override {}
};

bool AnalyserSeesMore(const AnsiString& text, const char* driver) {
  std::vector<AnsiString> stored = Lines(text);
  for (size_t i = 0; i < stored.size(); ++i) stored[i] += i + 1 == stored.size() ? AnsiString("\0\0", 2) : "\r\n";
  NoGrid grid;
  qm::core::AnalyzedStatement st;
  qm::core::AnalyzeSelect(stored, driver, grid, st);
  return st.MoreStatements;
}

struct Case {
  const char* title;
  const char* text;  // as the clients get it (UTF-8); the program gets it as CP932
  int generic, pg, mysql;  // statements sent, by the client of each (generic: as cut by hand)
  bool storedProgram = false;  // MySQL: the server is given it whole from the SQL pane
  int mysqlServer = -1;  // MySQL: the statements its server reads in the text, where they are not the client's
};

const Case kCases[] = {
    // Line comments.
    {"# comment holds a ;", "SELECT id FROM t WHERE id <= 2 ORDER BY id # c;d", 2, 2, 1},
    {"-- and a blank", "SELECT id FROM t WHERE id <= 2 ORDER BY id -- c;d", 1, 1, 1},
    {"-- without a blank is no comment on MySQL", "SELECT 4 --x; SELECT 5", 1, 1, 2},
    {"comments before each ;", "SELECT 1 -- a\n; SELECT 2 # b ; c\n;", 3, 3, 2},
    // Before a statement's first text the mariadb client takes "--" for a comment, whatever follows it.
    {"--x before a statement", "--x\nselect 4;", 1, 1, 1},
    {"--x; before a statement", "---\nSELECT 1;\n--x;\nSELECT 2;", 2, 2, 2, false, 3},
    {"--x after blanks and a ;", " --x\nSELECT 5;\n\t--y\nSELECT 6; --z\nSELECT 7;", 3, 3, 3},
    {"--x inside a statement is text", "SELECT 8\n--x\n, 9;", 1, 1, 1},
    {"--- lines with quotes in them",
     "--- Fill \"db\" table with default grants for anyone to\n"
     "--- access database 'test' and 'test_%' if \"db\" table did not exist\n"
     "INSERT INTO qmnosuch.t VALUES ('', 'PUBLIC');\nSELECT 10;",
     2, 2, 2},
    {"# and -- inside strings", "SELECT '#;'; SELECT '-- ;'", 2, 2, 2},
    // Block comments.
    {"nested comment", "SELECT a FROM t /* x /* y */ ; */", 1, 1, 2},
    {"executable comment", "SELECT 1 /*! , 2; */ ; SELECT 3", 2, 2, 3},
    {"trailing line comment", "SELECT 1; -- the end", 1, 1, 1},
    {"trailing block comment", "SELECT 1; /* the end */", 1, 1, 1},
    {"comment left open", "SELECT 1; /* open; x", 1, 1, 1},
    // The ; itself.
    {"UNION before the ;", "SELECT a FROM t UNION SELECT b FROM u; DELETE FROM t", 2, 2, 2},
    {"no blank after the ;", "SELECT a FROM t;DELETE FROM t", 2, 2, 2},
    {"the SQL pane's batch", "SELECT * FROM t WHERE id <= 3; DELETE FROM t WHERE id = 4", 2, 2, 2},
    {"a lone ;", ";", 0, 0, 0},
    {"empty statements", "SELECT 1;;", 1, 1, 1},
    {"parentheses", "SELECT (1; 2)", 2, 1, 2},
    // Quotes.
    {"quotes doubled", "SELECT 'it'';', \"a\"\";b\"; SELECT 2", 2, 2, 2},
    {"E string", "SELECT E'\\'; DELETE FROM t; --'", 2, 1, 1},
    // E'' after a statement's first four names, where the text is read in runs.
    {"e'' after four names", "SELECT a, b, c, d, e'\\';' ; SELECT 2", 2, 2, 2},
    {"E'' after four names", "SELECT a, b, c, d, E'\\';' ; SELECT 2", 2, 2, 2},
    {"e'' with a doubled quote", "SELECT a, b, c, d, e'\\'';' ; SELECT 2", 2, 2, 2},
    {"e'' after longer names", "SELECT ab, cde, f, ghij, e'\\';' ; SELECT 2", 2, 2, 2},
    {"e'' after six names, no blanks", "SELECT a,b,c,d,f,g,e'\\';';SELECT 2", 2, 2, 2},
    {"e'' in a WHERE", "SELECT x FROM t WHERE a = e'\\';' ; SELECT 2", 2, 2, 2},
    {"backslash in a string", "SELECT 'a\\'; SELECT 2; -- '", 2, 2, 1},
    {"backticks", "SELECT `a;b` FROM t; SELECT 2", 3, 3, 2},
    {"quote left open", "SELECT 1; SELECT 'open; x", 2, 2, 2},
    // Dollar quotes.
    {"$tag$ body", "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $body$ BEGIN RETURN 1; END $body$; SELECT 2", 3,
     2, 3},
    {"$$ inside $a$", "SELECT $a$ x $$ ; $a$; SELECT 2", 3, 2, 3},
    {"$$ after a number", "SELECT 1$$;$$", 2, 1, 2},
    {"$$ after a double-byte name", "SELECT 1 AS 表$$; DELETE FROM t; SELECT 1 AS 表$$", 3, 3, 3},
    // Routine bodies.
    {"BEGIN ATOMIC body",
     "CREATE FUNCTION f() RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n  SELECT 1;\n  SELECT CASE WHEN true THEN 2 END;\nEND;\n"
     "SELECT 3",
     4, 2, 4},
    {"stored procedure", "CREATE DEFINER = 'u'@'%' PROCEDURE p()\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND", 3, 3, 3, true},
    // Double-byte text: 表 (0x95 0x5C) and ソ (0x83 0x5C) end in the byte of a backslash.
    {"trail bytes 0x5C", "SELECT '表', 'ソ'; SELECT E'表', 表 FROM ソ; SELECT 2", 3, 3, 3},
    {"full-width blank before SELECT", "　SELECT 1; SELECT 2", 2, 2, 2},
    {"full-width blank after the ;", "SELECT 1;　", 2, 2, 2},
};

class StatementEnds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("QM_PG_PORT").empty() || Env("QM_MARIA_PORT").empty())
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    if (std::system("command -v psql >/dev/null && command -v mariadb >/dev/null") != 0)
      GTEST_FAIL() << "psql and the mariadb client are needed";
    dir_ = testing::TempDir() + "qm_statement_ends";
    [[maybe_unused]] int rc = std::system(("mkdir -p '" + dir_ + "'").c_str());
    // Passwords go by the environment; whatever a text would change is refused: a
    // read-only transaction on PostgreSQL, no database on MariaDB.
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
    setenv("PGOPTIONS", "-c default_transaction_read_only=on", 1);
    setenv("PGCLIENTENCODING", "UTF8", 1);
    setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PGOPTIONS");
    unsetenv("PGCLIENTENCODING");
  }

  std::string File(const std::string& text) {
    const std::string path = dir_ + "/case.sql";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::vector<std::string> Psql(const std::string& text) {
    const std::string log = dir_ + "/psql.log";
    std::remove(log.c_str());
    Output("psql -X -q -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " + Env("QM_TEST_DB_USER") + " -d " +
           Env("QM_TEST_DB_NAME") + " -v ON_ERROR_STOP=0 -o /dev/null -L '" + log + "' -f '" + File(text) +
           "' 2>/dev/null");
    return PsqlQueries(ReadFile(log));
  }
  std::vector<std::string> Maria(const std::string& text) {
    return MariaStatements(Output("mariadb --no-defaults -h 127.0.0.1 -P " + Env("QM_MARIA_PORT") + " -u " +
                                  Env("QM_TEST_DB_USER") + " --default-character-set=utf8mb4 -vvv --force < '" +
                                  File(text) + "' 2>/dev/null"));
  }
  std::string dir_;
};

TEST_F(StatementEnds, EveryDialectCutsWhereItsClientCuts) {
  struct Engine {
    const char* name;
    SqlDialect dialect;
    const char* driver;
  };
  const Engine engines[] = {{"generic", SqlDialect::Generic, ""},
                            {"PostgreSQL", SqlDialect::PostgreSql, "PostgreSQL Unicode"},
                            {"MySQL", SqlDialect::MySql, "MySQL (MariaDB Connector)"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    const AnsiString text = qm::rtl::Utf8ToCp932(c.text);
    const std::vector<std::string> psql = Psql(c.text), maria = Maria(c.text);
    EXPECT_EQ(static_cast<int>(psql.size()), c.pg) << "psql sent the statements otherwise than the case says";
    EXPECT_EQ(static_cast<int>(maria.size()), c.mysql) << "mariadb sent the statements otherwise than the case says";
    for (const Engine& e : engines) {
      SCOPED_TRACE(e.name);
      const int expected = e.dialect == SqlDialect::Generic ? c.generic
                           : e.dialect == SqlDialect::PostgreSql ? c.pg
                                                                  : c.mysql;
      const std::vector<qm::db::StatementSpan> spans = qm::db::CutStatements(text, e.dialect);
      const int scanned = e.dialect == SqlDialect::MySql && c.mysqlServer >= 0 ? c.mysqlServer : expected;
      EXPECT_EQ(static_cast<int>(spans.size()), scanned);
      // The pieces that are statements: not the rest of a file whose comment never closes,
      // nor what holds only a comment (psql sends it, as it sends every piece, but the
      // log above leaves those out).
      std::vector<qm::core::CutStatement> cut;
      for (qm::core::CutStatement& piece : qm::core::CutStatementFile(Lines(text), "\n", e.dialect))
        if (piece.kind != qm::core::CutKind::UnclosedComment && !qm::db::CutStatements(piece.runText, e.dialect).empty())
          cut.push_back(std::move(piece));
      EXPECT_EQ(static_cast<int>(cut.size()), expected) << "statement-file cutter";
      // The SQL pane, a job's statement: a second statement, but for a stored program on MySQL.
      const bool more = scanned > 1 && !(c.storedProgram && e.dialect == SqlDialect::MySql);
      EXPECT_EQ(qm::db::ShapeOfStatement(text, e.dialect).more, more);
      EXPECT_EQ(AnalyserSeesMore(text, e.driver), more) << "statement analyser";
      // The texts, as each client sent them: psql keeps the comments inside a statement,
      // the mariadb client drops them as the cutter does.
      if (e.dialect == SqlDialect::PostgreSql && spans.size() == psql.size()) {
        for (size_t i = 0; i < spans.size(); ++i) {
          const size_t stop = spans[i].terminator == std::string_view::npos ? text.size() : spans[i].terminator;
          EXPECT_EQ(qm::rtl::Cp932ToUtf8(TrimRightText(text.substr(spans[i].begin, stop - spans[i].begin))), psql[i]);
        }
      }
      if (e.dialect == SqlDialect::MySql && cut.size() == maria.size()) {
        for (size_t i = 0; i < cut.size(); ++i)
          EXPECT_EQ(Squeezed(qm::rtl::Cp932ToUtf8(cut[i].runText)), Squeezed(maria[i]));
      }
    }
  }
}

// The server's own statement file (Debian's mariadb-server-core) opens its statements
// with "---" lines: the cutter sends what the mariadb client sends. Run as the test user,
// who may change nothing there, every statement fails and nothing changes.
TEST_F(StatementEnds, TheMariaDbServersOwnFileCutsAsItsClientCutsIt) {
  const std::string path = "/usr/share/mysql/mysql_test_db.sql";
  const std::string text = ReadFile(path);
  if (text.empty()) GTEST_SKIP() << path << " is not installed";
  const std::vector<std::string> maria = Maria(text);
  const std::vector<qm::core::CutStatement> cut =
      qm::core::CutStatementFile(Lines(qm::rtl::Utf8ToCp932(text)), "\n", SqlDialect::MySql);
  ASSERT_GT(maria.size(), 2u);
  ASSERT_EQ(cut.size(), maria.size());
  for (size_t i = 0; i < cut.size(); ++i) {
    SCOPED_TRACE(maria[i]);
    EXPECT_EQ(Squeezed(qm::rtl::Cp932ToUtf8(cut[i].runText)), Squeezed(maria[i]));
  }
}

}  // namespace
