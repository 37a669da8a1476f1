// Analyses SELECT lists of 1,000, 10,000 and 100,000 items and a 5 MB statement into a
// real string grid (offscreen, through the port the main window uses; hidden, as the
// AnalyzeCol page is while the SQL page runs its statement), against
// a plain byte scan of the same text. Both are warmed up, run alternately seven times;
// the median of the runs' ratios and its spread are given, and the grid's last item is
// checked each time. Target: the
// analyser within ten times the scan at every size.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchStats.h"
#include "core/StatementAnalyzer.h"
#include "core/StringGridAnalyzePort.h"
#include "platform/ui/Classes.h"
#include "platform/ui/Grids.h"

using namespace qm::core;

namespace {

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The baseline: one pass over the characters of every line (a lead byte takes its
// trail byte with it), counting separators.
size_t ByteScan(const std::vector<AnsiString>& lines) {
  size_t n = 0;
  for (const auto& l : lines) {
    for (size_t i = 0; i < l.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(l[i]);
      if (qm::rtl::IsLeadByte(c)) {
        ++i;
        continue;
      }
      n += (c == ',' || c == ' ' || c == '(' || c == '\'');
    }
  }
  return n;
}

struct Result {
  double analyse, scan;
  bench::Spread ratio;
};

// The grid keeps what the last run wrote, as the window's grid does between runs. A
// sample of a small statement is several analyses (and as many scans) in a row, so the
// clock's grain and a moment's load on the machine weigh less; times are per analysis.
Result Measure(TStringGrid& grid, const std::vector<AnsiString>& lines, int expectRows, const AnsiString& lastName,
               const AnsiString& lastAlias, int reps) {
  StringGridAnalyzePort port(&grid);
  std::vector<double> a, s;
  volatile size_t sink = 0;
  for (int i = 0; i <= bench::kRuns; ++i) {  // the first round warms both up
    std::vector<AnalyzedStatement> st(static_cast<size_t>(reps));
    auto t0 = std::chrono::steady_clock::now();
    for (auto& one : st) {
      AnalyzeSelect(lines, "POSTGRESQL", port, one);
      QApplication::processEvents();  // the view catches up before the statement is sent
    }
    const double ta = Seconds(t0) / reps;
    auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < reps; ++k) sink = sink + ByteScan(lines);
    const double ts = Seconds(t1) / reps;
    const int last = grid.RowCount() - 1;
    if (grid.RowCount() != expectRows || st.back().StatementKind != kSelectStatement ||
        grid.Cell(1, last) != lastName || grid.Cell(2, last) != lastAlias) {
      std::fprintf(stderr, "bench analyzer: wrong result: %d rows, kind %d, last item [%s] [%s] (expected %d rows)\n",
                   grid.RowCount(), st.back().StatementKind, grid.Cell(1, last).c_str(), grid.Cell(2, last).c_str(),
                   expectRows);
      std::exit(1);
    }
    if (i > 0) {
      a.push_back(ta);
      s.push_back(ts);
    }
  }
  return {bench::SpreadOf(a).median, bench::SpreadOf(s).median, bench::SpreadOf(bench::PairRatios(a, s))};
}

std::vector<AnsiString> SelectList(int n) {
  std::vector<AnsiString> items;
  items.push_back("SELECT\r\n");
  for (int i = 0; i < n; ++i)
    items.push_back("  NVL(col" + std::to_string(i) + ", 0) + " + std::to_string(i) + " AS a" + std::to_string(i) +
                    (i + 1 < n ? ",\r\n" : "\r\n"));
  items.push_back(AnsiString("FROM t WHERE x = 1") + AnsiString("\0\0", 2));
  return items;
}

void Run() {
  TStringGrid grid(nullptr);
  grid.SetColCount(3);
  grid.Widget()->resize(680, 400);

  double worst = 0;
  std::string detail;
  for (int n : {1000, 10000, 100000}) {
    const std::string k = std::to_string(n - 1);
    const Result r = Measure(grid, SelectList(n), n + 1, "NVL(col" + k + ", 0)+" + k, "a" + k, std::max(1, 20000 / n));
    worst = std::max(worst, r.ratio.median);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s%d items %.2f ms vs %.2f ms (%s)", detail.empty() ? "" : ", ", n,
                  r.analyse * 1e3, r.scan * 1e3, bench::Text(r.ratio).c_str());
    detail += buf;
  }

  std::vector<AnsiString> big;
  big.push_back("SELECT a, b, 'text, with commas' c, CASE WHEN d = 1 THEN 2 ELSE 3 END e\r\n");
  big.push_back("FROM t\r\n");
  size_t bytes = 0;
  while (bytes < 5u * 1024 * 1024) {
    AnsiString l = "WHERE a = 'x' AND b IN (1, 2, 3) /* comment */ AND c LIKE '%\x95\x5C%' -- tail\r\n";
    bytes += l.size();
    big.push_back(l);
  }
  big.back() += AnsiString("\0\0", 2);
  const Result r = Measure(grid, big, 5, "CASE WHEN d = 1 THEN 2 ELSE 3 END", "e", 1);
  worst = std::max(worst, r.ratio.median);
  char buf[128];
  std::snprintf(buf, sizeof buf, ", 5 MB %.2f ms vs %.2f ms (%s)", r.analyse * 1e3, r.scan * 1e3,
                bench::Text(r.ratio).c_str());
  detail += buf;

  std::printf("bench analyzer: %.2f (analyser into the real grid / byte scan, worst size, medians of %d alternated "
              "runs' ratios with their spread; %s; target <= 10)\n",
              worst, bench::kRuns, detail.c_str());
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qm::ui::EnsureQtApplication();
  Run();
  qm::ui::ShutdownQtApplication();
  return 0;
}
