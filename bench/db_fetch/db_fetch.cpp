// Fetches 1,000,000 rows of five columns from PostgreSQL and from MariaDB through
// TQuery, reading every field as text, and through the driver's floor: a bare loop over
// the client library the driver uses (BareClients.h: libpq in single-row mode, libmariadb
// with mysql_use_result), reading every value's text. Each run is a child process of its
// own, so its peak resident memory is measured too; each side connects before its timing
// starts and sums every value's text into a checksum inside it. Both sides are warmed up,
// then run alternately; the rows and the checksums of all the text are compared. Beside
// them, the peer client writing the same rows to a file: psql's own time of \copy in one
// warm psql session, and the wall time of `mariadb --quick --batch`; each file is read
// and its text summed alike after that time.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BareClients.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"
#include "platform/db/DBTables.h"

namespace {

constexpr long kRows = 1000000;
constexpr double kGoal = 0.9;  // the floor's time over ours, at least

struct Source {
  const char* name;
  const char* alias;
  const char* query;
};

const Source kPg{"PostgreSQL", "QmTestPg",
                 "SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
                 "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
                 "FROM generate_series(1, 1000000) AS g"};
const Source kMaria{"MariaDB", "QmTestMaria",
                    "SELECT seq AS id, CONCAT('name-', seq) AS name, (seq % 100000) / 100.0 AS amount, "
                    "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND AS made, MD5(seq) AS note "
                    "FROM seq_1_to_1000000"};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

using bench::CpuSeconds;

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
  double openSeconds = 0;  // TQuery: of its time, Open's (the rows read into its buffer)
};

// The floor: the bare client-library loop, every value's text summed and the first
// column read as a number.
template <class Client>
Run BareFetch(const Source& src) {
  Client client("db_fetch");
  Run run;
  bench::TextSum sum;
  const auto t0 = Clock::now();
  const double c0 = CpuSeconds();
  client.Stream(
      src.query, [](const std::vector<std::string>&) {},
      [&](const std::vector<const char*>& v, const std::vector<size_t>& n) {
        for (size_t c = 0; c < v.size(); ++c) {
          if (!v[c]) sum.AddNull();
          else sum.Add(v[c], n[c]);
        }
        long long id = 0;
        for (size_t k = 0; k < n[0]; ++k) id = id * 10 + (v[0][k] - '0');
        run.idSum += id;
        ++run.rows;
      });
  run.seconds = Seconds(t0);
  run.cpu = CpuSeconds() - c0;
  run.textSum = sum.h;
  run.textBytes = sum.bytes;
  return run;
}

// The user's path: TQuery opened on the alias (connected before, as the window is), every
// field of every record read as text.
Run LayerFetch(const Source& src) {
  Run run;
  bench::TextSum sum;
  Session().OpenDatabase(src.alias);
  TQuery q;
  q.SetDatabaseName(src.alias);
  q.ParamCheck = false;
  q.SQL.Add(src.query);
  const auto t0 = Clock::now();
  const double c0 = CpuSeconds();
  q.Open();
  run.openSeconds = Seconds(t0);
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

// Every value's text of a file of tab-separated lines summed as the fetching sides sum
// theirs; null is the client's mark of it.
Run SumFile(const std::string& path, const std::string& null) {
  Run run;
  bench::TextSum sum;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      const size_t end = tab == std::string::npos ? line.size() : tab;
      if (line.compare(start, end - start, null) == 0) sum.AddNull();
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

// \copy of the rows to a file in a warm psql session (psql's own time), then the file summed.
Run CopyFetch(bench::WarmPsql& psql, const std::string& path) {
  std::filesystem::remove(path);
  const double t = psql.Run(std::string("\\copy (") + kPg.query + ") to '" + path + "'");
  Run run = SumFile(path, "\\N");
  run.seconds = t;
  return run;
}

// mariadb --quick --batch writing the rows to a file as they come (its wall time, its
// connection included), then the file summed.
Run ClientFetch(const std::string& path) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The password goes through the environment, never the command line.
    setenv("MYSQL_PWD", bench::EnvOr("QM_TEST_DB_PASSWORD", "qmtest-pass"), 1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    execlp("mariadb", "mariadb", "--no-defaults", "--quick", "--batch", "--skip-column-names", "-h", "127.0.0.1", "-P",
           bench::EnvOr("QM_MARIA_PORT", "53306"), "-u", bench::EnvOr("QM_TEST_DB_USER", "qmtest"), "-D",
           bench::EnvOr("QM_TEST_DB_NAME", "qmtest"), "-e", kMaria.query, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("the mariadb client could not read the query");
  const double t = Seconds(t0);
  Run run = SumFile(path, "NULL");
  run.seconds = t;
  return run;
}

void Check(const Run& r, const std::string& who) {
  const long long want = static_cast<long long>(kRows) * (kRows + 1) / 2;
  if (r.rows != kRows || r.idSum != want)
    Fail(who + " fetched " + std::to_string(r.rows) + " rows (id sum " + std::to_string(r.idSum) + ")");
}

// One side's run in a child process: its figures and its peak resident memory.
struct Measured {
  Run run;
  double peakMb = 0;
};

Measured RunChild(const char* self, const char* side, const char* source) {
  const std::string what = std::string(source) + " " + side;
  int fds[2];
  if (pipe(fds) != 0) Fail("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(self, self, "--side", side, source, static_cast<char*>(nullptr));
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
    Fail("the " + what + " run failed");
  Measured m;
  unsigned long long text = 0, buffer = 0;
  if (std::sscanf(out.c_str(), "%lf %lf %ld %lld %llu %llu %llx %lf", &m.run.seconds, &m.run.cpu, &m.run.rows,
                  &m.run.idSum, &text, &buffer, &m.run.textSum, &m.run.openSeconds) != 8)
    Fail("the " + what + " run wrote no figures");
  m.run.textBytes = text;
  m.run.bufferBytes = buffer;
  m.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  Check(m.run, what);
  return m;
}

// One data source's alternated runs: floor, ours, the peer client.
struct Figures {
  std::vector<double> ours, oursOpen, floor, peer, oursCpu, floorCpu, oursMb, floorMb;
  bench::Spread ratio;
  size_t textBytes = 0, bufferBytes = 0;
};

class Alternation {
 public:
  Alternation(const char* self, const char* source, std::function<Run()> peer)
      : self_(self), source_(source), peer_(std::move(peer)) {}

  void Warm() {
    first_ = RunChild(self_, "floor", source_).run;
    Same(RunChild(self_, "layer", source_).run, "TQuery");
    Same(peer_(), "the peer client");
  }

  void Once() {
    const Measured b = RunChild(self_, "floor", source_);
    Same(b.run, "a floor run");
    f_.floor.push_back(b.run.seconds);
    f_.floorCpu.push_back(b.run.cpu);
    f_.floorMb.push_back(b.peakMb);
    const Measured l = RunChild(self_, "layer", source_);
    Same(l.run, "TQuery");
    f_.ours.push_back(l.run.seconds);
    f_.oursOpen.push_back(l.run.openSeconds);
    f_.oursCpu.push_back(l.run.cpu);
    f_.oursMb.push_back(l.peakMb);
    f_.bufferBytes = l.run.bufferBytes;
    const Run c = peer_();
    Check(c, std::string(source_) + " peer client");
    Same(c, "the peer client");
    f_.peer.push_back(c.seconds);
  }

  const Figures& Done() {
    f_.ratio = bench::SpreadOf(bench::PairRatios(f_.floor, f_.ours));
    f_.textBytes = first_.textBytes;
    return f_;
  }

 private:
  void Same(const Run& r, const char* who) const {
    if (r.textSum != first_.textSum || r.textBytes != first_.textBytes)
      Fail(std::string(source_) + ": " + who + "'s text differs from the bare loop's (" + std::to_string(r.textBytes) +
           " bytes, " + std::to_string(first_.textBytes) + " in the loop's)");
  }

  const char* self_;
  const char* source_;
  std::function<Run()> peer_;
  Run first_;
  Figures f_;
};

std::string Line(const char* name, const Figures& f, const char* floorName, const char* peerName) {
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "%s %.3f (pairs %.3f-%.3f): TQuery %s (of it Open, the rows read into its buffer, %s; client CPU %.2f s, peak %.0f MB, row buffer %.2fx the text), "
                "%s %s (client CPU %.2f s, peak %.0f MB), %s %s",
                name, f.ratio.median, f.ratio.lo, f.ratio.hi, bench::Text(f.ours, " s").c_str(),
                bench::Text(f.oursOpen, " s").c_str(),
                bench::SpreadOf(f.oursCpu).median, bench::SpreadOf(f.oursMb).median,
                static_cast<double>(f.bufferBytes) / static_cast<double>(f.textBytes), floorName,
                bench::Text(f.floor, " s").c_str(), bench::SpreadOf(f.floorCpu).median,
                bench::SpreadOf(f.floorMb).median, peerName, bench::Text(f.peer, " s").c_str());
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  ForceUtf8Locale();
  if (argc == 4 && std::string(argv[1]) == "--side") {
    const bool maria = std::string(argv[3]) == "maria";
    const Source& src = maria ? kMaria : kPg;
    Run r;
    try {
      if (std::string(argv[2]) == "floor") r = maria ? BareFetch<bench::BareMaria>(src) : BareFetch<bench::BarePg>(src);
      else r = LayerFetch(src);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    std::printf("%.6f %.6f %ld %lld %zu %zu %llx %.6f\n", r.seconds, r.cpu, r.rows, r.idSum, r.textBytes, r.bufferBytes,
                r.textSum, r.openSeconds);
    return 0;
  }
  const char* self = "/proc/self/exe";
  char tmpl[] = "/tmp/qm-bench-fetch-XXXXXX";
  if (!mkdtemp(tmpl)) Fail("no temporary folder");
  const std::string dir = tmpl, copyFile = dir + "/copy.txt", clientFile = dir + "/client.tsv";
  bench::WarmPsql psql("db_fetch");
  Alternation pg(self, "pg", [&] { return CopyFetch(psql, copyFile); });
  Alternation maria(self, "maria", [&] { return ClientFetch(clientFile); });
  pg.Warm();
  maria.Warm();
  for (int i = 0; i < bench::kRuns; ++i) {
    pg.Once();
    maria.Once();
  }
  std::filesystem::remove_all(dir);
  const Figures& p = pg.Done();
  const Figures& m = maria.Done();
  const double worst = std::min(p.ratio.median, m.ratio.median);
  std::printf("bench db_fetch: %.3f (the driver's floor's time over TQuery's, the lower of PostgreSQL's and "
              "MariaDB's, goal %.2f or more: %ld rows x 5 columns read as text, each side a child process connected "
              "before its timing, median of %d alternated runs; %s; %s; the checksums of all %zu and %zu bytes of "
              "text equal on each server's three sides)\n",
              worst, kGoal, kRows, bench::kRuns,
              Line("PostgreSQL", p, "bare libpq single-row loop", "psql's own time of \\copy to a file in a warm session")
                  .c_str(),
              Line("MariaDB", m, "bare libmariadb mysql_use_result loop", "mariadb --quick --batch to a file").c_str(),
              p.textBytes, m.textBytes);
  return 0;
}
