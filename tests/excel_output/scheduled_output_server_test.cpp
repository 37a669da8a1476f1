// Output runs of scheduled jobs: the same workbook as the window's output of the same
// settings, workbook groups kept open across jobs and saved once, a failed job giving
// its group up, and every failure left as the job's status instead of a box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/client_rows.h"
#include "excel_output/scheduled_output_fixture.h"

namespace {

// The pivot tables' definitions, per sheet.
const char* const kPivotDefinitions = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for p in ws._pivots:
        print(f"{ws.title}:pivot\t{p.name}|{p.location.ref}")
        print(f"{ws.title}:fields\t" + ",".join(f"{c.name}:{f.axis}" for c, f in zip(p.cache.cacheFields, p.pivotFields)))
        print(f"{ws.title}:data\t" + ",".join(f"{d.name}|{d.subtotal}" for d in p.dataFields))
        print(f"{ws.title}:source\t{p.cache.cacheSource.worksheetSource.sheet}!{p.cache.cacheSource.worksheetSource.ref}")
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
)";

TEST_P(ScheduledOutput, WritesTheWorkbookTheWindowWritesForTheSameSettings) {
  CityTable();
  X().ComboBoxAutoFormat.SetItemIndex(3);
  X().EditTitleFast.SetText("1");  // the scheduled output formats its table only with an item-name range
  xltest::TempDir dir;
  Run(dir.File("window"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true);
  ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
  EXPECT_EQ(job.failed, 0);
  EXPECT_EQ(job.count, 4);
  EXPECT_EQ(sessionOpen_, 0);
  EXPECT_EQ(progress_, SJ("Excelﾃﾞｰﾀ作成中… [4/4]  実行スケジュール：「   1」：<job.qmf>"));
  const auto window = ReadAll(dir.File("window") + ".xlsx");
  const auto scheduled = ReadAll(dir.File("job.xlsx"));
  EXPECT_EQ(scheduled, window);
  EXPECT_TRUE(HasValue(scheduled, "Sheet1", "42.75"));
  EXPECT_EQ(opened_.size(), 1u);  // the scheduled workbook is not opened
  EXPECT_FALSE(state_.ExcelServer.Assigned());
}

// Values a sheet's number or date would change: a decimal of more than 15 significant
// digits stays text (as a long whole number does), a date and time goes at its second
// (23:59:59.999999 stays on its day, the year 9999's last instant in the sheet's last
// day); a text column holds a double as the client writes it. The window's workbook and
// the job's, as openpyxl reads them and LibreOffice shows them.
TEST_P(ScheduledOutput, CellsKeepTheServersValues) {
  Table("qmxl_vals",
        Pg() ? "id INT, big NUMERIC(38,10), mid NUMERIC(20,5), late TIMESTAMP(6), d DOUBLE PRECISION, dt DOUBLE PRECISION"
             : "id INT, big DECIMAL(38,10), mid DECIMAL(20,5), late DATETIME(6), d DOUBLE, dt DOUBLE",
        "(1, 9999999999999999999999999999.9999999999, 1234567890.12345, '2024-02-29 23:59:59.999999', 100000, 100000),"
        "(2, 12345678901234.5678, 0.5, '9999-12-31 23:59:59.999999', 1e15, 1e15),"
        "(3, -0.0000000001, -123456789012345.6, '2024-02-29 12:00:00', 0.0001, 0.0001)");
  const AnsiString sql = "SELECT id, big, mid, late, d, dt FROM qmxl_vals ORDER BY id";
  Analyse(sql);
  Item(6, "dt", PlainCode("006"));
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  xltest::TempDir dir;
  Run(dir.File("window.xlsx"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true);
  ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;

  // The client's texts of the values that stay text: big (rows 1, 2), mid (row 3), dt.
  const std::vector<std::string> client = clienttest::ClientRows(Pg(), sql, dir.File(""));
  ASSERT_EQ(client.size(), 3u);
  std::vector<std::vector<std::string>> c;
  for (const std::string& row : client) {
    c.emplace_back();
    std::istringstream in(row);
    for (std::string v; std::getline(in, v, '|');) c.back().push_back(v);
    ASSERT_EQ(c.back().size(), 6u) << row;
  }
  EXPECT_EQ(c[0][5], "100000");
  EXPECT_EQ(c[1][5], Pg() ? "1e+15" : "1e15");
  const std::vector<std::string> expected = {
      "1|" + c[0][1] + "|1234567890.12345|2024-02-29 23:59:59|100000|" + c[0][5],
      "2|" + c[1][1] + "|0.5|9999-12-31 23:59:59|1000000000000000|" + c[1][5],
      "3|-1e-10|" + c[2][2] + "|2024-02-29 12:00:00|0.0001|" + c[2][5]};
  for (const char* book : {"window.xlsx", "job.xlsx"}) {
    SCOPED_TRACE(book);
    auto cells = Read(dir.File(book));
    std::vector<std::string> rows;
    for (int r = 2; r <= 4; ++r) {
      std::string row;
      for (char col = 'A'; col <= 'F'; ++col) row += (col == 'A' ? "" : "|") + cells["Sheet1!" + std::string(1, col) + std::to_string(r)];
      rows.push_back(row);
    }
    EXPECT_EQ(rows, expected);
    for (const char* text : {"B2", "B3", "C4", "F2", "F3", "F4"}) EXPECT_EQ(cells["Sheet1!" + std::string(text) + ":type"], "s") << text;
    for (const char* number : {"B4", "C2", "C3", "E2", "E3", "E4"}) EXPECT_EQ(cells["Sheet1!" + std::string(number) + ":type"], "n") << number;
  }
  // As LibreOffice shows the window's workbook: each date on its own day.
  const auto shown = xltest::LibreOfficeCsv(dir.File("window.xlsx"), dir);
  ASSERT_EQ(shown.size(), 1u);
  const xltest::CsvGrid grid = xltest::ParseCsv(shown.begin()->second);
  EXPECT_EQ(xltest::At(grid, 1, 3), "2024/2/29 23:59");
  EXPECT_EQ(xltest::At(grid, 2, 3), "9999/12/31 23:59");
  EXPECT_EQ(xltest::At(grid, 3, 3), "2024/2/29 12:00");
  EXPECT_EQ(xltest::At(grid, 1, 1), c[0][1]);
  EXPECT_EQ(xltest::At(grid, 2, 5), c[1][5]);
}

// The creation time written into the sheet is the run's clock's, not the system's.
TEST_P(ScheduledOutput, TheCreationTimeComesFromTheRunsClock) {
  CityTable();
  X().EditFastRow.SetText("3");
  X().EditFastCol.SetText("1");
  X().CheckBoxDate.SetChecked(true);
  X().EditDateFastRow.SetText("1");
  X().EditDateFastCol.SetText("1");
  now_ = [] { return EncodeDate(2031, 4, 5) + EncodeTime(6, 7, 8, 0); };
  xltest::TempDir dir;
  const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true);
  ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
  EXPECT_EQ(ReadAll(dir.File("job.xlsx"))["Sheet1!A1"], "2031/04/05 06:07:08 現在データ");
}

// A template of twelve sheets, each with its cells at the sheet's far ends: the job holds
// the cells the template has (seen while its records are written) and the saved workbook
// keeps every far cell beside the table.
TEST_P(ScheduledOutput, AFarCellTemplateCostsTheCellsItHolds) {
  CityTable();
  xltest::TempDir dir;
  const std::string templ = dir.File("far.xlsx");
  xltest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
for i in range(12):
    ws = wb.active if i == 0 else wb.create_sheet()
    ws.title = "S%d" % (i + 1)
    ws["A100000"] = "far %d" % (i + 1)
    ws["IV1048576"] = i + 1
    ws["XFD1048576"] = "beyond the model's columns"
wb.save(sys.argv[1])
)",
                    templ);
  X().EditHinaFileName.SetText(AnsiString(templ));
  size_t most = 0, sheets = 0;
  onProgress_ = [&] {
    qm::spreadsheet::Workbook b = state_.ExcelApplication.Workbooks()(state_.ExcelBookName);
    sheets = static_cast<size_t>(b.WorkSheets().Count());
    for (int i = 1; i <= b.WorkSheets().Count(); ++i)
      most = std::max(most, qm::spreadsheet::Data(b.WorkSheets()(i)).CellCount());
  };
  const std::string out = dir.File("job.xlsx");
  const JobOutcome job = RunJob(X().TakeSnapshot(), out, true);
  ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
  EXPECT_EQ(sheets, 12u);
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, 40u);  // the table's few rows and the template's cells
  auto got = xltest::ReadPairs(xltest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + ",".join(ws.title for ws in wb.worksheets))
for ws in wb.worksheets:
    for (r, c), cell in ws._cells.items():
        if cell.value is not None and (r > 99999 or c > 200):
            print(f"{ws.title}!{cell.coordinate}\t{cell.value}")
    print(f"{ws.title}:cells\t%d" % sum(1 for cell in ws._cells.values() if cell.value is not None))
)",
                                                 out));
  EXPECT_EQ(got["sheets"], "S1,S2,S3,S4,S5,S6,S7,S8,S9,S10,S11,S12");
  for (int i = 1; i <= 12; ++i) {
    const std::string s = "S" + std::to_string(i);
    EXPECT_EQ(got[s + "!A100000"], "far " + std::to_string(i));
    EXPECT_EQ(got[s + "!IV1048576"], std::to_string(i));
    if (i > 1) {
      EXPECT_EQ(got[s + ":cells"], "2");
    }
  }
  EXPECT_GT(std::stoi("0" + got["S1:cells"]), 10);  // the table beside them
}

TEST_P(ScheduledOutput, AutoFormatOnlyWithTheItemNameRange) {
  CityTable();
  X().ComboBoxAutoFormat.SetItemIndex(3);
  xltest::TempDir dir;
  Run(dir.File("window"));
  ASSERT_TRUE(RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true).result.written());
  const auto window = ReadAll(dir.File("window") + ".xlsx");
  const auto job = ReadAll(dir.File("job.xlsx"));
  // Only the style lines, or only the others.
  auto only = [](std::map<std::string, std::string> m, bool styles) {
    for (auto it = m.begin(); it != m.end();)
      it = (it->first.find(":style") != std::string::npos) == styles ? std::next(it) : m.erase(it);
    return m;
  };
  // The same values and formats; only the window's table has the AutoFormat's look.
  EXPECT_EQ(only(job, false), only(window, false));
  EXPECT_NE(only(job, true), only(window, true));
}

TEST_P(ScheduledOutput, AGroupWritesOneSheetPerJobAndSavesOnceWithTheLastJobsPasswords) {
  CityTable();
  xltest::TempDir dir;
  const std::string path = dir.File("group.xlsx");
  { std::ofstream(path) << "old"; }
  const JobOutcome first = RunJob(NamedSheet("東京"), path, false, "x", "y");
  ASSERT_TRUE(first.result.written()) << first.stepCode << " " << first.status;
  EXPECT_EQ(first.failed, 0);
  EXPECT_EQ(sessionOpen_, 1);  // kept open for the group's next job
  EXPECT_EQ(state_.ExcelSheetCount, 1);
  { std::ifstream in(path); std::string s; in >> s; EXPECT_EQ(s, "old"); }

  const JobOutcome second = RunJob(NamedSheet("大阪"), path, true, SJ("開く"), "wr");
  ASSERT_TRUE(second.result.written()) << second.stepCode << " " << second.status;
  EXPECT_EQ(sessionOpen_, 0);
  EXPECT_EQ(state_.ExcelSheetCount, 0);
  EXPECT_EQ(state_.SheetNo, 0);
  const auto cells = ReadAll(path, "開く");
  EXPECT_EQ(cells.at("sheets"), "東京,大阪");
  EXPECT_EQ(cells.at("東京!C5"), "tokyo");
  EXPECT_TRUE(HasValue(cells, "大阪", "42.75"));
  // The write-reservation password is the last job's.
  const std::string check = R"(
import sys, io, msoffcrypto, zipfile
office = msoffcrypto.OfficeFile(open(sys.argv[1], 'rb'))
office.load_key(password='開く')
out = io.BytesIO(); office.decrypt(out)
wb = zipfile.ZipFile(out).read('xl/workbook.xml').decode()
print('reserved\t' + str('fileSharing' in wb))
)";
  EXPECT_EQ(xltest::ReadPairs(xltest::RunPython(check, path)).at("reserved"), "True");
}

TEST_P(ScheduledOutput, AFailedJobGivesUpItsGroupAndTheNextJobStartsANewWorkbook) {
  CityTable();
  xltest::TempDir dir;
  const std::string path = dir.File("group.xlsx");
  { std::ofstream(path) << "old"; }
  ASSERT_TRUE(RunJob(NamedSheet("A"), path, false).result.written());
  OutputSnapshot broken = NamedSheet("B");
  broken.layout[LayoutEdit::HinaFileName] = AnsiString(dir.File("missing-template.xlsx"));
  const JobOutcome failed = RunJob(std::move(broken), path, false);
  EXPECT_EQ(failed.failed, 1);
  EXPECT_EQ(failed.status.rfind(SJ("エクセル作成中にエラーが発生しました。："), 0), 0u) << failed.status;
  EXPECT_NE(failed.status.find("  CMB_250020"), AnsiString::npos) << failed.status;
  EXPECT_EQ(sessionOpen_, 0);
  EXPECT_FALSE(state_.ExcelServer.Assigned());
  { std::ifstream in(path); std::string s; in >> s; EXPECT_EQ(s, "old"); }

  const JobOutcome third = RunJob(NamedSheet("C"), path, true);
  ASSERT_TRUE(third.result.written()) << third.status;
  EXPECT_EQ(ReadAll(path).at("sheets"), "C");
}

TEST_P(ScheduledOutput, AFailedEndCheckDiscardsTheGroupsSheets) {
  CityTable();
  xltest::TempDir dir;
  const std::string path = dir.File("gone.xlsx");
  ASSERT_TRUE(RunJob(NamedSheet("A"), path, false).result.written());
  endCheck_ = false;
  const JobOutcome o = RunJob(NamedSheet("B"), path, true);
  EXPECT_EQ(o.failed, 1);
  EXPECT_EQ(o.status, SJ("保存パスが不正です。確認してください。"));
  EXPECT_EQ(sessionOpen_, 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// What each failure before or in the writer leaves for the job's row.
TEST_P(ScheduledOutput, EachFailureIsTheJobsStatusAndStepCode) {
  CityTable();
  xltest::TempDir dir;
  struct Case {
    const char* name;
    std::function<void(OutputSnapshot&)> change;
    std::string path;
    AnsiString status, stepPrefix;
    int failed, count;
  };
  const std::vector<Case> cases = {
      {"bad data row", [](OutputSnapshot& s) { s.layout[LayoutEdit::FastRow] = "0"; }, dir.File("a.xlsx"),
       SJ("行番号が不正です。確認してください。"), "CCT_", 0, -1},
      {"empty select head",
       [](OutputSnapshot& s) {
         s.statement.sqlTextState = 2;
         s.statement.selectText.clear();
       },
       dir.File("b.xlsx"), SJ("Excel作成エラー"), "CSS_110005", 0, -1},
      {"too many columns", [](OutputSnapshot& s) { s.layout[LayoutEdit::FastCol] = "250"; }, dir.File("c.xlsx"),
       SJ("項目表示位置が251列目を超えています。項目数を減らすか表示位置を変更してください。"), "", 1, 4},
      {"no output path", [](OutputSnapshot&) {}, "", SJ("保存先エラー"), "", 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputSnapshot s = X().TakeSnapshot();
    c.change(s);
    const JobOutcome o = RunJob(std::move(s), c.path, true);
    EXPECT_FALSE(o.result.written());
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.failed, c.failed);
    EXPECT_EQ(o.count, c.count);
    if (c.stepPrefix.empty()) {
      EXPECT_EQ(o.stepCode, "");
    } else {
      EXPECT_EQ(o.stepCode.rfind(c.stepPrefix, 0), 0u) << o.stepCode;
    }
    // Nothing was started: a check or a limit ends the job before the spreadsheet.
    EXPECT_EQ(sessionOpen_, 0);
    EXPECT_FALSE(state_.ExcelServer.Assigned());
    if (!c.path.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.path));
    }
  }
}

TEST_P(ScheduledOutput, AQueryThatCannotOpenLeavesTheDatabasesMessage) {
  CityTable();
  OutputSnapshot s = X().TakeSnapshot();
  s.statement.tableName = "qmxl_no_such_table";
  countRows_ = [](const TStringList&) { return -1; };
  xltest::TempDir dir;
  const JobOutcome o = RunJob(std::move(s), dir.File("x.xlsx"), true);
  EXPECT_EQ(o.status, SJ("SQLエラー"));
  EXPECT_FALSE(o.exception.empty());
  EXPECT_EQ(o.stepCode, "CEO_130009");
  EXPECT_EQ(o.failed, 0);
  EXPECT_EQ(sessionOpen_, 0);
}

TEST_P(ScheduledOutput, AFailedCountIsMadeGoodByFetching) {
  CityTable();
  countRows_ = [](const TStringList&) { return -1; };
  xltest::TempDir dir;
  const JobOutcome o = RunJob(X().TakeSnapshot(), dir.File("n.xlsx"), true);
  ASSERT_TRUE(o.result.written()) << o.status << " " << o.stepCode;
  EXPECT_EQ(o.count, 4);
  EXPECT_EQ(o.failed, 0);
  EXPECT_EQ(o.stepCode, "");
  EXPECT_TRUE(HasValue(ReadAll(dir.File("n.xlsx")), "Sheet1", "42.75"));
}

// A pivot on its own sheet is the window's; one on the data sheet brings an empty sheet
// behind it, as the scheduled writer adds the pivot sheet for every pivot job.
TEST_P(ScheduledOutput, PivotTables) {
  Table("qmxl_spv", "region VARCHAR(10), yr INT, amount INT",
        "('East', 2023, 120), ('West', 2023, 80), ('East', 2024, 45), ('North', 2024, 300)");
  for (bool ownSheet : {true, false}) {
    SCOPED_TRACE(ownSheet);
    Analyse("SELECT region, yr, amount FROM qmxl_spv");
    X().CheckBoxPivotTable.SetChecked(true);
    const AnsiString codes[] = {"PF1/PS0/   /   /,", "PF2/PS0/   /   /,", "PF3/PS1/   /   /,"};
    for (int r = 1; r <= 3; ++r) {
      X().PivotGridRows.SetCell(kPivotRoleLabel, r, "x");
      X().PivotGridRows.SetCell(kPivotCode, r, codes[r - 1]);
    }
    X().CheckBoxSheetNamePivotTable.SetChecked(ownSheet);
    X().EditSheetNamePivotTable.SetText(SJ("集計"));
    X().EditFastRowPivotTable.SetText(ownSheet ? "2" : "3");
    X().EditFastColPivotTable.SetText(ownSheet ? "1" : "7");
    X().CheckBoxTitlePivotTable.SetChecked(true);
    X().EditTitlePivotTable.SetText(SJ("売上集計"));
    X().EditTitleFastRowPivotTable.SetText("1");
    X().EditTitleFastColPivotTable.SetText(ownSheet ? "1" : "7");
    X().ApplySwitchStates();
    xltest::TempDir dir;
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(dir.File("window.xlsx"))));
    X().Button_Excel_Out.Click();
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    opened_.clear();
    const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true);
    ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
    auto window = xltest::ReadPairs(xltest::RunPython(kPivotDefinitions, dir.File("window.xlsx")));
    auto scheduled = xltest::ReadPairs(xltest::RunPython(kPivotDefinitions, dir.File("job.xlsx")));
    if (ownSheet) {
      EXPECT_EQ(scheduled, window);
      EXPECT_EQ(ReadAll(dir.File("job.xlsx")), ReadAll(dir.File("window.xlsx")));
    } else {
      EXPECT_EQ(window.at("sheets"), "Sheet1");
      EXPECT_EQ(scheduled.at("sheets"), "Sheet1,Sheet2");
      scheduled.erase("sheets");
      window.erase("sheets");
      EXPECT_EQ(scheduled, window);
    }
    EXPECT_EQ(window.at(std::string(ownSheet ? "集計" : "Sheet1") + ":source"), "Sheet1!B4:D8");
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ScheduledOutput, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
