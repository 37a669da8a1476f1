// Exports 1,000,000 rows of five columns from PostgreSQL the way a user does: the
// statement's rows shown (once, before the timing), then "CSVエクスポート" with comma and
// header on the window's warm connection. Against it, alternately and warm: a plain ODBC
// loop that reads the same query the same way on the same driver options and writes the
// same CSV (PlainCsvLoop.h: the floor the driver's row protocol sets), and psql's \copy
// of the same query to a file in one psql session kept open (psql's own \timing of it).
// Each run's file is removed before it and checked after it: ours and the loop's equal
// byte for byte to our first, psql's in every line's id, name and note. Then peak memory
// (each a child process's own high-water mark) of 2,000,000 rows on the data source with
// the driver's defaults: a scheduled CSV job writing them to a file, and the main window
// showing them, then exporting them.
#include "CsvBench.h"
#include "PlainCsvLoop.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"
#include "excel/UExcelSettingForm.h"

#include <stdexcept>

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

// Whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    const std::streamsize na = fa.gcount(), nb = fb.gcount();
    if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
    if (na == 0) return true;
  }
}

constexpr long kPeakRows = 2 * csvbench::kRows;
constexpr double kPeakGoalMb = 150;

// The data source a user makes with the driver's defaults.
const char* kDefaultsAlias = "QmTestPgDefaults";

AnsiString PeakQuery() {
  return AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " UNION ALL SELECT * FROM " + csvbench::kSourceTable;
}

// In a child: the scheduled CSV job saved in folder as peak.qmf, run by the schedule
// window's due tick as it runs it; prints the process's peak in kB.
int JobForPeak(const std::string& folder) {
  csvbench::Windows w;
  auto excel = std::make_unique<TExcelSettingForm>(nullptr);
  ExcelSettingForm = excel.get();
  TScheduleForm& sf = *ScheduleForm;
  sf.FormCreate(nullptr);
  sf.LogFileDir = w.Dir() + "/";
  sf.Show();
  QApplication::processEvents();
  const std::string out = folder + "/job.csv";
  csvbench::RunOneJobRow(sf, "peak.qmf", folder + "/", out, kDefaultsAlias, kBench);
  const qm::scheduler::JobGrid& g = sf.JobRows;
  const bool ok = g.Cell(qm::scheduler::kJobStatus, 1) == SJ("正常終了") &&
                  Trim(g.Cell(qm::scheduler::kJobCount, 1)) == std::to_string(kPeakRows + 1) &&
                  csvbench::CountLines(out) == kPeakRows + 1;
  if (!ok)
    std::fprintf(stderr, "the job ended with: %s [%s]\n", qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobStatus, 1)).c_str(),
                 qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobCount, 1)).c_str());
  sf.Database1.Close();
  std::printf("%ld\n", csvbench::PeakKb());
  std::fflush(stdout);
  std::filesystem::remove(out);
  ExcelSettingForm = nullptr;
  return ok ? 0 : 1;
}

// In a child: the rows shown in the main window (the grid painted), then exported with
// the CSV command; prints the process's peak in kB after the showing and after the export.
int WindowForPeak() {
  csvbench::Windows w;
  w.Connect(kDefaultsAlias);
  csvbench::ShowResult(w, kDefaultsAlias, PeakQuery());
  QApplication::processEvents();
  const long shown = csvbench::PeakKb();
  const std::string out = w.Dir() + "/peak.csv";
  csvbench::ExportShown(w, out, kPeakRows, kBench);
  const long exported = csvbench::PeakKb();
  const bool ok = csvbench::CountLines(out) == kPeakRows + 1;
  w.DM().Query_Main.Close();
  std::printf("%ld %ld\n", shown, exported);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

// Runs this program as a child with the given arguments; what it printed.
std::string RunChild(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) csvbench::Fail(kBench, "pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>("bench_csv_export")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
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
    csvbench::Fail(kBench, "the child run " + args[0] + " of 2,000,000 rows failed");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  if (argc >= 2 && (std::string(argv[1]) == "--peak-job" || std::string(argv[1]) == "--peak-window")) {
    int rc = 1;
    try {
      rc = std::string(argv[1]) == "--peak-job" && argc == 3 ? JobForPeak(argv[2]) : WindowForPeak();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    qm::ui::ShutdownQtApplication();
    return rc;
  }
  try {
    csvbench::Windows w;
    // The job save reads the settings window's state and asks for the connection in its dialog.
    auto excel = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel.get();
    auto param = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param.get();
    w.Connect(alias);
    csvbench::EnsureSource(alias);
    const AnsiString query = AnsiString("SELECT * FROM ") + csvbench::kSourceTable + " ORDER BY id";
    const std::string ours = w.Dir() + "/ours.csv", loop = w.Dir() + "/loop.csv", theirs = w.Dir() + "/psql.csv";
    const std::string first = w.Dir() + "/first.csv";
    csvbench::PlainCsvLoop plain(alias.c_str(), kBench);
    bench::WarmPsql psql(kBench);

    // A failed check throws, so that the windows' folder and its files go.
    Keys want;
    auto runOurs = [&] {
      std::filesystem::remove(ours);
      const double t = csvbench::Seconds([&] { csvbench::ExportShown(w, ours, csvbench::kRows, kBench); });
      if (want.lines == 0) {
        want = KeysOf(ours);
        if (want.lines != csvbench::kRows + 1)
          throw std::runtime_error("the CSV command's file holds " + std::to_string(want.lines) + " lines, not 1,000,001");
        std::filesystem::copy_file(ours, first);
      } else if (!SameBytes(ours, first)) {
        throw std::runtime_error("the CSV command's files differ from run to run");
      }
      return t;
    };
    std::vector<double> syncs;
    auto runLoop = [&] {
      std::filesystem::remove(loop);
      long rows = 0;
      double sync = 0;
      const double t = csvbench::Seconds([&] { rows = plain.Export(query, loop, sync); });
      syncs.push_back(sync);
      if (rows != csvbench::kRows || !SameBytes(loop, first))
        throw std::runtime_error("the plain loop's file differs from the CSV command's");
      return t;
    };
    auto runPsql = [&] {
      std::filesystem::remove(theirs);
      const double t = psql.Run("\\copy (" + query + ") to '" + theirs + "' with (format csv, header)");
      const Keys k = KeysOf(theirs);
      if (!(k == want)) throw std::runtime_error("psql's file differs in lines, id, name or note");
      return t;
    };

    const double shown = csvbench::Seconds([&] {
      csvbench::ShowResult(w, alias, query);
      QApplication::processEvents();
    });
    runOurs();  // warm-up of all three
    runLoop();
    runPsql();
    syncs.clear();
    std::vector<double> a, b, c;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runOurs());
      b.push_back(runLoop());
      c.push_back(runPsql());
    }
    w.DM().Query_Main.Close();
    const bench::Spread overLoop = bench::SpreadOf(bench::PairRatios(a, b));
    const bench::Spread overPsql = bench::SpreadOf(bench::PairRatios(a, c));
    const bench::Spread floor = bench::SpreadOf(bench::PairRatios(b, c));

    // Peak memory of 2,000,000 rows, each in a child of its own.
    csvbench::SaveExportJob(w, kDefaultsAlias, PeakQuery(), w.Dir() + "/peak.qmf", kBench);
    const double jobMb = std::strtod(RunChild({"--peak-job", w.Dir()}).c_str(), nullptr) / 1024.0;
    double shownKb = 0, exportedKb = 0;
    if (std::sscanf(RunChild({"--peak-window"}).c_str(), "%lf %lf", &shownKb, &exportedKb) != 2)
      csvbench::Fail(kBench, "the window's run of 2,000,000 rows gave no peak memory");
    const double shownMb = shownKb / 1024.0, exportedMb = exportedKb / 1024.0;

    std::printf("bench csv_export: %.2f (CSV export of 1,000,000 rows x 5 columns through the main window's CSV "
                "command on a shown result (shown once before the timing, %.2f s), on the window's warm connection, "
                "over a plain ODBC loop reading the same query the same way on the same driver options (results read "
                "whole; a read-only cursor, FETCH FORWARD 2000, 1,000-row arrays of SQL_C_CHAR) and writing the same "
                "CSV to a buffered file, synced to disk as our save syncs its file; median of %d alternated runs, pairs "
                "%.2f-%.2f, goal 1.20 or less; ours %s, the loop %s (of which its sync %s), every file equal byte for "
                "byte to our first; "
                "over psql's own \\timing of \\copy of the same query to a file in one warm psql session %.2f "
                "(pairs %.2f-%.2f), psql %s, each file checked in lines, id, name and note; the loop (the driver's "
                "floor) over psql %.2f (pairs %.2f-%.2f); peak memory of 2,000,000 rows on %s (the driver's "
                "defaults), each a child's own: a scheduled CSV job writing them to a file %.0f MB, goal under %.0f "
                "MB; the main window showing them %.0f MB, showing and exporting them %.0f MB)\n",
                overLoop.median, shown, bench::kRuns, overLoop.lo, overLoop.hi, bench::Text(a, " s").c_str(),
                bench::Text(b, " s").c_str(), bench::Text(syncs, " s").c_str(), overPsql.median, overPsql.lo, overPsql.hi, bench::Text(c, " s").c_str(),
                floor.median, floor.lo, floor.hi, kDefaultsAlias, jobMb, kPeakGoalMb, shownMb, exportedMb);
    std::fflush(stdout);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
    if (jobMb >= kPeakGoalMb) csvbench::Fail(kBench, "the scheduled job of 2,000,000 rows went over its memory goal");
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
