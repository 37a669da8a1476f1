// Imports the file of 1,000,000 rows of five columns that "CSVエクスポート" writes
// into an empty PostgreSQL table the way a user does ("CSVインポート" with comma, header
// skipped, null insert) on the window's warm connection, against psql's \copy from the
// same file in one psql session kept open (psql's own \timing of it); both warm,
// alternately, seven runs, median and spread, the table checked against its source after
// each run.
#include "CsvBench.h"
#include "bench/BenchPsql.h"
#include "bench/BenchStats.h"

namespace {

const char* kBench = "csv_import";
const char* kTarget = "qmbench_csv_in";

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
    csvbench::Exec(alias, AnsiString("DROP TABLE ") + kTarget);
    const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, b));
    std::printf("bench csv_import: %.2f (CSV import of 1,000,000 rows x 5 columns through the CSV command on the "
                "window's warm connection over psql's own \\timing of \\copy from the same file in one warm psql "
                "session; median of %d alternated pairs, pairs %.2f-%.2f; ours %s, psql %s; the table checked after "
                "every run)\n",
                r.median, bench::kRuns, r.lo, r.hi, bench::Text(a, " s").c_str(), bench::Text(b, " s").c_str());
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
