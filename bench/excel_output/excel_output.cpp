// The Excel command's whole path (output query built, counted, opened and fetched; item-
// name row, records with a text column, group rows on one key, save) for 65,524 rows of
// 10 columns from PostgreSQL, against a plain bound ODBC loop fetching the same rows and
// libxlsxwriter writing the same cells (with the group sums computed by the loop). Both
// warm, run alternately, median of three; both files are read back and compared.
// Target: our time / baseline time <= 2.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Forms.h"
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

// The baseline: SQLBindCol buffers, SQLFetch per row, libxlsxwriter cells.
double Baseline(const char* dsn, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT st;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)dsn, SQL_NTS, nullptr, 0, nullptr, 0))) {
    std::fprintf(stderr, "bench excel_output: cannot connect to %s (run scripts/bench)\n", dsn);
    std::exit(1);
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  const std::string sql = "SELECT " + SelectList() + ", grp FROM " + kTable;
  SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
  char buf[kCols + 1][128];
  SQLLEN ind[kCols + 1];
  for (SQLUSMALLINT c = 0; c <= kCols; ++c) SQLBindCol(st, c + 1, SQL_C_CHAR, buf[c], sizeof buf[c], &ind[c]);

  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  lxw_format* text = workbook_add_format(wb);
  format_set_num_format(text, "@");
  lxw_format* group = workbook_add_format(wb);
  format_set_bg_color(group, 0xCCFFCC);
  format_set_bottom(group, LXW_BORDER_THIN);
  for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), kNames[c], nullptr);
  lxw_row_t row = 1;
  std::string key;
  bool first = true;
  double sum = 0;
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    const std::string k = ind[kCols] > 0 ? buf[kCols] : "";
    if (!first && k != key) {
      for (int c = 0; c < kCols; ++c) worksheet_write_blank(ws, row, static_cast<lxw_col_t>(c), group);
      worksheet_write_number(ws, row, 4, sum, group);
      ++row;
      sum = 0;
    }
    first = false;
    key = k;
    for (int c = 0; c < kCols; ++c) {
      const char* v = ind[c] > 0 ? buf[c] : "";
      char* end = nullptr;
      const double d = std::strtod(v, &end);
      if (c != 1 && *v && end && *end == '\0') worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), d, nullptr);
      else worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), v, c == 1 ? text : nullptr);
      if (c == 4) sum += d;
    }
    ++row;
  }
  if (!first) {
    for (int c = 0; c < kCols; ++c) worksheet_write_blank(ws, row, static_cast<lxw_col_t>(c), group);
    worksheet_write_number(ws, row, 4, sum, group);
  }
  workbook_close(wb);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return Seconds(t0);
}

// The Excel command: the settings window's "Excel出力" with the dialogs answered.
double Command(const std::string& path) {
  std::filesystem::remove(path);
  qm::ui::DialogScript script;
  script.Press(qm::ui::DialogButton::Yes).Then(qm::ui::DialogAnswer::Choose(AnsiString(path)));
  const auto t0 = std::chrono::steady_clock::now();
  ExcelSettingForm->Button_Excel_Out.Click();
  const double s = Seconds(t0);
  if (script.Seen().size() != 2) {
    std::fprintf(stderr, "bench excel_output: the command showed %s\n", script.Seen().back().text.c_str());
    std::exit(1);
  }
  return s;
}

// The cells of both files must agree: rows, a few values, the group sums.
std::vector<std::string> Probe(const std::string& path) {
  auto app = qm::spreadsheet::Application::Create();
  auto book = app.Workbooks().Open(AnsiString(path), true);
  auto sh = book.WorkSheets()(1);
  std::vector<std::string> out;
  for (int r : {1, 2, 3, kGroupSize + 1, kGroupSize + 2, kGroupSize + 3, 65534, 65535, 65536})
    for (int c : {1, 2, 3, 5}) out.push_back(sh.Cells(r, c).Text());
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
  Command(ours);  // warm
  Baseline(dsn, theirs);
  std::vector<double> a, b;
  for (int i = 0; i < 3; ++i) {
    a.push_back(Command(ours));
    b.push_back(Baseline(dsn, theirs));
  }
  const auto po = Probe(ours), pt = Probe(theirs);
  int status = 0;
  if (po != pt) {
    std::fprintf(stderr, "bench excel_output: the two workbooks differ\n");
    for (size_t i = 0; i < po.size(); ++i)
      if (po[i] != pt[i]) std::fprintf(stderr, "  probe %zu: ours '%s' theirs '%s'\n", i, po[i].c_str(), pt[i].c_str());
    status = 1;
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::printf("bench excel_output: %.2f (Excel command / bound ODBC loop + libxlsxwriter, median of 3, %d rows x %d "
              "columns with item-name row, one group key, a text column: %.2f s / %.2f s)\n",
              a[1] / b[1], kRecords, kCols, a[1], b[1]);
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
