// A scheduled CSV export job of 1,000,000 rows x 5 columns from PostgreSQL, run by the
// schedule window's due tick from its session file, against the main window's export
// of the same rows (the statement's rows shown, then the CSV command). The session file
// is saved by the main window's own save of a CSV export job (statement analysed, comma
// and header, file name and connection answered). The window's export runs on its
// long-used connection and, as a third side, on one made anew just before it (outside
// its timing), as new as the job's own. All warm, alternately, seven runs, median and
// spread; each run's file removed before it, and the job's files compared byte for byte
// with the window's.
#include <filesystem>

#include "CsvBench.h"
#include "bench/BenchStats.h"
#include "excel/UExcelSettingForm.h"
#include "scheduler/JobGrid.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace {

const char* kBench = "schedule_csv";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  using namespace qm::scheduler;
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  try {
    csvbench::Windows w;
    // The save reads the settings window's state and asks for the connection in its dialog.
    auto excel = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel.get();
    auto param = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param.get();
    w.Connect(alias);
    csvbench::EnsureSource(alias);
    const AnsiString query =
        AnsiString("SELECT id, name, amount, made, note FROM ") + csvbench::kSourceTable + " ORDER BY id";
    const std::string scheduled = w.Dir() + "/scheduled.csv", interactive = w.Dir() + "/interactive.csv";
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    csvbench::SaveExportJob(w, alias, query, w.Dir() + "/export.qmf", kBench);
    // The window the user arms the list in stays shown while it runs.
    sf.Show();
    QApplication::processEvents();

    std::string want;  // the window's first file
    auto runScheduled = [&] {
      std::filesystem::remove(scheduled);
      const double t = csvbench::RunOneJobRow(sf, "export.qmf", w.Dir() + "/", scheduled, alias, kBench);
      const JobGrid& g = sf.JobRows;
      if (g.Cell(kJobStatus, 1) != SJ("正常終了") || Trim(g.Cell(kJobCount, 1)) != "1000001")
        csvbench::Fail(kBench, "the job ended with: " + qm::rtl::Cp932ToUtf8(g.Cell(kJobStatus, 1)) + " [" +
                                   qm::rtl::Cp932ToUtf8(g.Cell(kJobCount, 1)) + "]");
      if (!want.empty() && ReadAll(scheduled) != want) csvbench::Fail(kBench, "the job's file differs from the window's");
      return t;
    };
    auto runInteractive = [&] {
      std::filesystem::remove(interactive);
      const double t = csvbench::Seconds([&] { csvbench::ExportLikeAUser(w, alias, query, interactive, kBench); });
      if (want.empty()) {
        want = ReadAll(interactive);
        if (csvbench::CountLines(interactive) != csvbench::kRows + 1)
          csvbench::Fail(kBench, "the window's file does not hold 1,000,001 lines");
      } else if (ReadAll(interactive) != want) {
        csvbench::Fail(kBench, "the window's files differ from run to run");
      }
      return t;
    };
    auto runInteractiveOnNewConnection = [&] {
      csvbench::Reconnect(kBench, alias);
      return runInteractive();
    };

    runInteractive();  // warm-up of all three
    runScheduled();
    runInteractiveOnNewConnection();
    std::vector<double> a, b, c;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runScheduled());
      b.push_back(runInteractive());
      c.push_back(runInteractiveOnNewConnection());
    }
    sf.Database1.Close();
    const bench::Spread rb = bench::SpreadOf(bench::PairRatios(a, b)), rc = bench::SpreadOf(bench::PairRatios(a, c));
    std::printf("bench schedule_csv: %.2f (scheduled CSV export job of 1,000,000 rows x 5 columns, saved by the main "
                "window's job save, over the main window's CSV export of the same rows on its long-used connection; "
                "median of %d alternated runs, pairs %.2f-%.2f; scheduled %s, interactive %s; %.2f (pairs %.2f-%.2f) "
                "over the window's export on a connection as new as the job's, %s, goal 1.10 or less; every file "
                "checked)\n",
                rb.median, bench::kRuns, rb.lo, rb.hi, bench::Text(a, " s").c_str(), bench::Text(b, " s").c_str(),
                rc.median, rc.lo, rc.hi, bench::Text(c, " s").c_str());
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
