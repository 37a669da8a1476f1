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
// The line itself, its values, and the copies binding makes: the wide text the ODBC
// layer binds (twice the bytes) and the driver's own UTF-8 and protocol copies.
constexpr double kMaxGrowthOverLine = 7.0;

// A value of /proc/self/status in kB.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0 && line[std::string(key).size()] == ':') return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

AnsiString Value(const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName("QmTestPg");
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.Open();
  return q.Eof() ? AnsiString() : q.Fields[0].AsString();
}

void Exec(const AnsiString& sql) {
  TQuery q;
  q.SetDatabaseName("QmTestPg");
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

// Run by the test below in a process of its own.
TEST(CsvImportMemory, ChildImportsTheFileItIsGiven) {
  const char* file = std::getenv("QM_CSV_PEAK_FILE");
  const char* out = std::getenv("QM_CSV_PEAK_OUT");
  if (!file || !out) GTEST_SKIP() << "run by CsvImportMemory.ALongLineIsHeldOnceWhileItIsRead";
  ForceUtf8Locale();
  TDatabase& db = Session().OpenDatabase("QmTestPg");
  TTable target;
  target.SetQualifiedName("", kTable);
  qm::core::CsvImportOptions options;
  options.separator = ",";
  options.dialect = qm::core::SqlDialect::PostgreSql;
  // The peak from here on.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS");
  const qm::core::CsvImportResult r = qm::core::ImportCsvFile(db, target, {"v"}, file, options);
  const long peak = StatusKb("VmHWM");
  EXPECT_EQ(r.dataLines, 1);
  std::ofstream(out) << (peak - before) << "\n";
  db.Close();
}

TEST(CsvImportMemory, ALongLineIsHeldOnceWhileItIsRead) {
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
  try {
    Exec(AnsiString("DROP TABLE IF EXISTS ") + kTable);
  } catch (const std::exception&) {
  }
  Exec(AnsiString("CREATE TABLE ") + kTable + " (v TEXT)");
  Session().OpenDatabase("QmTestPg").Close();

  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QM_CSV_PEAK_FILE", file.c_str(), 1);
    setenv("QM_CSV_PEAK_OUT", out.c_str(), 1);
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
  ASSERT_GT(growthKb, 0);
  const double ratio = static_cast<double>(growthKb) * 1024.0 / static_cast<double>(kLineBytes);
  EXPECT_LT(ratio, kMaxGrowthOverLine) << "peak growth " << growthKb / 1024 << " MB for a line of " << kLineBytes / 1000000 << " MB";
  RecordProperty("PeakGrowthOverLine", std::to_string(ratio));
  std::printf("peak growth %.2f x the line\n", ratio);
  EXPECT_EQ(Value(AnsiString("SELECT length(v) FROM ") + kTable), std::to_string(kLineBytes));
  Exec(AnsiString("DROP TABLE ") + kTable);
  Session().OpenDatabase("QmTestPg").Close();
  std::string cmd = "rm -rf '" + dir + "'";
  [[maybe_unused]] int rc = std::system(cmd.c_str());
}

}  // namespace
