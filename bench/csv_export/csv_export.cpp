// Exports 2,000,000 rows of five columns from PostgreSQL the way a user does: the
// statement's rows shown in the main window (before each timing, as a user's run leaves
// them), then "CSVエクスポート" with comma and header on the window's warm connection to a
// data source as users write it (the driver's defaults; QM_BENCH_DSN names another).
// Against it, alternately: psql's \copy of the same query to a file in one psql session
// kept open (psql's own \timing of it), and the driver's floor: a bare libpq loop writing
// the same rows from its whole read of them (ShownCsvLoop.h). Each run's file is
// removed before it and checked after it: ours equal byte for byte to our first, psql's
// and the loop's in every line's id, name and note. Then peak memory (each a child
// process's own high-water mark) of the same rows: the main window showing them, then
// showing and exporting them, on PostgreSQL and on MariaDB; and a scheduled CSV job
// writing them to a file on the data source with the PostgreSQL driver's defaults.
#include "CsvBench.h"
#include "ShownCsvLoop.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"
#include "excel/UExcelSettingForm.h"

#include <stdexcept>

namespace {

const char* kBench = "csv_export";

constexpr long kRows = 2 * csvbench::kRows;
const char* kTable = "qmbench_csv_2m";
constexpr double kJobGoalMb = 150;
constexpr double kExportGoal = 1.5;  // the export's peak over the showing's
constexpr double kTimeGoal = 1.3;    // our time over psql's, at most

// The data source a user makes with the PostgreSQL driver's defaults.
const char* kDefaultsAlias = "QmTestPgDefaults";
const char* kMariaAlias = "QmTestMaria";

AnsiString Query() { return AnsiString("SELECT * FROM ") + kTable + " ORDER BY id"; }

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

// The source table of 2,000,000 rows on each server, made once: the columns of the fetch
// benchmark's rows.
void EnsureSource(const AnsiString& alias, bool maria) {
  const AnsiString count = AnsiString("SELECT COUNT(*) FROM ") + kTable;
  try {
    if (csvbench::Value(alias, count) == std::to_string(kRows)) return;
  } catch (const std::exception&) {
    // Not there yet.
  }
  csvbench::Exec(alias, AnsiString("DROP TABLE IF EXISTS ") + kTable);
  if (maria) {
    csvbench::Exec(alias, AnsiString("CREATE TABLE ") + kTable +
                              " (id INT PRIMARY KEY, name VARCHAR(20), amount DECIMAL(10,2), made DATETIME, note "
                              "CHAR(32)) SELECT seq AS id, CONCAT('name-', seq) AS name, (seq % 100000) / 100.0 AS "
                              "amount, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND AS made, MD5(seq) AS note "
                              "FROM seq_1_to_" + std::to_string(kRows));
    return;
  }
  csvbench::Exec(alias, AnsiString("CREATE TABLE ") + kTable +
                            " AS SELECT g AS id, 'name-' || g AS name, (g % 100000) / 100.0 AS amount, "
                            "timestamp '2024-01-01' + g * interval '1 second' AS made, md5(g::text) AS note "
                            "FROM generate_series(1, " + std::to_string(kRows) + ") AS g");
  csvbench::Exec(alias, AnsiString("ALTER TABLE ") + kTable + " ADD PRIMARY KEY (id)");
  csvbench::Exec(alias, AnsiString("ANALYZE ") + kTable);
}

// In a child: the scheduled CSV job saved in folder as peak.qmf, run by the schedule
// window's due tick as it runs it; prints the process's peak in kB.
int JobForPeak(const std::string& folder) {
  csvbench::Windows w;
  csvbench::ScheduleWindow schedule(w);
  TScheduleForm& sf = schedule.Form();
  const std::string out = folder + "/job.csv";
  csvbench::RunOneJobRow(sf, "peak.qmf", folder + "/", out, kDefaultsAlias, kBench);
  const qm::scheduler::JobGrid& g = sf.JobRows;
  const bool ok = g.Cell(qm::scheduler::kJobStatus, 1) == SJ("正常終了") &&
                  Trim(g.Cell(qm::scheduler::kJobCount, 1)) == std::to_string(kRows + 1) &&
                  csvbench::CountLines(out) == kRows + 1;
  if (!ok)
    std::fprintf(stderr, "the job ended with: %s [%s]\n", qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobStatus, 1)).c_str(),
                 qm::rtl::Cp932ToUtf8(g.Cell(qm::scheduler::kJobCount, 1)).c_str());
  std::printf("%ld\n", csvbench::PeakKb());
  std::fflush(stdout);
  std::filesystem::remove(out);
  return ok ? 0 : 1;
}

// In a child: the rows shown in the main window (the grid painted), then exported with
// the CSV command; prints the process's peak in kB after the showing and after the export.
int WindowForPeak(const AnsiString& alias) {
  csvbench::Windows w;
  w.Connect(alias);
  csvbench::ShowResult(w, alias, Query());
  QApplication::processEvents();
  const long shown = csvbench::PeakKb();
  const std::string out = w.Dir() + "/peak.csv";
  // PostgreSQL's timestamps come through its driver's conversion: the notice counts them.
  csvbench::ExportShown(w, out, kRows, kBench, alias != kMariaAlias);
  const long exported = csvbench::PeakKb();
  const bool ok = csvbench::CountLines(out) == kRows + 1;
  w.DM().Query_Main.Close();
  std::printf("%ld %ld\n", shown, exported);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

std::string RunChild(const std::vector<std::string>& args) {
  return csvbench::RunChild(kBench, args, args[0] + " of 2,000,000 rows");
}

// The window's peaks in MB on alias: showing, and showing and exporting.
std::pair<double, double> WindowPeaks(const AnsiString& alias) {
  double shownKb = 0, exportedKb = 0;
  if (std::sscanf(RunChild({"--peak-window", alias}).c_str(), "%lf %lf", &shownKb, &exportedKb) != 2)
    csvbench::Fail(kBench, "the window's run of 2,000,000 rows on " + alias + " gave no peak memory");
  return {shownKb / 1024.0, exportedKb / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  // The data source as a user has it (the driver's defaults) unless one is named.
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : kDefaultsAlias;
  if (argc >= 2 && (std::string(argv[1]) == "--peak-job" || std::string(argv[1]) == "--peak-window")) {
    int rc = 1;
    try {
      rc = argc != 3                                ? 1
           : std::string(argv[1]) == "--peak-job" ? JobForPeak(argv[2])
                                                   : WindowForPeak(argv[2]);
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
    EnsureSource(alias, false);
    EnsureSource(kMariaAlias, true);
    const AnsiString query = Query();
    const std::string ours = w.Dir() + "/ours.csv", theirs = w.Dir() + "/psql.csv";
    const std::string first = w.Dir() + "/first.csv", floorFile = w.Dir() + "/floor.csv";
    bench::WarmPsql psql(kBench);
    csvbench::ShownCsvLoop plain(kBench);

    // A failed check throws, so that the windows' folder and its files go.
    Keys want;
    std::vector<double> shows;
    auto runOurs = [&] {
      shows.push_back(csvbench::Seconds([&] {
        csvbench::ShowResult(w, alias, query);
        QApplication::processEvents();
      }));
      std::filesystem::remove(ours);
      const double t = csvbench::Seconds([&] { csvbench::ExportShown(w, ours, kRows, kBench, true); });
      w.DM().Query_Main.Close();
      if (want.lines == 0) {
        want = KeysOf(ours);
        if (want.lines != kRows + 1)
          throw std::runtime_error("the CSV command's file holds " + std::to_string(want.lines) + " lines, not 2,000,001");
        std::filesystem::copy_file(ours, first);
      } else if (!csvbench::SameBytes(ours, first)) {
        throw std::runtime_error("the CSV command's files differ from run to run");
      }
      return t;
    };
    auto runPsql = [&] {
      std::filesystem::remove(theirs);
      const double t = psql.Run("\\copy (" + query + ") to '" + theirs + "' with (format csv, header)");
      const Keys k = KeysOf(theirs);
      if (!(k == want)) throw std::runtime_error("psql's file differs in lines, id, name or note");
      return t;
    };

    auto runFloor = [&] {
      plain.Show(query.c_str());
      std::filesystem::remove(floorFile);
      const double t = csvbench::Seconds([&] { plain.Write(floorFile); });
      if (!(KeysOf(floorFile) == want)) throw std::runtime_error("the plain loop's file differs in lines, id, name or note");
      return t;
    };

    runOurs();  // warm-up of all three
    runPsql();
    runFloor();
    shows.clear();
    std::vector<double> a, c, f;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runOurs());
      c.push_back(runPsql());
      f.push_back(runFloor());
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    std::filesystem::remove(first);
    std::filesystem::remove(floorFile);
    const bench::Spread overPsql = bench::SpreadOf(bench::PairRatios(a, c));
    const bench::Spread overFloor = bench::SpreadOf(bench::PairRatios(a, f));
    const bench::Spread floorOverPsql = bench::SpreadOf(bench::PairRatios(f, c));
    std::vector<double> whole;  // the showing and the export, as a user's run and command take them
    for (size_t i = 0; i < a.size() && i < shows.size(); ++i) whole.push_back(shows[i] + a[i]);
    const bench::Spread wholeOverPsql = bench::SpreadOf(bench::PairRatios(whole, c));

    // Peak memory of 2,000,000 rows, each in a child of its own.
    const auto [pgShown, pgExported] = WindowPeaks(alias);
    const auto [mariaShown, mariaExported] = WindowPeaks(kMariaAlias);
    csvbench::SaveExportJob(w, kDefaultsAlias, query, w.Dir() + "/peak.qmf", kBench);
    const double jobMb = std::strtod(RunChild({"--peak-job", w.Dir()}).c_str(), nullptr) / 1024.0;

    std::printf("bench csv_export: %.2f (the main window's CSV command on a shown result of 2,000,000 rows x 5 "
                "columns (shown before each run, %s), on its warm connection to %s, over psql's own \\timing of \\copy of "
                "the same query to a file in one warm psql session; median of %d alternated runs, pairs %.2f-%.2f, "
                "goal %.2f or less; ours %s, psql %s; the showing and the export together %s, over psql %.2f (pairs "
                "%.2f-%.2f); the driver's floor (a bare libpq loop writing the same rows "
                "from its whole read of them) %s, ours over it %.2f (pairs %.2f-%.2f), it over psql %.2f; "
                "every file of ours equal byte for byte to our first, psql's and the loop's checked in lines, id, name "
                "and note; peak memory of the same rows, each a child's own: PostgreSQL "
                "showing them %.0f MB, showing and exporting them %.0f MB (%.2fx, goal under %.2fx); MariaDB showing "
                "%.0f MB, showing and exporting %.0f MB (%.2fx); a scheduled CSV job writing them from %s (the "
                "driver's defaults) %.0f MB, goal under %.0f MB)\n",
                overPsql.median, bench::Text(shows, " s").c_str(), alias.c_str(), bench::kRuns, overPsql.lo, overPsql.hi,
                kTimeGoal, bench::Text(a, " s").c_str(), bench::Text(c, " s").c_str(), bench::Text(whole, " s").c_str(),
                wholeOverPsql.median, wholeOverPsql.lo, wholeOverPsql.hi, bench::Text(f, " s").c_str(),
                overFloor.median, overFloor.lo, overFloor.hi, floorOverPsql.median, pgShown, pgExported,
                pgExported / pgShown, kExportGoal, mariaShown, mariaExported, mariaExported / mariaShown,
                kDefaultsAlias, jobMb, kJobGoalMb);
    std::fflush(stdout);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
    if (jobMb >= kJobGoalMb) csvbench::Fail(kBench, "the scheduled job of 2,000,000 rows went over its memory goal");
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
