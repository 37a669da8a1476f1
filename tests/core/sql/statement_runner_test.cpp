/*
 * Pins down, by tables of input and expected output, the text work around running a statement:
 * wrapping a query or table in a row count, joining editor lines into the text sent, parsing a
 * procedure call, and quoting and storing table names. Each test calls plain functions and
 * compares strings or small structs, with no database connection. The joining and procedure-call
 * tests share one helper that gives lines the terminators they carry in storage.
 */
#include <gtest/gtest.h>

#include "core/StatementRunner.h"

using namespace qm::core;

namespace {
// Works on its own copy of the lines: each but the last gets CR LF, the last gets two NUL bytes.
// {"a", "b"} becomes "a\r\n" and "b\0\0"; an empty list stays empty.
std::vector<AnsiString> Stored(std::vector<AnsiString> lines) {
  // The explicit length 2 is needed: built from the bare literal, the string would end at its
  // first NUL and add nothing.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] += (i + 1 == lines.size()) ? AnsiString("\0\0", 2) : "\r\n";
  return lines;
}
}  // namespace

TEST(StatementRunner, CountStatements) {
  // The query becomes a derived table, and the alias X is there because MySQL, for one, rejects a
  // derived table without a name. One blank goes before the first line and one after the last.
  EXPECT_EQ(BuildCountOfStatement({"SELECT a", "FROM t"}),
            (std::vector<AnsiString>{" SELECT COUNT(*)          ", "        FROM  (", " SELECT a", "FROM t ", " ) X"}));
  // Its lines as they are but at its two ends: a text over lines keeps its blanks.
  EXPECT_EQ(BuildCountOfStatement({" SELECT 'a  ", " b' AS x FROM t "}),
            (std::vector<AnsiString>{" SELECT COUNT(*)          ", "        FROM  (", "  SELECT 'a  ", " b' AS x FROM t  ",
                                     " ) X"}));
  // The name goes in exactly as given, so the caller must have quoted it already.
  EXPECT_EQ(BuildCountOfTable("\"EMP\""), (std::vector<AnsiString>{" SELECT COUNT(*)          ", "        FROM \"EMP\" "}));
}

TEST(StatementRunner, EveryPathsTextHasOneLineBreakAndOneRuleForTheFinalSemicolon) {
  using qm::db::SqlDialect;
  struct Case {
    const char* title;
    std::vector<AnsiString> lines;
    SqlDialect dialect;
    // Outside Oracle the text ends in one "\n" and keeps its final ";". For Oracle the final ";"
    // or the "/" line goes, and the line break with it. CR LF and a lone CR both become "\n", even
    // inside a quoted string.
    AnsiString sent;
  } cases[] = {
      {"pane lines", Stored({"UPDATE t", "SET a = 1"}), SqlDialect::PostgreSql, "UPDATE t\nSET a = 1\n"},
      {"one empty line", Stored({""}), SqlDialect::MySql, "\n"},
      {"lines without terminators", {" SELECT a ", " FROM t "}, SqlDialect::MySql, " SELECT a \n FROM t \n"},
      {"a CR LF inside a line", {"SELECT 'x\r\ny'"}, SqlDialect::PostgreSql, "SELECT 'x\ny'\n"},
      {"a CR inside a line", {"SELECT 'x\ry'"}, SqlDialect::PostgreSql, "SELECT 'x\ny'\n"},
      {"blanks before a break kept", Stored({"SELECT 'a  ", " b'"}), SqlDialect::MySql, "SELECT 'a  \n b'\n"},
      {"the final ; elsewhere", Stored({"SELECT 1;"}), SqlDialect::PostgreSql, "SELECT 1;\n"},
      {"the final ; on Oracle", Stored({"WITH x AS (SELECT 1 a FROM dual)", "SELECT a FROM x;"}), SqlDialect::Oracle,
       "WITH x AS (SELECT 1 a FROM dual)\nSELECT a FROM x"},
      {"Oracle's / line", Stored({"SELECT 1 FROM dual", "/"}), SqlDialect::Oracle, "SELECT 1 FROM dual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(SentText(c.lines, c.dialect), c.sent);
  }
}

TEST(StatementRunner, ParsesProcedureCalls) {
  struct Case {
    const char* title;
    std::vector<AnsiString> lines;
    // Zero-based offset just past the keyword and its blank: 5 after "EXEC ", 8 after "EXECUTE ".
    int column;
    AnsiString name;
    // Outer quotes are taken off and doubled ones halved, so 'it''s' arrives as it's. A quoted
    // '10' and a bare 10 would therefore look alike here.
    std::vector<AnsiString> args;
    // A bad name does not stop the parse: name and arguments are still filled in, and only this
    // flag tells the caller not to use them.
    bool valid;
  } cases[] = {
      {"simple", {"EXEC p1(10, 'abc');"}, 5, "p1", {"10", "abc"}, true},
      {"quoted blank and comma kept", {"EXEC p('a b, c', 2)"}, 5, "p", {"a b, c", "2"}, true},
      {"doubled quote", {"EXEC p('it''s')"}, 5, "p", {"it's"}, true},
      {"empty quoted value", {"EXEC p('', 1)"}, 5, "p", {"", "1"}, true},
      {"schema qualified", {"EXECUTE hr.raise_pay(7)"}, 8, "hr.raise_pay", {"7"}, true},
      {"no parentheses", {"EXEC refresh_all"}, 5, "refresh_all", {}, true},
      {"empty parentheses", {"EXEC p()"}, 5, "p", {}, true},
      {"over several lines", {"EXEC p(", "  1,", "  'x'", ")"}, 5, "p", {"1", "x"}, true},
      {"inner call kept whole", {"EXEC p(f(1), 2)"}, 5, "p", {"f(1)", "2"}, true},
      {"text after the call is ignored", {"EXEC p(1); DROP TABLE t"}, 5, "p", {"1"}, true},
      {"name that is no identifier", {"EXEC p;q(1)"}, 5, "pq", {"1"}, true},
      {"name with a quote", {"EXEC p'x(1)"}, 5, "p'x", {"1"}, false},
      {"name starting with a digit", {"EXEC 1p(1)"}, 5, "1p", {"1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ProcCall call = ParseProcCallText(Stored(c.lines), 0, c.column);
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.args, c.args);
    EXPECT_EQ(call.validName, c.valid);
  }
}

TEST(StatementRunner, IdentifiersAreQuotedForTheKindWithTheQuoteDoubled) {
  struct Case {
    DbKind kind;
    // The two forms differ in two ways: PostgreSQL splits a table name at the dot but keeps a
    // column name whole, and "*" stays bare only as a column. MySQL splits neither.
    AnsiString name, column, table;
  };
  const Case cases[] = {
      {DbKind::kPostgres, "id", "\"id\"", "\"id\""},
      {DbKind::kPostgres, "setval('s', 999) AS x, id", "\"setval('s', 999) AS x, id\"", "\"setval('s', 999) AS x, id\""},
      {DbKind::kPostgres, "a\"b", "\"a\"\"b\"", "\"a\"\"b\""},
      {DbKind::kPostgres, "s.Mixed Case", "\"s.Mixed Case\"", "\"s\".\"Mixed Case\""},
      {DbKind::kMySql, "a`b, c", "`a``b, c`", "`a``b, c`"},
      {DbKind::kMySql, "db.t", "`db.t`", "`db.t`"},
      {DbKind::kMySql, "x\"y\\", "`x\"y\\`", "`x\"y\\`"},
      {DbKind::kOracle, "EMP", "\"EMP\"", "\"EMP\""},
      // A trail byte equal to the quote is not a quote: "表" ends in 0x5C, "ー" in 0x5B,
      // and 0x81 0x60 ("～") holds a backtick as its trail byte.
      {DbKind::kMySql, "\x81\x60", "`\x81\x60`", "`\x81\x60`"},
      {DbKind::kPostgres, "*", "*", "\"*\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ColumnItem(c.kind, c.name), c.column);
    EXPECT_EQ(QuoteTableName(c.kind, c.name), c.table);
    if (c.name != "*") {
      // The column form is used because it is one quoted name; a PostgreSQL table form can be two
      // joined by a dot, such as "s"."Mixed Case".
      EXPECT_EQ(UnquoteIdentifier(c.column), c.name);
    }
  }
  EXPECT_EQ(IdentifierQuote(DbKind::kMySql), "`");
  EXPECT_EQ(IdentifierQuote(DbKind::kGeneric), "\"");
  // A quote of one blank means no quoting, so the name comes back bare, not as " a ".
  EXPECT_EQ(QuoteIdentifier("a", " "), "a");
  // Not one whole quoted name: as it is.
  for (const AnsiString& text : {AnsiString("\"a\"b\""), AnsiString("\"a"), AnsiString("a\""), AnsiString("`a\""),
                                 AnsiString("x"), AnsiString("\"")})
    EXPECT_EQ(UnquoteIdentifier(text), text) << text;
}

TEST(StatementRunner, StoredImportTablesReadBackAsTheSameTable) {
  struct Case {
    DbKind kind;
    TableName name;
    // PostgreSQL's unquoted form is split at its first dot: s.a.b reads as schema s, table a.b.
    // Schema x.y with table t would read back as x and y.t, hence the quotes. MySQL's unquoted
    // form is not split, so a schema there forces the quoted form, with double quotes rather than
    // backticks.
    AnsiString stored;
  };
  const Case cases[] = {
      // As the tree names them where that reads back the same.
      {DbKind::kPostgres, {"public", "emp"}, "public.emp"},
      {DbKind::kPostgres, {"s", "Mixed Case"}, "s.Mixed Case"},
      {DbKind::kPostgres, {"s", "a.b"}, "s.a.b"},
      {DbKind::kMySql, {"", "db.t"}, "db.t"},
      {DbKind::kGeneric, {"", "EMP"}, "EMP"},
      // Else each part quoted.
      {DbKind::kPostgres, {"x.y", "t"}, "\"x.y\".\"t\""},
      {DbKind::kPostgres, {"", "a.b"}, "\"a.b\""},
      {DbKind::kMySql, {"db", "t"}, "\"db\".\"t\""},
      {DbKind::kPostgres, {"s", " padded "}, "\"s\".\" padded \""},
      {DbKind::kMySql, {"", "\"q\""}, "\"\"\"q\"\"\""},
      {DbKind::kPostgres, {"", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(StoredTableName(c.kind, c.name), c.stored);
    // Reads the expected literal, not the writer's result, so writing and reading are each checked
    // against the same fixed text.
    const TableName back = ReadStoredTableName(c.kind, c.stored);
    EXPECT_EQ(back.schema, c.name.schema);
    EXPECT_EQ(back.table, c.name.table);
  }
  // Files written before: the tree's form, or the table alone.
  struct Old {
    DbKind kind;
    AnsiString stored;
    TableName name;
  };
  // Checked for reading only. Without a dot the schema is empty; with one, only PostgreSQL splits,
  // so "A.B" stays a single table name for the generic kind.
  const Old old[] = {{DbKind::kPostgres, "emp", {"", "emp"}},
                     {DbKind::kPostgres, "s.Mixed Case", {"s", "Mixed Case"}},
                     {DbKind::kMySql, "db.t", {"", "db.t"}},
                     {DbKind::kGeneric, "A.B", {"", "A.B"}}};
  for (const Old& o : old) {
    SCOPED_TRACE(o.stored);
    const TableName back = ReadStoredTableName(o.kind, o.stored);
    EXPECT_EQ(back.schema, o.name.schema);
    EXPECT_EQ(back.table, o.name.table);
  }
}
