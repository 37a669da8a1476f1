// Analyses a 10,000-item SELECT and a 5 MB statement, against a plain byte scan of
// the same text. Target: the analyser within ten times the scan.
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/StatementAnalyzer.h"

using namespace qm::core;

namespace {

class Grid : public AnalyzeGridPort {
 public:
  AnsiString Cell(int col, int row) const override {
    return static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] : AnsiString();
  }
  void SetCell(int col, int row, const AnsiString& t) override {
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] = t;
  }
  int RowCount() const override { return count_; }
  void SetRowCount(int r) override { count_ = r; }
  void Clear() override {
    rows_.assign(2, {});
    count_ = 2;
  }

 private:
  std::vector<std::array<AnsiString, 3>> rows_;
  int count_ = 2;
};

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

std::pair<double, double> Measure(const std::vector<AnsiString>& lines, int repeat) {
  double analyse = 1e9, scan = 1e9;
  volatile size_t sink = 0;
  for (int i = 0; i < repeat; ++i) {
    Grid g;
    AnalyzedStatement st;
    auto t0 = std::chrono::steady_clock::now();
    AnalyzeSelect(lines, "ORACLE", g, st);
    analyse = std::min(analyse, Seconds(t0));
    auto t1 = std::chrono::steady_clock::now();
    sink = sink + ByteScan(lines);
    scan = std::min(scan, Seconds(t1));
  }
  return {analyse, scan};
}

}  // namespace

int main() {
  std::vector<AnsiString> items;
  items.push_back("SELECT");
  for (int i = 0; i < 10000; ++i)
    items.push_back("  NVL(col" + std::to_string(i) + ", 0) + " + std::to_string(i) + " AS a" + std::to_string(i) +
                    (i + 1 < 10000 ? ",\r\n" : "\r\n"));
  items[0] += "\r\n";
  items.push_back(AnsiString("FROM t WHERE x = 1") + AnsiString("\0\0", 2));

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

  auto [a1, s1] = Measure(items, 5);
  auto [a2, s2] = Measure(big, 3);
  double ratio = std::max(a1 / s1, a2 / s2);
  std::printf("bench analyzer: %.2f (analyser time / character-scan time, worst of two; 10,000 items %.4f s vs %.4f s, 5 MB %.4f s vs %.4f s; target <= 10)\n",
              ratio, a1, s1, a2, s2);
  return 0;
}
