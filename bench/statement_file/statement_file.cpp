// Runs a statement file through the window's statement-file command (the file chosen in
// its dialog, the summary answered) against the engine's own client on the same file:
// 50,000 one-line INSERTs and one INSERT of a 200 MB literal, on PostgreSQL (psql -f) and
// MariaDB (mariadb < file). Beside them the driver's floor: the same file's statements
// sent by a bare ODBC loop (the file read, each statement given from its text to
// SQLExecDirect on one statement handle after a narrow login), what the driver alone costs. Each run is a
// child process of its own, so that its peak memory (maximum resident set) is its own;
// the command's and the loop's time is that of their work in the child (after the
// login), the client's the whole of its process. Alternated, after a warm-up; seven
// rounds for the INSERTs, three for the 200 MB statement (each takes seconds). The rows
// the table holds are checked after every run.
//
// One run by hand:  bench_statement_file --child ours|floor|client pg|maria <file>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "CsvBench.h"
#include "app/AllForms.h"
#include "bench/BenchStats.h"
#include "bench/OdbcFail.h"

namespace {

const char* kBench = "statement_file";
const char* kTable = "qmbench_stfile";

std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// The client's command line; the password goes by the environment.
std::string Client(const std::string& engine, bool quiet = true) {
  if (engine == "pg") {
    setenv("PGPASSWORD", Env("QM_TEST_DB_PASSWORD", "").c_str(), 1);
    return std::string("psql -X -q -v ON_ERROR_STOP=0 ") + (quiet ? "-o /dev/null " : "") + "-h 127.0.0.1 -p " + Env("QM_PG_PORT", "55432") + " -U " +
           Env("QM_TEST_DB_USER", "qmtest") + " -d " + Env("QM_TEST_DB_NAME", "qmtest");
  }
  setenv("MYSQL_PWD", Env("QM_TEST_DB_PASSWORD", "").c_str(), 1);
  return "mariadb --no-defaults --force -h 127.0.0.1 -P " + Env("QM_MARIA_PORT", "3306") + " -u " +
         Env("QM_TEST_DB_USER", "qmtest") + " " + Env("QM_TEST_DB_NAME", "qmtest");
}

std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// One value the client reads.
std::string Query(const std::string& engine, const std::string& sql) {
  return Output(Client(engine, false) + (engine == "pg" ? " -At -c \"" : " --batch --raw -N -e \"") + sql + "\" 2>&1");
}

// The command's run in this process: the seconds it took, on standard output.
int ChildOurs(const std::string& engine, const std::string& file) {
  csvbench::Windows w;
  w.Connect(engine == "pg" ? "QmTestPg" : "QmTestMaria");
  TErrSQLForm list(nullptr);
  ErrSQLForm = &list;
  AnsiString summary;
  const double t = csvbench::Seconds([&] {
    qm::ui::DialogScript script;
    script.Then(qm::ui::DialogAnswer::Choose(file));
    script.Press(qm::ui::DialogButton::Ok);
    w.W().SQL2Click(nullptr);
    if (script.Seen().size() >= 2) summary = script.Seen()[1].text;
  });
  ErrSQLForm = nullptr;
  if (summary.find(SJ("エラーSQLはありませんでした。")) == AnsiString::npos) {
    std::fprintf(stderr, "%s\n", qm::rtl::Cp932ToUtf8(summary).c_str());
    return 1;
  }
  std::printf("%.6f\n", t);
  std::fflush(stdout);
  return 0;
}

// psqlODBC's attribute that turns its declare/fetch mode off, as the program's connections do.
constexpr SQLINTEGER kPgOptUseDeclareFetch = 65539;

// The driver's floor: the file's statements (each ends with ";" at a line's end; the
// files are ASCII) sent one by one from the file's text with SQLExecDirect on one
// statement handle after a narrow login, the way these drivers take text with the
// fewest copies. Its time from the file's reading to the last statement's end.
int ChildFloor(const std::string& engine, const std::string& file) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const char* dsn = engine == "pg" ? "QmTestPg" : "QmTestMaria";
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0)))
    bench::FailOdbc(kBench, SQL_HANDLE_DBC, dbc, std::string("cannot connect to ") + dsn);
  if (engine == "pg" &&
      !SQL_SUCCEEDED(SQLSetConnectAttr(dbc, kPgOptUseDeclareFetch, reinterpret_cast<SQLPOINTER>(0), SQL_IS_INTEGER)))
    bench::FailOdbc(kBench, SQL_HANDLE_DBC, dbc, "UseDeclareFetch=0 refused");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const double t = csvbench::Seconds([&] {
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      in.seekg(0, std::ios::end);
      text.resize(static_cast<size_t>(in.tellg()));
      in.seekg(0);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    for (size_t begin = 0; begin < text.size();) {
      size_t end = text.find(";\n", begin);
      end = end == std::string::npos ? text.size() : end + 1;
      const SQLRETURN r =
          SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data() + begin), static_cast<SQLINTEGER>(end - begin));
      if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) bench::FailOdbc(kBench, SQL_HANDLE_STMT, st, "SQLExecDirect");
      begin = end + 1;
      SQLFreeStmt(st, SQL_CLOSE);
    }
  });
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  std::printf("%.6f\n", t);
  std::fflush(stdout);
  return 0;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Run {
  double seconds = 0;
  double peakMb = 0;
};

Run RunChild(const std::string& self, const std::string& who, const std::string& engine, const std::string& file) {
  int out[2];
  if (pipe(out) != 0) csvbench::Fail(kBench, "pipe failed");
  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) csvbench::Fail(kBench, "fork failed");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (who != "client") execl(self.c_str(), self.c_str(), "--child", who.c_str(), engine.c_str(), file.c_str(), nullptr);
    const std::string cmd = "exec " + Client(engine) + (engine == "pg" ? " -f '" + file + "'" : " < '" + file + "'");
    execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = Now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    csvbench::Fail(kBench, who + " on " + engine + " failed: " + text);
  Run r;
  r.seconds = who != "client" ? std::atof(text.c_str()) : wall;
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

struct Case {
  const char* name;
  const char* what;
  int runs;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child") {
    try {
      if (std::string(argv[2]) == "floor") return ChildFloor(argv[3], argv[4]);
      const int rc = ChildOurs(argv[3], argv[4]);
      qm::ui::ShutdownQtApplication();
      return rc;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  char tmpl[] = "/tmp/qm_bench_stfile_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string self = "/proc/self/exe";
  const std::string selfPath = [&] {
    char path[4096];
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
  }();
  const size_t kInserts = 50000, kHugeBytes = 200u << 20;
  const Case cases[] = {{"inserts", "50,000 one-line INSERTs", bench::kRuns}, {"huge", "one INSERT of a 200 MB literal", 3}};
  struct Result {
    std::string label;
    bench::Spread ratio, floorRatio, ours, client, floor, oursMb, clientMb, floorMb;
    int runs;
  };
  std::vector<Result> results;
  for (const std::string engine : {"pg", "maria"}) {
    const std::string create = engine == "pg" ? std::string("CREATE TABLE ") + kTable + " (id int, v text)"
                                              : std::string("CREATE TABLE ") + kTable + " (id int, v longtext)";
    Query(engine, std::string("DROP TABLE IF EXISTS ") + kTable);
    const std::string made = Query(engine, create);
    if (engine == "maria") Query(engine, "SET GLOBAL max_allowed_packet = 1073741824");
    for (const Case& c : cases) {
      const std::string file = dir + "/" + engine + "_" + c.name + ".sql";
      {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (std::string(c.name) == "inserts") {
          for (size_t i = 0; i < kInserts; ++i)
            out << "INSERT INTO " << kTable << " VALUES (" << i << ", 'row " << i << " of the file');\n";
        } else {
          out << "INSERT INTO " << kTable << " VALUES (1, '";
          const std::string block(1 << 20, 'x');
          for (size_t i = 0; i < kHugeBytes / block.size(); ++i) out << block;
          out << "');\n";
        }
      }
      const std::string expected =
          std::string(c.name) == "inserts" ? std::to_string(kInserts) + " " + std::to_string(kInserts * (kInserts - 1) / 2)
                                           : "1 " + std::to_string(kHugeBytes);
      const std::string check = std::string("SELECT COUNT(*), ") +
                                (std::string(c.name) == "inserts" ? "SUM(id)" : "SUM(LENGTH(v))") + " FROM " + kTable;
      auto run = [&](const std::string& who) {
        Query(engine, std::string(engine == "pg" ? "TRUNCATE " : "TRUNCATE TABLE ") + kTable);
        const Run r = RunChild(selfPath, who, engine, file);
        std::string got = Query(engine, check);
        for (char& ch : got)
          if (ch == '|' || ch == '\t') ch = ' ';
        if (got != expected) csvbench::Fail(kBench, who + " on " + engine + " left " + got + ", not " + expected);
        return r;
      };
      run("ours");  // warm-up of each
      run("client");
      run("floor");
      std::vector<double> a, b, f, am, bm, fm;
      for (int i = 0; i < c.runs; ++i) {
        const Run o = run("ours"), k = run("client"), d = run("floor");
        a.push_back(o.seconds);
        b.push_back(k.seconds);
        f.push_back(d.seconds);
        am.push_back(o.peakMb);
        bm.push_back(k.peakMb);
        fm.push_back(d.peakMb);
      }
      std::remove(file.c_str());
      results.push_back({std::string(engine == "pg" ? "PostgreSQL" : "MariaDB") + ", " + c.what,
                         bench::SpreadOf(bench::PairRatios(a, b)), bench::SpreadOf(bench::PairRatios(f, b)),
                         bench::SpreadOf(a), bench::SpreadOf(b), bench::SpreadOf(f), bench::SpreadOf(am),
                         bench::SpreadOf(bm), bench::SpreadOf(fm), c.runs});
    }
    Query(engine, std::string("DROP TABLE ") + kTable);
    (void)made;
  }
  rmdir(dir.c_str());
  size_t worst = 0;
  for (size_t i = 1; i < results.size(); ++i)
    if (results[i].ratio.median > results[worst].ratio.median) worst = i;
  std::printf("bench statement_file: %.2f (worst median time ratio of the statement-file command over the engine's "
              "client on the same file: %s)\n",
              results[worst].ratio.median, results[worst].label.c_str());
  for (const Result& r : results)
    std::printf("  %s: ratio %s over %d alternated rounds (the driver's floor: %s); ours %s, client %s, floor %s; "
                "peak memory ours %s, client %s, floor %s\n",
                r.label.c_str(), bench::Text(r.ratio).c_str(), r.runs, bench::Text(r.floorRatio).c_str(),
                bench::Text(r.ours, " s").c_str(), bench::Text(r.client, " s").c_str(), bench::Text(r.floor, " s").c_str(),
                bench::Text(r.oursMb, " MB", 0).c_str(), bench::Text(r.clientMb, " MB", 0).c_str(),
                bench::Text(r.floorMb, " MB", 0).c_str());
  return 0;
}
