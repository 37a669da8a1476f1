// Cutting a statement file into statements: comments dropped, quotes kept whole, text
// after the last ";" kept as a last statement.
#include <gtest/gtest.h>

#include <vector>

#include "core/StatementFileCutter.h"
#include "platform/rtl/AnsiString.h"

using qm::core::CutStatement;
using qm::core::CutStatementFile;
using qm::core::SqlDialect;

namespace {

std::vector<AnsiString> RunTexts(const std::vector<CutStatement>& cut) {
  std::vector<AnsiString> out;
  for (const CutStatement& s : cut) out.push_back(s.runText);
  return out;
}

TEST(StatementFileCutter, CutsAtSemicolonsOutsideCommentsAndQuotes) {
  struct Case {
    const char* what;
    std::vector<AnsiString> lines;
    SqlDialect dialect;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"block comment holding a semicolon", {"select 1 /* a; b */ from dual;"}, SqlDialect::Generic,
       {"select 1  from dual"}},
      {"nested block comments", {"/* x /* y; */ z; */ select 1;"}, SqlDialect::Generic, {" select 1"}},
      {"nested comment over lines", {"select 1 /* a", " ; /* b */ ;", "*/ from t;"}, SqlDialect::Generic,
       {"select 1  from t"}},
      {"line comment hides a semicolon", {"select 1 -- note; x", "from dual;"}, SqlDialect::Generic,
       {"select 1 \nfrom dual"}},
      {"empty line inside and between statements", {"select 1", "", "from dual;", "", "select 2;"},
       SqlDialect::Generic, {"select 1\n\nfrom dual", "select 2"}},
      {"empty statements", {";;  ; select 1;;"}, SqlDialect::Generic, {" select 1"}},
      {"single quotes hold a semicolon", {"select ';' from dual;"}, SqlDialect::Generic, {"select ';' from dual"}},
      {"doubled quote stays inside", {"select 'it''s; /* no */' x;"}, SqlDialect::Generic,
       {"select 'it''s; /* no */' x"}},
      {"quotes hold comment markers", {"select '--x;' ; select '/*' ; select 2;"}, SqlDialect::Generic,
       {"select '--x;' ", " select '/*' ", " select 2"}},
      {"double quotes hold a semicolon", {"select \"a;b\" from t;"}, SqlDialect::Generic, {"select \"a;b\" from t"}},
      {"a quoted text over lines keeps its blank line", {"insert into t values ('a", "", "b');"},
       SqlDialect::Generic, {"insert into t values ('a\n\nb')"}},
      {"dollar quotes on PostgreSQL",
       {"create function f() returns int as $$", "begin return 1; end;", "$$ language plpgsql;", "select 2;"},
       SqlDialect::PostgreSql,
       {"create function f() returns int as $$\nbegin return 1; end;\n$$ language plpgsql", "select 2"}},
      {"dollar quotes are plain text elsewhere", {"select $$a;b$$;"}, SqlDialect::Generic, {"select $$a", "b$$"}},
      {"tagged dollar quote holding $$", {"select $a$ x $$ ; $a$;"}, SqlDialect::PostgreSql,
       {"select $a$ x $$ ; $a$"}},
      {"a $1 parameter is no quote", {"select $1; select 2;"}, SqlDialect::PostgreSql, {"select $1", " select 2"}},
      {"escape string on PostgreSQL", {"select E'a\\';b';"}, SqlDialect::PostgreSql, {"select E'a\\';b'"}},
      {"backslash is plain in a standard string", {"select 'a\\'; select 2;"}, SqlDialect::PostgreSql,
       {"select 'a\\'", " select 2"}},
      {"backslash escapes and backquotes on MySQL", {"select 'a\\';b', `c;d`;"}, SqlDialect::MySql,
       {"select 'a\\';b', `c;d`"}},
      // "ソ" is 0x83 0x5C: its trail byte is no backslash.
      {"a trail byte 0x5C is no escape", {SJ("select 'ソ'; select 2;")}, SqlDialect::MySql,
       {SJ("select 'ソ'"), " select 2"}},
      {"stray end of comment stays text", {"select 1 */ x;"}, SqlDialect::Generic, {"select 1 */ x"}},
      {"comment left open drops the rest", {"select 1; /* open", "select 2;"}, SqlDialect::Generic, {"select 1"}},
      {"text after the last semicolon is a statement", {"select 1;", "select 2"}, SqlDialect::Generic,
       {"select 1", "select 2\n"}},
      {"no semicolon at all", {"-- only a comment", "update t set a = 1"}, SqlDialect::Generic,
       {"update t set a = 1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunTexts(CutStatementFile(c.lines, "\n", c.dialect)), c.expected);
  }
}

TEST(StatementFileCutter, DisplayTextUsesCrLfAndTheLastStatementIsMarkedUnterminated) {
  const auto cut = CutStatementFile({"select 1 -- c", "from dual;", "", "  update t", "set a = 1"}, "\r",
                                    SqlDialect::Generic);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].runText, "select 1 \rfrom dual");
  EXPECT_EQ(cut[0].displayText, "select 1 \r\nfrom dual");
  EXPECT_TRUE(cut[0].terminated);
  EXPECT_EQ(cut[0].firstLine, 1);
  EXPECT_EQ(cut[1].displayText, "  update t\r\nset a = 1\r\n");
  EXPECT_FALSE(cut[1].terminated);
  EXPECT_EQ(cut[1].firstLine, 4);
}

TEST(StatementFileCutter, BlankFileGivesNoStatement) {
  EXPECT_TRUE(CutStatementFile({}, "\n", SqlDialect::Generic).empty());
  EXPECT_TRUE(CutStatementFile({"", "  ", "/* c */", "-- d", ";"}, "\n", SqlDialect::Generic).empty());
}

}  // namespace
