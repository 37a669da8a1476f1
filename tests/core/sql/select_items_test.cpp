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

// A grid row finds the item it shows, once, in any order; its alias may have lost its
// quotes; a row edited in the grid finds none.
TEST(SelectItems, AGridRowFindsTheItemItShows) {
  const std::vector<WrittenItem> items = {{"a+b", "x", "a + b", "a + b AS x"},
                                          {"id", "\"K\"", "id", "id AS \"K\""},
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
