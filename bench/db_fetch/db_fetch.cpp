// Fetches 1,000,000 rows of five columns from PostgreSQL through TQuery, reading every
// field as text, and through a competent plain ODBC loop over the same query and data
// source (every column bound as plain narrow text, SQL_C_CHAR, in 1,000-row arrays), on
// the driver options the program sets: the result read whole when it runs
// (UseDeclareFetch off, whatever the data source says). Each run is a child process of
// its own, so its peak resident memory is measured too; each side connects before its
// timing starts and sums every value's text into a checksum inside it. Both sides are
// warmed up, then run alternately; the rows and the checksums of all the text are
// compared. Beside it: psql's own time of \copy of the same rows to a file in one warm
// psql session; the file is read and its text summed alike after that time.
#include <sql.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"
#include "platform/db/DBTables.h"

namespace {

constexpr long kRows = 1000000;
const char* kQuery =
    "SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
    "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
    "FROM generate_series(1, 1000000) AS g";

// psqlODBC's connection attribute for its UseDeclareFetch option.
constexpr SQLINTEGER kPgOptUseDeclareFetch = 65539;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// This process's CPU time: the client's share of a run (the server's is not in it).
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench db_fetch: %s\n", what.c_str());
  std::exit(1);
}

struct Run {
  double seconds = 0;
  double cpu = 0;
  long rows = 0;
  long long idSum = 0;  // a check that every row arrived once
  unsigned long long textSum = 0;  // of every value's text
  size_t textBytes = 0;
  size_t bufferBytes = 0;
};

// The baseline: SQLBindCol of every column as plain text into 1,000-row arrays, the
// values' lengths summed and the first column read as a number.
class BoundLoop {
 public:
  explicit BoundLoop(const char* dsn) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (!SQL_SUCCEEDED(SQLConnect(dbc_, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0)))
      Fail(std::string("cannot connect to ") + dsn + " (run scripts/bench)");
    // As the program's connections: results read whole (the driver's UseDeclareFetch off).
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, kPgOptUseDeclareFetch, reinterpret_cast<SQLPOINTER>(0), SQL_IS_INTEGER)))
      Fail("the driver refused UseDeclareFetch=0");
  }
  ~BoundLoop() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  Run Fetch() {
    constexpr SQLULEN kArray = 1000;
    constexpr SQLLEN kWidth = 257;  // every value here is far shorter
    Run run;
    bench::TextSum sum;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)kQuery, SQL_NTS))) Fail("the query failed");
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    std::vector<std::vector<char>> data(static_cast<size_t>(cols), std::vector<char>(kArray * kWidth));
    std::vector<std::vector<SQLLEN>> ind(static_cast<size_t>(cols), std::vector<SQLLEN>(kArray));
    SQLULEN fetched = 0;
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLSMALLINT c = 0; c < cols; ++c)
      SQLBindCol(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data[c].data(), kWidth, ind[c].data());
    SQLRETURN r;
    while (SQL_SUCCEEDED(r = SQLFetch(st))) {
      for (SQLULEN i = 0; i < fetched; ++i) {
        for (SQLSMALLINT c = 0; c < cols; ++c) {
          const SQLLEN n = ind[c][i];
          if (n == SQL_NULL_DATA) {
            sum.AddNull();
            continue;
          }
          if (n >= kWidth) Fail("a value did not fit the baseline's buffer");
          sum.Add(data[c].data() + i * kWidth, static_cast<size_t>(n));
        }
        long long id = 0;
        const char* p = data[0].data() + i * kWidth;
        for (SQLLEN k = 0; k < ind[0][i]; ++k) id = id * 10 + (p[k] - '0');
        run.idSum += id;
        ++run.rows;
      }
    }
    run.seconds = Seconds(t0);
    run.cpu = CpuSeconds() - c0;
    run.textSum = sum.h;
    run.textBytes = sum.bytes;
    if (r != SQL_NO_DATA) Fail("the baseline's fetch failed");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return run;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// The user's path: TQuery opened on the alias (connected before, as the window is), every
// field of every record read as text.
Run LayerFetch(const char* dsn) {
  Run run;
  bench::TextSum sum;
  Session().OpenDatabase(dsn);
  TQuery q;
  q.SetDatabaseName(dsn);
  q.ParamCheck = false;
  q.SQL.Add(kQuery);
  const auto t0 = Clock::now();
  const double c0 = CpuSeconds();
  q.Open();
  for (; !q.Eof(); q.Next()) {
    for (int c = 0; c < 5; ++c) {
      const TField& f = q.Fields[c];
      if (f.IsNull()) {
        sum.AddNull();
        continue;
      }
      const AnsiString v = f.AsString();
      sum.Add(v.data(), v.size());
    }
    run.idSum += q.Fields[0].AsInteger();
    ++run.rows;
  }
  run.seconds = Seconds(t0);
  run.cpu = CpuSeconds() - c0;
  run.textSum = sum.h;
  run.textBytes = sum.bytes;
  run.bufferBytes = q.BufferBytes();
  return run;
}

// \copy of the same rows to a file in a warm psql session (psql's own time); then, after
// that time, every value's text of the file summed as the fetching sides sum theirs.
Run CopyFetch(bench::WarmPsql& psql, const std::string& path) {
  Run run;
  bench::TextSum sum;
  std::filesystem::remove(path);
  run.seconds = psql.Run(std::string("\\copy (") + kQuery + ") to '" + path + "'");
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      const size_t end = tab == std::string::npos ? line.size() : tab;
      if (line.compare(start, end - start, "\\N") == 0) sum.AddNull();
      else sum.Add(line.data() + start, end - start);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    long long id = 0;
    for (size_t k = 0; k < line.size() && line[k] != '\t'; ++k) id = id * 10 + (line[k] - '0');
    run.idSum += id;
    ++run.rows;
  }
  run.textSum = sum.h;
  run.textBytes = sum.bytes;
  return run;
}

void Check(const Run& r, const char* who) {
  const long long want = static_cast<long long>(kRows) * (kRows + 1) / 2;
  if (r.rows != kRows || r.idSum != want)
    Fail(std::string(who) + " fetched " + std::to_string(r.rows) + " rows (id sum " + std::to_string(r.idSum) + ")");
}

// One side's run in a child process: its figures and its peak resident memory.
struct Measured {
  Run run;
  double peakMb = 0;
};

Measured RunChild(const char* self, const char* side) {
  int fds[2];
  if (pipe(fds) != 0) Fail("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, "--side", side, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string("the ") + side + " run failed");
  Measured m;
  unsigned long long text = 0, buffer = 0;
  if (std::sscanf(out.c_str(), "%lf %lf %ld %lld %llu %llu %llx", &m.run.seconds, &m.run.cpu, &m.run.rows, &m.run.idSum,
                  &text, &buffer, &m.run.textSum) != 7)
    Fail(std::string("the ") + side + " run wrote no figures");
  m.run.textBytes = text;
  m.run.bufferBytes = buffer;
  m.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  Check(m.run, side);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  ForceUtf8Locale();
  const char* dsn = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  if (argc == 3 && std::string(argv[1]) == "--side") {
    Run r;
    try {
      if (std::string(argv[2]) == "bound") {
        BoundLoop bound(dsn);
        r = bound.Fetch();
      } else {
        r = LayerFetch(dsn);
      }
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    std::printf("%.6f %.6f %ld %lld %zu %zu %llx\n", r.seconds, r.cpu, r.rows, r.idSum, r.textBytes, r.bufferBytes,
                r.textSum);
    return 0;
  }
  const char* self = "/proc/self/exe";
  char tmpl[] = "/tmp/qm-bench-fetch-XXXXXX";
  if (!mkdtemp(tmpl)) Fail("no temporary folder");
  const std::string dir = tmpl, copyFile = dir + "/copy.txt";
  bench::WarmPsql psql("db_fetch");
  std::vector<double> ours, base, copy, oursCpu, baseCpu, oursMb, baseMb;
  Measured last;
  const Measured first = RunChild(self, "bound");  // warm-up of every side
  RunChild(self, "layer");
  CopyFetch(psql, copyFile);
  auto sameText = [&](const Run& r, const char* who) {
    if (r.textSum != first.run.textSum || r.textBytes != first.run.textBytes)
      Fail(std::string(who) + "'s text differs from the bound loop's (" + std::to_string(r.textBytes) + " bytes, " +
           std::to_string(first.run.textBytes) + " in the loop's)");
  };
  for (int i = 0; i < bench::kRuns; ++i) {
    const Measured b = RunChild(self, "bound");
    sameText(b.run, "a bound loop run");
    base.push_back(b.run.seconds);
    baseCpu.push_back(b.run.cpu);
    baseMb.push_back(b.peakMb);
    last = RunChild(self, "layer");
    sameText(last.run, "TQuery");
    ours.push_back(last.run.seconds);
    oursCpu.push_back(last.run.cpu);
    oursMb.push_back(last.peakMb);
    const Run c = CopyFetch(psql, copyFile);
    Check(c, "psql COPY");
    sameText(c, "psql COPY");
    copy.push_back(c.seconds);
  }
  std::filesystem::remove_all(dir);
  const bench::Spread r = bench::SpreadOf(bench::PairRatios(base, ours));
  std::printf("bench db_fetch: %.3f (plain-text bound-array ODBC loop time over TQuery time, both connected before "
              "their timing, results read whole as the program reads them (UseDeclareFetch=0), median of %d "
              "alternated pairs, pairs %.3f-%.3f: TQuery %s (client CPU %.2f s, peak %.0f MB), bound loop %s (client "
              "CPU %.2f s, peak %.0f MB); psql's own time of \\copy to a file in a warm session %s; "
              "%ld rows, the checksums of all %zu bytes of text equal on the three; row buffer %.2fx the text: %zu "
              "bytes)\n",
              r.median, bench::kRuns, r.lo, r.hi, bench::Text(ours, " s").c_str(), bench::SpreadOf(oursCpu).median,
              bench::SpreadOf(oursMb).median, bench::Text(base, " s").c_str(), bench::SpreadOf(baseCpu).median,
              bench::SpreadOf(baseMb).median, bench::Text(copy, " s").c_str(), kRows, first.run.textBytes,
              static_cast<double>(last.run.bufferBytes) / static_cast<double>(last.run.textBytes),
              last.run.bufferBytes);
  return 0;
}
