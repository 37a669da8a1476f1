// Where a statement's text ends and whether it is one statement, read as PostgreSQL reads it.
#include <gtest/gtest.h>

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
    const auto shape = ShapeOfStatement(sql);
    EXPECT_EQ(shape.single, c.single);
    if (c.single) {
      EXPECT_EQ(sql.substr(0, shape.end), c.kept);
    }
    EXPECT_EQ(shape.firstWord, c.first);
  }
}
