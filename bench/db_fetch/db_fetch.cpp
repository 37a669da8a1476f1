// Fetches 1,000,000 rows of five columns from PostgreSQL through TQuery, reading every
// field as text, and through a competent plain ODBC loop over the same query and data
// source (every column bound as plain narrow text, SQL_C_CHAR, in 1,000-row arrays). Each
// run is a child process of its own, so its peak resident memory is measured too. Both
// sides are warmed up, then run alternately three times; the medians are compared and
// the rows checked. Beside it: the time psql's COPY takes to send the same rows.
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
#include <string>
#include <vector>

#include "platform/db/DBTables.h"

namespace {

constexpr long kRows = 1000000;
const char* kQuery =
    "SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
    "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
    "FROM generate_series(1, 1000000) AS g";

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
          if (n == SQL_NULL_DATA) continue;
          if (n >= kWidth) Fail("a value did not fit the baseline's buffer");
          run.textBytes += static_cast<size_t>(n);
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
    if (r != SQL_NO_DATA) Fail("the baseline's fetch failed");
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return run;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// The user's path: TQuery opened on the alias, every field of every record read as text.
Run LayerFetch(const char* dsn) {
  Run run;
  TQuery q;
  q.SetDatabaseName(dsn);
  q.ParamCheck = false;
  q.SQL.Add(kQuery);
  const auto t0 = Clock::now();
  const double c0 = CpuSeconds();
  q.Open();
  for (; !q.Eof(); q.Next()) {
    for (int c = 0; c < 5; ++c) run.textBytes += q.Fields[c].AsString().size();
    run.idSum += q.Fields[0].AsInteger();
    ++run.rows;
  }
  run.seconds = Seconds(t0);
  run.cpu = CpuSeconds() - c0;
  run.bufferBytes = q.BufferBytes();
  return run;
}

// psql's COPY of the same rows to its standard output, read here and counted.
Run CopyFetch() {
  const char* port = std::getenv("QM_PG_PORT");
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* db = std::getenv("QM_TEST_DB_NAME");
  if (!port || !user || !db) return {};
  // The password goes through the environment, never the command line.
  if (const char* pw = std::getenv("QM_TEST_DB_PASSWORD")) setenv("PGPASSWORD", pw, 1);
  const std::string cmd = std::string("psql -X -q -h 127.0.0.1 -p ") + port + " -U " + user + " -d " + db +
                          " -c \"COPY (" + kQuery + ") TO STDOUT\"";
  Run run;
  const auto t0 = Clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
    run.textBytes += n;
    run.rows += std::count(buf, buf + n, '\n');
  }
  if (pclose(p) != 0) return {};
  run.seconds = Seconds(t0);
  return run;
}

void Check(const Run& r, const char* who) {
  const long long want = static_cast<long long>(kRows) * (kRows + 1) / 2;
  if (r.rows != kRows || r.idSum != want)
    Fail(std::string(who) + " fetched " + std::to_string(r.rows) + " rows (id sum " + std::to_string(r.idSum) + ")");
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
  if (std::sscanf(out.c_str(), "%lf %lf %ld %lld %llu %llu", &m.run.seconds, &m.run.cpu, &m.run.rows, &m.run.idSum,
                  &text, &buffer) != 6)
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
    std::printf("%.6f %.6f %ld %lld %zu %zu\n", r.seconds, r.cpu, r.rows, r.idSum, r.textBytes, r.bufferBytes);
    return 0;
  }
  const char* self = "/proc/self/exe";
  std::vector<double> ours, base, copy, oursCpu, baseCpu, oursMb, baseMb;
  Measured last;
  RunChild(self, "bound");  // warm-up of both sides
  RunChild(self, "layer");
  for (int i = 0; i < 3; ++i) {
    const Measured b = RunChild(self, "bound");
    base.push_back(b.run.seconds);
    baseCpu.push_back(b.run.cpu);
    baseMb.push_back(b.peakMb);
    last = RunChild(self, "layer");
    ours.push_back(last.run.seconds);
    oursCpu.push_back(last.run.cpu);
    oursMb.push_back(last.peakMb);
    const Run c = CopyFetch();
    if (c.rows == kRows) copy.push_back(c.seconds);
  }
  const double o = Median(ours), b = Median(base);
  char copyText[64] = "psql COPY not run";
  if (copy.size() == 3) std::snprintf(copyText, sizeof copyText, "psql COPY %.2f s", Median(copy));
  std::printf("bench db_fetch: %.3f (plain-text bound-array ODBC loop time over TQuery time, medians of 3: TQuery "
              "%.2f s (client CPU %.2f s, peak %.0f MB), bound loop %.2f s (client CPU %.2f s, peak %.0f MB), %s; "
              "%ld rows; row buffer %.2fx the text: %zu bytes for %zu)\n",
              b / o, o, Median(oursCpu), Median(oursMb), b, Median(baseCpu), Median(baseMb), copyText, kRows,
              static_cast<double>(last.run.bufferBytes) / static_cast<double>(last.run.textBytes),
              last.run.bufferBytes, last.run.textBytes);
  return 0;
}
