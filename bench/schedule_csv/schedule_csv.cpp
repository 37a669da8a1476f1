// A scheduled CSV export job of 2,000,000 rows x 5 columns (three of them text, a
// timestamp) from PostgreSQL, run by the schedule window's due tick from its session
// file, against a plain ODBC loop that reads the same query the way the job reads it and
// writes the same CSV (JobCsvLoop.h: a new connection, the program's driver options, a
// cursor of its own read FETCH FORWARD 2000 on one statement whose columns are bound
// once). The session file is saved by the main window's own save of a CSV export job
// (statement analysed, comma and header, file name and connection answered). Both sides
// connect anew for every run, inside their timing, as a job's run does. Warmed up, then
// seven runs of each, alternately: median and spread of the pairs' ratios; each run's
// file removed before it and compared byte for byte with the job's first. Then the peak
// resident memory of the job in a child process of its own.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "CsvBench.h"
#include "JobCsvLoop.h"
#include "bench/BenchStats.h"
#include "excel/UExcelSettingForm.h"
#include "scheduler/JobGrid.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace {

const char* kBench = "schedule_csv";
constexpr long kRows = 2000000;
constexpr double kPeakGoalMb = 150;
constexpr double kRatioGoal = 1.10;

const char* kSourceTable = "qmbench_sched_src";
const char* kSourceRows =
    "SELECT g AS id, 'name-' || g AS name, md5(g::text) AS note, repeat(chr(97 + g % 26), 10 + g % 20) AS label, "
    "timestamp '2024-01-01' + g * interval '1 second' AS made FROM generate_series(1, 2000000) AS g";

AnsiString Query() { return AnsiString("SELECT id, name, note, label, made FROM ") + kSourceTable + " ORDER BY id"; }

// The source table, made once.
void EnsureSource(const AnsiString& alias) {
  if (csvbench::Value(alias, AnsiString("SELECT COUNT(*) FROM pg_tables WHERE tablename = '") + kSourceTable + "'") ==
          "1" &&
      csvbench::Value(alias, AnsiString("SELECT COUNT(*) FROM ") + kSourceTable) == std::to_string(kRows))
    return;
  csvbench::Exec(alias, AnsiString("DROP TABLE IF EXISTS ") + kSourceTable);
  csvbench::Exec(alias, AnsiString("CREATE TABLE ") + kSourceTable + " AS " + kSourceRows);
  csvbench::Exec(alias, AnsiString("ALTER TABLE ") + kSourceTable + " ADD PRIMARY KEY (id)");
  csvbench::Exec(alias, AnsiString("ANALYZE ") + kSourceTable);
}

// This process's CPU time: the client's share of a run (the server's is not in it).
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The job's row after a run: fails the benchmark unless it ended well with every line.
void CheckJob(TScheduleForm& sf) {
  using namespace qm::scheduler;
  const JobGrid& g = sf.JobRows;
  if (g.Cell(kJobStatus, 1) != SJ("正常終了") || Trim(g.Cell(kJobCount, 1)) != std::to_string(kRows + 1))
    throw std::runtime_error("the job ended with: " + qm::rtl::Cp932ToUtf8(g.Cell(kJobStatus, 1)) + " [" +
                             qm::rtl::Cp932ToUtf8(g.Cell(kJobCount, 1)) + "]");
}

// In a child: the job saved in folder as export.qmf, run by the schedule window's due
// tick; prints the process's peak in kB.
int JobForPeak(const AnsiString& alias, const std::string& folder) {
  csvbench::Windows w;
  csvbench::ScheduleWindow schedule(w);
  TScheduleForm& sf = schedule.Form();
  const std::string out = w.Dir() + "/peak.csv";
  csvbench::RunOneJobRow(sf, "export.qmf", folder + "/", out, alias, kBench);
  CheckJob(sf);
  std::printf("%ld\n", csvbench::PeakKb());
  std::fflush(stdout);
  return 0;
}

std::string RunChild(const std::vector<std::string>& args) {
  return csvbench::RunChild(kBench, args, "the job");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qm::scheduler;
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  if (argc == 3 && std::string(argv[1]) == "--peak-job") {
    int rc = 1;
    try {
      rc = JobForPeak(alias, argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    qm::ui::ShutdownQtApplication();
    return rc;
  }
  try {
    csvbench::Windows w;
    // The save reads the settings window's state and asks for the connection in its dialog.
    auto excel = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel.get();
    auto param = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param.get();
    w.Connect(alias);
    EnsureSource(alias);
    const std::string scheduled = w.Dir() + "/scheduled.csv", loopFile = w.Dir() + "/loop.csv";
    const std::string first = w.Dir() + "/first.csv";
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    csvbench::SaveExportJob(w, alias, Query(), w.Dir() + "/export.qmf", kBench);
    // The window the user arms the list in stays shown while it runs.
    sf.Show();
    QApplication::processEvents();
    schedbench::JobCsvLoop loop(alias.c_str(), kBench);

    // A failed check throws, so that the windows' folder and its files go.
    std::vector<double> jobCpu, loopCpu;
    auto runJob = [&] {
      std::filesystem::remove(scheduled);
      const double c0 = CpuSeconds();
      const double t = csvbench::RunOneJobRow(sf, "export.qmf", w.Dir() + "/", scheduled, alias, kBench);
      jobCpu.push_back(CpuSeconds() - c0);
      CheckJob(sf);
      if (!std::filesystem::exists(first)) {
        if (csvbench::CountLines(scheduled) != kRows + 1)
          throw std::runtime_error("the job's file does not hold 2,000,001 lines");
        std::filesystem::copy_file(scheduled, first);
      } else if (!csvbench::SameBytes(scheduled, first)) {
        throw std::runtime_error("the job's files differ from run to run");
      }
      return t;
    };
    auto runLoop = [&] {
      std::filesystem::remove(loopFile);
      long rows = 0;
      const double c0 = CpuSeconds();
      const double t = csvbench::Seconds([&] { rows = loop.Export(Query(), loopFile); });
      loopCpu.push_back(CpuSeconds() - c0);
      if (rows != kRows || !csvbench::SameBytes(loopFile, first))
        throw std::runtime_error("the plain loop's file differs from the job's");
      return t;
    };

    runJob();  // warm-up of both
    runLoop();
    jobCpu.clear();
    loopCpu.clear();
    std::vector<double> a, b;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runJob());
      b.push_back(runLoop());
    }
    sf.Database1.Close();
    const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, b));

    const double jobMb = std::strtod(RunChild({"--peak-job", w.Dir()}).c_str(), nullptr) / 1024.0;
    std::printf("bench schedule_csv: %.2f (scheduled CSV export job of 2,000,000 rows x 5 columns (3 text, 1 "
                "timestamp), saved by the main window's job save and run by the schedule window's due tick, over a "
                "plain ODBC loop reading the same query the same way on the same driver options (a new connection, "
                "a cursor of its own, FETCH FORWARD 2000 on one statement bound once, 1,000-row arrays of SQL_C_CHAR) "
                "and writing the same CSV, synced to disk; both connect anew in their timing; median of %d "
                "alternated runs, pairs %.2f-%.2f, goal %.2f or less; the job %s (client CPU %s), the loop %s "
                "(client CPU %s), every file equal byte for byte to the job's first; peak memory of the job, a "
                "child's own, %.0f MB, goal under %.0f MB)\n",
                r.median, bench::kRuns, r.lo, r.hi, kRatioGoal, bench::Text(a, " s").c_str(),
                bench::Text(jobCpu, " s").c_str(), bench::Text(b, " s").c_str(), bench::Text(loopCpu, " s").c_str(),
                jobMb, kPeakGoalMb);
    std::fflush(stdout);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
