// The Excel command's whole path (output query built, counted, opened and fetched; item-
// name row, records with a text column, group rows on one key, save) for 65,524 rows of
// 10 columns from PostgreSQL, against a plain bound ODBC loop fetching the same rows and
// libxlsxwriter writing the same cells (with the group sums computed by the loop). Both
// warm, run alternately seven times, median and spread; each run's file is removed
// before it and must be there after it; the last two files are read back and every cell
// compared. The baseline connects before the timed runs, fetches 1,000-row arrays and
// streams rows with libxlsxwriter's constant-memory mode. Target: our time / baseline
// time <= 1.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Forms.h"
#include "bench/BenchStats.h"
#include "app/UDitailDataForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/UExcelSettingForm.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/Shell.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace {

// With the item-name row and the ten group rows the sheet is full: 65,535 rows.
constexpr int kRecords = 65524;
constexpr int kGroupSize = 6553;
constexpr int kCols = 10;
const char* const kTable = "qmbench_xl";
const char* const kNames[kCols] = {"id", "code", "name", "amount", "qty", "kind", "note", "made", "rate", "who"};

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Exec(const char* dsn, const std::string& sql) {
  TQuery q;
  q.SetDatabaseName(dsn);
  q.ParamCheck = false;
  q.SQL.Add(sql);
  q.ExecSQL();
}

std::string SelectList() {
  std::string s;
  for (int c = 0; c < kCols; ++c) s += std::string(c ? ", " : "") + kNames[c];
  return s;
}

// The baseline's connection, made before the timed runs.
struct Odbc {
  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;
  explicit Odbc(const char* dsn) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0))) {
      std::fprintf(stderr, "bench excel_output: cannot connect to %s (run scripts/bench)\n", dsn);
      std::exit(1);
    }
  }
  ~Odbc() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

// A number as a spreadsheet types it: the whole text, finite, at most 15 integer digits.
bool TypedNumber(const char* v, double& d) {
  if (!*v) return false;
  char* end = nullptr;
  d = std::strtod(v, &end);
  if (!end || *end != '\0' || !std::isfinite(d)) return false;
  int digits = 0;
  for (const char* p = v; *p; ++p) {
    if (*p >= '0' && *p <= '9') ++digits;
    else if (*p != '-' && *p != '+') return true;  // a point or an exponent: not an integer string
  }
  return digits <= 15;
}

// "yyyy-mm-dd" as the 1900-based serial of that day.
bool DateSerial(const char* v, double& serial) {
  int y, m, d;
  char tail;
  if (std::sscanf(v, "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  lxw_datetime dt{y, m, d, 0, 0, 0};
  serial = lxw_datetime_to_excel_datetime(&dt);
  return true;
}

// The baseline: 1,000-row arrays of bound columns, libxlsxwriter in constant-memory mode
// (rows streamed to the file), cells typed as the spreadsheet types them.
double Baseline(const Odbc& db, const std::string& path) {
  std::filesystem::remove(path);
  const auto t0 = std::chrono::steady_clock::now();
  constexpr SQLULEN kArray = 1000;
  constexpr SQLLEN kWidth = 128;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_STMT, db.dbc, &st);
  SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
  SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  const std::string sql = "SELECT " + SelectList() + ", grp FROM " + kTable;
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS))) {
    std::fprintf(stderr, "bench excel_output: the baseline's query failed\n");
    std::exit(1);
  }
  std::vector<char> buf((kCols + 1) * kArray * kWidth);
  std::vector<SQLLEN> ind((kCols + 1) * kArray);
  for (SQLUSMALLINT c = 0; c <= kCols; ++c)
    SQLBindCol(st, c + 1, SQL_C_CHAR, &buf[c * kArray * kWidth], kWidth, &ind[c * kArray]);

  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy/m/d");
  lxw_format* group = workbook_add_format(wb);
  format_set_bg_color(group, 0xCCFFCC);
  format_set_bottom(group, LXW_BORDER_THIN);
  for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kNames[c], nullptr);
  lxw_row_t row = 1;
  std::string key;
  bool first = true;
  double sum = 0;
  auto groupRow = [&] {
    for (int c = 0; c < kCols; ++c) worksheet_write_blank(ws, row, static_cast<lxw_col_t>(c), group);
    worksheet_write_number(ws, row, 4, sum, group);
    ++row;
    sum = 0;
  };
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    for (SQLULEN i = 0; i < fetched; ++i) {
      auto cell = [&](int c) -> const char* {
        return ind[c * kArray + i] > 0 ? &buf[(c * kArray + i) * kWidth] : "";
      };
      const std::string k = cell(kCols);
      if (!first && k != key) groupRow();
      first = false;
      key = k;
      for (int c = 0; c < kCols; ++c) {
        const char* v = cell(c);
        double d = 0;
        if (c == 1) worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), v, text);
        else if (TypedNumber(v, d)) worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), d, nullptr);
        else if (DateSerial(v, d)) worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), d, date);
        else if (*v) worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), v, nullptr);
        if (c == 4) sum += d;
      }
      ++row;
    }
  }
  if (!first) groupRow();
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::fprintf(stderr, "bench excel_output: libxlsxwriter failed\n");
    std::exit(1);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  const double s = Seconds(t0);
  if (!std::filesystem::exists(path)) {
    std::fprintf(stderr, "bench excel_output: the baseline wrote no file\n");
    std::exit(1);
  }
  return s;
}

// The Excel command: the settings window's "Excel出力" with the dialogs answered.
double Command(const std::string& path) {
  std::filesystem::remove(path);
  qm::ui::DialogScript script;
  script.Press(qm::ui::DialogButton::Yes).Then(qm::ui::DialogAnswer::Choose(AnsiString(path)));
  const auto t0 = std::chrono::steady_clock::now();
  ExcelSettingForm->Button_Excel_Out.Click();
  const double s = Seconds(t0);
  if (script.Seen().size() != 2 || !std::filesystem::exists(path)) {
    std::fprintf(stderr, "bench excel_output: the command showed %s\n",
                 script.Seen().empty() ? "nothing" : script.Seen().back().text.c_str());
    std::exit(1);
  }
  return s;
}

// Every cell of both files, as values read back (the used area of the first sheet).
std::vector<std::string> Cells(const std::string& path) {
  auto app = qm::spreadsheet::Application::Create();
  auto book = app.Workbooks().Open(AnsiString(path), true);
  auto sh = book.WorkSheets()(1);
  std::vector<std::string> out;
  for (int r = 1; r <= kRecords + kRecords / kGroupSize + 2; ++r)
    for (int c = 1; c <= kCols; ++c) {
      const qm::spreadsheet::CellValue v = sh.Cells(r, c).Value();
      char n[40];
      std::snprintf(n, sizeof n, "%.15g", v.number);
      out.push_back(std::to_string(v.kind) + ":" + (v.kind == qm::spreadsheet::CellValue::Text ? v.text : std::string(n)));
    }
  app.Quit();
  return out;
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ForceUtf8Locale();
  const char* dsn = std::getenv("QM_BENCH_DSN") ? std::getenv("QM_BENCH_DSN") : "QmTestPg";
  char tmpl[] = "/tmp/qm-bench-xl-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("QUARRYMIND_REGISTRY_DIR", dir.c_str(), 1);
  try {
    try {
      Exec(dsn, std::string("DROP TABLE ") + kTable);
    } catch (const std::exception&) {
    }
    Exec(dsn, std::string("CREATE TABLE ") + kTable + " AS SELECT g AS id, lpad((g % 1000)::text, 5, '0') AS code, "
                  "'name-' || g AS name, (g % 100000) / 100.0 AS amount, g % 97 AS qty, 'k' || (g % 5) AS kind, "
                  "md5(g::text) AS note, date '2024-01-01' + (g % 365) AS made, (g % 100) / 1000.0 AS rate, "
                  "'p' || (g % 7) AS who, (g - 1) / " + std::to_string(kGroupSize) +
                  " AS grp FROM generate_series(1, " + std::to_string(kRecords) + ") AS g ORDER BY g");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench excel_output: %s\n", e.what());
    return 1;
  }

  auto main = std::make_unique<TQuarrymind>(nullptr);
  Quarrymind = main.get();
  main->DoCreate();
  auto dm = std::make_unique<TDataModule_Quarrymind>(nullptr);
  DataModule_Quarrymind = dm.get();
  dm->DoCreate();
  auto excel = std::make_unique<TExcelSettingForm>(nullptr);
  ExcelSettingForm = excel.get();
  auto schedule = std::make_unique<TScheduleForm>(nullptr);
  ScheduleForm = schedule.get();
  qm::shell::SetRecorder([](const qm::shell::ShellCall&) {});
  TTreeNode* alias = main->TreeViewDB.Items.Add(nullptr, dsn);
  dm->CurrentDatabaseNode = alias;
  dm->ReadAliasDriverName(alias);
  dm->SelectedObjectNode = main->TreeViewDB.Items.AddChild(alias, kTable);
  dm->SqlTextState = 1;
  excel->ClearExcelGrid();
  excel->ExcelGridRows.SetRowCount(kCols + 1);
  for (int c = 0; c < kCols; ++c) excel->ExcelGridRows.SetCell(qm::excel::kItemName, c + 1, kNames[c]);
  excel->ExcelGridRows.SetCell(qm::excel::kItemFormats, 2, qm::excel::PlainCode("006"));
  excel->ExcelGridRows.SetCell(qm::excel::kItemFormats, 5, *qm::excel::GroupCode("103", 35));
  excel->ExcelGridRows.SetCell(qm::excel::kItemGroupKeys, 5, "grp******,");
  excel->EditFastRow.SetText("1");
  excel->EditFastCol.SetText("1");

  const std::string ours = dir + "/ours.xlsx", theirs = dir + "/theirs.xlsx";
  const Odbc db(dsn);
  Command(ours);  // warm
  Baseline(db, theirs);
  std::vector<double> a, b;
  for (int i = 0; i < bench::kRuns; ++i) {
    a.push_back(Command(ours));
    b.push_back(Baseline(db, theirs));
  }
  const auto po = Cells(ours), pt = Cells(theirs);
  int status = 0;
  if (po != pt) {
    std::fprintf(stderr, "bench excel_output: the two workbooks differ\n");
    int shown = 0;
    for (size_t i = 0; i < po.size() && shown < 20; ++i)
      if (po[i] != pt[i]) {
        std::fprintf(stderr, "  R%zuC%zu: ours '%s' theirs '%s'\n", i / kCols + 1, i % kCols + 1, po[i].c_str(), pt[i].c_str());
        ++shown;
      }
    status = 1;
  }
  const bench::Spread r = bench::SpreadOf(bench::PairRatios(a, b));
  std::printf("bench excel_output: %.2f (Excel command / bound ODBC loop + libxlsxwriter, both on a warm connection, "
              "median of %d alternated pairs, pairs %.2f-%.2f, %d rows x %d columns with item-name row, one group key, "
              "a text column, every cell compared: %s / %s)\n",
              r.median, bench::kRuns, r.lo, r.hi, kRecords, kCols, bench::Text(a, " s").c_str(),
              bench::Text(b, " s").c_str());
  try {
    Exec(dsn, std::string("DROP TABLE ") + kTable);
  } catch (const std::exception&) {
  }
  qm::shell::SetRecorder(nullptr);
  schedule.reset();
  excel.reset();
  dm.reset();
  main.reset();
  std::filesystem::remove_all(dir);
  return status;
}
