#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/SelectItems.h"
#include "core/StatementAnalyzer.h"

using namespace qm::core;
using qm::db::SqlDialect;

namespace {

struct Cut {
  std::string modifiers;                // as ModifiersText gives them
  std::vector<std::string> items;       // each item's text as written, comments blanked
  std::vector<std::string> aliases;     // each item's alias as written ("" where none)
  std::vector<std::string> names;       // as the grid shows them
  std::vector<std::string> aliasNames;  // the server's names of the aliases
  std::string fromMark;                 // CutSelectListToFrom's, where the list ends at a FROM
};

constexpr long kMaria = 101119;  // a 10.11.19 server

Cut CutOf(std::string_view list, SqlDialect d, long version = kMaria) {
  const SelectListSpans spans = CutSelectList(list, d, version);
  Cut c;
  c.modifiers = std::string(ModifiersText(list, spans));
  for (const SelectItemSpan& s : spans.items) {
    const WrittenItem w = WrittenItemOfSpan(list, s, d, version);
    c.items.push_back(std::string(w.whole));
    c.aliases.push_back(std::string(w.alias));
    c.names.push_back(std::string(w.name));
    c.aliasNames.push_back(std::string(w.aliasName));
  }
  return c;
}

}  // namespace

// Items are the user's characters between the commas the server reads: blanks, line
// breaks and quotes as typed, a comment replaced by one blank; the text of a versioned
// comment the server runs is statement text, one it skips a comment.
TEST(SelectItems, ItemsAreSpansOfTheUsersText) {
  const SqlDialect pg = SqlDialect::PostgreSql, my = SqlDialect::MySql, ora = SqlDialect::Oracle,
                   lite = SqlDialect::Sqlite;
  struct Case {
    const char* title;
    const char* list;
    SqlDialect dialect;
    std::vector<std::string> items;
  } cases[] = {
      {"blanks around operators", " id - -1 AS x, -a - -b y, 'v' || -id ", pg, {"id - -1 AS x", "-a - -b y", "'v' || -id"}},
      {"no blanks", " id*2,a/b", pg, {"id*2", "a/b"}},
      {"brackets and quotes hold commas", " f(a, 'x,y'), \"a,b\" c, $$p,q$$ ", pg, {"f(a, 'x,y')", "\"a,b\" c", "$$p,q$$"}},
      {"a comment between tokens leaves a blank", " a/**/b, c--x,\r\n+1 ", pg, {"a b", "c\r\n+1"}},
      {"a line break kept", " CASE\r\nWHEN a = 1 THEN 2 END AS k ", pg, {"CASE\r\nWHEN a = 1 THEN 2 END AS k"}},
      {"MySQL: -- before a character is an operator", " id --1, v # c, w\n, w2 ", my, {"id --1", "v", "w2"}},
      {"MySQL: -- before a blank is a comment", " id -- 1, v\n, w ", my, {"id", "w"}},
      {"MySQL: backslash escapes and backticks", " 'a\\',b' x, `c,d` ", my, {"'a\\',b' x", "`c,d`"}},
      {"PostgreSQL: nested comments", " a /* x /* , */ , */ b, c ", pg, {"a b", "c"}},
      {"Oracle and SQLite: comments do not nest", " a /* x /* y */ , b */ c", ora, {"a", "b */ c"}},
      {"SQLite too", " a /* x /* y */ , b ", lite, {"a", "b"}},
      {"punctuation runs", " f(a),(b),-c ", pg, {"f(a)", "(b)", "-c"}},
      // Versioned comments on a 10.11.19 server.
      {"a comma in a comment the server runs", " id /*!, v */, w ", my, {"id", "v", "w"}},
      {"both marks in one item stay", " w /*M!100100 + 1 */ x, y /*!+ 2*/ , z", my,
       {"w /*M!100100 + 1 */ x", "y /*!+ 2*/", "z"}},
      {"a mark whose pair is in another item goes", " /*! a, b */ AS x ", my, {"a", "b AS x"}},
      {"a comment the server skips", " /*!999999 , 99 AS zz */ id ", my, {"id"}},
      {"a MySQL version MariaDB skips", " id /*!50700 , 2 */, v ", my, {"id", "v"}},
      {"the server's own version is kept", " id /*!101119 , 2 */ ", my, {"id", "2"}},
      {"one version later is skipped", " id /*!101120 , 2 */ ", my, {"id"}},
      {"a skipped comment with a comment in it", " id /*!999999 , /* c */ 2 */, v ", my, {"id", "v"}},
      {"a quote in a skipped comment is none", " id /*!999999 it's , 2 */, v ", my, {"id", "v"}},
      {"elsewhere a comment", " id /*!, v */, w ", pg, {"id", "w"}},
      // Inside brackets only brackets, comments and versioned comments' marks count.
      {"a comment in brackets leaves a blank", " f(a /* x */, b), c ", pg, {"f(a , b)", "c"}},
      {"Oracle too", " f(a /* x */, b), c ", ora, {"f(a , b)", "c"}},
      {"a line comment in brackets", " f(a -- x\n, b) y, c ", pg, {"f(a \n, b) y", "c"}},
      {"MySQL: a # comment in brackets", " f(a # c\n, b), c ", my, {"f(a \n, b)", "c"}},
      {"MySQL: a run of punctuation that closes brackets goes on", " f(a),b, (c)+d, g((e),h) ", my,
       {"f(a)", "b", "(c)+d", "g((e),h)"}},
      {"nested brackets", " (a, (b, c)) x, d ", lite, {"(a, (b, c)) x", "d"}},
      {"both marks of a versioned comment in brackets stay", " f(a /*!, 1 */), b ", my, {"f(a /*!, 1 */)", "b"}},
      {"a skipped comment in brackets", " f(a /*!999999 ), 1 */), b ", my, {"f(a )", "b"}},
      {"a hint in brackets", " f(/*+ x */ a), b ", my, {"f(/*+ x */ a)", "b"}},
      // Hints are text, in an item too.
      {"a hint in a subquery", " (SELECT /*+ MAX_EXECUTION_TIME(1000) */ MAX(a) FROM t) AS m, b ", my,
       {"(SELECT /*+ MAX_EXECUTION_TIME(1000) */ MAX(a) FROM t) AS m", "b"}},
      {"an Oracle hint in a subquery", " (SELECT /*+ INDEX(t) */ MAX(a) FROM t) m ", ora,
       {"(SELECT /*+ INDEX(t) */ MAX(a) FROM t) m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(CutOf(c.list, c.dialect).items, c.items);
  }
  // A server of unknown version runs every versioned comment.
  EXPECT_EQ(CutOf(" id /*!999999 , 2 */ ", my, 0).items, (std::vector<std::string>{"id", "2"}));
}

TEST(SelectItems, ModifiersStandBeforeTheFirstItem) {
  struct Case {
    const char* list;
    SqlDialect dialect;
    const char* modifiers;
    std::vector<std::string> items;
  } cases[] = {
      {" SQL_NO_CACHE id, v", SqlDialect::MySql, "SQL_NO_CACHE", {"id", "v"}},
      {" sql_calc_found_rows Straight_Join DISTINCTROW high_priority id", SqlDialect::MySql,
       "sql_calc_found_rows Straight_Join DISTINCTROW high_priority", {"id"}},
      {" SQL_SMALL_RESULT /* c */ SQL_BIG_RESULT SQL_BUFFER_RESULT SQL_CACHE DISTINCT id", SqlDialect::MySql,
       "SQL_SMALL_RESULT SQL_BIG_RESULT SQL_BUFFER_RESULT SQL_CACHE DISTINCT", {"id"}},
      {" /*+ MAX_EXECUTION_TIME(100) */ ALL id", SqlDialect::MySql, "/*+ MAX_EXECUTION_TIME(100) */ ALL", {"id"}},
      {" DISTINCT ON (a, b) a, b", SqlDialect::PostgreSql, "DISTINCT ON (a, b)", {"a", "b"}},
      {" DISTINCT ON (a,\r\n (b)) a", SqlDialect::PostgreSql, "DISTINCT ON (a,  (b))", {"a"}},
      // After line breaks and comments.
      {"\r\nDISTINCT\r\ng", SqlDialect::PostgreSql, "DISTINCT", {"g"}},
      {"\r\nDISTINCTROW\r\ng", SqlDialect::MySql, "DISTINCTROW", {"g"}},
      {" SQL_NO_CACHE\r\nDISTINCT -- c\r\n g", SqlDialect::MySql, "SQL_NO_CACHE DISTINCT", {"g"}},
      // In versioned comments the server runs, with their marks; none in one it skips.
      {" /*!40001 SQL_NO_CACHE */ id", SqlDialect::MySql, "/*!40001 SQL_NO_CACHE */", {"id"}},
      {" /*!40001 SQL_NO_CACHE a */, b", SqlDialect::MySql, "SQL_NO_CACHE", {"a", "b"}},
      {" /*!999999 SQL_NO_CACHE */ id", SqlDialect::MySql, "", {"id"}},
      {" /*+ FIRST_ROWS */ a", SqlDialect::Oracle, "/*+ FIRST_ROWS */", {"a"}},
      // Elsewhere MySQL's words are names.
      {" SQL_NO_CACHE id", SqlDialect::PostgreSql, "", {"SQL_NO_CACHE id"}},
      {" distinct_count, x", SqlDialect::MySql, "", {"distinct_count", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Cut cut = CutOf(c.list, c.dialect);
    EXPECT_EQ(cut.modifiers, c.modifiers);
    EXPECT_EQ(cut.items, c.items);
  }
}

// The alias is the name the server gives the column: nothing of the line breaks,
// comments or blanks around it; the grid's name is the expression on one line.
TEST(SelectItems, AnAliasIsTheNameTheServerGivesTheColumn) {
  const SqlDialect pg = SqlDialect::PostgreSql, my = SqlDialect::MySql;
  struct Case {
    const char* list;
    SqlDialect dialect;
    std::vector<std::string> names, aliases;
  } cases[] = {
      {" id AS \"K\", f(x) y, a + b, count(*), t.c 'x' ", my, {"id", "f(x)", "a+b", "count(*)", "t.c"},
       {"\"K\"", "y", "", "", "'x'"}},
      {" id x\r\n, a", pg, {"id", "a"}, {"x", ""}},
      {" id\r\nAS \"q\"\r\n, a", pg, {"id", "a"}, {"\"q\"", ""}},
      {"\r\ns\r\n\x95\xCA\x96\xBC", pg, {"s"}, {"\x95\xCA\x96\xBC"}},
      {" LENGTH( t.s /* x /* y */ b * */ ) n", pg, {"LENGTH( t.s )"}, {"n"}},
      {" a /* c */ AS /* d */ x -- e\r\n", pg, {"a"}, {"x"}},
      {" (a\r\n + b) * 2 p, id - -1 q", pg, {"(a  + b)*2", "id- -1"}, {"p", "q"}},
      {" id > 1 AS b, v IS NULL, d + INTERVAL 1 DAY, DATE '2024-01-01'", my,
       {"id > 1", "v IS NULL", "d + INTERVAL 1 DAY", "DATE '2024-01-01'"}, {"b", "", "", ""}},
      {" CASE WHEN k = 1\r\nTHEN 'y' END flag, CASE a WHEN 2 THEN -1 ELSE - -a END", pg,
       {"CASE WHEN k = 1 THEN 'y' END", "CASE a WHEN 2 THEN -1 ELSE - -a END"}, {"flag", ""}},
      {" 'a\r\nb' x", pg, {"'a\r\nb'"}, {"x"}},
      // Inside brackets the blanks as typed, a line break as one blank, a run with
      // another control byte as one blank; outside them an operator takes none.
      {" f( a,\t\x01 b ) x", pg, {"f( a, b )"}, {"x"}},
      {" g((a)\r\n,\tb) + 1 y", pg, {"g((a) ,\tb)+1"}, {"y"}},
      {" h(a\n  b, (c\r\n)) * -2, k(\t1 ) - ( 2\n)", pg, {"h(a   b, (c ))*-2", "k(\t1 )-( 2 )"}, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Cut cut = CutOf(c.list, c.dialect);
    EXPECT_EQ(cut.names, c.names);
    EXPECT_EQ(cut.aliases, c.aliases);
  }
}

// Each alias as the engine's server reads it (measured with psql, mariadb and sqlite3 on a
// list ending in FROM): which word is one, and the name the column gets by it.
TEST(SelectItems, TheAliasIsReadAsTheServerReadsIt) {
  const SqlDialect pg = SqlDialect::PostgreSql, my = SqlDialect::MySql, lite = SqlDialect::Sqlite;
  struct Case {
    const char* list;
    SqlDialect dialect;
    std::vector<std::string> aliases;  // as written
    std::vector<std::string> names;    // the server's names of them ("" where none)
  } cases[] = {
      // A versioned comment the server runs closes after the alias.
      {" a /*!101119 AS zz */, b /*M!100000 y */, c /*!50600 AS x */", my, {"zz", "y", "x"}, {"zz", "y", "x"}},
      // Texts one after another are one text.
      {" 'x' 'y', 'x' \"y\" z", my, {"", "z"}, {"", "z"}},
      // A text right after a name; a name that begins with a digit, or with $.
      {" a'x', a 1x, a AS $x, a $, b 0X1f, b 0x1g, b 1e", my, {"'x'", "1x", "$x", "$", "0X1f", "0x1g", "1e"},
       {"x", "1x", "$x", "$", "0X1f", "0x1g", "1e"}},
      {" N'x', _utf8mb4'y', X'41', date'2024-01-01'", my, {"", "", "", ""}, {"", "", "", ""}},
      // Quotes inside quoted names and texts.
      {" a AS ```q```, a AS \"p\"\"q\", a 'a\\'b', a AS 'c\\\\d'", my, {"```q```", "\"p\"\"q\"", "'a\\'b'", "'c\\\\d'"},
       {"`q`", "p\"q", "a'b", "c\\d"}},
      {" a AS \"\"\"q\"\"\", a \"x y\"", pg, {"\"\"\"q\"\"\"", "\"x y\""}, {"\"q\"", "x y"}},
      // A window's name after OVER; OPERATOR(...) is an operator.
      {" count(*) OVER w, count(*) OVER w x, a OPERATOR(pg_catalog.+) b, a OPERATOR(+) b c", pg, {"", "x", "", "c"},
       {"", "x", "", "c"}},
      {" count(*) OVER w, sum(a) OVER (w) s", lite, {"", "s"}, {"", "s"}},
      // PostgreSQL's U&"..." with its escapes; plain names as written.
      {" a AS U&\"d\\0061t\\+000061\", a u&\"x\", a U&\"\\3042\\\\\"", pg, {"U&\"d\\0061t\\+000061\"", "u&\"x\"", "U&\"\\3042\\\\\""},
       {"data", "x", "\x82\xA0\\"}},  // あ and a backslash
      {" a AS ZZ, a Mixed\x83\x41, a \"Q\"", pg, {"ZZ", "Mixed\x83\x41", "\"Q\""}, {"ZZ", "Mixed\x83\x41", "Q"}},
      // SQLite: bracket names, a text as an alias.
      {" a AS [c], [a b] [x y], a 'k', a'k', a AS 'a''b', X'41'", lite, {"[c]", "[x y]", "'k'", "'k'", "'a''b'", ""},
       {"c", "x y", "k", "k", "a'b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const Cut cut = CutOf(c.list, c.dialect);
    EXPECT_EQ(cut.aliases, c.aliases);
    EXPECT_EQ(cut.aliasNames, c.names);
  }
}

// A FROM in a versioned comment the server runs ends the list, and the comment's opening
// mark is told, whatever stands between them; none where the server skips the comment.
TEST(SelectItems, AFromInAVersionedCommentTheServerRunsTellsItsMark) {
  struct Case {
    const char* text;
    long version;
    std::vector<std::string> items;
    const char* mark;
  } cases[] = {
      {" id, a /*!101119 FROM t */ ORDER BY 1", kMaria, {"id", "a"}, "/*!101119"},
      {" id /*M!100000 , a AS zz FROM t */", kMaria, {"id", "a AS zz"}, "/*M!100000"},
      {" /*!40001 SQL_NO_CACHE a FROM t */", kMaria, {"a"}, "/*!40001"},
      {" id, /*! f(a) FROM t */", kMaria, {"id", "f(a)"}, "/*!"},
      {" id /*! , 1 */ FROM t", kMaria, {"id", "1"}, ""},
      {" id /*!999999 , 1 FROM u */ FROM t", kMaria, {"id"}, ""},
      {" id /*!50700 FROM u */ FROM t", kMaria, {"id"}, ""},
      {" id /*!50700 FROM t */", 0, {"id"}, "/*!50700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ServerPieces reader(SqlDialect::MySql, c.version);
    size_t from = std::string_view::npos;
    const SelectListSpans spans = CutSelectListToFrom(c.text, reader, from);
    ASSERT_NE(from, std::string_view::npos);
    EXPECT_EQ(std::string_view(c.text).substr(from, 4), "FROM");
    std::vector<std::string> items;
    for (const SelectItemSpan& s : spans.items) items.push_back(std::string(WrittenItemOfSpan(c.text, s, SqlDialect::MySql, c.version).whole));
    EXPECT_EQ(items, c.items);
    const std::string mark = spans.fromMark.first == std::string_view::npos
                                 ? std::string()
                                 : std::string(c.text + spans.fromMark.first, spans.fromMark.second - spans.fromMark.first);
    EXPECT_EQ(mark, c.mark);
  }
}

// Which versioned comments a server runs: a MariaDB server (10.0 on) those up to its
// version but MySQL's 5.7 to 9.99 written "/*!"; a MySQL server "/*!" up to its version and
// no "/*M!"; a server of unknown version every one.
TEST(SelectItems, AVersionedCommentIsKeptAsItsServerKeepsIt) {
  struct Case {
    bool maria;
    const char* digits;
    long server;
    bool kept;
  } cases[] = {
      {false, "", 101119, true},      {true, "", 101119, true},        {false, "50600", 101119, true},
      {false, "50700", 101119, false}, {false, "99999", 101119, false}, {true, "50700", 101119, true},
      {false, "100000", 101119, true}, {false, "101119", 101119, true}, {false, "101120", 101119, false},
      {true, "101120", 101119, false}, {false, "80000", 80036, true},  {false, "80036", 80036, true},
      {false, "80037", 80036, false},  {false, "50700", 80036, true},  {false, "100000", 80036, false},
      {true, "50600", 80036, false},   {true, "", 80036, false},       {false, "80000", 0, true},
      {false, "999999", 0, true},      {true, "50700", 0, true},        {false, "50700", qm::db::kUnknownServerVersion, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maria ? "/*M!" : "/*!") + c.digits + " on " + std::to_string(c.server));
    EXPECT_EQ(qm::db::KeptByServer(c.maria, c.digits, c.server), c.kept);
  }
  // The cut reads by it: a MySQL 8 server runs what MariaDB skips; unknown, the same.
  EXPECT_EQ(CutOf(" a /*!80000 , b */", SqlDialect::MySql, 80036).items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(CutOf(" a /*!80000 , b */", SqlDialect::MySql, 0).items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(CutOf(" a /*!80000 , b */", SqlDialect::MySql, kMaria).items, (std::vector<std::string>{"a"}));
  EXPECT_EQ(CutOf(" a /*M!100000 , b */", SqlDialect::MySql, 80036).items, (std::vector<std::string>{"a"}));
}

namespace {

class Grid : public AnalyzeGridPort {
 public:
  AnsiString Cell(int col, int row) const override {
    const size_t i = static_cast<size_t>(row) * 3 + static_cast<size_t>(col);
    return i < cells_.size() ? cells_[i] : AnsiString();
  }
  void SetCell(int col, int row, const AnsiString& text) override {
    const size_t i = static_cast<size_t>(row) * 3 + static_cast<size_t>(col);
    if (col > 2) return;
    if (cells_.size() <= i) cells_.resize((static_cast<size_t>(row) + 1) * 3);
    cells_[i] = text;
  }
  int RowCount() const override { return rows_; }
  void SetRowCount(int rows) override { rows_ = rows; }
  void Clear() override {
    cells_.clear();
    rows_ = 2;
  }

 private:
  std::vector<AnsiString> cells_;
  int rows_ = 2;
};

std::vector<AnsiString> Stored(std::vector<AnsiString> lines) {
  for (AnsiString& l : lines) l += "\r\n";
  return lines;
}

}  // namespace

// The analysis gives each item the grid shows the text it is sent as: the grid's names
// stay as they were, the written text is the user's.
TEST(SelectItems, TheAnalysisKeepsTheWrittenTextOfEveryItem) {
  struct Case {
    const char* title;
    std::vector<AnsiString> lines;
    const char* driver;
    std::vector<std::string> shown, expressions, wholes;
  } cases[] = {
      {"operators keep their blanks", {"SELECT id, id - -1 AS x, 'v' || -id w FROM t"}, "PostgreSQL Unicode",
       {"id", "id- -1", "'v'||-id"}, {"id", "id - -1", "'v' || -id"}, {"id", "id - -1 AS x", "'v' || -id w"}},
      {"a quoted alias", {"SELECT id AS \"K\" FROM t ORDER BY \"K\""}, "PostgreSQL Unicode", {"id"}, {"id"},
       {"id AS \"K\""}},
      {"modifiers are no item", {"SELECT SQL_NO_CACHE STRAIGHT_JOIN id, v FROM t"}, "MariaDB Unicode", {"id", "v"},
       {"id", "v"}, {"id", "v"}},
      {"CASE at a line's end", {"SELECT CASE", "WHEN id > 1 THEN 'a' ELSE 'b' END AS c FROM t"}, "PostgreSQL Unicode",
       {"CASE WHEN id > 1 THEN 'a' ELSE 'b' END"}, {"CASE\r\nWHEN id > 1 THEN 'a' ELSE 'b' END"},
       {"CASE\r\nWHEN id > 1 THEN 'a' ELSE 'b' END AS c"}},
      {"MariaDB TIMESTAMP literal", {"SELECT TIMESTAMP '2024-01-02 03:04:05' AS ts, id FROM t"}, "MariaDB Unicode",
       {"TIMESTAMP '2024-01-02 03:04:05'", "id"}, {"TIMESTAMP '2024-01-02 03:04:05'", "id"},
       {"TIMESTAMP '2024-01-02 03:04:05' AS ts", "id"}},
      {"MariaDB --1 is no comment", {"SELECT id --1 AS x, v FROM t"}, "MariaDB Unicode", {"id--1", "v"},
       {"id --1", "v"}, {"id --1 AS x", "v"}},
      {"MariaDB # comment", {"SELECT id, # v,", "w FROM t"}, "MariaDB Unicode", {"id", "w"}, {"id", "w"}, {"id", "w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Grid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored(c.lines), c.driver, g, st);
    ASSERT_EQ(st.StatementKind, kSelectStatement);
    std::vector<std::string> shown, expressions, wholes;
    for (const WrittenItem& w : st.WrittenItems) {
      shown.push_back(std::string(w.name));
      expressions.push_back(std::string(w.expression));
      wholes.push_back(std::string(w.whole));
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(expressions, c.expressions);
    EXPECT_EQ(wholes, c.wholes);
    ASSERT_EQ(g.RowCount() - 1, static_cast<int>(st.WrittenItems.size()));
    for (int r = 1; r < g.RowCount(); ++r) EXPECT_EQ(g.Cell(1, r), st.WrittenItems[static_cast<size_t>(r - 1)].name);
  }
}

// The written items keep their texts after the analysis, its lines and the statement it
// filled are gone, and in every copy of them: a list that is most of the statement and
// one that is a small part of it, with so many built texts (names, line breaks as CR LF)
// that they take more room than the list.
TEST(SelectItems, WrittenItemsOutliveTheirAnalysis) {
  for (const bool longWhere : {false, true}) {
    SCOPED_TRACE(longWhere ? "a long WHERE" : "the list is the statement");
    constexpr int kItems = 400;
    std::vector<WrittenItem> kept;
    {
      std::vector<AnsiString> lines = {"SELECT"};
      for (int i = 0; i < kItems; ++i) {
        const std::string k = std::to_string(i);
        lines.push_back("  f(c" + k + ",");
        lines.push_back("  1) + " + k + " /* n */ AS a" + k + (i + 1 < kItems ? "," : ""));
      }
      lines.push_back("FROM t");
      if (longWhere) {
        lines.push_back("WHERE x = 1");
        for (int i = 0; i < 4000; ++i) lines.push_back("  AND y <> 'long, long, long text " + std::to_string(i) + "'");
      }
      Grid g;
      auto st = std::make_unique<AnalyzedStatement>();
      AnalyzeSelect(Stored(lines), "PostgreSQL Unicode", g, *st);
      ASSERT_EQ(st->StatementKind, kSelectStatement);
      kept = st->WrittenItems;
    }
    ASSERT_EQ(kept.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i) {
      const std::string k = std::to_string(i);
      const WrittenItem& w = kept[static_cast<size_t>(i)];
      EXPECT_EQ(w.name, "f(c" + k + ",   1)+" + k);
      EXPECT_EQ(w.alias, "a" + k);
      EXPECT_EQ(w.expression, "f(c" + k + ",\r\n  1) + " + k);
      EXPECT_EQ(w.whole, "f(c" + k + ",\r\n  1) + " + k + " AS a" + k);
    }
  }
}

// A grid row finds the item it shows, once, in any order; its alias as written or as the
// server names the column; a row edited in the grid finds none.
TEST(SelectItems, AGridRowFindsTheItemItShows) {
  const std::vector<WrittenItem> items = {{"a+b", "x", "a + b", "a + b AS x", nullptr, "x"},
                                          {"id", "\"K\"", "id", "id AS \"K\"", nullptr, "K"},
                                          {"a+b", "", "a+ b", "a+ b"}};
  std::vector<bool> used;
  bool same = false;
  const WrittenItem* w = WrittenItemOf(items, used, "id", "K", same);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->whole, "id AS \"K\"");
  EXPECT_TRUE(same);
  w = WrittenItemOf(items, used, "a+b", "y", same);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->expression, "a + b");
  EXPECT_FALSE(same);
  w = WrittenItemOf(items, used, "a+b", "", same);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->whole, "a+ b");
  EXPECT_EQ(WrittenItemOf(items, used, "a+b", "", same), nullptr);
  EXPECT_EQ(WrittenItemOf(items, used, "a-b", "", same), nullptr);
}
