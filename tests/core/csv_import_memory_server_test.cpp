// The memory a CSV import takes for one very long line, measured as the growth of the
// peak resident size of a child process that does nothing but the import.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/CsvTransfer.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* kTable = "qmcsv_long_line";
constexpr size_t kLineBytes = 50'000'000;

// The PostgreSQL driver takes a value whole and makes two copies of it (2.0 times the
// value, measured with a bare ODBC program): the import holds the line's value once,
// bound as the driver's UTF-8 in place, so it stays under three times. The MariaDB
// driver takes a value in pieces (SQLPutData, about 0.01 times): the import reads the
// line from the file as it sends it, never holding it. The sanitizer's shadow memory
// adds an eighth to every figure.
struct Server {
  const char* alias;
  const char* type;  // of the column
  qm::core::SqlDialect dialect;
  double maxGrowthOverLine;
};
const Server kServers[] = {
    {"QmTestPg", "TEXT", qm::core::SqlDialect::PostgreSql, 3.5},
    {"QmTestMaria", "LONGTEXT", qm::core::SqlDialect::MySql, 0.25},
};

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':') return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

AnsiString Value(const AnsiString& alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.Open();
  return q.Eof() ? AnsiString() : q.Fields[0].AsString();
}

void Exec(const AnsiString& alias, const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

// Run by the test below in a process of its own.
TEST(CsvImportMemory, ChildImportsTheFileItIsGiven) {
  const char* file = std::getenv("QM_CSV_PEAK_FILE");
  const char* out = std::getenv("QM_CSV_PEAK_OUT");
  const char* server = std::getenv("QM_CSV_PEAK_SERVER");
  if (!file || !out || !server) GTEST_SKIP() << "run by CsvImportMemory.ALongLineIsHeldOnceOrStreamedAsTheDriverTakesIt";
  const Server& s = kServers[std::atoi(server)];
  ForceUtf8Locale();
  TDatabase& db = Session().OpenDatabase(s.alias);
  TTable target;
  target.SetQualifiedName("", kTable);
  qm::core::CsvImportOptions options;
  options.separator = ",";
  options.dialect = s.dialect;
  // The peak from here on.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  const qm::core::CsvImportResult r = qm::core::ImportCsvFile(db, target, {"v"}, file, options);
  const long peak = StatusKb("VmHWM");
  EXPECT_EQ(r.dataLines, 1);
  std::ofstream(out) << (peak - before) << "\n";
  db.Close();
}

TEST(CsvImportMemory, ALongLineIsHeldOnceOrStreamedAsTheDriverTakesIt) {
  if (std::getenv("QM_CSV_PEAK_FILE")) GTEST_SKIP() << "the child's run";
  ForceUtf8Locale();
  const char* ini = std::getenv("ODBCINI");
  if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
  char tmpl[] = "/tmp/qm-csvpeak-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/long.csv", out = dir + "/peak.txt";
  {
    std::ofstream f(file, std::ios::binary);
    const std::string piece(1'000'000, 'x');
    for (size_t i = 0; i < kLineBytes / piece.size(); ++i) f << piece;
    f << "\r\n";
  }
  for (size_t k = 0; k < std::size(kServers); ++k) {
    const Server& s = kServers[k];
    SCOPED_TRACE(s.alias);
    try {
      Exec(s.alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
    } catch (const std::exception&) {
    }
    Exec(s.alias, AnsiString("CREATE TABLE ") + kTable + " (v " + s.type + ")");
    Session().OpenDatabase(s.alias).Close();

    const pid_t pid = fork();
    if (pid == 0) {
      setenv("QM_CSV_PEAK_FILE", file.c_str(), 1);
      setenv("QM_CSV_PEAK_OUT", out.c_str(), 1);
      setenv("QM_CSV_PEAK_SERVER", std::to_string(k).c_str(), 1);
      // Freed blocks go back at once, as without the sanitizer.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0:detect_leaks=0").c_str(), 1);
      execl("/proc/self/exe", "core_tests", "--gtest_filter=CsvImportMemory.ChildImportsTheFileItIsGiven",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's import failed";
    std::ifstream in(out);
    long growthKb = -1;
    in >> growthKb;
    EXPECT_GT(growthKb, 0);
    const double ratio = static_cast<double>(growthKb) * 1024.0 / static_cast<double>(kLineBytes);
    EXPECT_LT(ratio, s.maxGrowthOverLine)
        << "peak growth " << growthKb / 1024 << " MB for a line of " << kLineBytes / 1000000 << " MB";
    RecordProperty(std::string("PeakGrowthOverLine_") + s.alias, std::to_string(ratio));
    std::printf("%s: peak growth %.2f x the line\n", s.alias, ratio);
    EXPECT_EQ(Value(s.alias, AnsiString("SELECT length(v) FROM ") + kTable), std::to_string(kLineBytes));
    Exec(s.alias, AnsiString("DROP TABLE ") + kTable);
    Session().OpenDatabase(s.alias).Close();
    unlink(out.c_str());
  }
  std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

}  // namespace
