// Imports the file of 1,000,000 rows of five columns that "CSVエクスポート" writes
// into an empty PostgreSQL table the way a user does ("CSVインポート" with comma, header
// skipped, null insert) on the window's warm connection, against psql's \copy from the
// same file in one psql session kept open (psql's own \timing of it); both warm,
// alternately, seven runs, median and spread, the table checked against its source after
// each run. Then the same file with one line that cannot be stored: the command's box
// must name that line.
#include "CsvBench.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"

namespace {

const char* kBench = "csv_import";
const char* kTarget = "qmbench_csv_in";
constexpr double kGoal = 2.0;        // our time over psql's, at most
constexpr long kBadLine = 500001;    // of the file, its header line 1

// A copy of from whose line kBadLine has an id that is no number.
void WriteWithBadLine(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::string line;
  for (long n = 1; std::getline(in, line); ++n) {
    const size_t from = n == kBadLine ? line.find(',') : 0;
    if (from) out << 'x';
    out.write(line.data() + from, static_cast<std::streamsize>(line.size() - from)) << '\n';
  }
  if (!out.flush()) csvbench::Fail(kBench, "cannot write " + to);
}

}  // namespace

int main() {
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  try {
    csvbench::Windows w;
    TTreeNode* node = w.Connect(alias);
    csvbench::EnsureSource(alias);
    TDataModule_Quarrymind& dm = w.DM();
    const std::string file = w.Dir() + "/rows.csv";
    const AnsiString src = csvbench::kSourceTable;

    // The file, written by the export command. The source's timestamps come through the
    // PostgreSQL driver's conversion: the export's notice counts them, answered OK.
    csvbench::ExportLikeAUser(w, alias, "SELECT * FROM " + src + " ORDER BY id", file, kBench, true);
    if (csvbench::CountLines(file) != csvbench::kRows + 1) csvbench::Fail(kBench, "the export did not write the file");

    csvbench::Exec(alias, AnsiString("DROP TABLE IF EXISTS ") + kTarget);
    csvbench::Exec(alias, AnsiString("CREATE TABLE ") + kTarget + " (LIKE " + src + ")");
    auto empty = [&] {
      dm.Table_Quarrymind.Close();
      csvbench::Exec(alias, AnsiString("TRUNCATE ") + kTarget);
    };
    auto check = [&](const char* who) {
      dm.Table_Quarrymind.Close();
      const AnsiString same = csvbench::Value(
          alias, "SELECT COUNT(*) FROM " + src + " s JOIN " + kTarget +
                     " t ON t.id = s.id AND t.name = s.name AND t.amount = s.amount AND t.made = s.made "
                     "AND t.note = s.note");
      const AnsiString all = csvbench::Value(alias, AnsiString("SELECT COUNT(*) FROM ") + kTarget);
      if (same != "1000000" || all != "1000000")
        csvbench::Fail(kBench, std::string(who) + " left " + all + " rows, " + same + " of them equal to the source");
    };
    auto runOurs = [&] {
      empty();
      dm.ShowTableRows(node, kTarget);
      const double t = csvbench::Seconds([&] {
        qm::ui::DialogScript script;
        script.Then(qm::ui::DialogAnswer::Choose(file));
        w.AnswerOptions(true);
        w.W().CSV2Click(nullptr);
        if (w.W().StatusBar1.SimpleText() != SJ("CSVデータImport [1000000]"))
          csvbench::Fail(kBench, "import ended with: " + qm::rtl::Cp932ToUtf8(w.W().StatusBar1.SimpleText()));
      });
      check("the CSV command");
      return t;
    };
    bench::WarmPsql psql(kBench);
    auto runPsql = [&] {
      empty();
      const double t = psql.Run(AnsiString("\\copy ") + kTarget + " from '" + file + "' with (format csv, header)");
      check("psql");
      return t;
    };

    runOurs();  // warm-up of both
    runPsql();
    std::vector<double> a, b;
    for (int i = 0; i < bench::kRuns; ++i) {
      a.push_back(runOurs());
      b.push_back(runPsql());
    }
    // The failing line named in the command's box.
    const std::string bad = w.Dir() + "/bad.csv";
    WriteWithBadLine(file, bad);
    empty();
    dm.ShowTableRows(node, kTarget);
    AnsiString said;
    {
      qm::ui::DialogScript script;
      script.Then(qm::ui::DialogAnswer::Choose(bad)).Press(qm::ui::DialogButton::Ok);
      w.AnswerOptions(true);
      w.W().CSV2Click(nullptr);
      for (const qm::ui::DialogRequest& d : script.Seen())
        if (d.kind == qm::ui::DialogKind::ShowMessage) said = d.text;
    }
    dm.Table_Quarrymind.Close();
    const AnsiString named = SJ("「") + std::to_string(kBadLine) + SJ("」行目");
    if (said.find(named) == AnsiString::npos)
      csvbench::Fail(kBench, "the failing import's box does not name line " + std::to_string(kBadLine) + ": " +
                                 qm::rtl::Cp932ToUtf8(said));
    csvbench::Exec(alias, AnsiString("DROP TABLE ") + kTarget);
    const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, b));
    std::printf("bench csv_import: %.2f (CSV import of 1,000,000 rows x 5 columns through the CSV command on the "
                "window's warm connection over psql's own \\timing of \\copy from the same file in one warm psql "
                "session; median of %d alternated pairs, pairs %.2f-%.2f, goal %.2f or less; ours %s, psql %s; the "
                "table checked after every run; a file with a bad id at line %ld: the box names that line)\n",
                r.median, bench::kRuns, r.lo, r.hi, kGoal, bench::Text(a, " s").c_str(), bench::Text(b, " s").c_str(),
                kBadLine);
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
