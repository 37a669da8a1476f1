// Where a statement's text ends and whether it is one statement, read as PostgreSQL reads it.
#include <gtest/gtest.h>

#include <utility>

#include "platform/db/SqlText.h"

using qm::db::ShapeOfStatement;

TEST(SqlText, OneStatementItsEndAndItsFirstWord) {
  struct Case {
    const char* sql;
    bool single;
    const char* kept;  // the text up to its end
    const char* first;
  };
  const Case cases[] = {
      {"SELECT 1", true, "SELECT 1", "SELECT"},
      {"select 1;", true, "select 1", "SELECT"},
      {"SELECT 1 ;  -- done\n  ; /* and */ ", true, "SELECT 1", "SELECT"},
      {"  -- a note\n  with x as (select 1) table x", true, "  -- a note\n  with x as (select 1) table x", "WITH"},
      {"(SELECT 1) UNION (SELECT 2);", true, "(SELECT 1) UNION (SELECT 2)", "("},
      {"SELECT 1; DELETE FROM t", false, "SELECT 1; DELETE FROM t", "SELECT"},
      {"SELECT 1;\n-- only a comment after", true, "SELECT 1", "SELECT"},
      // Quotes and comments hold their ";" and comment markers.
      {"SELECT 'a;b', \"c;d\" FROM t", true, "SELECT 'a;b', \"c;d\" FROM t", "SELECT"},
      {"SELECT 'it''s; fine'", true, "SELECT 'it''s; fine'", "SELECT"},
      {"SELECT E'a\\'; b'", true, "SELECT E'a\\'; b'", "SELECT"},
      {"SELECT 'a\\'; DELETE FROM t; --'", false, "SELECT 'a\\'; DELETE FROM t; --'", "SELECT"},
      {"SELECT $$a; b$$, $q$ $$ ; $q$", true, "SELECT $$a; b$$, $q$ $$ ; $q$", "SELECT"},
      {"SELECT $1; SELECT 2", false, "SELECT $1; SELECT 2", "SELECT"},
      {"SELECT a$b; x", false, "SELECT a$b; x", "SELECT"},
      {"SELECT 1 /* a /* nested; */ still; */ ;", true, "SELECT 1", "SELECT"},
      {"SELECT /* a /* nested; */ still; */ 1; 2", false, "", "SELECT"},
      {"SELECT '--', 1 -- x ; y\n", true, "SELECT '--', 1", "SELECT"},
      // Left open: not known to be one statement.
      {"SELECT 'open; DELETE", false, "SELECT 'open; DELETE", "SELECT"},
      {"SELECT 1 /* open", false, "SELECT 1", "SELECT"},
      {"SELECT $x$ open", false, "SELECT $x$ open", "SELECT"},
      // A trail byte of a double-byte character is never a quote or an E.
      {"SELECT '\x95\x5c'; SELECT 2", false, "SELECT '\x95\x5c'; SELECT 2", "SELECT"},  // 表 ends in 0x5C
      {"SELECT \x83\x45'a\\', 'b'", true, "SELECT \x83\x45'a\\', 'b'", "SELECT"},  // エ ends in 'E'
      {"", true, "", ""},
      {";", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string_view sql = c.sql;
    const auto shape = ShapeOfStatement(sql, qm::db::SqlDialect::PostgreSql);
    EXPECT_EQ(shape.single, c.single);
    if (c.single) {
      EXPECT_EQ(sql.substr(0, shape.end), c.kept);
    }
    EXPECT_EQ(shape.firstWord, c.first);
  }
}

// The same questions by the rule of each kind of database: where the first statement ends
// and whether another follows, as its server is given the whole text.
TEST(SqlText, EachDialectEndsTheFirstStatementByItsOwnRule) {
  using qm::db::SqlDialect;
  struct Case {
    const char* sql;
    SqlDialect dialect;
    bool more;
    const char* kept;  // the text up to its end
    const char* first;
  };
  const SqlDialect pg = SqlDialect::PostgreSql, my = SqlDialect::MySql, generic = SqlDialect::Generic,
                   oracle = SqlDialect::Oracle, sqlite = SqlDialect::Sqlite;
  const Case cases[] = {
      // "表$$" is a name to PostgreSQL (表 is 0x95 0x5C): no dollar quote opens.
      {"SELECT 1 AS \x95\x5c$$; DELETE FROM t; SELECT 1 AS \x95\x5c$$", pg, true, "SELECT 1 AS \x95\x5c$$", "SELECT"},
      {"SELECT 1$$;$$", pg, false, "SELECT 1$$;$$", "SELECT"},  // after a number it opens one
      // A full-width blank (0x81 0x40) is part of the name it stands before.
      {"\x81\x40SELECT 1", pg, false, "\x81\x40SELECT 1", "\x81\x40SELECT"},
      {"SELECT 1;\x81\x40", pg, true, "SELECT 1", "SELECT"},
      {"SELECT a FROM t /* x /* y */ ; */", pg, false, "SELECT a FROM t", "SELECT"},
      {"SELECT a FROM t /* x /* y */ ; */", my, true, "SELECT a FROM t", "SELECT"},
      {"SELECT (1; 2)", pg, false, "SELECT (1; 2)", "SELECT"},
      {"SELECT (1; 2)", my, true, "SELECT (1", "SELECT"},
      {"SELECT a FROM t;DELETE FROM t", generic, true, "SELECT a FROM t", "SELECT"},
      {"SELECT a FROM t UNION SELECT b FROM u; DELETE FROM t", generic, true, "SELECT a FROM t UNION SELECT b FROM u",
       "SELECT"},
      // MySQL's comments and quotes.
      {"SELECT id FROM t WHERE id <= 2 ORDER BY id # c;d", my, false, "SELECT id FROM t WHERE id <= 2 ORDER BY id",
       "SELECT"},
      {"SELECT id FROM t WHERE id <= 2 ORDER BY id # c;d", pg, true, "SELECT id FROM t WHERE id <= 2 ORDER BY id # c",
       "SELECT"},
      {"SELECT 4 --x; SELECT 5", my, true, "SELECT 4 --x", "SELECT"},
      {"SELECT 4 --\tx; SELECT 5", my, false, "SELECT 4", "SELECT"},
      {"SELECT 'a\\'; b', \"c\\\"; d\", `e;f` ; -- end", my, false, "SELECT 'a\\'; b', \"c\\\"; d\", `e;f`", "SELECT"},
      {"SELECT '\x83\x5c'; SELECT 2", my, true, "SELECT '\x83\x5c'", "SELECT"},  // ソ ends in 0x5C
      {"SELECT /*+ x; */ 1", my, false, "SELECT /*+ x; */ 1", "SELECT"},
      // A stored program's definition is one statement to the MySQL server, whatever its body holds.
      {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END;", my, false,
       "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CREATE"},
      {"create or replace definer = 'u'@'%' procedure p() begin select 1; end", my, false,
       "create or replace definer = 'u'@'%' procedure p() begin select 1; end", "CREATE"},
      {"CREATE DEFINER=CURRENT_USER() FUNCTION f() RETURNS INT BEGIN RETURN 1; END", my, false,
       "CREATE DEFINER=CURRENT_USER() FUNCTION f() RETURNS INT BEGIN RETURN 1; END", "CREATE"},
      {"CREATE DEFINER=root@localhost TRIGGER g BEFORE INSERT ON t FOR EACH ROW BEGIN SET @a = 1; END", my, false,
       "CREATE DEFINER=root@localhost TRIGGER g BEFORE INSERT ON t FOR EACH ROW BEGIN SET @a = 1; END", "CREATE"},
      {"CREATE /* c */ AGGREGATE FUNCTION f(x INT) RETURNS INT BEGIN RETURN 1; END", my, false,
       "CREATE /* c */ AGGREGATE FUNCTION f(x INT) RETURNS INT BEGIN RETURN 1; END", "CREATE"},
      {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; DELETE FROM u; END", my, false,
       "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; DELETE FROM u; END", "CREATE"},
      // Anything else is not.
      {"CREATE DEFINER = 'u'@'%' VIEW v AS SELECT 1; DELETE FROM t", my, true,
       "CREATE DEFINER = 'u'@'%' VIEW v AS SELECT 1", "CREATE"},
      {"SELECT 1; CREATE PROCEDURE p() BEGIN SELECT 1; END", my, true, "SELECT 1", "SELECT"},
      {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", generic, true, "CREATE PROCEDURE p() BEGIN SELECT 1",
       "CREATE"},
      // A stored program ends where its body does: a statement after it is a second one.
      {"CREATE PROCEDURE p() SELECT 1; DELETE FROM t", my, true, "CREATE PROCEDURE p() SELECT 1", "CREATE"},
      {"CREATE PROCEDURE p() BEGIN SELECT 1; END; DELETE FROM t", my, true,
       "CREATE PROCEDURE p() BEGIN SELECT 1; END", "CREATE"},
      {"CREATE FUNCTION f(a INT) RETURNS INT RETURN IF(a, 1, 2); SELECT 2", my, true,
       "CREATE FUNCTION f(a INT) RETURNS INT RETURN IF(a, 1, 2)", "CREATE"},
      {"CREATE PROCEDURE IF NOT EXISTS p() IF 1 THEN SELECT 1; ELSE SELECT 2; END IF;", my, false,
       "CREATE PROCEDURE IF NOT EXISTS p() IF 1 THEN SELECT 1; ELSE SELECT 2; END IF", "CREATE"},
      {"CREATE FUNCTION f() RETURNS VARCHAR(5) REPEAT SET @a = 1; UNTIL 1 END REPEAT", my, false,
       "CREATE FUNCTION f() RETURNS VARCHAR(5) REPEAT SET @a = 1; UNTIL 1 END REPEAT", "CREATE"},
      {"CREATE PROCEDURE p() l: LOOP LEAVE l; END LOOP l; CALL p()", my, true,
       "CREATE PROCEDURE p() l: LOOP LEAVE l; END LOOP l", "CREATE"},
      {"CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW FOR i IN 1..2 DO SET @a = i; END FOR", my, false,
       "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW FOR i IN 1..2 DO SET @a = i; END FOR", "CREATE"},
      {"CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END; "
       "SELECT CASE WHEN 1 THEN 2 END; WHILE 0 DO SELECT 1; END WHILE; END",
       my, false,
       "CREATE PROCEDURE p() BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN END; "
       "SELECT CASE WHEN 1 THEN 2 END; WHILE 0 DO SELECT 1; END WHILE; END",
       "CREATE"},
      // MariaDB's compound statement; a plain BEGIN starts a transaction.
      {"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END;", my, false, "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", "BEGIN"},
      {"BEGIN NOT ATOMIC SELECT 1; END; SELECT 2", my, true, "BEGIN NOT ATOMIC SELECT 1; END", "BEGIN"},
      {"BEGIN; SELECT 1; END", my, true, "BEGIN", "BEGIN"},
      // Oracle's PL/SQL units run to a "/" line or the end, their last ";" with them.
      {"BEGIN NULL; END;", oracle, false, "BEGIN NULL; END;", "BEGIN"},
      {"DECLARE n NUMBER; BEGIN SELECT 1 INTO n FROM dual; END;\n", oracle, false,
       "DECLARE n NUMBER; BEGIN SELECT 1 INTO n FROM dual; END;", "DECLARE"},
      {"CREATE OR REPLACE PROCEDURE p IS BEGIN UPDATE t SET a = 1; END;", oracle, false,
       "CREATE OR REPLACE PROCEDURE p IS BEGIN UPDATE t SET a = 1; END;", "CREATE"},
      {"CREATE OR REPLACE NONEDITIONABLE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;\n/\n", oracle, false,
       "CREATE OR REPLACE NONEDITIONABLE FUNCTION f RETURN NUMBER IS BEGIN RETURN 1; END;", "CREATE"},
      {"create package k as procedure q; end k;", oracle, false, "create package k as procedure q; end k;", "CREATE"},
      {"CREATE TYPE BODY y AS MEMBER FUNCTION m RETURN NUMBER IS BEGIN RETURN 1; END; END;", oracle, false,
       "CREATE TYPE BODY y AS MEMBER FUNCTION m RETURN NUMBER IS BEGIN RETURN 1; END; END;", "CREATE"},
      {"BEGIN NULL; END;\n/\nSELECT 1 FROM dual", oracle, true, "BEGIN NULL; END;", "BEGIN"},
      {"UPDATE t SET a = 1;", oracle, false, "UPDATE t SET a = 1", "UPDATE"},
      {"SELECT 4\n / 2 FROM dual", oracle, false, "SELECT 4\n / 2 FROM dual", "SELECT"},
      {"SELECT 1 FROM dual\n /\nSELECT 2 FROM dual", oracle, true, "SELECT 1 FROM dual", "SELECT"},
      {"CREATE TABLE t (a NUMBER); DROP TABLE t", oracle, true, "CREATE TABLE t (a NUMBER)", "CREATE"},
      {"BEGIN NULL; END;", generic, true, "BEGIN NULL", "BEGIN"},
      // SQLite's trigger body.
      {"CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO log VALUES (1); END;", sqlite, false,
       "CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO log VALUES (1); END", "CREATE"},
      {"CREATE TEMPORARY TRIGGER IF NOT EXISTS g AFTER INSERT ON t BEGIN SELECT CASE 1 WHEN 1 THEN 2 END; END; "
       "SELECT 3",
       sqlite, true,
       "CREATE TEMPORARY TRIGGER IF NOT EXISTS g AFTER INSERT ON t BEGIN SELECT CASE 1 WHEN 1 THEN 2 END; END",
       "CREATE"},
      {"BEGIN; DELETE FROM t; END;", sqlite, true, "BEGIN", "BEGIN"},
      // As the sqlite3 shell: bracketed and back-quoted names, comments that do not nest,
      // END as a name in a trigger's body, "go" and "/" lines.
      {"INSERT INTO t SELECT 2 AS [a;b], 8 AS `c;d`, `e``;` FROM t", sqlite, false,
       "INSERT INTO t SELECT 2 AS [a;b], 8 AS `c;d`, `e``;` FROM t", "INSERT"},
      {"/* x /* y */ SELECT 3; SELECT 4", sqlite, true, "/* x /* y */ SELECT 3", "SELECT"},
      {"CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO t2 SELECT end FROM t2; END; SELECT 1", sqlite, true,
       "CREATE TRIGGER g AFTER INSERT ON t BEGIN INSERT INTO t2 SELECT end FROM t2; END", "CREATE"},
      {"EXPLAIN CREATE TEMP TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END", sqlite, false,
       "EXPLAIN CREATE TEMP TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END", "EXPLAIN"},
      {"SELECT 1\n  go \nSELECT 2", sqlite, true, "SELECT 1", "SELECT"},
      {"SELECT 1\n/\nSELECT 2", sqlite, true, "SELECT 1", "SELECT"},
      {"SELECT 1 AS go, 2 / 1", sqlite, false, "SELECT 1 AS go, 2 / 1", "SELECT"},
      // As sqlplus: q-quotes, REM lines, WITH FUNCTION, a label, Java source, a "." line.
      {"SELECT q'[it's ; here]' AS a, q'{b;}', Q'<c;>', nq'!d';!' FROM dual", oracle, false,
       "SELECT q'[it's ; here]' AS a, q'{b;}', Q'<c;>', nq'!d';!' FROM dual", "SELECT"},
      {"REM a comment; here\nSELECT 1 FROM dual", oracle, false, "REM a comment; here\nSELECT 1 FROM dual", "SELECT"},
      {"WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\nSELECT f(1) FROM dual\n/\n", oracle, false,
       "WITH FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;\nSELECT f(1) FROM dual", "WITH"},
      {"WITH t AS (SELECT 1 a FROM dual) SELECT a FROM t; SELECT 2 FROM dual", oracle, true,
       "WITH t AS (SELECT 1 a FROM dual) SELECT a FROM t", "WITH"},
      {"<<lbl>> BEGIN NULL; END;", oracle, false, "<<lbl>> BEGIN NULL; END;", ""},
      {"CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED h AS class h { int f() { return 1; } };", oracle, false,
       "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED h AS class h { int f() { return 1; } };", "CREATE"},
      {"BEGIN NULL; END;\n.\nSELECT 1 FROM dual", oracle, true, "BEGIN NULL; END;", "BEGIN"},
      {"SELECT a.b FROM t. u", oracle, false, "SELECT a.b FROM t. u", "SELECT"},
      {"/* x /* y */ SELECT 1 FROM dual; */", oracle, true, "/* x /* y */ SELECT 1 FROM dual", "SELECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string_view sql = c.sql;
    const auto shape = ShapeOfStatement(sql, c.dialect);
    EXPECT_EQ(shape.more, c.more);
    EXPECT_EQ(shape.single, c.more ? false : true);
    EXPECT_EQ(sql.substr(0, shape.end), c.kept);
    EXPECT_EQ(shape.firstWord, c.first);
  }
}

TEST(SqlText, AWordCountsOutsideQuotesAndCommentsOnly) {
  // As the MySQL client reads the text.
  const std::pair<const char*, bool> cases[] = {
      {"SELECT k FROM t GROUP BY k WITH ROLLUP", true},
      {"select k from t group by k with rollup;", true},
      {"SELECT 'WITH ROLLUP' AS r", false},
      {"SELECT `rollup` FROM t", false},
      {"SELECT 1 -- WITH ROLLUP", false},
      {"SELECT 1 # ROLLUP", false},
      {"SELECT 1 /* ROLLUP */", false},
      {"SELECT k FROM t GROUP BY k /*!50000 WITH ROLLUP */", true},  // executable comment
      {"SELECT rollups, unrolled FROM t", false},
      {"SELECT \"ROLLUP\"", false},
  };
  for (const auto& [sql, holds] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(qm::db::HoldsWord(sql, qm::db::SqlDialect::MySql, "ROLLUP"), holds);
  }
}

// A long quote or comment is passed over in runs: what ends it, what only seems to (a
// trail byte 0x5C, an escaped or doubled quote, a "$" that is no tag, a lone "*") and a
// double-byte character, each at every place against the runs' eight-byte steps, and
// the end where the text ends open.
TEST(SqlText, ALongQuoteOrCommentEndsWhereItsReaderEndsIt) {
  using qm::db::SqlDialect;
  struct Case {
    SqlDialect dialect;
    const char* open;
    const char* inner;  // after the filler, inside
    const char* close;
  };
  const SqlDialect pg = SqlDialect::PostgreSql, my = SqlDialect::MySql, oracle = SqlDialect::Oracle,
                   sqlite = SqlDialect::Sqlite;
  const Case cases[] = {
      {my, "'", "\x95\x5c", "'"},  // 表 ends in 0x5C: no escape
      {my, "'", "\\';", "'"},
      {my, "'", "\\\\", "'"},
      {my, "'", "'';", "'"},
      {my, "\"", "\\\";\x95\x5c", "\""},
      {my, "`", "\\", "`"},
      {my, "`", "``;", "`"},
      {pg, "'", "\\", "'"},  // a plain quote has no escape
      {pg, "'", "'';\x95\x5c", "'"},
      {pg, "E'", "\\';\x95\x5c\\\\", "'"},
      {pg, "\"", "\"\";", "\""},
      {pg, "$$", "$;$a", "$$"},
      {pg, "$t$", "$$;$tt$\x95\x5c", "$t$"},
      {pg, "/*", "*;/ /* ; */", "*/"},  // nested
      {my, "/*", "*;/ /* ;", "*/"},
      {sqlite, "[", "';\x95\x5c", "]"},
      {oracle, "q'[", "]x;'", "]'"},
      {oracle, "/*", "**;", "*/"},
  };
  for (const Case& c : cases) {
    for (size_t fill = 0; fill <= 17; ++fill) {
      for (const bool closed : {true, false}) {
        const std::string head = std::string("SELECT ") + c.open + std::string(fill, 'x') + c.inner +
                                 std::string(fill % 3, 'y') + (closed ? std::string(c.close) + " z" : "");
        const std::string sql = head + (closed ? "; SELECT 2" : "");
        SCOPED_TRACE(sql);
        const auto shape = ShapeOfStatement(sql, c.dialect);
        EXPECT_EQ(shape.more, closed);
        if (closed) {
          EXPECT_EQ(shape.end, head.size());
        }
      }
    }
  }
}
