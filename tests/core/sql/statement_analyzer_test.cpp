/*
 * Runs AnalyzeSelect on short statements and compares what it leaves in the grid and in
 * AnalyzedStatement. A case's lines pass through Stored, which gives them the terminators of a
 * line store; the driver name, and in some tests a server version, chooses the dialect. The
 * results are read back through Items, which turns grid rows into name and alias pairs, and
 * Trimmed, which takes the terminators off again. Most tests are tables of cases with a fresh grid
 * and statement for each, while a few reuse both to show that a second analysis replaces the
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "core/StatementAnalyzer.h"

using namespace qm::core;

namespace {

// In-memory grid: cells by (col, row), titles in row 0 after Clear.
class FakeGrid : public AnalyzeGridPort {
 public:
  // Looks the cell up with find, so reading a cell that was not set gives an empty string and adds
  // nothing to the map.
  AnsiString Cell(int col, int row) const override {
    auto it = cells_.find({col, row});
    return it == cells_.end() ? AnsiString() : it->second;
  }
  void SetCell(int col, int row, const AnsiString& text) override { cells_[{col, row}] = text; }
  int RowCount() const override { return rows_; }
  void SetRowCount(int rows) override { rows_ = rows; }
  // Leaves two rows, the titles and one blank row, so an analysis that finds no items still shows
  // a row. Items has to tell that blank row from a real item.
  void Clear() override {
    cells_.clear();
    rows_ = 2;
    cells_[{1, 0}] = "name";
    cells_[{2, 0}] = "alias";
  }

 private:
  std::map<std::pair<int, int>, AnsiString> cells_;
  int rows_ = 2;
};

// Lines as a line store holds them: CR LF on each, NUL NUL on the last.
std::vector<AnsiString> Stored(std::vector<AnsiString> lines) {
  // The two NULs need the constructor with a length, as a plain "\0\0" would be an empty string.
  // For {"a", "b"} the result is "a\r\n" and "b\0\0"; an empty list stays empty.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] += (i + 1 == lines.size()) ? AnsiString("\0\0", 2) : "\r\n";
  return lines;
}

// One select item as the grid shows it: the name from column 1 and the alias from column 2, empty
// when the item has none.
struct Item {
  AnsiString name, alias;
};

// Starts at row 1 because row 0 holds the titles. A single row with neither name nor alias is the
// blank row that Clear leaves, so it is returned as no items.
std::vector<Item> Items(const FakeGrid& g) {
  std::vector<Item> out;
  for (int r = 1; r < g.RowCount(); ++r) out.push_back({g.Cell(1, r), g.Cell(2, r)});
  if (out.size() == 1 && out[0].name.empty() && out[0].alias.empty()) out.clear();
  return out;
}

// Looks at the last character but one: a CR or NUL there means a two-character terminator, which
// is cut. Lines the analysis has already cut at a keyword have none and stay as they are, trailing
// blanks included. A lone "\r\n" becomes an empty string.
std::vector<AnsiString> Trimmed(const TStringList& l) {
  std::vector<AnsiString> out;
  for (int i = 0; i < l.Count(); ++i) {
    AnsiString s = l[i];
    if (s.size() > 1 && (s[s.size() - 2] == '\r' || s[s.size() - 2] == '\0')) s.resize(s.size() - 2);
    out.push_back(s);
  }
  return out;
}

// The cases are written by position, so a new field has to go at the end or all of them shift. In
// these tables kind 1 is an analysed SELECT, 4 is SHOW, and 0 is text that gets no item list.
struct Case {
  const char* title;
  std::vector<AnsiString> lines;
  const char* driver;
  int kind;
  AnsiString selectText;
  std::vector<Item> items;
  std::vector<AnsiString> from;   // FromLines, terminators removed
  std::vector<AnsiString> where;  // WhereLines
};

}  // namespace

// Covers the general cutting: where the list starts and ends, which commas divide items, and what
// becomes the alias. In "a + b total" the operator ties a and b together, so the name is "a+b",
// written without the blanks, and the word left over is the alias. Commas inside brackets, quotes,
// comments or CASE do not divide.
TEST(StatementAnalyzer, ClassifiesAndSplitsStatements) {
  const Case cases[] = {
      {"plain select", {"select a, b from t"}, "SQLite3", 1, "select ", {{"a", ""}, {"b", ""}}, {"from t"}, {}},
      {"distinct, AS and where", {"SELECT DISTINCT a AS x, b y FROM t WHERE c = 1"}, "PostgreSQL Unicode", 1,
       "SELECT DISTINCT ", {{"a", "x"}, {"b", "y"}}, {"FROM t"}, {"WHERE c = 1"}},
      {"function call keeps inner text", {"SELECT NVL(a, 0) v FROM t"}, "ORACLE", 1, "SELECT ", {{"NVL(a, 0)", "v"}},
       {"FROM t"}, {}},
      {"operator glues words", {"SELECT a + b total FROM t"}, "", 1, "SELECT ", {{"a+b", "total"}}, {"FROM t"}, {}},
      {"concatenation", {"SELECT a || b FROM t"}, "", 1, "SELECT ", {{"a||b", ""}}, {"FROM t"}, {}},
      {"quoted comma", {"SELECT 'x,y' z FROM t"}, "", 1, "SELECT ", {{"'x,y'", "z"}}, {"FROM t"}, {}},
      {"case expression", {"SELECT CASE WHEN k = 1 THEN 'y' ELSE 'n' END flag FROM t"}, "", 1, "SELECT ",
       {{"CASE WHEN k = 1 THEN 'y' ELSE 'n' END", "flag"}}, {"FROM t"}, {}},
      {"nested case stays whole", {"SELECT CASE WHEN a = 1 THEN CASE WHEN b = 2 THEN 1 END END z, c FROM t"}, "", 1,
       "SELECT ", {{"CASE WHEN a = 1 THEN CASE WHEN b = 2 THEN 1 END END", "z"}, {"c", ""}}, {"FROM t"}, {}},
      {"comments leave no trace", {"SELECT a, -- note, here", "/* b, */ c FROM t"}, "", 1, "SELECT ",
       {{"a", ""}, {"c", ""}}, {"FROM t"}, {}},
      {"oracle hint", {"SELECT /*+ FIRST_ROWS */ a FROM t"}, "Oracle in OraHome", 1, "SELECT /*+ FIRST_ROWS */ ",
       {{"a", ""}}, {"FROM t"}, {}},
      {"a MySQL hint", {"SELECT /*+ FIRST_ROWS */ a FROM t"}, "MySQL (MariaDB Connector)", 1,
       "SELECT /*+ FIRST_ROWS */ ", {{"a", ""}}, {"FROM t"}, {}},
      {"a hint is a comment elsewhere", {"SELECT /*+ FIRST_ROWS */ a FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"a", ""}}, {"FROM t"}, {}},
      {"hint glued to an item", {"SELECT /*+ X */a FROM t"}, "ORACLE", 1, "SELECT /*+ X */ ", {{"a", ""}}, {"FROM t"},
       {}},
      {"union ends the scan", {"SELECT a FROM t1 UNION SELECT b FROM t2"}, "", 1, "SELECT ", {{"a", ""}},
       {"FROM t1 UNION SELECT b FROM t2"}, {}},
      {"minus sign after from", {"SELECT a FROM t WHERE x - 1 > 0"}, "", 1, "SELECT ", {{"a", ""}}, {"FROM t"},
       {"WHERE x - 1 > 0"}},
      {"no from", {"SELECT 1"}, "", 0, "SELECT ", {}, {}, {}},
      // The FROM of a later query ends no list.
      {"a set operator before any FROM", {"SELECT 1 AS x UNION SELECT a FROM t"}, "", 0, "SELECT ", {}, {}, {}},
      {"a set operator over lines", {"SELECT 1 x", "INTERSECT", "SELECT a FROM t WHERE b = 1"}, "", 0, "SELECT ",
       {}, {}, {}},
      {"show", {"SHOW TABLES"}, "", 4, "SHOW ", {}, {}, {}},
      {"all modifier", {"select all a from t"}, "", 1, "select all ", {{"a", ""}}, {"from t"}, {}},
      // Keywords are whole words: names that merely begin with one are items.
      {"whole words", {"SELECT fromdate, allowance, minus_amt FROM t"}, "", 1, "SELECT ",
       {{"fromdate", ""}, {"allowance", ""}, {"minus_amt", ""}}, {"FROM t"}, {}},
      {"select-like first word", {"SELECTED a FROM t"}, "", 0, "", {}, {}, {}},
      {"quoted alias keeps blanks", {"SELECT a \"my name\" FROM t"}, "", 1, "SELECT ", {{"a", "\"my name\""}},
       {"FROM t"}, {}},
      // The servers read a full-width blank as a character of a name.
      {"full-width blank in a name", {"SELECT a\x81\x40x FROM t"}, "", 1, "SELECT ", {{"a\x81\x40x", ""}}, {"FROM t"}, {}},
      {"several lines", {"SELECT a,", "  b", "FROM t", "WHERE x = 1", "ORDER BY a"}, "", 1, "SELECT ",
       {{"a", ""}, {"b", ""}}, {"FROM t", ""}, {"WHERE x = 1", "ORDER BY a"}},  // WHERE's line up to WHERE: empty
      {"where in a later line after from lines", {"SELECT a FROM t,", "u WHERE k = 1"}, "", 1, "SELECT ", {{"a", ""}},
       {"FROM t,", "u"}, {"WHERE k = 1"}},
      {"nested brackets, tabs and runs of blanks", {"SELECT f(g(a, b), c) x, d\t\t y FROM t"}, "", 1, "SELECT ",
       {{"f(g(a, b), c)", "x"}, {"d", "y"}}, {"FROM t"}, {}},
      {"comment between name and alias, doubled quote, bracketed operand",
       {"SELECT a /* x, y */ b, 'it''s, ok' c, (1 + 2) * 3 n FROM t -- z"}, "", 1, "SELECT ",
       {{"a", "b"}, {"'it''s, ok'", "c"}, {"(1 + 2)*3", "n"}}, {"FROM t -- z"}, {}},
      // Keywords end where a word cannot go on.
      {"SELECT*", {"SELECT* FROM t"}, "", 1, "SELECT ", {{"*", ""}}, {"FROM t"}, {}},
      // Quoted identifiers are whole items and aliases, whatever they hold: MySQL's
      // backticks as other kinds' double quotes, a doubled quote inside.
      {"quoted names hold commas, AS and quotes", {"SELECT \"setval('s', 999) AS x, id\" AS \"a\"\"b\", c FROM t"},
       "PostgreSQL Unicode", 1, "SELECT ", {{"\"setval('s', 999) AS x, id\"", "\"a\"\"b\""}, {"c", ""}}, {"FROM t"}, {}},
      {"backticks on MySQL", {"SELECT `setval('s', 999) AS x, id` AS `a``b, c`, `d \"e` f, (`g)` + 1) h FROM `t`"},
       "MySQL ODBC 8.0 Unicode Driver", 1, "SELECT ",
       {{"`setval('s', 999) AS x, id`", "`a``b, c`"}, {"`d \"e`", "f"}, {"(`g)` + 1)", "h"}}, {"FROM `t`"}, {}},
      {"SELECT(", {"SELECT(1) n FROM t"}, "", 1, "SELECT ", {{"(1)", "n"}}, {"FROM t"}, {}},
      {"FROM( and WHERE(", {"SELECT a FROM(SELECT 1 a) x WHERE(a = 1)"}, "", 1, "SELECT ", {{"a", ""}},
       {"FROM(SELECT 1 a) x"}, {"WHERE(a = 1)"}},
      {"no FROM is no analysed SELECT", {"SELECT now()"}, "", 0, "SELECT ", {}, {}, {}},
      // Clauses and quotes of PostgreSQL and MySQL.
      {"window clause", {"SELECT ROW_NUMBER() OVER (ORDER BY id) rn, b FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"ROW_NUMBER() OVER (ORDER BY id)", "rn"}, {"b", ""}}, {"FROM t"}, {}},
      {"filter clause", {"SELECT count(*) FILTER (WHERE x > 0) n FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"count(*) FILTER (WHERE x > 0)", "n"}}, {"FROM t"}, {}},
      {"E string with a backslash quote", {"SELECT E'a\\', b' x, c FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"E'a\\', b'", "x"}, {"c", ""}}, {"FROM t"}, {}},
      {"MySQL backslash escape", {"SELECT 'a\\'b, c' x, d FROM t"}, "MySQL (MariaDB Connector)", 1, "SELECT ",
       {{"'a\\'b, c'", "x"}, {"d", ""}}, {"FROM t"}, {}},
      {"a backslash elsewhere is text", {"SELECT 'a\\' x, d FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"'a\\'", "x"}, {"d", ""}}, {"FROM t"}, {}},
      {"dollar quoting", {"SELECT $$a, b$$ x, $q$it's$q$ y FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"$$a, b$$", "x"}, {"$q$it's$q$", "y"}}, {"FROM t"}, {}},
      {"dollar quoting over lines", {"SELECT $$a,", "b$$ x FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"$$a,\r\nb$$", "x"}}, {"FROM t"}, {}},
      {"positional parameter is no quote", {"SELECT $1, b FROM t"}, "PostgreSQL Unicode", 1, "SELECT ",
       {{"$1", ""}, {"b", ""}}, {"FROM t"}, {}},
      {"DISTINCT ON", {"SELECT DISTINCT ON (a) a, b FROM t"}, "PostgreSQL Unicode", 1, "SELECT DISTINCT ON (a) ",
       {{"a", ""}, {"b", ""}}, {"FROM t"}, {}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, as the assertions below are shared by the whole table.
    SCOPED_TRACE(c.title);
    FakeGrid g;
    AnalyzedStatement st;
    // No server version is passed here, so the default of AnalyzeSelect applies.
    AnalyzeSelect(Stored(c.lines), c.driver, g, st);
    EXPECT_EQ(st.StatementKind, c.kind);
    // Compared also for kind 0: "SELECT 1" has no FROM and is not analysed, yet its "SELECT " is
    // recorded, while "SELECTED a" leaves the text empty.
    EXPECT_EQ(st.SelectText, c.selectText);
    EXPECT_EQ(Trimmed(st.FromLines), c.from);
    EXPECT_EQ(Trimmed(st.WhereLines), c.where);
    if (c.kind == 0) continue;  // callers clear the grid of other statements
    auto items = Items(g);
    // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name) << "item " << i;
      EXPECT_EQ(items[i].alias, c.items[i].alias) << "item " << i;
      // Column 0 holds the item's number, counted from 1, after three blanks: the first item gives
      // "   1".
      EXPECT_EQ(g.Cell(0, static_cast<int>(i) + 1), "   " + std::to_string(i + 1));
    }
  }
}

// Items that hold operators, words and literals the server reads as one expression: the
// physical name is the whole expression, the alias only the alias.
TEST(StatementAnalyzer, ItemsAreCutAsTheServerReadsThem) {
  const char* const pg = "PostgreSQL Unicode";
  const char* const maria = "MariaDB Unicode";
  // The hard part is telling a word that belongs to the expression from an alias. In "v ISNULL"
  // the word is an operator, so the alias is empty; in "date d" the type name is a column and d
  // its alias, while in "date '2024-01-01' d" the literal belongs to the name. The FROM of IS
  // DISTINCT FROM must not end the list either.
  const Case cases[] = {
      {"comparisons", {"SELECT id > 1 AS b, id = 1 c, id <> 2 d, id <= 3 AS e, id != 4 f, id >= 5 FROM t"}, pg, 1,
       "SELECT ", {{"id > 1", "b"}, {"id = 1", "c"}, {"id <> 2", "d"}, {"id <= 3", "e"}, {"id != 4", "f"}, {"id >= 5", ""}},
       {"FROM t"}, {}},
      {"BETWEEN ... AND", {"SELECT id BETWEEN 1 AND 2 AS b, id NOT BETWEEN 1 AND 2 c FROM t"}, pg, 1, "SELECT ",
       {{"id BETWEEN 1 AND 2", "b"}, {"id NOT BETWEEN 1 AND 2", "c"}}, {"FROM t"}, {}},
      {"IS [NOT] NULL", {"SELECT v IS NULL AS d, v IS NOT NULL e, v ISNULL FROM t"}, pg, 1, "SELECT ",
       {{"v IS NULL", "d"}, {"v IS NOT NULL", "e"}, {"v ISNULL", ""}}, {"FROM t"}, {}},
      {"[NOT] IN", {"SELECT id IN (1, 3) AS e, id NOT IN (2) f, id IN (1) FROM t"}, pg, 1, "SELECT ",
       {{"id IN (1, 3)", "e"}, {"id NOT IN (2)", "f"}, {"id IN (1)", ""}}, {"FROM t"}, {}},
      {"[NOT] LIKE", {"SELECT v LIKE 'a%' l, v NOT LIKE 'b%' AS m FROM t"}, pg, 1, "SELECT ",
       {{"v LIKE 'a%'", "l"}, {"v NOT LIKE 'b%'", "m"}}, {"FROM t"}, {}},
      {"COLLATE", {"SELECT v COLLATE \"C\" AS c, v COLLATE \"C\" FROM t"}, pg, 1, "SELECT ",
       {{"v COLLATE \"C\"", "c"}, {"v COLLATE \"C\"", ""}}, {"FROM t"}, {}},
      {"typed literals",
       {"SELECT sold + interval '1 day' AS next_day, date '2024-01-01' d, timestamp '2024-01-01 10:00', interval '2 h' FROM t"},
       pg, 1, "SELECT ",
       {{"sold + interval '1 day'", "next_day"}, {"date '2024-01-01'", "d"}, {"timestamp '2024-01-01 10:00'", ""},
        {"interval '2 h'", ""}},
       {"FROM t"}, {}},
      {"a column named as a type", {"SELECT date d, time AS t, timestamp FROM t"}, pg, 1, "SELECT ",
       {{"date", "d"}, {"time", "t"}, {"timestamp", ""}}, {"FROM t"}, {}},
      {"casts and AT TIME ZONE", {"SELECT id::text AS s, v::varchar(5) w, ts AT TIME ZONE 'UTC' z, id::int FROM t"}, pg,
       1, "SELECT ", {{"id::text", "s"}, {"v::varchar(5)", "w"}, {"ts AT TIME ZONE 'UTC'", "z"}, {"id::int", ""}},
       {"FROM t"}, {}},
      {"IS DISTINCT FROM is no FROM", {"SELECT a IS DISTINCT FROM b AS x, a IS NOT DISTINCT FROM b FROM t WHERE a = 1"},
       pg, 1, "SELECT ", {{"a IS DISTINCT FROM b", "x"}, {"a IS NOT DISTINCT FROM b", ""}}, {"FROM t"}, {"WHERE a = 1"}},
      {"CASE then an operator", {"SELECT CASE WHEN a = 1 THEN 'y' END IS NULL AS n, b FROM t"}, pg, 1, "SELECT ",
       {{"CASE WHEN a = 1 THEN 'y' END IS NULL", "n"}, {"b", ""}}, {"FROM t"}, {}},
      {"over lines", {"SELECT id", "  > 1 AS b,", "  v", "  IS NULL", "FROM t"}, pg, 1, "SELECT ",
       {{"id > 1", "b"}, {"v IS NULL", ""}}, {"FROM t"}, {}},
      {"CASE over lines", {"SELECT CASE WHEN a = 1", "THEN 'y' END AS f FROM t"}, pg, 1, "SELECT ",
       {{"CASE WHEN a = 1 THEN 'y' END", "f"}}, {"FROM t"}, {}},
      {"MariaDB := and INTERVAL", {"SELECT @n := @n + 1 AS r, '2024-02-28' + INTERVAL 1 DAY AS d, id FROM t"}, maria, 1,
       "SELECT ", {{"@n := @n + 1", "r"}, {"'2024-02-28' + INTERVAL 1 DAY", "d"}, {"id", ""}}, {"FROM t"}, {}},
      {"MariaDB INTERVAL without an alias", {"SELECT d + INTERVAL 1 DAY, DATE '2024-01-01' FROM t"}, maria, 1, "SELECT ",
       {{"d + INTERVAL 1 DAY", ""}, {"DATE '2024-01-01'", ""}}, {"FROM t"}, {}},
      // The lists are cut where the server reads the keywords, the comments' marks kept.
      {"MariaDB executable comments", {"SELECT id /*!, v */, w /*M!100100 + 1 */ x FROM t /*! WHERE 1 */"}, maria, 1,
       "SELECT ", {{"id", ""}, {"v", ""}, {"w+1", "x"}}, {"FROM t /*!"}, {"WHERE 1 */"}},
      {"an executable comment is a comment elsewhere", {"SELECT id /*!, v */ FROM t"}, pg, 1, "SELECT ", {{"id", ""}},
       {"FROM t"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    FakeGrid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored(c.lines), c.driver, g, st);
    EXPECT_EQ(st.StatementKind, c.kind);
    EXPECT_EQ(st.SelectText, c.selectText);
    EXPECT_EQ(Trimmed(st.FromLines), c.from);
    EXPECT_EQ(Trimmed(st.WhereLines), c.where);
    // No case is skipped here, as the whole table consists of analysed SELECTs.
    auto items = Items(g);
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name) << "item " << i;
      EXPECT_EQ(items[i].alias, c.items[i].alias) << "item " << i;
    }
  }
}

// A text over lines keeps what stands before its line break, on the first line of every
// part: the lists are cut at their keywords, not trimmed where a text runs on.
TEST(StatementAnalyzer, ATextOverLinesKeepsItsBlanksOnTheFirstLineOfEveryPart) {
  // The quoted texts end their first line in two blanks before the break. Trimming those lines
  // would change the value of the literal, so the blanks are expected in the grid and in the
  // select, FROM and WHERE lines.
  FakeGrid g;
  AnalyzedStatement st;
  AnalyzeSelect(Stored({"SELECT id, 'a  ", " b' AS x", "FROM (SELECT 'c  ", " d' AS y) s WHERE y <> 'e  ", "f'",
                        "ORDER BY 'g  ", "h'"}),
                "PostgreSQL Unicode", g, st);
  ASSERT_EQ(st.StatementKind, 1);
  ASSERT_EQ(Items(g).size(), 2u);
  // The item joins the two lines with the stored CR LF, since the break is part of the literal.
  EXPECT_EQ(g.Cell(1, 2), "'a  \r\n b'");
  EXPECT_EQ(g.Cell(2, 2), "x");
  ASSERT_GE(st.SelectListLines.Count(), 1);
  EXPECT_EQ(st.SelectListLines[0], "SELECT id, 'a  ");
  // The second line is cut just before WHERE and loses the blank there, which lies outside any
  // quote, while the first keeps its blanks.
  EXPECT_EQ(Trimmed(st.FromLines), (std::vector<AnsiString>{"FROM (SELECT 'c  ", " d' AS y) s"}));
  EXPECT_EQ(Trimmed(st.WhereLines), (std::vector<AnsiString>{"WHERE y <> 'e  ", "f'", "ORDER BY 'g  ", "h'"}));
  // WHERE on a line of its own, and the list's first line that runs on.
  AnalyzeSelect(Stored({"SELECT id", "FROM t", "WHERE v = 'a  ", " b'", "ORDER BY id"}), "MariaDB Unicode", g, st);
  // WHERE opens its own line, so the part of that line before it is recorded as an empty last FROM
  // line.
  EXPECT_EQ(Trimmed(st.FromLines), (std::vector<AnsiString>{"FROM t", ""}));
  EXPECT_EQ(Trimmed(st.WhereLines), (std::vector<AnsiString>{"WHERE v = 'a  ", " b'", "ORDER BY id"}));
  // Here FROM and WHERE share the first line, and the literal runs on into the second. The WHERE
  // lines have to keep the two blanks although the FROM part is cut out of the same line.
  AnalyzeSelect(Stored({"SELECT id FROM t WHERE v = 'a  ", " b'"}), "", g, st);
  EXPECT_EQ(Trimmed(st.FromLines), (std::vector<AnsiString>{"FROM t"}));
  EXPECT_EQ(Trimmed(st.WhereLines), (std::vector<AnsiString>{"WHERE v = 'a  ", " b'"}));
}

// Lines count from 0 and columns from 1. After two blanks SELECT stands at 3, the two double-byte
// characters at 10 and 11, FROM at 13 and WHERE at 20; counted in bytes, FROM would be at 15.
TEST(StatementAnalyzer, RecordsKeywordPositionsInCharacters) {
  FakeGrid g;
  AnalyzedStatement st;
  // Two double-byte characters before FROM: positions count characters, not bytes.
  AnalyzeSelect(Stored({"  SELECT \x95\x5C\x8E\xA6 FROM t WHERE z = 1"}), "", g, st);
  EXPECT_EQ(st.SelectLine, 0);
  EXPECT_EQ(st.SelectColumn, 3);
  EXPECT_EQ(st.FromColumn, 13);
  EXPECT_EQ(st.WhereColumn, 20);
  ASSERT_EQ(st.SelectListLines.Count(), 1);
  // The recorded line begins at SELECT, without the blanks before it, and ends before the blank in
  // front of FROM.
  EXPECT_EQ(st.SelectListLines[0], "SELECT \x95\x5C\x8E\xA6");
  EXPECT_EQ(st.FromLines[0], "FROM t");
}

// The three kinds of list line are treated differently. The first loses its terminator, a line in
// the middle is copied with it, and the last ends right before FROM with its blanks kept.
TEST(StatementAnalyzer, SelectListAcrossLinesKeepsStoredMiddleLines) {
  FakeGrid g;
  AnalyzedStatement st;
  AnalyzeSelect(Stored({"SELECT a,", "b,", "  c FROM t"}), "", g, st);
  ASSERT_EQ(st.SelectListLines.Count(), 3);
  EXPECT_EQ(st.SelectListLines[0], "SELECT a,");
  EXPECT_EQ(st.SelectListLines[1], "b,\r\n");  // as stored
  EXPECT_EQ(st.SelectListLines[2], "  c ");    // up to FROM, untrimmed
  ASSERT_EQ(st.FromLines.Count(), 1);
  EXPECT_EQ(st.FromLines[0], "FROM t");
}

// The recorded column is the one just after the word: EXEC takes 1 to 4 and gives 5, and EXECUTE
// after two blanks takes 3 to 9 and gives 10. A longer word such as EXECX is no call and leaves
// the column at 0.
TEST(StatementAnalyzer, ProcedureCallsRecordTheirFirstWord) {
  struct Call {
    const char* text;
    int kind;
    int column;
  } calls[] = {{"EXEC proc1(1)", 2, 5}, {"exec p", 2, 5}, {"  EXECUTE p", 2, 10}, {"EXECX p", 0, 0}, {"EXECUTEX p", 0, 0}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.text);
    FakeGrid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored({c.text}), "", g, st);
    EXPECT_EQ(st.StatementKind, c.kind);
    EXPECT_EQ(st.FirstWordLine, 0);
    EXPECT_EQ(st.FirstWordColumn, c.column);
    EXPECT_EQ(st.FromLines.Count(), 0);
  }
}

// Without the analysis's items, UnquoteAliases works from the grid text alone. The outer quotes go
// and a doubled quote inside becomes one, so """z""" gives "z" with one quote left on each side.
TEST(StatementAnalyzer, UnquoteAliasesGiveTheNamesOfQuotedIdentifiers) {
  FakeGrid g;
  AnalyzedStatement st;
  AnalyzeSelect(Stored({"SELECT a \"x y\", b \"\"\"z\"\"\", c q FROM t"}), "", g, st);
  // A lone opening quote has no partner, and it is removed all the same.
  g.SetCell(2, 3, "\"q");  // typed in the grid
  EXPECT_FALSE(UnquoteAliases(g));
  EXPECT_EQ(g.Cell(2, 3), "q");
  EXPECT_EQ(g.Cell(2, 1), "x y");
  EXPECT_EQ(g.Cell(2, 2), "\"z\"");
  // MySQL's backticks, a doubled quote inside.
  AnalyzeSelect(Stored({"SELECT a `x``y`, b \"p\"\"q\" FROM t"}), "MySQL ODBC 8.0 Unicode Driver", g, st);
  // Under the MySQL driver name both quote characters are taken off: `x``y` gives x`y, and "p""q"
  // gives p"q.
  EXPECT_FALSE(UnquoteAliases(g));
  EXPECT_EQ(g.Cell(2, 1), "x`y");
  EXPECT_EQ(g.Cell(2, 2), "p\"q");
}

// With the analysis's items, every row's alias is the server's name of it however often
// the walk runs: a quote inside a quoted name stays; an edited row is read as before.
TEST(StatementAnalyzer, UnquoteAliasesGiveTheServersNamesOnce) {
  // The expected aliases follow the dialect. In PostgreSQL's U&"..." the escapes \0061 and
  // \+000061 both stand for "a", which makes the name data. An item without an alias is expected
  // to give an empty string.
  struct Case {
    const char* driver;
    AnsiString line;
    std::vector<AnsiString> aliases;
  } cases[] = {
      {"PostgreSQL Unicode", "SELECT a AS \"\"\"q\"\"\", b \"x y\", c AS U&\"d\\0061t\\+000061\", d FROM t", {"\"q\"", "x y", "data", ""}},
      {"MariaDB Unicode", "SELECT a AS ```q```, b 'k', c /*!100100 AS zz */, d $x FROM t", {"`q`", "k", "zz", "$x"}},
      {"SQLite3 ODBC Driver", "SELECT a AS [c], [a b] [x y], c 'k' FROM t", {"c", "x y", "k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeGrid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored({c.line}), c.driver, g, st, 101119);
    // The second pass shows why the items are handed over. After the first, the grid holds "q"
    // with its quotes as part of the name; read again from the text alone, that would lose them
    // and become q.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_FALSE(UnquoteAliases(g, &st.WrittenItems));
      std::vector<AnsiString> aliases;
      for (int r = 1; r < g.RowCount(); ++r) aliases.push_back(g.Cell(2, r));
      EXPECT_EQ(aliases, c.aliases) << "pass " << pass;
    }
  }
  FakeGrid g;
  AnalyzedStatement st;
  AnalyzeSelect(Stored({"SELECT a \"x\", b y FROM t"}), "", g, st);
  // Row 2 no longer matches what the analysis wrote there, so its text is unquoted as typed, while
  // row 1 still gets the name from its item.
  g.SetCell(2, 2, "\"z\"");  // typed in the grid
  EXPECT_FALSE(UnquoteAliases(g, &st.WrittenItems));
  EXPECT_EQ(g.Cell(2, 1), "x");
  EXPECT_EQ(g.Cell(2, 2), "z");
}

// A FROM in a versioned comment the server runs: the FROM lines begin at it, and the
// comment's opening mark is kept for a statement built from the items.
TEST(StatementAnalyzer, AFromInAVersionedCommentKeepsItsMark) {
  FakeGrid g;
  AnalyzedStatement st;
  // The server version 101119 is not below the comment's 100100, so the content runs and its FROM
  // ends the select list.
  AnalyzeSelect(Stored({"SELECT id, a /*!100100 FROM t */ ORDER BY 1"}), "MariaDB Unicode", g, st, 101119);
  EXPECT_EQ(st.StatementKind, 1);
  EXPECT_EQ(st.FromMark, "/*!100100");
  ASSERT_EQ(st.FromLines.Count(), 1);
  EXPECT_EQ(st.FromLines[0], "FROM t */ ORDER BY 1");
  // 999999 is above the server's version, so this comment is skipped and the later FROM counts.
  // The same st is used again, so the mark of the first analysis must also be cleared.
  AnalyzeSelect(Stored({"SELECT id, a /*!999999 FROM u */ FROM t"}), "MariaDB Unicode", g, st, 101119);
  EXPECT_EQ(st.FromMark, "");
}

// The keyword tests answer with the texts "Y" and "N", ignore case and compare whole words:
// neither the longer FROMDATE nor the shorter fro is FROM. A count of zero or less gives Spaces
// nothing to return.
TEST(StatementAnalyzer, SpacesAndKeywordTests) {
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-2), "");
  AnalyzedStatement st;
  EXPECT_EQ(IsSelectWord("SeLeCt", st), "Y");
  // IsSelectWord does more than answer: on a match it also sets the statement's kind.
  EXPECT_EQ(st.StatementKind, 1);
  EXPECT_EQ(IsFromWord("FROMDATE"), "N");
  EXPECT_EQ(IsFromWord("fro"), "N");
  EXPECT_EQ(IsIntersectWord("intersect"), "Y");
}

// The clauses stand in the wrong order, so a part measured from FROM to WHERE would have a
// negative length. Just the absence of an exception is checked; the resulting lines are left open.
TEST(StatementAnalyzer, WhereBeforeFromIsAnalysedWithoutThrowing) {
  const std::vector<std::vector<AnsiString>> texts = {
      {"SELECT a WHERE b FROM t"},       // both on one line
      {"SELECT a", "WHERE b", "FROM t"},  // WHERE on an earlier line
  };
  for (const auto& lines : texts) {
    SCOPED_TRACE(lines[0]);
    FakeGrid g;
    AnalyzedStatement st;
    EXPECT_NO_THROW(AnalyzeSelect(Stored(lines), "", g, st));
  }
}

// A statement ends at its first ";" outside quotes and comments: its FROM and WHERE lines
// stop there, and text after it is a second statement, which makes the lines no SELECT.
TEST(StatementAnalyzer, AStatementEndsAtItsSemicolon) {
  // The field more is compared with MoreStatements. It tells a text refused because a second
  // statement follows from one that is kind 0 for another reason.
  struct Semicolon {
    const char* title;
    std::vector<AnsiString> lines;
    const char* driver;
    int kind;
    std::vector<AnsiString> from, where;
    bool more;
  };
  const Semicolon cases[] = {
      {"closing semicolon", {"SELECT a FROM t;"}, "", 1, {"FROM t"}, {}, false},
      {"then only a comment", {"SELECT a FROM t WHERE x = 1 ; -- done"}, "", 1, {"FROM t"}, {"WHERE x = 1"}, false},
      {"then blank lines and a block comment", {"SELECT a FROM t;", "", " /* nothing */ ;"}, "", 1, {"FROM t"}, {}, false},
      {"a second statement", {"SELECT a FROM t; DELETE FROM t"}, "", 0, {}, {}, true},
      {"on the next line", {"SELECT a FROM t;", "INSERT INTO t VALUES (9)"}, "", 0, {}, {}, true},
      {"quoted semicolons", {"SELECT 'a;b' x FROM t WHERE y = ';' -- ;"}, "", 1, {"FROM t"}, {"WHERE y = ';' -- ;"}, false},
      {"backquoted on MySQL", {"SELECT `a;b` FROM t; SELECT 1"}, "MySQL (MariaDB Connector)", 0, {}, {}, true},
      {"no FROM before it", {"SELECT 1; DELETE FROM t"}, "", 0, {}, {}, true},
      {"no blank after it", {"SELECT a FROM t;DELETE FROM t"}, "", 0, {}, {}, true},
      // A set operator before the ";" changes nothing.
      {"UNION, then a comment", {"SELECT a FROM t UNION SELECT b FROM u; -- c"}, "", 1,
       {"FROM t UNION SELECT b FROM u"}, {}, false},
      {"UNION, then a statement", {"SELECT a FROM t UNION SELECT b FROM u; DELETE FROM t"}, "", 0, {}, {}, true},
      {"UNION over lines", {"SELECT a FROM t", "UNION SELECT b FROM u WHERE c = 1;", "DELETE FROM t"}, "", 0, {}, {},
       true},
      // The database's own comments.
      {"# comment on MySQL", {"SELECT id FROM t WHERE id <= 2 ORDER BY id # c;d"}, "MySQL (MariaDB Connector)", 1,
       {"FROM t"}, {"WHERE id <= 2 ORDER BY id # c;d"}, false},
      {"# is no comment elsewhere", {"SELECT id FROM t WHERE id <= 2 ORDER BY id # c;d"}, "PostgreSQL Unicode", 0, {},
       {}, true},
      {"-- before a character is no comment on MySQL", {"SELECT a FROM t WHERE b = 1 --1; DELETE FROM t"},
       "MySQL (MariaDB Connector)", 0, {}, {}, true},
      {"nested comment on PostgreSQL", {"SELECT a FROM t /* x /* y */ ; */"}, "PostgreSQL Unicode", 1,
       {"FROM t /* x /* y */ ; */"}, {}, false},
      {"the ; after a comment over lines", {"SELECT a FROM t /* x", "/* y */ ; */ WHERE b = 1;", "DELETE FROM t"},
       "PostgreSQL Unicode", 0, {}, {}, true},
      {"a ; inside parentheses on PostgreSQL", {"SELECT a FROM t WHERE b IN (SELECT 1; 2)"}, "PostgreSQL Unicode", 1,
       {"FROM t"}, {"WHERE b IN (SELECT 1; 2)"}, false},
  };
  for (const Semicolon& c : cases) {
    SCOPED_TRACE(c.title);
    FakeGrid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored(c.lines), c.driver, g, st);
    EXPECT_EQ(st.StatementKind, c.kind);
    // For a refused text both lists must be empty, so nothing of the first statement is left to be
    // used as if it stood alone.
    EXPECT_EQ(Trimmed(st.FromLines), c.from);
    EXPECT_EQ(Trimmed(st.WhereLines), c.where);
    EXPECT_EQ(st.MoreStatements, c.more);
  }
}

// Modifiers after line breaks, and MariaDB's versioned comments by the server's version:
// what the server skips is a comment, what it runs is statement text; the select list's
// lines keep what stands before SELECT.
TEST(StatementAnalyzer, TheStatementIsReadAsItsServerReadsIt) {
  // The driver name alone does not settle how a versioned comment is read; the version passed with
  // it does, so the cases carry both.
  const char* const pg = "PostgreSQL Unicode";
  const char* const maria = "MariaDB Unicode";
  // This version runs a comment marked 40001 and skips one marked 999999. It also skips 50700,
  // although that is the lower number, because MariaDB leaves out the range MySQL uses from 5.7
  // on.
  constexpr long kMaria = 101119;
  struct Versioned {
    const char* title;
    std::vector<AnsiString> lines;
    const char* driver;
    // A 0 stands for an unknown version. The content of a versioned comment is then read as
    // statement text: the EXECUTE marked 999999 gives kind 2 with version 0 and is skipped with
    // kMaria.
    long version;
    int kind;
    AnsiString selectText;
    std::vector<Item> items;
    // The first line of the select list, which may begin before SELECT: with "-- c" on a line of
    // its own it is that comment, and a skipped comment on the same line stays in front. It is not
    // compared when the kind is not 1.
    AnsiString firstListLine;
  } cases[] = {
      {"DISTINCT after a line break", {"SELECT", "DISTINCT", "g FROM t"}, pg, 0, 1, "SELECT DISTINCT ", {{"g", ""}},
       "SELECT"},
      {"DISTINCTROW after a line break", {"SELECT", "DISTINCTROW", "g FROM t"}, maria, kMaria, 1,
       "SELECT DISTINCTROW ", {{"g", ""}}, "SELECT"},
      {"a modifier, a line break, DISTINCT", {"SELECT SQL_NO_CACHE", "DISTINCT", "g FROM t"}, maria, kMaria, 1,
       "SELECT SQL_NO_CACHE DISTINCT ", {{"g", ""}}, "SELECT SQL_NO_CACHE"},
      {"a skipped comment holding a comma", {"SELECT /*!999999 , 99 AS zz */ id FROM t"}, maria, kMaria, 1, "SELECT ",
       {{"id", ""}}, "SELECT /*!999999 , 99 AS zz */ id"},
      {"a kept comment holding a modifier", {"SELECT /*!40001 SQL_NO_CACHE */ id FROM t"}, maria, kMaria, 1,
       "SELECT /*!40001 SQL_NO_CACHE */ ", {{"id", ""}}, "SELECT /*!40001 SQL_NO_CACHE */ id"},
      {"a skipped comment before SELECT", {"/*!999999 SELECT 1 */ SELECT id", "FROM t"}, maria, kMaria, 1, "SELECT ",
       {{"id", ""}}, "/*!999999 SELECT 1 */ SELECT id"},
      {"a comment before SELECT on a line of its own", {"-- c", "  SELECT id FROM t"}, pg, 0, 1, "SELECT ",
       {{"id", ""}}, "-- c"},
      {"a skipped EXECUTE is no call", {"/*!999999 EXECUTE IMMEDIATE 'SELECT 1' */ SELECT 5"}, maria, kMaria, 0,
       "SELECT ", {}, ""},
      {"a MySQL version MariaDB skips", {"/*!50700 EXECUTE IMMEDIATE 'VALUES (1)' */ SELECT 5"}, maria, kMaria, 0,
       "SELECT ", {}, ""},
      {"a server of unknown version runs it", {"/*!999999 EXECUTE IMMEDIATE 'VALUES (1)' */ SELECT 5"}, maria, 0,
       2, "EXECUTE ", {}, ""},
      {"aliases over lines", {"SELECT", "s", "\x95\xCA\x96\xBC, id", "AS \"q\"", ", a FROM t"}, pg, 0, 1, "SELECT ",
       {{"s", "\x95\xCA\x96\xBC"}, {"id", "\"q\""}, {"a", ""}}, "SELECT"},
  };
  for (const Versioned& c : cases) {
    SCOPED_TRACE(c.title);
    FakeGrid g;
    AnalyzedStatement st;
    AnalyzeSelect(Stored(c.lines), c.driver, g, st, c.version);
    EXPECT_EQ(st.StatementKind, c.kind);
    // Modifiers are joined with single blanks even when a line break stood between them, so
    // "SELECT" and "DISTINCT" on two lines give "SELECT DISTINCT ".
    EXPECT_EQ(st.SelectText, c.selectText);
    // The other kinds have no select list, so their cases leave the items and the first line
    // empty.
    if (c.kind != 1) continue;
    ASSERT_GE(st.SelectListLines.Count(), 1);
    EXPECT_EQ(st.SelectListLines[0], c.firstListLine);
    const std::vector<Item> items = Items(g);
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.items[i].name) << "item " << i;
      EXPECT_EQ(items[i].alias, c.items[i].alias) << "item " << i;
    }
    // The count takes in names and aliases alike. The last case has three items, two of them with
    // an alias, and so gives 5.
    EXPECT_EQ(st.AnalyzeItemCount, static_cast<int>(c.items.size()) +
                                       static_cast<int>(std::count_if(c.items.begin(), c.items.end(),
                                                                      [](const Item& i) { return !i.alias.empty(); })));
  }
}
