#pragma once
// What every benchmark that sets its time against a peer's prints: runs alternate with
// the peer's, the ratio is the median of the runs' ratios, and the spread (lowest to
// highest) is given with every median.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Alternated runs of each side after the warm-up.
constexpr int kRuns = 7;

struct Spread {
  double median = 0, lo = 0, hi = 0;
};

inline Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.lo = v.front();
  s.hi = v.back();
  return s;
}

// This process's CPU time: the client's share of a run (the server's is not in it).
inline double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// a[i] / b[i] of each alternated pair.
inline std::vector<double> PairRatios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
  return r;
}

// "2.31 s (2.20-2.50)": the median and the spread, with the unit after the median.
inline std::string Text(const Spread& s, const char* unit = "", int digits = 2) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.*f%s (%.*f-%.*f)", digits, s.median, unit, digits, s.lo, digits, s.hi);
  return buf;
}

inline std::string Text(const std::vector<double>& v, const char* unit = "", int digits = 2) {
  return Text(SpreadOf(v), unit, digits);
}

// A checksum of values' text (FNV-1a, 64 bits), each value ended by a mark of its own so
// that "ab","c" and "a","bc" differ. A date's "/" counts as "-", so that the program's
// "yyyy/mm/dd" and the server's "yyyy-mm-dd" of the same day sum alike.
struct TextSum {
  unsigned long long h = 1469598103934665603ULL;
  size_t bytes = 0;
  void Add(const char* p, size_t n) {
    unsigned long long x = h;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]) == '/' ? '-' : static_cast<unsigned char>(p[i]);
      x = (x ^ c) * 1099511628211ULL;
    }
    h = (x ^ 0x100) * 1099511628211ULL;
    bytes += n;
  }
  void AddNull() { h = (h ^ 0x101) * 1099511628211ULL; }
};

}  // namespace bench
