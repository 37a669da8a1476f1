// The statement analyser over the definitions of PostgreSQL's own views, as the server
// gives them: each view's SELECT is cut into as many items as the view has columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/StatementAnalyzer.h"
#include "shell_support.h"

using namespace qm::core;

namespace {

using shelltest::Env;
using shelltest::Output;

// Takes two digits at a time, so "0a7c" gives a line feed and "|". Sent as hex, a definition
// cannot break the one-line rows or the "|" separators of the psql output. An odd last digit is
// dropped, and a pair that does not start with a hex digit makes stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Keeps the item names in column 1 and drops writes to other columns, since the test compares just
// the number of items. The row count is held apart from names_, so a row may exist without a
// stored name and then reads as empty.
class CountingGrid : public AnalyzeGridPort {
 public:
  AnsiString Cell(int col, int row) const override { return col == 1 && row < static_cast<int>(names_.size()) ? names_[static_cast<size_t>(row)] : AnsiString(); }
  void SetCell(int col, int row, const AnsiString& text) override {
    if (col != 1) return;
    if (row >= static_cast<int>(names_.size())) names_.resize(static_cast<size_t>(row) + 1);
    names_[static_cast<size_t>(row)] = text;
  }
  int RowCount() const override { return rows_; }
  void SetRowCount(int rows) override { rows_ = rows; }
  void Clear() override {
    names_.clear();
    rows_ = 2;
  }
  std::string Names() const {
    std::string out;
    for (int r = 1; r < rows_; ++r) out += "[" + Cell(1, r) + "]\n";
    return out;
  }
  // Blank rows are not counted: after Clear the grid has a title row and one empty row, which must
  // give 0 items and not 1.
  int Items() const {
    int n = 0;
    for (int r = 1; r < rows_; ++r)
      if (!Cell(1, r).empty()) ++n;
    return n;
  }

 private:
  std::vector<AnsiString> names_;
  int rows_ = 2;
};

struct View {
  std::string name;
  int columns = 0;
  std::string definition;
};

}  // namespace

TEST(StatementAnalyzerOnServer, PostgreSqlsOwnViewsAreCutIntoTheirColumns) {
  if (Env("QM_PG_PORT").empty()) GTEST_FAIL() << "The test database servers are not running: run scripts/test.";
  setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD").c_str(), 1);
  // Dropped columns stay in pg_attribute and system columns have numbers below 1, so both are left
  // out to get the columns a user sees.
  const std::string sql =
      "SELECT n.nspname || '.' || c.relname, (SELECT count(*) FROM pg_attribute a WHERE a.attrelid = c.oid AND "
      "a.attnum > 0 AND NOT a.attisdropped), encode(convert_to(pg_get_viewdef(c.oid), 'UTF8'), 'hex') FROM pg_class c "
      "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'v' AND n.nspname IN ('pg_catalog', "
      "'information_schema') ORDER BY 1";
  const std::string out = Output("psql -X -At -F '|' -h 127.0.0.1 -p " + Env("QM_PG_PORT") + " -U " +
                                 Env("QM_TEST_DB_USER") + " -d " + Env("QM_TEST_DB_NAME") + " -c \"" + sql + "\"");
  std::vector<View> views;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Without a "|", a is npos and a + 1 wraps to 0, so the second search is harmless and the line
    // is skipped below.
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    views.push_back({line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)), FromHex(line.substr(b + 1))});
  }
  // With few or no views the loop would pass while checking next to nothing; the message shows the
  // beginning of what psql printed.
  ASSERT_GT(views.size(), 100u) << out.substr(0, 2000);
  // Cut otherwise, and known so: a SELECT without FROM, which the analysis gives no
  // select list of.
  const std::set<std::string> otherwise = {"information_schema.information_schema_catalog_name",
                                           "pg_catalog.pg_stat_bgwriter"};
  int right = 0;
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    std::vector<AnsiString> lines;
    std::istringstream text(v.definition);
    for (std::string l; std::getline(text, l);) lines.push_back(l + "\r\n");
    CountingGrid grid;
    AnalyzedStatement st;
    AnalyzeSelect(lines, "PostgreSQL Unicode", grid, st);
    // Both must hold: the text is taken as a SELECT and its item count equals the server's column
    // count.
    const bool same = st.StatementKind == kSelectStatement && grid.Items() == v.columns;
    if (same) ++right;
    if (otherwise.count(v.name)) {
      // A listed view has to fail the comparison, so the list cannot keep entries that are now cut
      // correctly.
      EXPECT_FALSE(same) << "now cut into its columns: take it off the list";
    } else {
      EXPECT_TRUE(same) << st.StatementKind << " " << grid.Items() << " of " << v.columns << "\n" << grid.Names();
    }
  }
  std::printf("%d of %zu views cut into their columns\n", right, views.size());
}
