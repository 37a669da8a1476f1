// Exports 1,000,000 rows of five columns from PostgreSQL the way a user does (the
// statement's rows shown, then "CSVエクスポート" with comma and header) on the window's
// warm connection, against psql's \copy of the same query to a file in one psql session
// kept open (psql's own \timing of it): both on a warm connection, warmed up, then
// alternately; each run's file is removed before it and checked after it (every line's
// id, name and note against the first file's). Then the peak memory of a process that
// exports 2,000,000 rows the same way, on the data source with the driver's defaults
// and on the test data source.
#include "CsvBench.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"

namespace {

const char* kBench = "csv_export";

// A checksum of id, name and note of every line (the fields both writers print alike),
// and the number of lines.
struct Keys {
  unsigned long long sum = 0;
  long lines = 0;
  bool operator==(const Keys& o) const { return sum == o.sum && lines == o.lines; }
};

Keys KeysOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  bench::TextSum sum;
  Keys out;
  std::string line;
  while (std::getline(in, line)) {
    ++out.lines;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
      const size_t p = line.find(',', start);
      f.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
    if (f.size() == 5) {
      for (int k : {0, 1, 4}) sum.Add(f[k].data(), f[k].size());
    } else {
      sum.AddNull();
      sum.Add(line.data(), line.size());
    }
  }
  out.sum = sum.h;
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

// Peak resident memory of a child process that exports kPeakRows rows from alias, in
// MB, as the child reads it for itself.
double PeakExportMb(const AnsiString& alias) {
  int fds[2];
  if (pipe(fds) != 0) csvbench::Fail(kBench, "pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "bench_csv_export", "--peak", alias.c_str(), static_cast<char*>(nullptr));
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    csvbench::Fail(kBench, "the export of 2,000,000 rows from " + alias + " failed");
  const size_t at = out.find("VmHWM:");
  if (at == std::string::npos) csvbench::Fail(kBench, "the export of 2,000,000 rows from " + alias + " gave no peak memory");
  return std::strtod(out.c_str() + at + 6, nullptr) / 1024.0;  // kB
}

// The data source a user makes with the driver's defaults (the driver holds every row of
// a result unless told otherwise).
const char* kDefaultsAlias = "QmTestPgDefaults";

}  // namespace

int main(int argc, char** argv) {
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  if (argc > 2 && std::string(argv[1]) == "--peak") {
    try {
      const int rc = ExportForPeak(argv[2]);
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
    bench::WarmPsql psql(kBench);

    Keys want;
    auto check = [&](const std::string& path, const char* who) {
      const Keys k = KeysOf(path);
      if (k.lines != csvbench::kRows + 1)
        csvbench::Fail(kBench, std::string(who) + "'s file holds " + std::to_string(k.lines) + " lines, not 1,000,001");
      if (want.lines == 0) want = k;
      else if (!(k == want)) csvbench::Fail(kBench, std::string(who) + "'s file differs in id, name or note");
    };
    auto runOurs = [&] {
      std::filesystem::remove(ours);
      const double t = csvbench::Seconds([&] { csvbench::ExportLikeAUser(w, alias, query, ours, kBench); });
      check(ours, "the CSV command");
      return t;
    };
    auto runPsql = [&] {
      std::filesystem::remove(theirs);
      const double t = psql.Run("\\copy (" + query + ") to '" + theirs + "' with (format csv, header)");
      check(theirs, "psql");
      return t;
    };

    runOurs();  // warm-up of both
    runPsql();
    std::vector<double> a, b;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runOurs());
      b.push_back(runPsql());
    }
    const std::vector<double> r = bench::PairRatios(a, b);
    const bench::Spread rs = bench::SpreadOf(r);
    const double peak = PeakExportMb(kDefaultsAlias);
    const double peakTest = PeakExportMb(alias);
    std::printf("bench csv_export: %.2f (CSV export of 1,000,000 rows x 5 columns through the CSV command on the "
                "window's warm connection over psql's own \\timing of \\copy of the same query to a file in one warm "
                "psql session; median of %d alternated pairs, pairs %.2f-%.2f; ours %s, psql %s; every file checked; "
                "peak memory of a process exporting 2,000,000 rows %.0f MB on %s (the driver's defaults), goal under "
                "%.0f MB; %.0f MB on %s)\n",
                rs.median, bench::kRuns, rs.lo, rs.hi, bench::Text(a, " s").c_str(), bench::Text(b, " s").c_str(), peak,
                kDefaultsAlias, kPeakGoalMb, peakTest, alias.c_str());
    std::fflush(stdout);
    if (peak >= kPeakGoalMb) csvbench::Fail(kBench, "the export of 2,000,000 rows went over its memory goal");
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
