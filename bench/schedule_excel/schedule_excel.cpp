// A scheduled Excel job against the settings window's Excel output of the same session
// file, from PostgreSQL: 65,494 records of 10 columns (integers, decimals, dates, texts
// in Japanese, NULLs) grouped by 20 branches with group sums of two columns and number
// formats, so that the sheet is full at 65,535 rows (item-name row, records, 40 group rows).
// The session file is saved by the settings window's save command. The scheduled side is
// the file as a job row, armed and run by the timer's due tick; the interactive side opens
// the file (the settings window comes up) and presses "Excel出力" with the question and
// the save dialog answered; a third side does the same after the window's connection is
// made anew. All warm, alternately, fifteen runs (the spread of seven was wide on a
// shared machine), median and spread, with the client's CPU time of each run beside its
// wall time; the two workbooks are compared cell by cell (values and number formats),
// the records and group sums against the database.
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "CsvBench.h"
#include "bench/BenchStats.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/UExcelSettingForm.h"
#include "platform/shell/Shell.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "scheduler/JobGrid.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace {

const char* kBench = "schedule_excel";
const char* kTable = "qmbench_sxl";
constexpr int kGroups = 20;
// Two group rows a branch: the group sums of qty and of amount.
constexpr long kRecords = 65535 - 1 - 2 * kGroups;
constexpr int kCols = 10;
constexpr int kPairs = 15;

// The branch names: the group key.
const char* const kBranches =
    "'札幌支店','仙台支店','新潟支店','金沢支店','東京本店','横浜支店','千葉支店','大宮支店','静岡支店','名古屋支店',"
    "'京都支店','大阪支店','神戸支店','岡山支店','広島支店','高松支店','松山支店','福岡支店','熊本支店','那覇支店'";

// The table, made once (psql takes the Japanese literals as UTF-8).
void EnsureTable(const AnsiString& alias) {
  const AnsiString n = csvbench::Value(alias, AnsiString("SELECT COUNT(*) FROM pg_tables WHERE tablename = '") + kTable + "'");
  if (n == "1" && csvbench::Value(alias, AnsiString("SELECT COUNT(*) FROM ") + kTable) == std::to_string(kRecords)) return;
  const std::string t = kTable;
  const std::string rows =
      "SELECT g AS id, (ARRAY[" + std::string(kBranches) + "])[1 + g % " + std::to_string(kGroups) +
      "] AS branch, lpad(((g * 7919) % 1000000)::text, 6, '0') AS code, '商品' || (g % 500) || '号' AS item, "
      "(g % 97) - 10 AS qty, ((g % 5000) / 4.0 + 100)::numeric(10,2) AS price, "
      "(((g % 97) - 10) * ((g % 5000) / 4.0 + 100))::numeric(12,2) AS amount, date '2024-04-01' + g % 366 AS sold_on, "
      "((g % 1000) / 1000.0)::numeric(5,3) AS rate, CASE WHEN g % 10 = 0 THEN NULL ELSE '備考 ' || md5(g::text) END AS note "
      "FROM generate_series(1, " + std::to_string(kRecords) + ") AS g";
  if (!csvbench::Psql("DROP TABLE IF EXISTS " + t) || !csvbench::Psql("CREATE TABLE " + t + " AS " + rows) ||
      !csvbench::Psql("ALTER TABLE " + t + " ADD PRIMARY KEY (id)") || !csvbench::Psql("ANALYZE " + t))
    csvbench::Fail(kBench, "the table could not be made with psql");
}

void WhenModal(TForm& form, std::function<void()> action) { csvbench::WhenModal(kBench, form, std::move(action)); }

// Format items and their labels, end to end, as the format editor leaves them.
struct Formats {
  AnsiString labels, records, keys;
  Formats& Add(const AnsiString& record, const AnsiString& key = {}) {
    labels += qm::excel::FormatKindOfCode(qm::excel::RecordCode(record))->label;
    records += record;
    if (!key.empty()) keys += key + qm::excel::kGroupKeySeparator;
    return *this;
  }
};

// The settings a user makes for the statement and saves with the settings window's
// save command: first cell A1, group sums of qty and amount per branch, formats.
void SaveSessionFile(csvbench::Windows& w, const AnsiString& alias, const std::string& path) {
  TExcelSettingForm& x = *ExcelSettingForm;
  TDataModule_Quarrymind& dm = w.DM();
  w.W().Memo_SQL->SetText(AnsiString("SELECT id, branch, code, item, qty, price, amount, sold_on, rate, note FROM ") +
                          kTable + " ORDER BY branch, id");
  dm.AnalyzeSelect();
  dm.SqlTextState = 2;
  x.ClearExcelGrid();
  x.ClearPivotGrid();
  x.LoadItemsFromAnalysis();
  x.SyncPivotGrid();
  x.FillPageBreakItems(-100);
  x.EditFastRow.SetText("1");
  x.EditFastCol.SetText("1");
  using qm::excel::PatternCode;
  using qm::excel::PlainCode;
  const std::map<int, Formats> formats = {
      {3, Formats().Add(PlainCode("006"))},
      {5, Formats().Add(*PatternCode("010", 3)).Add(*qm::excel::GroupCode("103", 35), "branch")},
      {6, Formats().Add(*PatternCode("008", 2))},
      {7, Formats().Add(*PatternCode("008", 2)).Add(*qm::excel::GroupCode("103", 35), "branch")},
      {8, Formats().Add(*PatternCode("007", 2))},
      {9, Formats().Add(*PatternCode("009", 1))},
  };
  qm::excel::SettingGrid& g = x.ExcelGridRows;
  if (g.RowCount() != kCols + 1) csvbench::Fail(kBench, "the statement did not give 10 items");
  for (const auto& [row, f] : formats) {
    g.SetCell(qm::excel::kItemLabels, row, f.labels);
    g.SetCell(qm::excel::kItemFormats, row, f.records);
    g.SetCell(qm::excel::kItemGroupKeys, row, f.keys);
  }
  const char* user = std::getenv("QM_TEST_DB_USER");
  const char* password = std::getenv("QM_TEST_DB_PASSWORD");
  qm::ui::DialogScript script;
  script.Then(qm::ui::DialogAnswer::Choose(AnsiString(path)));
  WhenModal(*SaveDBParamSetForm, [alias, user, password] {
    TSaveDBParamSetForm& f = *SaveDBParamSetForm;
    f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias));
    f.ComboBox_DBNameChange(nullptr);
    f.EditUserName.SetText(user ? user : "qmtest");
    f.EditPassWord.SetText(password ? password : "qmtest-pass");
    f.Button_Ok.Click();
  });
  x.N6Click(nullptr);
  if (!std::filesystem::exists(path)) csvbench::Fail(kBench, "the settings window saved no session file");
}

// Cells of the first rows and columns of every sheet: "sheet!r,c" -> value and format.
std::map<std::string, std::string> Cells(const std::string& path) {
  auto app = qm::spreadsheet::Application::Create();
  auto book = app.Workbooks().Open(AnsiString(path), true);
  std::map<std::string, std::string> out;
  for (int s = 1; s <= book.WorkSheets().Count(); ++s) {
    auto sh = book.WorkSheets()(s);
    const std::string name = qm::rtl::Cp932ToUtf8(sh.Name());
    out["sheet " + std::to_string(s)] = name;
    for (int r = 1; r <= 65535 + 2; ++r)
      for (int c = 1; c <= kCols + 2; ++c) {
        const auto cell = sh.Cells(r, c);
        const qm::spreadsheet::CellValue v = cell.Value();
        const AnsiString format = cell.NumberFormat();
        if (v.kind == qm::spreadsheet::CellValue::Empty && (format.empty() || format == "General")) continue;
        char n[40];
        std::snprintf(n, sizeof n, "%.15g", v.number);
        out[name + "!" + std::to_string(r) + "," + std::to_string(c)] =
            std::to_string(v.kind) + ":" + (v.kind == qm::spreadsheet::CellValue::Text ? v.text : AnsiString(n)) + " [" +
            format + "]";
      }
  }
  app.Quit();
  return out;
}

// The records and the group rows of the sheet against the database: every record once,
// after each branch's records its group rows, the sum of qty then the sum of amount, both
// the server's.
void CheckAgainstDatabase(const std::string& path, const AnsiString& alias) {
  TQuery q;
  q.SetSessionName("SessionDB");
  q.SetDatabaseName(alias);
  q.ParamCheck = false;
  q.SQL.Add(AnsiString("SELECT COUNT(*), SUM(qty), SUM(amount) FROM ") + kTable + " GROUP BY branch ORDER BY branch");
  q.Open();
  // Per group row: the records before it, the sum in column 5 (qty) and in column 7 (amount).
  std::vector<std::array<double, 3>> expected;
  long total = 0;
  for (; !q.Eof(); q.Next()) {
    expected.push_back({q.Fields[0].AsFloat(), q.Fields[1].AsFloat(), 0});
    expected.push_back({0, 0, q.Fields[2].AsFloat()});
    total += q.Fields[0].AsInteger();
  }
  q.Close();
  if (expected.size() != 2 * kGroups || total != kRecords) csvbench::Fail(kBench, "the table is not the one made");

  auto app = qm::spreadsheet::Application::Create();
  auto sh = app.Workbooks().Open(AnsiString(path), true).WorkSheets()(1);
  std::vector<std::array<double, 3>> found;
  double records = 0;
  for (int r = 2; r <= 65535; ++r) {
    if (sh.Cells(r, 1).Value().kind == qm::spreadsheet::CellValue::Number) {
      ++records;
      continue;
    }
    found.push_back({records, sh.Cells(r, 5).Value().number, sh.Cells(r, 7).Value().number});
    records = 0;
  }
  const bool past = sh.Cells(65536, 1).Value().kind != qm::spreadsheet::CellValue::Empty;
  app.Quit();
  if (past || found.size() != expected.size())
    csvbench::Fail(kBench, "the sheet has " + std::to_string(found.size()) + " group rows" + (past ? " and more rows" : ""));
  for (size_t i = 0; i < found.size(); ++i)
    for (size_t k = 0; k < 3; ++k)
      if (std::fabs(found[i][k] - expected[i][k]) > 0.005)
        csvbench::Fail(kBench, "group row " + std::to_string(i + 1) + " differs from the database's sums");
}

}  // namespace

int main() {
  using namespace qm::scheduler;
  const AnsiString alias = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  try {
    csvbench::Windows w;
    auto excel = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel.get();
    auto param = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param.get();
    qm::shell::SetRecorder([](const qm::shell::ShellCall&) {});  // the saved workbook is not opened
    w.Connect(alias);
    EnsureTable(alias);
    const std::string session = w.Dir() + "/sales.qmf";
    const std::string scheduled = w.Dir() + "/scheduled.xlsx", interactive = w.Dir() + "/interactive.xlsx";
    SaveSessionFile(w, alias, session);
    TScheduleForm& sf = *ScheduleForm;
    sf.FormCreate(nullptr);
    sf.LogFileDir = w.Dir() + "/";
    // The window the user arms the list in stays shown while it runs.
    sf.Show();
    QApplication::processEvents();

    auto runScheduled = [&] {
      std::filesystem::remove(scheduled);
      const double t = csvbench::RunOneJobRow(sf, "sales.qmf", w.Dir() + "/", scheduled, alias, kBench);
      const JobGrid& g = sf.JobRows;
      if (g.Cell(kJobStatus, 1) != SJ("正常終了") || Trim(g.Cell(kJobCount, 1)) != std::to_string(kRecords) ||
          !std::filesystem::exists(scheduled))
        csvbench::Fail(kBench, "the job ended with: " + qm::rtl::Cp932ToUtf8(g.Cell(kJobStatus, 1)) + " [" +
                                   qm::rtl::Cp932ToUtf8(g.Cell(kJobCount, 1)) + "]");
      return t;
    };
    // The session file opened as a user opens it; the settings window comes up with it and
    // its output runs, then the window is closed.
    auto runInteractive = [&] {
      std::filesystem::remove(interactive);
      qm::ui::DialogScript script;
      script.Press(qm::ui::DialogButton::Yes).Then(qm::ui::DialogAnswer::Choose(AnsiString(interactive)));
      WhenModal(*ExcelSettingForm, [] {
        ExcelSettingForm->Button_Excel_Out.Click();
        ExcelSettingForm->Button_Cancel.Click();
      });
      AnsiString opened;
      const double t = csvbench::Seconds([&] {
        sf.OpenedFilePath = session;
        w.DM().OpenSessionFile(nullptr, "0", opened);
      });
      if (opened != session || script.Seen().size() != 2 || !std::filesystem::exists(interactive))
        csvbench::Fail(kBench, "the window's output showed: " +
                                   (script.Seen().empty() ? std::string("nothing") : qm::rtl::Cp932ToUtf8(script.Seen().back().text)));
      if (w.DM().ResultRowCount != kRecords) csvbench::Fail(kBench, "the window counted " + std::to_string(w.DM().ResultRowCount));
      return t;
    };

    // The job's first statement reaches a server process that has just started, which is
    // slower than the window's long-used one; the same output after the window's connection
    // is made anew (outside the timing) tells that cost apart from the program's own.
    auto runInteractiveOnNewConnection = [&] {
      csvbench::Reconnect(kBench, alias);
      return runInteractive();
    };

    runScheduled();  // warm-up of all three
    runInteractive();
    runInteractiveOnNewConnection();
    std::vector<double> a, b, c, cpuA, cpuB, cpuC;
    // A run's wall time, and its client CPU time into cpu.
    auto timed = [](const std::function<double()>& run, std::vector<double>& cpu) {
      const double c0 = bench::CpuSeconds();
      const double t = run();
      cpu.push_back(bench::CpuSeconds() - c0);
      return t;
    };
    for (int i = 0; i < kPairs; ++i) {
      a.push_back(timed(runScheduled, cpuA));
      b.push_back(timed(runInteractive, cpuB));
      c.push_back(timed(runInteractiveOnNewConnection, cpuC));
    }
    sf.Database1.Close();
    const auto ca = Cells(scheduled), cb = Cells(interactive);
    if (ca.size() < static_cast<size_t>(kRecords) * (kCols - 1)) csvbench::Fail(kBench, "the job's workbook is nearly empty");
    if (ca != cb) {
      int shown = 0;
      for (const auto& [k, v] : ca) {
        auto it = cb.find(k);
        if (it != cb.end() && it->second == v) continue;
        std::fprintf(stderr, "  %s: scheduled '%s' interactive '%s'\n", k.c_str(), v.c_str(),
                     it == cb.end() ? "(none)" : it->second.c_str());
        if (++shown == 20) break;
      }
      for (const auto& [k, v] : cb)
        if (!ca.count(k) && shown++ < 40) std::fprintf(stderr, "  %s: scheduled (none) interactive '%s'\n", k.c_str(), v.c_str());
      csvbench::Fail(kBench, "the two workbooks differ");
    }
    CheckAgainstDatabase(scheduled, alias);
    const bench::Spread rb = bench::SpreadOf(bench::PairRatios(a, b)), rc = bench::SpreadOf(bench::PairRatios(a, c));
    const bench::Spread rcpu = bench::SpreadOf(bench::PairRatios(cpuA, cpuB));
    std::printf("bench schedule_excel: %.2f (scheduled Excel job of %ld records x %d columns, one group key, formats, "
                "over the settings window's Excel output of the same session file on its long-used connection; median "
                "of %d alternated runs, pairs %.2f-%.2f; scheduled %s, interactive %s; goal 1.10 or less; %.2f (pairs "
                "%.2f-%.2f) over the window's output on a connection as new as the job's, %s; client CPU scheduled %s, "
                "interactive %s, on the new connection %s, the job's over the window's %.2f (pairs %.2f-%.2f))\n",
                rb.median, kRecords, kCols, kPairs, rb.lo, rb.hi, bench::Text(a, " s").c_str(),
                bench::Text(b, " s").c_str(), rc.median, rc.lo, rc.hi, bench::Text(c, " s").c_str(),
                bench::Text(cpuA, " s").c_str(), bench::Text(cpuB, " s").c_str(), bench::Text(cpuC, " s").c_str(),
                rcpu.median, rcpu.lo, rcpu.hi);
    qm::shell::SetRecorder(nullptr);
    SaveDBParamSetForm = nullptr;
    ExcelSettingForm = nullptr;
  } catch (const std::exception& e) {
    csvbench::Fail(kBench, e.what());
  }
  qm::ui::ShutdownQtApplication();
  return 0;
}
