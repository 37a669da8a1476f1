// Peak memory of "CSVインポート" of one very long line (200 MB of text in one value),
// over the line's size, on PostgreSQL and MariaDB, against a bare ODBC program in the
// driver's best mode on each server: the line read once and bound whole as narrow text,
// or sent at execution in 1 MB pieces with SQLPutData straight from the file (the one of
// the two with the lower peak is the peer). Each run in a child process of its own, the
// three alternately, seven runs after a warm-up, medians and spreads, the stored value's
// length checked after each. Where the driver streams (its streamed peak a small part of
// the line), the import must stream too.
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CsvBench.h"
#include "bench/BenchStats.h"
#include "core/CsvTransfer.h"

namespace {

const char* kTable = "qmbench_long_line";

struct Server {
  const char* alias;
  const char* type;
  qm::core::SqlDialect dialect;
};
const Server kServers[] = {
    {"QmTestPg", "TEXT", qm::core::SqlDialect::PostgreSql},
    {"QmTestMaria", "LONGTEXT", qm::core::SqlDialect::MySql},
};

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':') return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

[[noreturn]] void Fail(const std::string& why) { csvbench::Fail("csv_long_line", why); }

// On the default session: the import below runs without the windows.
void Exec(const char* alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

AnsiString Value(const char* alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.Open();
  return q.Eof() ? AnsiString() : q.Fields[0].AsString();
}

// The program's import of the file.
void ImportOurs(const Server& s, const std::string& file) {
  TDatabase& db = Session().OpenDatabase(s.alias);
  TTable target;
  target.SetQualifiedName("", kTable);
  qm::core::CsvImportOptions options;
  options.separator = ",";
  options.dialect = s.dialect;
  if (qm::core::ImportCsvFile(db, target, {"v"}, file, options).dataLines != 1) Fail("the import read no line");
  db.Close();
}

// What a careful hand-written importer does: the line read once, bound narrow, inserted.
void ImportBare(const Server& s, const std::string& file) {
  std::string line;
  {
    // Read into a buffer of exactly the file's size.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    line.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)s.alias, SQL_NTS, nullptr, 0, nullptr, 0))) Fail("bare connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const std::string sql = std::string("INSERT INTO ") + kTable + " (v) VALUES (?)";
  SQLLEN ind = static_cast<SQLLEN>(line.size());
  if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, line.size(), 0, line.data(), 0,
                                      &ind)) ||
      !SQL_SUCCEEDED(SQLExecute(st)))
    Fail("bare insert");
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The driver's way of taking a long value in pieces: the parameter bound for data at
// execution and the line sent with SQLPutData, 1 MB at a time as it is read from the file.
void ImportStreamed(const Server& s, const std::string& file) {
  size_t size = 0;
  {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    size = static_cast<size_t>(in.tellg());
    char tail[2] = {};
    in.seekg(static_cast<std::streamoff>(size >= 2 ? size - 2 : 0));
    in.read(tail, 2);
    for (int k = 1; k >= 0 && size > 0 && (tail[k] == '\r' || tail[k] == '\n'); --k) --size;
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)s.alias, SQL_NTS, nullptr, 0, nullptr, 0))) Fail("streamed connect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const std::string sql = std::string("INSERT INTO ") + kTable + " (v) VALUES (?)";
  SQLLEN ind = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(size));
  if (!SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, size, 0,
                                      reinterpret_cast<SQLPOINTER>(1), 0, &ind)))
    Fail("streamed bind");
  SQLRETURN r = SQLExecute(st);
  if (r != SQL_NEED_DATA) Fail("the driver asked for no data at execution");
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(1'000'000);
  SQLPOINTER token = nullptr;
  while ((r = SQLParamData(st, &token)) == SQL_NEED_DATA) {
    for (size_t left = size; left > 0;) {
      const size_t n = std::min(left, piece.size());
      in.read(piece.data(), static_cast<std::streamsize>(n));
      if (!SQL_SUCCEEDED(SQLPutData(st, piece.data(), static_cast<SQLLEN>(n)))) Fail("SQLPutData");
      left -= n;
    }
  }
  if (!SQL_SUCCEEDED(r)) Fail("streamed insert");
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// Peak growth of resident memory, in bytes, of a child that runs fn.
template <class Fn>
double PeakGrowth(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) Fail("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    fn();
    const long growth = StatusKb("VmHWM") - before;
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long growth = -1;
  const bool got = read(fds[0], &growth, sizeof growth) == sizeof growth;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("a child's import failed");
  return static_cast<double>(growth) * 1024.0;
}

}  // namespace

int main() {
  ForceUtf8Locale();
  const char* mb = std::getenv("QM_BENCH_LINE_MB");
  const size_t lineBytes = static_cast<size_t>(mb ? std::atol(mb) : 200) * 1'000'000;
  char tmpl[] = "/tmp/qmbench-longline-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/long.csv";
  {
    std::ofstream f(file, std::ios::binary);
    const std::string piece(1'000'000, 'x');
    for (size_t i = 0; i < lineBytes / piece.size(); ++i) f << piece;
    f << "\r\n";
  }
  std::string summary, unstreamed;
  double first = 0;
  for (const Server& s : kServers) {
    std::vector<double> ours, bare, streamed;
    auto fresh = [&] {
      Exec(s.alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
      Exec(s.alias, AnsiString("CREATE TABLE ") + kTable + " (v " + s.type + ")");
      Session().OpenDatabase(s.alias).Close();
    };
    auto check = [&](const char* who) {
      if (Value(s.alias, AnsiString("SELECT length(v) FROM ") + kTable) != std::to_string(lineBytes))
        Fail(std::string(s.alias) + ": the value " + who + " stored is not the line");
    };
    auto measure = [&](const char* who, const std::function<void()>& fn) {
      fresh();
      const double peak = PeakGrowth(fn) / static_cast<double>(lineBytes);
      check(who);
      return peak;
    };
    // Warm all three once, then alternate.
    for (int round = 0; round <= bench::kRuns; ++round) {
      const double o = measure("the import", [&] { ImportOurs(s, file); });
      const double b = measure("bound whole", [&] { ImportBare(s, file); });
      const double t = measure("streamed", [&] { ImportStreamed(s, file); });
      if (round == 0) continue;
      ours.push_back(o);
      bare.push_back(b);
      streamed.push_back(t);
    }
    Exec(s.alias, AnsiString("DROP TABLE ") + kTable);
    Session().OpenDatabase(s.alias).Close();
    const bench::Spread so = bench::SpreadOf(ours), sb = bench::SpreadOf(bare), st = bench::SpreadOf(streamed);
    const bool streams = st.median < sb.median;
    const bench::Spread& best = streams ? st : sb;
    char part[320];
    std::snprintf(part, sizeof part, "%s%s %s, peer (the driver's best: %s) %s, %s %s", summary.empty() ? "" : "; ",
                  s.alias, bench::Text(so).c_str(), streams ? "streamed with SQLPutData" : "bound whole",
                  bench::Text(best).c_str(), streams ? "bound whole" : "streamed", bench::Text(streams ? sb : st).c_str());
    summary += part;
    first = std::max(first, so.median);  // the worst of the servers leads
    // A driver that streams keeps a small part of the line; the import must do as well.
    if (st.median < 0.25 && so.median >= 0.25) unstreamed += std::string(unstreamed.empty() ? "" : ", ") + s.alias;
  }
  [[maybe_unused]] const int rc = std::system(("rm -rf '" + dir + "'").c_str());
  std::printf("bench csv_long_line: %.2f (peak memory growth over the line, worst server, medians of %d alternated "
              "runs with their spread; %zu MB in one value: %s)\n",
              first, bench::kRuns, lineBytes / 1'000'000, summary.c_str());
  std::fflush(stdout);
  if (!unstreamed.empty()) Fail("the import holds the whole value where the driver streams it: " + unstreamed);
  return 0;
}
