// A scheduled CSV export job of 1,000,000 rows x 5 columns from PostgreSQL, run by the
// schedule window's due tick from its session file, against the main window's export
// of the same rows (the statement's rows shown, then the CSV command); both warm,
// alternately, median of three, the two files compared byte for byte.
#include <filesystem>

#include "CsvBench.h"
#include "scheduler/JobGrid.h"
#include "session/PasswordBlock.h"
#include "session/UDataModule_Code1.h"

namespace {

const char* kBench = "schedule_csv";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The session file of a CSV export job of query, with comma and header.
void WriteExportJob(const std::string& path, const AnsiString& query, const AnsiString& alias,
                    const AnsiString& driver) {
  const TDataModule_Code1 code;
  const qm::session::StoredPasswordBlock block =
      qm::session::BuildPasswordBlock(code, qm::session::SessionPasswords{}, code.PasswordSeedOffsets());
  std::string s = query + "\r\n \r\n" + SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
  auto key = [&s](const AnsiString& k, const AnsiString& v) { s += " /* " + k + "= " + v + " \r\n"; };
  key("PROCFLG", "2");
  key("DATABASE", driver);
  key("DBNAME", alias);
  key("USER_NAME", "");
  key("PASSWORD", block.lines[0]);
  key("CSVSEPCHAR", ",");
  key("CSVTREAT", "0");
  key("CSVCOLNAME", "TRUE");
  key("QWORD", block.lines[2]);
  key("KWORD", block.lines[1]);
  key("TWORD", block.lines[3]);
  key("KCBKEY", "0");
  key("SETTING", "0");
  key("MAKEDATE", block.makeDate);
  key("VERSION", "2.2.0.0");
  s += SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
  std::ofstream(path, std::ios::binary) << s;
}

}  // namespace

int main() {
  using namespace qm::scheduler;
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  try {
    csvbench::Windows w;
    w.Connect(alias);
    csvbench::EnsureSource(alias);
    const AnsiString query = AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " ORDER BY id";
    const std::string scheduled = w.Dir() + "/scheduled.csv", interactive = w.Dir() + "/interactive.csv";
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    // The window the user arms the list in stays shown while it runs.
    sf.Show();
    QApplication::processEvents();
    WriteExportJob(w.Dir() + "/export.qmf", query, alias, sf.Session_Quarrymind.GetAliasDriverName(alias));

    auto runScheduled = [&] {
      std::filesystem::remove(scheduled);
      const double t = csvbench::RunOneJobRow(sf, "export.qmf", w.Dir() + "/", scheduled, alias, kBench);
      const JobGrid& g = sf.JobRows;
      if (g.Cell(kJobStatus, 1) != SJ("正常終了") || Trim(g.Cell(kJobCount, 1)) != "1000001")
        csvbench::Fail(kBench, "the job ended with: " + qm::rtl::Cp932ToUtf8(g.Cell(kJobStatus, 1)) + " [" +
                                   qm::rtl::Cp932ToUtf8(g.Cell(kJobCount, 1)) + "]");
      return t;
    };
    auto runInteractive = [&] {
      std::filesystem::remove(interactive);
      return csvbench::Seconds([&] { csvbench::ExportLikeAUser(w, alias, query, interactive, kBench); });
    };

    runScheduled();  // warm-up of both
    runInteractive();
    std::vector<double> a, b;
    for (int i = 0; i < 3; ++i) {
      a.push_back(runScheduled());
      b.push_back(runInteractive());
    }
    if (csvbench::CountLines(scheduled) != csvbench::kRows + 1) csvbench::Fail(kBench, "the job's file does not hold 1,000,001 lines");
    if (ReadAll(scheduled) != ReadAll(interactive)) csvbench::Fail(kBench, "the two files differ");
    sf.Database1.Close();
    const double ta = csvbench::Median(a), tb = csvbench::Median(b);
    std::printf("bench schedule_csv: %.2f (scheduled CSV export job of 1,000,000 rows x 5 columns over the main "
                "window's CSV export of the same rows; scheduled %.2f s, interactive %.2f s, median of 3; goal 1.10 "
                "or less)\n",
                ta / tb, ta, tb);
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
