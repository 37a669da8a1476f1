// The column passes of the output run against the real servers: number formats as the
// spreadsheet shows them, widths, the item-name row's style and frozen panes, totals and
// averages with group rows and a row summary, and a zero-record output with its pivot
// sheet; the saved workbooks read back by openpyxl and LibreOffice.
#include <gtest/gtest.h>

#include "excel_output/excel_output_fixture.h"
#include "scheduler/UScheduleForm.h"

namespace {

// Per cell: value, number format, horizontal alignment, bold, fill colour; per sheet:
// frozen panes and column widths; the active sheet.
const char* const kStyleReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("active\t" + wb.active.title)
for ws in wb.worksheets:
    print(f"{ws.title}:freeze\t{ws.freeze_panes}")
    for letter, dim in ws.column_dimensions.items():
        if dim.width: print(f"{ws.title}:width:{letter}\t{dim.width:g}")
    for row in ws.iter_rows():
        for c in row:
            k = f"{ws.title}!{c.coordinate}"
            if c.value is not None: print(f"{k}\t{c.value}")
            if c.number_format != "General": print(f"{k}:fmt\t{c.number_format}")
            if c.alignment.horizontal: print(f"{k}:h\t{c.alignment.horizontal}")
            if c.font.b: print(f"{k}:bold\t1")
            if c.fill.fill_type == "solid": print(f"{k}:fill\t{c.fill.fgColor.rgb}")
)";

class ColumnPasses : public ExcelOutput {
 protected:
  std::map<std::string, std::string> Styles(const std::string& path) {
    return xltest::ReadPairs(xltest::RunPython(kStyleReader, path));
  }
  // The CSV line of a sheet's row (from 1), as LibreOffice shows it.
  static std::string Line(const std::string& csv, int row) {
    size_t at = 0;
    for (int r = 1; r < row; ++r) {
      at = csv.find('\n', at);
      if (at == std::string::npos) return {};
      ++at;
    }
    return csv.substr(at, csv.find('\n', at) - at);
  }
};

TEST_P(ColumnPasses, FormatsShowAsTheirPatternsSay) {
  Table("qmxl_fmt",
        "code INT, d DATE, amt INT, price INT, rate NUMERIC(6,3), name VARCHAR(20)",
        "(42, '2004-12-31', -1234, 1234, 0.125, 'alpha'), (7, '2019-05-01', 5600, -80, 0.5, 'beta')");
  SelectTable("qmxl_fmt");
  Item(1, "code", *ZeroPaddingCode("0", "5"));
  Item(2, "d", *PatternCode("007", 3));
  Item(3, "d", *PatternCode("007", 4) + PlainCode("003"));
  Item(4, "amt", *PatternCode("010", 0));
  Item(5, "price", *PatternCode("008", 3));
  Item(6, "rate", *PatternCode("009", 1));
  Item(7, "name", PlainCode("004"));
  X().ExcelGridRows.SetCell(kItemWidth, 7, "20");
  X().CheckBoxBold.SetChecked(true);
  X().CheckBoxActiveWindow.SetChecked(true);
  X().ApplySwitchStates();
  // The item-name row's own formats on items 2 and 3.
  X().EditTitleFast.SetText("2");
  X().EditTitleEnd.SetText("3");
  DM().TitleFormatCode = PlainCode("003");
  xltest::TempDir dir;
  const std::string path = dir.File("formats.xlsx");
  Run(path);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;

  auto shown = xltest::LibreOfficeCsv(path, dir);
  ASSERT_EQ(shown.size(), 1u);
  const std::string& csv = shown.begin()->second;
  EXPECT_EQ(Line(csv, 4), ",code,d,d,amt,price,rate,name") << csv;
  // Zero padding, an era date, a date, negatives in brackets, the yen currency with a
  // red minus, a percent.
  EXPECT_EQ(Line(csv, 5), ",00042,平成16年12月31日,2004年12月31日,(1234),\"¥1,234\",12.5%,alpha") << csv;
  EXPECT_EQ(Line(csv, 6), ",00007,令和1年5月1日,2019年5月1日,5600 ,¥-80,50.0%,beta") << csv;

  auto cells = Styles(path);
  EXPECT_EQ(cells["Sheet1!E5:fmt"], "0_);[Red](0)");
  EXPECT_NE(cells["Sheet1!F5:fmt"].find("[Red]"), std::string::npos) << cells["Sheet1!F5:fmt"];
  EXPECT_EQ(cells["Sheet1!B5:fmt"], "00000");
  // The column's range holds the records, not the item-name row.
  EXPECT_EQ(cells["Sheet1!B6:fmt"], "00000");
  EXPECT_EQ(cells.count("Sheet1!B4:fmt"), 0u);
  EXPECT_EQ(cells["Sheet1!D5:h"], "left");
  EXPECT_EQ(cells["Sheet1!H6:h"], "right");
  EXPECT_EQ(cells["Sheet1:width:H"].substr(0, 3), "20.") << cells["Sheet1:width:H"];
  // The item-name row: centred, bold, silver; items 2 and 3 left by their own formats.
  EXPECT_EQ(cells["Sheet1!B4:h"], "center");
  EXPECT_EQ(cells["Sheet1!C4:h"], "left");
  EXPECT_EQ(cells["Sheet1!D4:h"], "left");
  EXPECT_EQ(cells["Sheet1!E4:h"], "center");
  EXPECT_EQ(cells["Sheet1!H4:bold"], "1");
  EXPECT_EQ(cells["Sheet1!B4:fill"], "FFC0C0C0");
  EXPECT_EQ(cells.count("Sheet1!B5:bold"), 0u);
  // Frozen below the item-name row, no column frozen.
  EXPECT_EQ(cells["Sheet1:freeze"], "A5");
}

TEST_P(ColumnPasses, TotalsAndAveragesWithGroupRowsAndARowSummary) {
  Table("qmxl_tot", "dept INT, sal INT, bonus INT", "(10, 100, 1), (10, 200, 2), (20, 50, 6)");
  Analyse("SELECT dept, sal, bonus FROM qmxl_tot ORDER BY dept, sal");
  Item(1, "dept");
  Item(2, "sal", *GroupCode("103", 36) + PlainCode("101"), "dept******,");
  Item(3, "bonus", PlainCode("106"));
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ComboBoxRowFormatChange(nullptr);
  X().EditRowFormatColName.SetText("sum");
  xltest::TempDir dir;
  const std::string path = dir.File("totals.xlsx");
  Run(path);
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(DM().ExcelState.ExcelSummaryRows, (std::vector<int>{7, 9}));

  // Rows 5, 6 and 8 the records, 7 and 9 the group rows, 10 the total row: the sum
  // from the group totals (not the group rows a second time), the average formula
  // over the rows above it only, the label in the first column, the row's sum.
  auto cells = Read(path);
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  EXPECT_EQ(cells["Sheet1!C10"], "350");
  EXPECT_EQ(upper(cells["Sheet1!D10"]), "=AVERAGE(D5:D9)");
  EXPECT_EQ(xltest::J(cells["Sheet1!B10"].c_str()), xltest::J("合計"));
  EXPECT_EQ(upper(cells["Sheet1!E10"]), "=SUM(B10:D10)");
  EXPECT_EQ(cells["Sheet1!B10:fill"], "solid");
  EXPECT_EQ(cells["Sheet1!E10:fill"], "solid");
  EXPECT_EQ(cells["Sheet1!C7:fill"], "solid");

  auto shown = xltest::LibreOfficeCsv(path, dir);
  ASSERT_EQ(shown.size(), 1u);
  const std::string& csv = shown.begin()->second;
  EXPECT_EQ(Line(csv, 4), ",dept,sal,bonus,sum") << csv;
  EXPECT_EQ(Line(csv, 5), ",10,100,1,111") << csv;
  EXPECT_EQ(Line(csv, 7), ",,300,,") << csv;
  EXPECT_EQ(Line(csv, 8), ",20,50,6,76") << csv;
  EXPECT_EQ(Line(csv, 9), ",,50,,") << csv;
  EXPECT_EQ(Line(csv, 10), ",合計,350,3,353") << csv;
}

TEST_P(ColumnPasses, NoRecordsWithAPivotSheetNamesItAndWritesTheHeadOnly) {
  Table("qmxl_none", "id INT, name VARCHAR(10)", "(1, 'x')");
  Analyse("SELECT id, name FROM qmxl_none WHERE id < 0");
  Item(1, "id", PlainCode("105"));
  Item(2, "name", PlainCode("102"));
  X().CheckBoxPivotTable.SetChecked(true);
  X().CheckBoxSheetNamePivotTable.SetChecked(true);
  X().EditSheetNamePivotTable.SetText("PV");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText("Empty");
  X().EditTitleFastRow.SetText("1");
  X().EditTitleFastCol.SetText("1");
  xltest::TempDir dir;
  const std::string path = dir.File("none.xlsx");
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Press(DialogButton::Yes).Then(DialogAnswer::Choose(AnsiString(path)));
    X().Button_Excel_Out.Click();
    ASSERT_EQ(script.Seen().size(), 3u) << script.Seen().back().text;
  }
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(DM().ExcelState.SheetNo, 1);
  auto cells = Styles(path);
  EXPECT_EQ(cells["active"], "Sheet1");
  EXPECT_EQ(cells["Sheet1!A1"], "Empty");
  EXPECT_EQ(cells["Sheet1!B4"], "id");
  // Nothing to sum: a zero, not a formula over the total cell itself; no average.
  EXPECT_EQ(cells["Sheet1!B5"], "0");
  EXPECT_EQ(cells.count("Sheet1!C5"), 0u);
  auto shown = xltest::LibreOfficeCsv(path, dir);
  ASSERT_EQ(shown.count("PV"), 1u);
  EXPECT_EQ(shown["PV"].find_first_not_of(",\n"), std::string::npos) << shown["PV"];

  // From the first row without an item-name row: the column ranges stay on the sheet.
  X().CheckBoxPivotTable.SetChecked(false);
  X().CheckBoxTitle.SetChecked(false);
  X().CheckBoxKoumokuName.SetChecked(false);
  X().ApplySwitchStates();
  X().EditFastRow.SetText("1");
  Item(2, "name", *ZeroPaddingCode("0", "3"));
  const std::string top = dir.File("top.xlsx");
  Run(top);
  ASSERT_EQ(opened_.size(), 2u) << DM().TraceCode << " " << seen_.back().text;
  cells = Styles(top);
  EXPECT_EQ(cells["Sheet1!B1"], "0");
  EXPECT_EQ(cells["Sheet1!C1:fmt"], "000");
}

INSTANTIATE_TEST_SUITE_P(Servers, ColumnPasses, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
