// Exports 1,000,000 rows of five columns from PostgreSQL the way a user does (the
// statement's rows shown, then "CSVエクスポート" with comma and header), against psql's
// \copy of the same query to a file; both warm, alternately, median of three, files checked.
// Then the peak memory of a process that exports 2,000,000 rows the same way.

#include "CsvBench.h"

namespace {

const char* kBench = "csv_export";

// id, name and note of every line (the fields both writers print alike).
std::vector<std::string> Keys(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> out;
  out.reserve(csvbench::kRows + 1);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t p = line.find(',', start);
      f.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
    out.push_back(f.size() == 5 ? f[0] + "," + f[1] + "," + f[4] : "<" + line + ">");
  }
  return out;
}

constexpr long kPeakRows = 2 * csvbench::kRows;
constexpr double kPeakGoalMb = 150;

// The export of kPeakRows rows in this process (a child of the benchmark).
int ExportForPeak(const AnsiString& alias) {
  csvbench::Windows w;
  w.Connect(alias);
  TDataModule_Quarrymind& dm = w.DM();
  dm.Query_Main.SQL.Add(AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " UNION ALL SELECT * FROM " +
                        csvbench::kSourceTable);
  dm.Query_Main.SetDatabaseName(alias);
  dm.DataSource_Quarrymind.SetDataSet(&dm.Query_Main);
  dm.Query_Main.Open();
  w.W().EditTblViewName.SetText(SJ("ＳＱＬ実行データ"));
  qm::ui::DialogScript script;
  script.Then(qm::ui::DialogAnswer::Choose(w.Dir() + "/peak.csv"));
  w.AnswerOptions(true);
  w.W().CSV1Click(nullptr);
  const bool ok = w.W().StatusBar1.SimpleText() == SJ("CSVExportﾃﾞｰﾀ作成 [") + std::to_string(kPeakRows) + "]" &&
                  csvbench::CountLines(w.Dir() + "/peak.csv") == kPeakRows + 1;
  dm.Query_Main.Close();
  // This program's own peak (VmHWM): the resident pages it shared with its parent before
  // exec are not its own, though the rusage of the child counts them.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return ok ? 0 : 1;
}

// Peak resident memory of a child process that exports kPeakRows rows, in MB, as the
// child reads it for itself.
double PeakExportMb() {
  int fds[2];
  if (pipe(fds) != 0) csvbench::Fail(kBench, "pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "bench_csv_export", "--peak", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) csvbench::Fail(kBench, "the export of 2,000,000 rows failed");
  const size_t at = out.find("VmHWM:");
  if (at == std::string::npos) csvbench::Fail(kBench, "the export of 2,000,000 rows gave no peak memory");
  return std::strtod(out.c_str() + at + 6, nullptr) / 1024.0;  // kB
}

}  // namespace

int main(int argc, char** argv) {
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  if (argc > 1 && std::string(argv[1]) == "--peak") {
    try {
      const int rc = ExportForPeak(alias);
      qm::ui::ShutdownQtApplication();
      return rc;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  try {
    csvbench::Windows w;
    w.Connect(alias);
    csvbench::EnsureSource(alias);
    const AnsiString query = AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " ORDER BY id";
    const std::string ours = w.Dir() + "/ours.csv", theirs = w.Dir() + "/psql.csv";

    auto runOurs = [&] { return csvbench::Seconds([&] { csvbench::ExportLikeAUser(w, alias, query, ours, kBench); }); };
    auto runPsql = [&] {
      return csvbench::Seconds([&] {
        if (!csvbench::Psql("\\copy (" + query + ") to '" + theirs + "' with (format csv, header)"))
          csvbench::Fail(kBench, "psql \\copy failed");
      });
    };

    runOurs();  // warm-up of both
    runPsql();
    std::vector<double> a, b;
    for (int i = 0; i < 3; ++i) {
      a.push_back(runOurs());
      b.push_back(runPsql());
    }
    if (csvbench::CountLines(ours) != csvbench::kRows + 1 || csvbench::CountLines(theirs) != csvbench::kRows + 1)
      csvbench::Fail(kBench, "a file does not hold 1,000,001 lines");
    if (Keys(ours) != Keys(theirs)) csvbench::Fail(kBench, "the two files differ in id, name or note");
    const double ta = csvbench::Median(a), tb = csvbench::Median(b);
    const double peak = PeakExportMb();
    std::printf("bench csv_export: %.2f (CSV export of 1,000,000 rows x 5 columns through the CSV command over "
                "psql \\copy of the same query to a file; ours %.2f s, psql %.2f s, median of 3; peak memory of "
                "a process exporting 2,000,000 rows %.0f MB, goal under %.0f MB)\n",
                ta / tb, ta, tb, peak, kPeakGoalMb);
    if (peak >= kPeakGoalMb) csvbench::Fail(kBench, "the export of 2,000,000 rows went over its memory goal");
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
