// Peak memory of a scheduled CSV job of 2,000,000 rows x 5 columns, on PostgreSQL (the
// data source with the driver's defaults) and on MariaDB, each job saved by the main
// window's job save and run by the schedule window's due tick in a child process of its
// own (the child's own high-water mark); MariaDB's read in pieces of a temporary table
// and, as before, whole (a login without the CREATE TEMPORARY TABLES privilege, which
// the pieces need). Then the MariaDB job's time in pieces against the same job read
// whole: warm, alternately, seven runs, median and spread; every file checked in lines,
// the two sides' files equal byte for byte. Beside the jobs, the peak of what a job does
// after its count, alone (its query read in blocks, written as its CSV file), each read
// in a child of its own: what the job's read costs whatever its count costs. Beside
// them, the mariadb client's time for the same query (--batch --quick, rows written to a
// file as they come), in the same alternation.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "CsvBench.h"
#include "bench/BenchStats.h"
#include "core/CsvTransfer.h"
#include "excel/UExcelSettingForm.h"

namespace {

const char* kBench = "output_peaks";
constexpr long kRows = 2 * csvbench::kRows;
constexpr double kPeakGoalMb = 150;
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
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (csvbench::CountLines(out) != kRows + 1) csvbench::Fail(kBench, "the mariadb client did not write every row");
  return t;
}

// Runs this program as a child with the given arguments: args[2] on args[3]; what it printed.
std::string RunChild(const std::vector<std::string>& args) {
  return csvbench::RunChild(kBench, args, args[2] + " on " + args[3]);
}

double PeakMb(const std::string& folder, const std::string& file, const std::string& alias, const std::string& login) {
  return std::strtod(RunChild({"--peak-job", folder, file, alias, login}).c_str(), nullptr) / 1024.0;
}

double ReadPeakMb(const std::string& folder, const std::string& alias, const std::string& login) {
  return std::strtod(RunChild({"--peak-read", folder, "the read", alias, login}).c_str(), nullptr) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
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
  const char* notemp = std::getenv("QM_TEST_DB_NOTEMP_USER");
  if (!notemp || !*notemp) csvbench::Fail(kBench, "no login without the CREATE TEMPORARY TABLES privilege: run scripts/bench");
  double pgMb = 0, piecesMb = 0, wholeMb = 0, pgReadMb = 0, piecesReadMb = 0, wholeReadMb = 0;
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
    piecesMb = PeakMb(w.Dir(), "maria.qmf", kMariaAlias, "");
    wholeMb = PeakMb(w.Dir(), "maria.qmf", kMariaAlias, notemp);
    pgReadMb = ReadPeakMb(w.Dir(), kPgAlias, "");
    piecesReadMb = ReadPeakMb(w.Dir(), kMariaAlias, "");
    wholeReadMb = ReadPeakMb(w.Dir(), kMariaAlias, notemp);

    // The MariaDB job's time, in pieces and read whole, alternately.
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    sf.Show();
    QApplication::processEvents();
    const std::string pieces = w.Dir() + "/pieces.csv", whole = w.Dir() + "/whole.csv";
    auto run = [&](const std::string& out, const char* login) {
      std::filesystem::remove(out);
      const double t = csvbench::RunOneJobRow(sf, "maria.qmf", w.Dir() + "/", out, kMariaAlias, kBench, login);
      if (!JobWrote(sf, out)) csvbench::Fail(kBench, "the MariaDB job did not write every line");
      return t;
    };
    auto check = [&] {
      if (!csvbench::SameBytes(pieces, whole))
        csvbench::Fail(kBench, "the job's file read in pieces differs from the one read whole");
    };
    run(pieces, nullptr);  // warm-up of both
    run(whole, notemp);
    check();
    std::vector<double> a, b, client;
    const std::string clientOut = w.Dir() + "/client.tsv";
    ClientSeconds(clientOut);  // warm-up
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(run(pieces, nullptr));
      b.push_back(run(whole, notemp));
      client.push_back(ClientSeconds(clientOut));
      check();
    }
    std::filesystem::remove(clientOut);
    const bench::Spread c = bench::SpreadOf(client);
    sf.Database1.Close();
    const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, b));
    std::printf("bench output_peaks: %.2f (MariaDB scheduled CSV job of 2,000,000 rows x 5 columns read in pieces of "
                "a temporary table over the same job read whole (a login without CREATE TEMPORARY TABLES), median of "
                "%d alternated runs, pairs %.2f-%.2f; in pieces %s, whole %s, every file checked and the two sides' "
                "equal byte for byte; mariadb --batch --quick of the same query %.2f s (median, %.2f-%.2f), the pieces "
                "%.2f times that; peak memory of the job, each a child's own: PostgreSQL (%s) %.0f MB, MariaDB "
                "in pieces %.0f MB, goal under %.0f MB each; MariaDB read whole %.0f MB; of what the job does after "
                "its count alone, read in blocks and written to its file: PostgreSQL %.0f MB, MariaDB in pieces "
                "%.0f MB, MariaDB read whole %.0f MB)\n",
                r.median, bench::kRuns, r.lo, r.hi, bench::Text(a, " s").c_str(), bench::Text(b, " s").c_str(),
                c.median, c.lo, c.hi, bench::SpreadOf(a).median / c.median, kPgAlias, pgMb, piecesMb, kPeakGoalMb,
                wholeMb, pgReadMb, piecesReadMb, wholeReadMb);
    std::fflush(stdout);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  if (pgMb >= kPeakGoalMb || piecesMb >= kPeakGoalMb)
    csvbench::Fail(kBench, std::string("the ") + (pgMb >= kPeakGoalMb ? "PostgreSQL" : "MariaDB") +
                               " job of 2,000,000 rows went over its memory goal");
  return 0;
}
