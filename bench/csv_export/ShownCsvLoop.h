#pragma once
// The driver's floor under the window's export of a shown result: a bare libpq loop on a
// connection kept open that runs the query as the window shows it (the whole result read
// at once, PQexec), then, timed apart, writes those rows as CSV (CsvLines). Beside it,
// CsvLines itself: comma, no quoting, CR LF, the field names first, NULL as nothing,
// ASCII text as it is (the benchmarks' rows hold nothing else), through a buffer of 1 MB,
// synced to disk at the end as the export's save syncs its file.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BareClients.h"

namespace csvbench {

class CsvLines {
 public:
  CsvLines(const std::string& path, std::string bench) : bench_(std::move(bench)), path_(path) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) bench::FailBare(bench_, "cannot create " + path);
  }
  ~CsvLines() {
    if (f_) std::fclose(f_);
  }
  CsvLines(const CsvLines&) = delete;
  CsvLines& operator=(const CsvLines&) = delete;

  void Header(const std::vector<std::string>& names) {
    for (size_t c = 0; c < names.size(); ++c) {
      if (c) out_ += ',';
      out_ += names[c];
    }
    out_ += "\r\n";
  }
  void Row(const std::vector<const char*>& v, const std::vector<size_t>& n) {
    for (size_t c = 0; c < v.size(); ++c) {
      if (c) out_ += ',';
      if (v[c]) out_.append(v[c], n[c]);
    }
    out_ += "\r\n";
    ++rows_;
    if (out_.size() >= kFlush) {
      std::fwrite(out_.data(), 1, out_.size(), f_);
      out_.clear();
    }
  }
  // The data rows written.
  long Close() {
    std::fwrite(out_.data(), 1, out_.size(), f_);
    bool written = std::fflush(f_) == 0 && fsync(fileno(f_)) == 0;
    written = std::fclose(f_) == 0 && written;
    f_ = nullptr;
    if (!written) bench::FailBare(bench_, "cannot write " + path_);
    return rows_;
  }

 private:
  static constexpr size_t kFlush = size_t{1} << 20;
  std::string bench_, path_;
  std::FILE* f_ = nullptr;
  std::string out_;
  long rows_ = 0;
};

class ShownCsvLoop {
 public:
  explicit ShownCsvLoop(std::string bench) : bench_(std::move(bench)), pg_(bench_) {}
  ~ShownCsvLoop() { PQclear(shown_); }
  ShownCsvLoop(const ShownCsvLoop&) = delete;
  ShownCsvLoop& operator=(const ShownCsvLoop&) = delete;

  // Runs query, its result read whole, as the window's showing leaves it.
  void Show(const std::string& query) {
    PQclear(shown_);
    shown_ = pg_.Whole(query.c_str());
  }

  // Writes the shown rows to path; the data rows written.
  long Write(const std::string& path) {
    CsvLines out(path, bench_);
    const int cols = PQnfields(shown_), rows = PQntuples(shown_);
    std::vector<std::string> names;
    for (int c = 0; c < cols; ++c) names.emplace_back(PQfname(shown_, c));
    out.Header(names);
    std::vector<const char*> v(static_cast<size_t>(cols));
    std::vector<size_t> n(static_cast<size_t>(cols));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const bool null = PQgetisnull(shown_, r, c);
        v[c] = null ? nullptr : PQgetvalue(shown_, r, c);
        n[c] = null ? 0 : static_cast<size_t>(PQgetlength(shown_, r, c));
      }
      out.Row(v, n);
    }
    PQclear(shown_);
    shown_ = nullptr;
    return out.Close();
  }

 private:
  std::string bench_;
  bench::BarePg pg_;
  PGresult* shown_ = nullptr;
};

}  // namespace csvbench
