// A scheduled CSV job of 2,000,000 rows x 5 columns, on PostgreSQL (the data source with
// the driver's defaults) and on MariaDB, each job saved by the main window's job save and
// run by the schedule window's due tick. Its peak memory, each job in a child process of
// its own (the child's own high-water mark); beside the jobs, the peak of what a job does
// after its count, alone (its query read in blocks, written as its CSV file), each read in
// a child of its own. Then the MariaDB job's time against the mariadb client's for the
// same statement (--quick --batch, rows written to a file as they come), and the driver's
// floor beside them: a bare libmariadb loop (mysql_use_result) writing the same rows as
// CSV, a child process of its own. Warm, alternately, seven runs, median and spread; the
// job's files equal byte for byte, and every file's lines, ids, names and notes equal.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "CsvBench.h"
#include "ShownCsvLoop.h"
#include "bench/BareClients.h"
#include "bench/BenchStats.h"
#include "core/CsvTransfer.h"
#include "excel/UExcelSettingForm.h"

namespace {

const char* kBench = "output_peaks";
constexpr long kRows = 2 * csvbench::kRows;
constexpr double kPeakGoalMb = 150;
constexpr double kTimeGoal = 1.2;  // the job's time over the mariadb client's, at most
const char* kPgAlias = "QmTestPgDefaults";
const char* kMariaAlias = "QmTestMaria";

// The benchmark's 1,000,000 rows on MariaDB, as csvbench::kSourceRows makes them on
// PostgreSQL; made once.
void EnsureMariaSource() {
  const AnsiString t = csvbench::kSourceTable;
  if (csvbench::Value(kMariaAlias, "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_NAME = '" + t + "'") == "1" &&
      csvbench::Value(kMariaAlias, "SELECT COUNT(*) FROM " + t) == std::to_string(csvbench::kRows))
    return;
  csvbench::Exec(kMariaAlias, "DROP TABLE IF EXISTS " + t);
  csvbench::Exec(kMariaAlias, "CREATE TABLE " + t +
                                  " (id INT PRIMARY KEY, name VARCHAR(20), amount DECIMAL(10,2), made DATETIME, "
                                  "note CHAR(32))");
  csvbench::Exec(kMariaAlias, "INSERT INTO " + t +
                                  " SELECT seq, CONCAT('name-', seq), (seq % 100000) / 100.0, "
                                  "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND, MD5(seq) FROM seq_1_to_" +
                                  std::to_string(csvbench::kRows));
}

AnsiString PeakQuery() {
  return AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " UNION ALL SELECT * FROM " + csvbench::kSourceTable;
}

// The job's run succeeded with every line, the header's with them.
bool JobWrote(TScheduleForm& sf, const std::string& out) {
  const qm::scheduler::JobGrid& g = sf.JobRows;
  const bool ok = g.Cell(qm::scheduler::kJobStatus, 1) == SJ("正常終了") &&
                  Trim(g.Cell(qm::scheduler::kJobCount, 1)) == std::to_string(kRows + 1) &&
                  csvbench::CountLines(out) == kRows + 1;
  if (!ok)
    std::fprintf(stderr, "the job ended with: %s [%s]\n", qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobStatus, 1)).c_str(),
                 qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobCount, 1)).c_str());
  return ok;
}

// In a child: the job saved in folder as file, run on alias with the login given (empty:
// the test login); prints the process's peak in kB.
int JobForPeak(const std::string& folder, const std::string& file, const std::string& alias, const std::string& login) {
  csvbench::Windows w;
  csvbench::ScheduleWindow schedule(w);
  TScheduleForm& sf = schedule.Form();
  const std::string out = folder + "/" + file + ".csv";
  csvbench::RunOneJobRow(sf, file, folder + "/", out, alias, kBench, login.empty() ? nullptr : login.c_str());
  const bool ok = JobWrote(sf, out);
  std::printf("%ld\n", csvbench::PeakKb());
  std::fflush(stdout);
  std::filesystem::remove(out);
  return ok ? 0 : 1;
}

// In a child: the job's query read on alias with the login given (empty: the test login)
// as the job reads it, in blocks with the server's date text, and written to a file as
// the job writes it; prints the process's peak in kB.
int ReadForPeak(const std::string& folder, const std::string& alias, const std::string& login) {
  csvbench::Windows w;
  TDatabase db;
  db.SetDatabaseName("PeakRead");
  db.SetAliasName(alias);
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  db.Params.Add(AnsiString("USER NAME=") + (login.empty() ? (user ? user : "qmtest") : login.c_str()));
  db.Params.Add(AnsiString("PASSWORD=") + (password ? password : "qmtest-pass"));
  db.Open();
  TQuery q;
  q.SetDatabaseName("PeakRead");
  q.ParamCheck = false;
  q.SQL.Add(PeakQuery());
  q.Reading.inBlocks = true;
  q.Reading.serverDateText = true;
  q.Open();
  const std::string out = folder + "/read.csv";
  const qm::core::CsvExportResult r = qm::core::ExportDataSetCsv(q, out, {",", true});
  q.Close();
  db.Close();
  const bool ok = r.lines == kRows + 1 && csvbench::CountLines(out) == kRows + 1;
  std::printf("%ld\n", csvbench::PeakKb());
  std::fflush(stdout);
  std::filesystem::remove(out);
  return ok ? 0 : 1;
}

// The mariadb client's run of the job's query on the benchmark database, its rows written
// to out as it reads them; its wall time in seconds.
double ClientSeconds(const std::string& out) {
  const char* port = std::getenv("QM_MARIA_PORT");
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* db = std::getenv("QM_TEST_DB_NAME");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  const AnsiString query = PeakQuery();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The password goes through the environment, never the command line.
    if (password) setenv("MYSQL_PWD", password, 1);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    execlp("mariadb", "mariadb", "--no-defaults", "--batch", "--quick", "-h", "127.0.0.1", "-P", port ? port : "53306",
           "-u", user ? user : "qmtest", "-D", db ? db : "qmtest", "-e", query.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    csvbench::Fail(kBench, "the mariadb client could not read the query");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A checksum of id, name and note of every line of a file whose fields sep parts, and the
// number of lines.
struct Keys {
  unsigned long long sum = 0;
  long lines = 0;
  bool operator==(const Keys& o) const { return sum == o.sum && lines == o.lines; }
};

Keys KeysOf(const std::string& path, char sep) {
  std::ifstream in(path, std::ios::binary);
  bench::TextSum sum;
  Keys out;
  std::string line;
  std::vector<std::string_view> f;
  while (std::getline(in, line)) {
    ++out.lines;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    f.clear();
    size_t start = 0;
    for (;;) {
      const size_t p = line.find(sep, start);
      f.emplace_back(line.data() + start, (p == std::string::npos ? line.size() : p) - start);
      if (p == std::string::npos) break;
      start = p + 1;
    }
    if (f.size() != 5) csvbench::Fail(kBench, path + " holds a line of " + std::to_string(f.size()) + " fields");
    for (int k : {0, 1, 4}) sum.Add(f[k].data(), f[k].size());
  }
  out.sum = sum.h;
  return out;
}

// In a child: the floor, connected, then the query's rows written as CSV to out; prints
// the rows written and the process's peak in kB.
int FloorRun(const std::string& out) {
  bench::BareMaria maria(kBench);
  csvbench::CsvLines file(out, kBench);
  maria.Stream(
      PeakQuery().c_str(), [&](const std::vector<std::string>& names) { file.Header(names); },
      [&](const std::vector<const char*>& v, const std::vector<size_t>& n) { file.Row(v, n); });
  const long rows = file.Close();
  std::printf("%ld %ld\n", rows, csvbench::PeakKb());
  std::fflush(stdout);
  return rows == kRows ? 0 : 1;
}

// Runs this program as a child with the given arguments: args[2] on args[3]; what it printed.
std::string RunChild(const std::vector<std::string>& args) {
  return csvbench::RunChild(kBench, args, args[2] + " on " + args[3]);
}

double PeakMb(const std::string& folder, const std::string& file, const std::string& alias, const std::string& login) {
  return std::strtod(RunChild({"--peak-job", folder, file, alias, login}).c_str(), nullptr) / 1024.0;
}

// The floor's run in a child: its wall time (the process's start and login in it, as in
// the client's); peakMb its peak.
double FloorSeconds(const std::string& out, double& peakMb) {
  const auto start = std::chrono::steady_clock::now();
  const std::string printed = RunChild({"--floor", out, "the floor", "MariaDB"});
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long rows = 0, kb = 0;
  if (std::sscanf(printed.c_str(), "%ld %ld", &rows, &kb) != 2 || rows != kRows)
    csvbench::Fail(kBench, "the floor did not write every row");
  peakMb = static_cast<double>(kb) / 1024.0;
  return t;
}

double ReadPeakMb(const std::string& folder, const std::string& alias, const std::string& login) {
  return std::strtod(RunChild({"--peak-read", folder, "the read", alias, login}).c_str(), nullptr) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--floor") return FloorRun(argv[2]);
  if (argc == 6 && (std::string(argv[1]) == "--peak-job" || std::string(argv[1]) == "--peak-read")) {
    int rc = 1;
    try {
      rc = std::string(argv[1]) == "--peak-job" ? JobForPeak(argv[2], argv[3], argv[4], argv[5])
                                                : ReadForPeak(argv[2], argv[4], argv[5]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    qm::ui::ShutdownQtApplication();
    return rc;
  }
  double pgMb = 0, mariaMb = 0, pgReadMb = 0, mariaReadMb = 0;
  try {
    csvbench::Windows w;
    // The job save reads the settings window's state and asks for the connection in its dialog.
    auto excel = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel.get();
    auto param = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param.get();
    w.Connect(kPgAlias);
    csvbench::EnsureSource(kPgAlias);
    csvbench::SaveExportJob(w, kPgAlias, PeakQuery(), w.Dir() + "/pg.qmf", kBench);
    w.Connect(kMariaAlias);
    EnsureMariaSource();
    csvbench::SaveExportJob(w, kMariaAlias, PeakQuery(), w.Dir() + "/maria.qmf", kBench);

    // Peak memory, each job in a child of its own.
    pgMb = PeakMb(w.Dir(), "pg.qmf", kPgAlias, "");
    mariaMb = PeakMb(w.Dir(), "maria.qmf", kMariaAlias, "");
    pgReadMb = ReadPeakMb(w.Dir(), kPgAlias, "");
    mariaReadMb = ReadPeakMb(w.Dir(), kMariaAlias, "");

    // The MariaDB job's time beside the client's and the floor's, alternately.
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    sf.Show();
    QApplication::processEvents();
    const std::string job = w.Dir() + "/job.csv", first = w.Dir() + "/first.csv";
    const std::string clientOut = w.Dir() + "/client.tsv", floorOut = w.Dir() + "/floor.csv";
    Keys want;
    auto runJob = [&] {
      std::filesystem::remove(job);
      const double t = csvbench::RunOneJobRow(sf, "maria.qmf", w.Dir() + "/", job, kMariaAlias, kBench);
      if (!JobWrote(sf, job)) csvbench::Fail(kBench, "the MariaDB job did not write every line");
      if (want.lines == 0) {
        want = KeysOf(job, ',');
        std::filesystem::copy_file(job, first);
      } else if (!csvbench::SameBytes(job, first)) {
        csvbench::Fail(kBench, "the job's files differ from run to run");
      }
      return t;
    };
    auto runClient = [&] {
      std::filesystem::remove(clientOut);
      const double t = ClientSeconds(clientOut);
      if (!(KeysOf(clientOut, '\t') == want))
        csvbench::Fail(kBench, "the mariadb client's file differs from the job's in lines, id, name or note");
      return t;
    };
    std::vector<double> floorMb;
    auto runFloor = [&] {
      std::filesystem::remove(floorOut);
      double mb = 0;
      const double t = FloorSeconds(floorOut, mb);
      floorMb.push_back(mb);
      if (!(KeysOf(floorOut, ',') == want))
        csvbench::Fail(kBench, "the floor's file differs from the job's in lines, id, name or note");
      return t;
    };
    runJob();  // warm-up of all three
    runClient();
    runFloor();
    floorMb.clear();
    std::vector<double> a, client, floor;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runJob());
      client.push_back(runClient());
      floor.push_back(runFloor());
    }
    for (const std::string& f : {job, first, clientOut, floorOut}) std::filesystem::remove(f);
    sf.Database1.Close();
    const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, client));
    const bench::Spread overFloor = bench::SpreadOf(bench::PairRatios(a, floor));
    const bench::Spread floorOverClient = bench::SpreadOf(bench::PairRatios(floor, client));
    std::printf("bench output_peaks: %.2f (MariaDB scheduled CSV job of 2,000,000 rows x 5 columns over mariadb "
                "--quick --batch writing the same statement's rows to a file (both wall times, login in each), median "
                "of %d alternated runs, pairs %.2f-%.2f, goal %.2f or less; job %s, mariadb %s; the driver's floor (a "
                "bare libmariadb mysql_use_result loop writing the rows as CSV, a child's wall time) %s, peak %.0f MB, "
                "the job over it %.2f (pairs %.2f-%.2f), it over mariadb %.2f; the job's files equal byte for byte, "
                "every file's lines, ids, names and notes equal; peak memory of the job, each a child's own: "
                "PostgreSQL (%s) %.0f MB, MariaDB %.0f MB, goal under %.0f MB each; of what the job does after its "
                "count alone, read in blocks and written to its file: PostgreSQL %.0f MB, MariaDB %.0f MB)\n",
                r.median, bench::kRuns, r.lo, r.hi, kTimeGoal, bench::Text(a, " s").c_str(),
                bench::Text(client, " s").c_str(), bench::Text(floor, " s").c_str(), bench::SpreadOf(floorMb).median,
                overFloor.median, overFloor.lo, overFloor.hi, floorOverClient.median, kPgAlias, pgMb, mariaMb,
                kPeakGoalMb, pgReadMb, mariaReadMb);
    std::fflush(stdout);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  if (pgMb >= kPeakGoalMb || mariaMb >= kPeakGoalMb)
    csvbench::Fail(kBench, std::string("the ") + (pgMb >= kPeakGoalMb ? "PostgreSQL" : "MariaDB") +
                               " job of 2,000,000 rows went over its memory goal");
  return 0;
}
