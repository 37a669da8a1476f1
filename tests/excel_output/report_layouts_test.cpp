// The fixed-form and extended-list reports through the real output run on SQLite rows:
// blocks across prepared sheets, template pages with slots and page breaks, read back by
// openpyxl (values, print areas, row breaks, styles and heights of every copied block).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/forms_support.h"
#include "excel/LayoutGrids.h"
#include "excel/OutputRun.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/Shell.h"
#include "platform/spreadsheet/sheet_support.h"
#include "platform/ui/Dialogs.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogScript;
using namespace qm::excel;
namespace xltest = sheettest;

namespace {

// The template: sheet "Form" with a title, a filled label on a 24-point row, a bordered
// value cell, a 30-point repeat row (B5:I5) and a marker at AP153 on an 18-point row;
// sheet "Other" that no report may touch.
const char* const kTemplateWriter = R"(
import sys, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Form"
ws["A1"] = "Report"; ws["A1"].font = Font(bold=True, size=14)
ws["A3"] = "Code"; ws["A3"].fill = PatternFill("solid", fgColor="FFFF00")
thin = Side(style="thin")
ws["B3"].border = Border(bottom=thin)
ws.row_dimensions[3].height = 24
for col in "BCDEFGHI":
    ws[col + "5"].border = Border(top=thin, bottom=thin)
ws["B6"].border = Border(bottom=Side(style="double"))
ws.row_dimensions[5].height = 30
ws["AP153"] = "end"; ws["AP153"].font = Font(italic=True)
ws.row_dimensions[153].height = 18
other = wb.create_sheet("Other")
other["A1"] = "keep"
wb.save(sys.argv[1])
)";

// Per sheet (by position): title, print area, row breaks (the row each break follows),
// custom row heights, values, a style signature of every styled cell, the last used row.
const char* const kReportReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t%d" % len(wb.worksheets))
for si, ws in enumerate(wb.worksheets, 1):
    print(f"{si}:title\t{ws.title}")
    area = ws.print_area or []
    if isinstance(area, str): area = area.split(",")
    print(f"{si}:area\t" + ",".join(a.split("!")[-1] for a in area))
    print(f"{si}:breaks\t" + ",".join(str(b.id) for b in ws.row_breaks.brk))
    for r, d in ws.row_dimensions.items():
        if d.height is not None:
            print(f"{si}!{r}:h\t{d.height:g}")
    last = 0
    for (r, c), cell in ws._cells.items():
        if cell.value is not None:
            v = cell.value
            if isinstance(v, float) and v.is_integer(): v = int(v)
            print(f"{si}!{cell.coordinate}\t{v}")
            last = max(last, r)
        if cell.has_style:
            f = cell.fill
            fill = f"{f.fill_type}:{f.fgColor.index}" if f.fill_type else "-"
            b = cell.border
            print(f"{si}!{cell.coordinate}:s\t{fill}|{bool(cell.font.b)}|{bool(cell.font.i)}|{b.top.style}|{b.bottom.style}")
    print(f"{si}:last\t{last}")
)";

class Reports : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    node_ = W().TreeViewDB.Items.Add(nullptr, "QmTestSqlite");
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    qm::shell::SetRecorder([this](const qm::shell::ShellCall& c) { opened_.push_back(c.file); });
    xltest::RunPython(kTemplateWriter, template_);
  }
  void TearDown() override {
    qm::shell::SetRecorder(nullptr);
    DM().Query_Excel_Out.Close();
    try {
      Exec("DROP TABLE IF EXISTS qmrp_rows");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    FormsTest::TearDown();
  }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName("QmTestSqlite");
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  // Records 1..count: id, name "r" + id, and grp from the SQL expression over i.
  void Rows(int count, const AnsiString& grp) {
    Exec("DROP TABLE IF EXISTS qmrp_rows");
    Exec("CREATE TABLE qmrp_rows (id INTEGER, name VARCHAR(20), grp INTEGER)");
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + IntToStr(count) +
         ") INSERT INTO qmrp_rows SELECT i, 'r' || i, " + grp + " FROM n");
    TTreeNode* t = W().TreeViewDB.Items.AddChild(node_, "qmrp_rows");
    DM().SelectedObjectNode = t;
    DM().SqlTextState = 1;
    X().ClearExcelGrid();
  }
  TExcelSettingForm& X() { return *excel_; }
  // An output item and its template cell.
  void Item(int row, const AnsiString& name, const AnsiString& cell) {
    if (X().ExcelGridRows.RowCount() <= row) X().ExcelGridRows.SetRowCount(row + 1);
    X().ExcelGridRows.SetCell(kItemName, row, name);
    X().ExcelGridRows.SetCell(kItemWidth, row, cell);
  }
  // Turns a report switch on as the user does; its handler empties the items' cells, so
  // the cells given before come back after it.
  void SwitchOn(TCheckBox& box) {
    std::vector<AnsiString> cells;
    for (int r = 1; r < X().ExcelGridRows.RowCount(); ++r) cells.push_back(X().ExcelGridRows.Cell(kItemWidth, r));
    box.SetChecked(true);
    for (int r = 1; r < X().ExcelGridRows.RowCount() && r <= static_cast<int>(cells.size()); ++r)
      X().ExcelGridRows.SetCell(kItemWidth, r, cells[static_cast<size_t>(r - 1)]);
  }
  void FixedForm(const AnsiString& endCell) {
    SwitchOn(X().CheckBoxKoteiOut);
    X().EditHinaFileName.SetText(AnsiString(template_));
    X().EditHinaEndCell.SetText(endCell);
    X().EditFastRow.SetText("10");
    X().EditFastCol.SetText("1");
  }
  void ExtendedList(const AnsiString& start, const AnsiString& end, const AnsiString& perPage, int breakItem) {
    SwitchOn(X().CheckBoxKakuchoIchiran);
    X().EditHinaFileName.SetText(AnsiString(template_));
    X().EditKurikaeshiFarst.SetText(start);
    X().EditKurikaeshiEnd.SetText(end);
    X().EditKCRowCnt.SetText(perPage);
    X().FillPageBreakItems(breakItem);
  }
  // Runs the output (Yes, then the file) and reads the workbook back.
  std::map<std::string, std::string> Run() {
    std::filesystem::remove(out_);
    opened_.clear();
    {
      DialogScript script;
      script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(out_)));
      X().Button_Excel_Out.Click();
      EXPECT_EQ(script.Seen().size(), 2u) << script.Seen().back().text;
    }
    EXPECT_EQ(opened_.size(), 1u) << DM().TraceCode;
    return xltest::ReadPairs(xltest::RunPython(kReportReader, out_));
  }
  static std::string At(int sheet, const std::string& col, int row) {
    return std::to_string(sheet) + "!" + col + std::to_string(row);
  }
  static std::string Breaks(int h, int count) {
    std::string out;
    for (int b = 1; b <= count; ++b) out += (b > 1 ? "," : "") + std::to_string(h * b);
    return out;
  }
  // The template's cells, styles and heights in the block starting below row offset.
  static void ExpectTemplateBlock(std::map<std::string, std::string>& got, int sheet, int offset) {
    SCOPED_TRACE("sheet " + std::to_string(sheet) + " block at " + std::to_string(offset + 1));
    EXPECT_EQ(got[At(sheet, "A", offset + 1)], "Report");
    EXPECT_EQ(got[At(sheet, "A", offset + 1) + ":s"], "-|True|False|None|None");
    EXPECT_EQ(got[At(sheet, "A", offset + 3)], "Code");
    EXPECT_EQ(got[At(sheet, "A", offset + 3) + ":s"].substr(0, 6), "solid:");
    EXPECT_EQ(got[At(sheet, "A", offset + 3) + ":s"], got[At(1, "A", 3) + ":s"]);
    EXPECT_EQ(got[At(sheet, "B", offset + 3) + ":s"], "-|False|False|None|thin");
    EXPECT_EQ(got[At(sheet, "AP", offset + 153)], "end");
    EXPECT_EQ(got[At(sheet, "AP", offset + 153) + ":s"], "-|False|True|None|None");
    EXPECT_EQ(got[std::to_string(sheet) + "!" + std::to_string(offset + 3) + ":h"], "24");
    EXPECT_EQ(got[std::to_string(sheet) + "!" + std::to_string(offset + 5) + ":h"], "30");
    EXPECT_EQ(got[std::to_string(sheet) + "!" + std::to_string(offset + 153) + ":h"], "18");
  }
  void ExpectOtherUntouched(std::map<std::string, std::string>& got, int sheet) {
    EXPECT_EQ(got[std::to_string(sheet) + ":title"], "Other");
    EXPECT_EQ(got[At(sheet, "A", 1)], "keep");
    EXPECT_EQ(got[std::to_string(sheet) + ":last"], "1");
    EXPECT_EQ(got[std::to_string(sheet) + ":area"], "");
    EXPECT_EQ(got[std::to_string(sheet) + ":breaks"], "");
  }

  xltest::TempDir dir_;
  std::string template_ = dir_.File("template.xlsx");
  std::string out_ = dir_.File("report.xlsx");
  TTreeNode* node_ = nullptr;
  std::vector<AnsiString> opened_;
};

// h = 153: 428 blocks a sheet, 1,000 records on three sheets; record 429 opens sheet 2.
TEST_F(Reports, FixedFormFillsOneBlockPerRecordAcrossThreeSheets) {
  Rows(1000, "i % 7");
  Item(1, "id", "B3");
  Item(2, "name", "D5");
  Item(3, "grp", "");
  FixedForm("ap153");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText("T");
  X().EditTitleFastRow.SetText("1");
  X().EditTitleFastCol.SetText("6");
  X().CheckBoxDate.SetChecked(true);
  X().EditDateFastRow.SetText("2");
  X().EditDateFastCol.SetText("6");
  auto got = Run();

  EXPECT_EQ(got["sheets"], "4");
  EXPECT_EQ(got["1:title"], "Form");
  ExpectOtherUntouched(got, 4);
  for (int n = 1; n <= 1000; ++n) {
    const int sheet = (n - 1) / 428 + 1, o = 153 * ((n - 1) % 428);
    SCOPED_TRACE("record " + std::to_string(n));
    ASSERT_EQ(got[At(sheet, "B", o + 3)], std::to_string(n));
    ASSERT_EQ(got[At(sheet, "D", o + 5)], "r" + std::to_string(n));
    ASSERT_EQ(got[At(sheet, "F", o + 1)], "T");
    ASSERT_NE(got[At(sheet, "F", o + 2)].find(" \xe7\x8f\xbe\xe5\x9c\xa8"), std::string::npos);  // " 現在"
    ASSERT_EQ(got.count(At(sheet, "C", o + 3)), 0u);  // grp has no template cell
    ExpectTemplateBlock(got, sheet, o);
    if (HasFailure()) return;
  }
  EXPECT_EQ(got[At(1, "B", 65332 + 2)], "428");
  EXPECT_EQ(got[At(2, "B", 3)], "429");
  for (int s : {1, 2}) {
    EXPECT_EQ(got[std::to_string(s) + ":area"], "$A$1:$AP$65484");
    EXPECT_EQ(got[std::to_string(s) + ":breaks"], Breaks(153, 427));
    EXPECT_EQ(got[std::to_string(s) + ":last"], "65484");
  }
  // 144 records on sheet 3; the spare block below them is gone with its break.
  EXPECT_EQ(got["3:area"], "$A$1:$AP$22032");
  EXPECT_EQ(got["3:breaks"], Breaks(153, 143));
  EXPECT_EQ(got["3:last"], "22032");
  EXPECT_EQ(got.count("3!22035:h"), 0u);
}

// A record count that fills every prepared sheet: the last record stays on the last one,
// the sheet behind it is not touched and nothing is left below the last block.
// A template with texts, a sheet name and formats CP932 cannot hold, and a currency tag:
// the report keeps them as the template has them.
TEST_F(Reports, ATemplateOutsideTheCodePageKeepsItsTexts) {
  xltest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Form €"
ws["A1"] = "Preis in € ①"
ws["A2"] = 5
ws["A2"].number_format = '#,##0 "€"'
ws["C2"] = 7
ws["C2"].number_format = '[$¥-411]#,##0'
ws["A4"] = "𠮷 Ünïcödé"
ws["AP10"] = "end"
other = wb.create_sheet("Andere ß")
other["A1"] = "€"
wb.save(sys.argv[1])
)",
                    template_);
  Rows(2, "i % 7");
  Item(1, "id", "B3");
  FixedForm("ap10");
  std::filesystem::remove(out_);
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(out_)));
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 2u) << script.Seen().back().text;
  }
  auto got = xltest::ReadPairs(xltest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + "|".join(wb.sheetnames))
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(f"{ws.title}!{c.coordinate}\t{c.value}")
                print(f"{ws.title}!{c.coordinate}:fmt\t{c.number_format}")
)",
                                                 out_));
  EXPECT_EQ(got["sheets"], "Form €|Andere ß");
  for (int block : {0, 10}) {
    auto at = [&](const char* col, int row) { return "Form €!" + std::string(col) + std::to_string(block + row); };
    SCOPED_TRACE(block);
    EXPECT_EQ(got[at("A", 1)], "Preis in € ①");
    EXPECT_EQ(got[at("A", 2) + ":fmt"], "#,##0 \"€\"");
    EXPECT_EQ(got[at("C", 2) + ":fmt"], "[$¥-411]#,##0");
    EXPECT_EQ(got[at("A", 4)], "𠮷 Ünïcödé");
    EXPECT_EQ(got[at("B", 3)], std::to_string(block / 10 + 1));
  }
  EXPECT_EQ(got["Andere ß!A1"], "€");
}

TEST_F(Reports, FixedFormWithAWholeMultipleOfTheBlocksPerSheet) {
  struct Case {
    const char* endCell;
    int h, records, perSheet;
    const char* breaks;  // on every sheet
  } cases[] = {
      {"AP20000", 20000, 6, 3, "20000,40000"},
      {"AP40000", 40000, 2, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endCell);
    TearDown();
    SetUp();
    Rows(c.records, "0");
    Item(1, "id", "B3");
    Item(2, "name", "D5");
    FixedForm(c.endCell);
    auto got = Run();
    const int sheets = c.records / c.perSheet;
    EXPECT_EQ(got["sheets"], std::to_string(sheets + 1));
    ExpectOtherUntouched(got, sheets + 1);
    for (int n = 1; n <= c.records; ++n) {
      const int sheet = (n - 1) / c.perSheet + 1, o = c.h * ((n - 1) % c.perSheet);
      EXPECT_EQ(got[At(sheet, "B", o + 3)], std::to_string(n)) << n;
      EXPECT_EQ(got[At(sheet, "D", o + 5)], "r" + std::to_string(n)) << n;
      ExpectTemplateBlock(got, sheet, o);
    }
    for (int s = 1; s <= sheets; ++s) {
      EXPECT_EQ(got[std::to_string(s) + ":area"], "$A$1:$AP$" + std::to_string(c.h * c.perSheet)) << s;
      EXPECT_EQ(got[std::to_string(s) + ":breaks"], c.breaks) << s;
      EXPECT_EQ(got[std::to_string(s) + ":last"], std::to_string(c.h * (c.perSheet - 1) + 153)) << s;
    }
  }
}

// Default repeat area B5:I5, 4 records a page, no break item: page 2 holds records 5 to 8
// in rows 158 to 161 behind a break before row 154; headers come from each page's first
// record.
TEST_F(Reports, ExtendedListFillsFourSlotsAPage) {
  Rows(10, "i / 3");
  Item(1, "id", "B5");
  Item(2, "name", "C5");
  Item(3, "grp", "B2");
  ExtendedList("B5", "I5", "4", 0);
  auto got = Run();

  EXPECT_EQ(got["sheets"], "2");
  ExpectOtherUntouched(got, 2);
  for (int n = 1; n <= 10; ++n) {
    const int page = (n - 1) / 4, slot = (n - 1) % 4, row = 153 * page + 5 + slot;
    EXPECT_EQ(got[At(1, "B", row)], std::to_string(n)) << n;
    EXPECT_EQ(got[At(1, "C", row)], "r" + std::to_string(n)) << n;
    // Every used slot has the repeat row's look.
    EXPECT_EQ(got[At(1, "B", row) + ":s"], "-|False|False|thin|thin") << n;
    EXPECT_EQ(got[At(1, "I", row) + ":s"], "-|False|False|thin|thin") << n;
  }
  EXPECT_EQ(got[At(1, "B", 158)], "5");
  EXPECT_EQ(got[At(1, "B", 161)], "8");
  EXPECT_EQ(got[At(1, "B", 2)], "0");    // record 1
  EXPECT_EQ(got[At(1, "B", 155)], "1");  // record 5
  EXPECT_EQ(got[At(1, "B", 308)], "3");  // record 9
  for (int o : {0, 153, 306}) ExpectTemplateBlock(got, 1, o);
  EXPECT_EQ(got["1:area"], "$A$1:$AP$459");
  EXPECT_EQ(got["1:breaks"], "153,306");
  EXPECT_EQ(got["1:last"], "459");

  // LibreOffice shows page 2's records in rows 158 to 161.
  auto shown = xltest::LibreOfficeCsv(out_, dir_);
  ASSERT_EQ(shown.count("Form"), 1u);
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t nl; (nl = shown["Form"].find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(shown["Form"].substr(from, nl - from));
  ASSERT_GE(lines.size(), 161u);
  for (int n = 5; n <= 8; ++n) {
    const std::string want = "," + std::to_string(n) + ",r" + std::to_string(n) + ",";
    EXPECT_EQ(lines[static_cast<size_t>(153 + n - 1)].substr(0, want.size()), want) << n;
  }
}

// Page breaks by value: a value changing on every record gives every record its own page
// with its header; groups of three with two records a page fill, break and refill pages;
// values apart only in characters CP932 cannot hold ("x€", "x😀") break too.
TEST_F(Reports, ExtendedListBreaksBeforeAChangedValue) {
  struct Case {
    const char* grp;
    const char* perPage;
    int records;
    std::vector<std::pair<int, int>> pageAndSlot;  // of each record, from 1
    const char* breaks;
    std::vector<const char*> heads;  // of each page; empty: the group number
  } cases[] = {
      {"i", "4", 5, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, "153,306,459,612", {}},
      {"(i - 1) / 3", "2", 7, {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {3, 2}, {4, 1}, {5, 1}}, "153,306,459,612", {}},
      {"CASE WHEN i <= 2 THEN char(120, 8364) ELSE char(120, 128512) END", "4", 4, {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
       "153", {"x€", "x😀"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grp);
    TearDown();
    SetUp();
    Rows(c.records, c.grp);
    Item(1, "id", "B5");
    Item(2, "name", "C5");
    Item(3, "grp", "B2");
    ExtendedList("B5", "I5", c.perPage, 3);
    ASSERT_EQ(X().ComboBoxKaiPageSQL.ItemIndex(), 3);
    auto got = Run();
    int pages = 0;
    for (int n = 1; n <= c.records; ++n) {
      const auto [page, slot] = c.pageAndSlot[static_cast<size_t>(n - 1)];
      const int o = 153 * (page - 1);
      EXPECT_EQ(got[At(1, "B", o + 4 + slot)], std::to_string(n)) << n;
      pages = page;
    }
    // The header of each page is its first record's group; no slot beyond the last used.
    for (int p = 1; p <= pages; ++p) {
      ExpectTemplateBlock(got, 1, 153 * (p - 1));
      int first = 0;
      for (int n = 1; n <= c.records && !first; ++n)
        if (c.pageAndSlot[static_cast<size_t>(n - 1)].first == p) first = n;
      const int firstGrp = std::string(c.grp) == "i" ? first : (first - 1) / 3;
      const std::string head = c.heads.empty() ? std::to_string(firstGrp) : c.heads[static_cast<size_t>(p - 1)];
      EXPECT_EQ(got[At(1, "B", 153 * (p - 1) + 2)], head) << p;
    }
    EXPECT_EQ(got["1:area"], "$A$1:$AP$" + std::to_string(153 * pages));
    EXPECT_EQ(got["1:breaks"], c.breaks);
    EXPECT_EQ(got["1:last"], std::to_string(153 * pages));
  }
}

// A two-row repeat area: slot k takes rows 5 + 2(k - 1) and 6 + 2(k - 1), each slot with
// the area's look.
TEST_F(Reports, ExtendedListLaysOutATallerRepeatAreaRowByRow) {
  Rows(4, "0");
  Item(1, "id", "B5");
  Item(2, "name", "B6");
  ExtendedList("B5", "I6", "3", 0);
  auto got = Run();
  const struct {
    int record, idRow;
  } expected[] = {{1, 5}, {2, 7}, {3, 9}, {4, 158}};
  for (const auto& e : expected) {
    EXPECT_EQ(got[At(1, "B", e.idRow)], std::to_string(e.record)) << e.record;
    EXPECT_EQ(got[At(1, "B", e.idRow + 1)], "r" + std::to_string(e.record)) << e.record;
    EXPECT_EQ(got[At(1, "B", e.idRow) + ":s"], "-|False|False|thin|thin") << e.record;
    EXPECT_EQ(got[At(1, "B", e.idRow + 1) + ":s"], "-|False|False|None|double") << e.record;
  }
  EXPECT_EQ(got["1:area"], "$A$1:$AP$306");
  EXPECT_EQ(got["1:breaks"], "153");
}

// A repeat area whose end lies above its start, or whose slots run past the template
// page, is refused before anything is written.
TEST_F(Reports, ARepeatAreaThatDoesNotFitThePageIsRefused) {
  struct Case {
    const char* start;
    const char* end;
    const char* perPage;
    const char* message;
  } cases[] = {
      {"B6", "I5", "4", "繰り返し終了セルが不正です。確認してください。"},
      {"B150", "I151", "3", "改ページ行数分の繰り返し範囲が雛形終了セルの行を超えています。確認してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + ":" + c.end);
    TearDown();
    SetUp();
    Rows(3, "0");
    Item(1, "id", "B5");
    ExtendedList(c.start, c.end, c.perPage, 0);
    std::filesystem::remove(out_);
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, xltest::J(c.message));
    EXPECT_FALSE(std::filesystem::exists(out_));
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(DM().ExcelState.ExcelServer.Assigned());
  }
}

// The page-break list follows the item grid and keeps the chosen entry where it can.
TEST_F(Reports, PageBreakItemsFollowTheGrid) {
  X().ExcelGridRows.SetRowCount(4);
  X().FillPageBreakItems(2);
  TComboBox& list = X().ComboBoxKaiPageSQL;
  ASSERT_EQ(list.Items.Count(), 4);
  EXPECT_EQ(list.Items[0], "");
  EXPECT_EQ(list.Items[3], "3");
  EXPECT_EQ(list.ItemIndex(), 2);
  X().ExcelGridRows.SetRowCount(6);
  X().FillPageBreakItems(-100);
  EXPECT_EQ(list.Items.Count(), 6);
  EXPECT_EQ(list.ItemIndex(), 2);
  X().ExcelGridRows.SetRowCount(2);
  X().FillPageBreakItems(-100);
  EXPECT_EQ(list.Items.Count(), 2);
  EXPECT_EQ(list.ItemIndex(), 0);
  X().FillPageBreakItems(9);
  EXPECT_EQ(list.ItemIndex(), 0);
}

// A scheduled job of the same settings writes the same report workbook on its template,
// with nothing asked; a failure in the report leaves its "C" step code in the status.
TEST_F(Reports, ScheduledReportsAreTheWindowsOnes) {
  Rows(10, "i / 3");
  Item(1, "id", "B5");
  Item(2, "name", "C5");
  Item(3, "grp", "B2");
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed ? "fixed form" : "extended list");
    if (fixed) FixedForm("ap153");
    else {
      X().CheckBoxKoteiOut.SetChecked(false);
      ExtendedList("B5", "I5", "4", 3);
    }
    auto window = Run();
    const std::string job = dir_.File("job.xlsx");
    AnsiString status = SJ("Excel作成エラー"), exception;
    int failed = 0, open = 0;
    qm::excel::ScheduledJob sj;
    sj.statusText = &status;
    sj.exceptionText = &exception;
    sj.failed = &failed;
    sj.sessionOpen = &open;
    qm::excel::ExcelEngineState state;
    state.SheetNo = 1;
    qm::excel::OutputWorkspace ws;
    ws.state = &state;
    ws.job = &sj;
    qm::excel::UnattendedPrompter prompter{AnsiString(job)};
    qm::excel::OutputRun run(X().TakeSnapshot(), prompter, ws, 'C');
    ASSERT_TRUE(run.Run().written()) << status << " " << run.StepCode();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(open, 0);
    EXPECT_TRUE(prompter.Entries().empty());
    EXPECT_EQ(xltest::ReadPairs(xltest::RunPython(kReportReader, job)), window);
  }
  // A template that cannot be opened: the job fails at the opening step, nothing is saved.
  X().CheckBoxKakuchoIchiran.SetChecked(false);
  FixedForm("ap153");
  AnsiString status, exception;
  int failed = 0, open = 0;
  qm::excel::ScheduledJob sj;
  sj.statusText = &status;
  sj.exceptionText = &exception;
  sj.failed = &failed;
  sj.sessionOpen = &open;
  qm::excel::ExcelEngineState state;
  state.SheetNo = 1;
  qm::excel::OutputWorkspace ws;
  ws.state = &state;
  ws.job = &sj;
  qm::excel::OutputSnapshot snap = X().TakeSnapshot();
  snap.layout[LayoutEdit::HinaFileName] = AnsiString(dir_.File("no-template.xlsx"));
  qm::excel::UnattendedPrompter prompter{AnsiString(dir_.File("never.xlsx"))};
  qm::excel::OutputRun run(std::move(snap), prompter, ws, 'C');
  EXPECT_FALSE(run.Run().written());
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(open, 0);
  EXPECT_NE(status.find("  CMB_250007"), AnsiString::npos) << status;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("never.xlsx")));
}

}  // namespace
