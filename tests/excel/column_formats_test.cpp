// Column formats: the pattern-key tables, and which rule a format item takes in each
// pass and mode, checked on the spreadsheet model.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/forms_support.h"
#include "excel/ColumnFormats.h"
#include "excel/FormatCodes.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::excel;
namespace ss = qm::spreadsheet;

namespace {

// Format texts come back in code page 932 while the literals here are UTF-8, so they are converted
// before they are compared.
std::string U8(const AnsiString& cp932) { return qm::rtl::Cp932ToUtf8(cp932); }

TEST(ColumnFormatKeys, EachKeyGivesItsFormatText) {
  struct Case {
    AnsiString (*table)(const AnsiString&);
    const char* name;
    const char* key;
    const char* format;  // UTF-8; "\\" is the byte 0x5C
  };
  // Keys -1 and 0 both give the first entry, and the key after the last one gives an empty text:
  // currency has keys 0 to 15, so 16 finds nothing. The lookup matches text and not numbers, which
  // is why "01" fails although "  1", once trimmed, finds entry 1.
  const Case cases[] = {
      {NumberFormatOfKey, "010", "-1", "0_);[赤](0)"},
      {NumberFormatOfKey, "010", "0", "0_);[赤](0)"},
      {NumberFormatOfKey, "010", "1", "0_);(0)"},
      {NumberFormatOfKey, "010", "2", "0;[赤]0"},
      {NumberFormatOfKey, "010", "3", "0_ "},
      {NumberFormatOfKey, "010", "4", "0_ ;[赤]-0"},
      {NumberFormatOfKey, "010", "5", "0;\"△ \"0"},
      {NumberFormatOfKey, "010", "6", "0;\"▲ \"0"},
      {NumberFormatOfKey, "010", "7", ""},
      {CurrencyFormatOfKey, "008", "-1", "\\#,###"},
      {CurrencyFormatOfKey, "008", "0", "\\#,###"},
      {CurrencyFormatOfKey, "008", "1", "\\#,###.0"},
      {CurrencyFormatOfKey, "008", "2", "\\#,###.00"},
      {CurrencyFormatOfKey, "008", "3", "\\#,###;[赤]\\-#,###"},
      {CurrencyFormatOfKey, "008", "4", "\\#,###.0;[赤]\\-#,###.0"},
      {CurrencyFormatOfKey, "008", "5", "\\#,###.00;[赤]\\-#,###.00"},
      {CurrencyFormatOfKey, "008", "6", "\\#,###;[赤]\\#,###"},
      {CurrencyFormatOfKey, "008", "7", "\\#,###.0;[赤]\\#,###.0"},
      {CurrencyFormatOfKey, "008", "8", "\\#,###.00;[赤]\\#,###.00"},
      {CurrencyFormatOfKey, "008", "9", "$#,###.00"},
      {CurrencyFormatOfKey, "008", "10", "$#,###.00;[赤]-$#,###.00"},
      {CurrencyFormatOfKey, "008", "11", "$#,###.00;[赤]$#,###.00"},
      {CurrencyFormatOfKey, "008", "12", "\"△\" \\#,###;\"▲\" \\#,###"},
      {CurrencyFormatOfKey, "008", "13", "\"△\" \\#,###.0;\"▲\" \\#,###.0"},
      {CurrencyFormatOfKey, "008", "14", "\"△\" \\#,###.00;\"▲\" \\#,###.00"},
      {CurrencyFormatOfKey, "008", "15", "\"△\" $#,###.00;\"▲\" $#,###.00"},
      {CurrencyFormatOfKey, "008", "16", ""},
      {DateFormatOfKey, "007", "-1", "yyyy/m/d h:mm"},
      {DateFormatOfKey, "007", "0", "yyyy/m/d h:mm"},
      {DateFormatOfKey, "007", "1", "yyyy/m/d h:mm:ss"},
      {DateFormatOfKey, "007", "2", "yyyy/m/d"},
      {DateFormatOfKey, "007", "3", "ggge\"年\"m\"月\"d\"日\""},
      {DateFormatOfKey, "007", "4", "yyyy\"年\"m\"月\"d\"日\""},
      {DateFormatOfKey, "007", "5", "m\"月\"d\"日\""},
      {DateFormatOfKey, "007", "6", "m/d/yy"},
      {DateFormatOfKey, "007", "7", "d-mmm-yy"},
      {DateFormatOfKey, "007", "8", "d-mmm"},
      {DateFormatOfKey, "007", "9", "mmm-yy"},
      {DateFormatOfKey, "007", "10", "h:mm AM/PM"},
      {DateFormatOfKey, "007", "11", "h:mm:ss AM/PM"},
      {DateFormatOfKey, "007", "12", "h:mm"},
      {DateFormatOfKey, "007", "13", "h:mm:ss"},
      {DateFormatOfKey, "007", "14", "h\"時\"mm\"分\""},
      {DateFormatOfKey, "007", "15", "h\"時\"mm\"分\"ss\"秒\""},
      {DateFormatOfKey, "007", "16", "mm:ss"},
      {DateFormatOfKey, "007", "17", "mm:ss.0"},
      {DateFormatOfKey, "007", "18", ""},
      {PercentFormatOfKey, "009", "-1", "0%"},
      {PercentFormatOfKey, "009", "0", "0%"},
      {PercentFormatOfKey, "009", "1", "0.0%"},
      {PercentFormatOfKey, "009", "2", "0.00%"},
      {PercentFormatOfKey, "009", "3", "0.000%"},
      {PercentFormatOfKey, "009", "4", "0.0000%"},
      {PercentFormatOfKey, "009", "5", "0.00000%"},
      {PercentFormatOfKey, "009", "6", ""},
      {PercentFormatOfKey, "009", "7", ""},
      // Keys are read trimmed and as text.
      {PercentFormatOfKey, "009", "  1", "0.0%"},
      {NumberFormatOfKey, "010", "01", ""},
      {NumberFormatOfKey, "010", "", ""},
      {NumberFormatOfKey, "010", "-2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " key \"" + c.key + "\"");
    EXPECT_EQ(U8(c.table(c.key)), c.format);
  }
  // The tables run entry for entry with the pattern lists the format dialog offers.
  EXPECT_EQ(PatternList("010").size(), 7u);
  // The highest key with a format is the list size minus one, for example 17 for the 18 date
  // patterns. Adding a pattern to a list without extending its table would shift or lose formats,
  // so both have to change together.
  EXPECT_EQ(PatternList("008").size(), 16u);
  EXPECT_EQ(PatternList("007").size(), 18u);
  EXPECT_EQ(PatternList("009").size(), 6u);
  EXPECT_EQ(PatternList("011").size(), 13u);
  // The yen sign of the currency formats is the single byte 0x5C.
  EXPECT_EQ(CurrencyFormatOfKey("0")[0], '\x5C');
}

TEST(ColumnFormatKeys, EachPositionKeyGivesItsAlignment) {
  using P = PositionOfKey;
  struct Case {
    const char* key;
    // The property has to be checked along with the value, because the value alone is ambiguous:
    // -4108 is horizontal under key 2 and vertical under key 9.
    P::Property property;
    int value;
  };
  // Keys 0 to 7 set the horizontal alignment and 8 to 12 the vertical one. Key -1 centres like key
  // 2, unlike the format tables, where -1 equals key 0. Anything else yields None, which leaves
  // the range alone.
  const Case cases[] = {{"-1", P::Horizontal, -4108}, {"0", P::Horizontal, 1},      {"1", P::Horizontal, -4131},
                        {"2", P::Horizontal, -4108},  {"3", P::Horizontal, -4152},  {"4", P::Horizontal, 5},
                        {"5", P::Horizontal, -4130},  {"6", P::Horizontal, 7},      {"7", P::Horizontal, -4117},
                        {"8", P::Vertical, -4107},    {"9", P::Vertical, -4108},    {"10", P::Vertical, -4160},
                        {"11", P::Vertical, -4130},   {"12", P::Vertical, -4117},   {"13", P::None, 0},
                        {"x", P::None, 0},            {" 12", P::Vertical, -4117}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("011 key \"") + c.key + "\"");
    const PositionOfKey p = PositionFormatOfKey(c.key);
    EXPECT_EQ(p.property, c.property);
    EXPECT_EQ(p.value, c.value);
  }
}

// A data column C5:C7 holding 10, 20, 30 on a fresh sheet, the writer on C8.
class ColumnFormatRules : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    Fresh();
  }
  // Reverses the order of SetUp: Close still works through DM(), so it runs before the base class
  // tears down.
  void TearDown() override {
    Close();
    FormsTest::TearDown();
  }
  // Drops the sheet handle before quitting the application it belongs to. The server is tested
  // first because SetUp reaches this through Fresh before any application has been created.
  // Afterwards both handles are emptied, as they refer to the same application.
  void Close() {
    DM().ExcelState.ExcelSheet = {};
    if (DM().ExcelState.ExcelServer.Assigned()) DM().ExcelState.ExcelServer.Quit();
    DM().ExcelState.ExcelServer = DM().ExcelState.ExcelApplication = {};
  }
  // A new workbook and writer state.
  void Fresh() {
    Close();
    // The pass, the group call, the report mode, the own-format flag and the row-summary flags are
    // not reset here. They live in the data module and outlast a new workbook, so a test has to
    // set the ones it depends on.
    TDataModule_Quarrymind& dm = DM();
    dm.ExcelState.ExcelServer = ss::Application::Create();
    dm.ExcelState.ExcelApplication = dm.ExcelState.ExcelServer;
    dm.ExcelState.ExcelServer.Workbooks().Add();
    dm.ExcelState.ExcelSheet = dm.ExcelState.ExcelServer.ActiveWorkbook().WorkSheets()(1);
    // Rows 5 to 7 receive 10, 20 and 30, so a total of the column is 60 and its average 20.
    for (int r = 5; r <= 7; ++r) dm.ExcelState.ExcelSheet.Cells(r, 3).SetValue(IntToStr((r - 4) * 10));
    // Output columns start at B, which makes B item 1 and C item 2. That is the item number passed
    // along with C5:C7 in the tests below.
    dm.ExcelState.ExcelDataFastCol = 2;
    // The output query is closed (no fields): this makes B and C the output columns.
    dm.ExcelState.ExcelGroupColumns = -2;
    // The data begins below row 4 and has three records, which leaves row 8, where the writer
    // stands, as the first free row.
    dm.ExcelState.ExcelDataFastRow = 4;
    dm.ResultRowCount = 3;
    dm.ExcelState.ExcelRow = 8;
    dm.ExcelState.ExcelCol = 3;
    dm.ExcelState.ExcelAddedRows = dm.ExcelState.ExcelRowsBeforeRecord = dm.ExcelState.ExcelSummaryWritten = 0;
    // The two group colours differ from each other and from the 20 of a total row, so the fill of
    // C8 shows which rule wrote it.
    dm.GpSumColor = 40;
    dm.GpAvgColor = 36;
    dm.ExcelState.ExcelSummaryRows.clear();
    dm.ExcelState.ExcelColumnAutoFitted = 0;
    dm.ExcelState.ExcelGroups.clear();
    // Taken last, when the sheet and the counters are complete; anything set up after this point
    // would show up as an effect.
    baseline_ = Snapshot();
  }
  TExcelSettingForm& X() { return *excel_; }
  ss::Range Data() { return DM().ExcelState.ExcelSheet.Range("C5:C7"); }
  // What a test can see of the column, the cell C8 and the writer's counters.
  std::map<std::string, std::string> Snapshot() {
    TDataModule_Quarrymind& dm = DM();
    ss::Range c = Data();
    // C8 is read through Formula, so a written constant such as 60 can be told from a formula such
    // as =sum(C5:C7).
    ss::Range t = dm.ExcelState.ExcelSheet.Cells(8, 3);
    return {{"nf", U8(c.NumberFormat())},
            {"h", std::to_string(c.HorizontalAlignment())},
            {"v", std::to_string(c.VerticalAlignment())},
            {"size", std::to_string(static_cast<int>(c.Font().Size()))},
            {"wrap", std::to_string(c.WrapText())},
            {"shrink", std::to_string(c.ShrinkToFit())},
            {"fitted", std::to_string(dm.ExcelState.ExcelColumnAutoFitted)},
            {"C8", U8(t.Formula())},
            {"C8fill", std::to_string(t.Interior().ColorIndex())},
            {"C8line", std::to_string(t.Borders(9).LineStyle())},
            {"row", std::to_string(dm.ExcelState.ExcelRow)},
            {"added", std::to_string(dm.ExcelState.ExcelAddedRows)},
            {"before", std::to_string(dm.ExcelState.ExcelRowsBeforeRecord)},
            {"written", std::to_string(dm.ExcelState.ExcelSummaryWritten)},
            {"groupRows", std::to_string(dm.ExcelState.ExcelSummaryRows.size())}};
  }
  // The entries that changed since SetUp, as "key=value;" in key order.
  std::string Effect() {
    std::string out;
    for (const auto& [k, v] : Snapshot())
      if (baseline_.at(k) != v) out += k + "=" + v + ";";
    return out;
  }
  std::map<std::string, std::string> baseline_;
};

TEST_F(ColumnFormatRules, EachItemTakesTheRuleOfItsPassAndMode) {
  enum Call { Items, One };  // ApplyColumnFormats on a cell text, or ApplyColumnFormat on a code
  struct Case {
    const char* name;
    // Pass 1 writes values and totals, pass 2 writes formats. groupCall is 1 while group rows are
    // being asked for, report is 1 in report mode, and own is 1 while the cell's own formats are
    // applied.
    int pass, groupCall, report, own;
    Call call;
    AnsiString codes;  // the cell text, or the code (with its pattern key already set)
    // The complete list of changes in Effect's form, so an unwanted side effect fails a case just
    // as a missing one does.
    std::string effect;
  };
  // Padding character 0 and width 5, which become the number format 00000.
  const AnsiString pad5 = *ZeroPaddingCode("0", "5");
  // Items apply from left to right and the later one wins. Wrap and shrink exclude each other, so
  // 203 followed by 202 leaves just the wrap and the reverse order just the shrink. Percent key 2
  // followed by key 7, which is outside the table, ends with no visible format. Sum followed by
  // average leaves 20 in C8 but still adds one row, while a group row also moves the writer on to
  // row 9.
  const Case cases[] = {
      {"number format in the format pass", 2, 0, 0, 0, Items, *PatternCode("010", 4), "nf=0_ ;[赤]-0;"},
      {"number format not in the values pass", 1, 0, 0, 0, Items, *PatternCode("010", 4), ""},
      {"number format not while group rows are asked", 2, 1, 0, 0, Items, *PatternCode("010", 4), ""},
      {"number format in a report", 2, 0, 1, 0, Items, *PatternCode("010", 4), "nf=0_ ;[赤]-0;"},
      {"currency -1 is the first entry", 2, 0, 0, 0, Items, *PatternCode("008", -1), "nf=\\#,###;"},
      {"date", 2, 0, 0, 0, Items, *PatternCode("007", 3), "nf=ggge\"年\"m\"月\"d\"日\";"},
      {"percent key outside its table empties the format", 2, 0, 0, 0, Items,
       *PatternCode("009", 2) + *PatternCode("009", 7), ""},
      {"zero padding", 2, 0, 0, 0, Items, pad5, "nf=00000;"},
      {"zero padding with a blank character is empty", 2, 0, 0, 0, Items, AnsiString("001/   /5  /   /,"), ""},
      {"zero padding in the values pass", 1, 0, 0, 0, Items, pad5, ""},
      {"centre", 2, 0, 0, 0, Items, PlainCode("002"), "h=-4108;"},
      {"left", 2, 0, 1, 0, Items, PlainCode("003"), "h=-4131;"},
      {"right", 2, 0, 0, 0, Items, PlainCode("004"), "h=-4152;"},
      {"alignment not in the values pass", 1, 0, 0, 0, Items, PlainCode("004"), ""},
      {"font size", 2, 0, 0, 0, Items, *FontSizeCode("14"), "size=14;"},
      {"font size not in the values pass", 1, 0, 0, 0, Items, *FontSizeCode("14"), ""},
      {"position key -1 centres", 2, 0, 0, 0, Items, *PatternCode("011", -1), "h=-4108;"},
      {"position fill", 2, 0, 0, 0, Items, *PatternCode("011", 4), "h=5;"},
      {"position top", 2, 0, 0, 0, Items, *PatternCode("011", 10), "v=-4160;"},
      {"position outside its table", 2, 0, 0, 0, Items, *PatternCode("011", 13), ""},
      {"wrap", 2, 0, 0, 0, Items, PlainCode("203") + PlainCode("202"), "wrap=1;"},
      {"shrink", 2, 0, 0, 0, Items, PlainCode("202") + PlainCode("203"), "shrink=1;"},
      {"AutoFit", 2, 0, 0, 0, Items, PlainCode("201"), "fitted=1;"},
      {"no AutoFit in a report", 2, 0, 1, 0, Items, PlainCode("201"), ""},
      {"text skipped by the cell's items", 1, 1, 0, 0, Items, PlainCode("006"), ""},
      {"text before the values", 1, 1, 0, 0, One, "006", "nf=@;"},
      {"text not in the format pass", 2, 0, 0, 0, One, "006", ""},
      {"text among the own formats", 2, 0, 0, 1, Items, PlainCode("006"), "nf=@;"},
      {"sum", 1, 0, 0, 0, Items, PlainCode("101"),
       "C8=60;C8fill=20;C8line=1;added=1;before=1;written=1;"},
      {"sum formula", 1, 0, 0, 0, Items, PlainCode("105"),
       "C8==sum(C5:C7);C8fill=20;C8line=1;added=1;before=1;written=1;"},
      {"average", 1, 0, 0, 0, Items, PlainCode("102"),
       "C8=20;C8fill=20;C8line=1;added=1;before=1;written=1;"},
      {"average formula", 1, 0, 0, 0, Items, PlainCode("106"),
       "C8==AVERAGE(C5:C7);C8fill=20;C8line=1;added=1;before=1;written=1;"},
      {"sum and average count the total row once", 1, 0, 0, 0, Items, PlainCode("101") + PlainCode("102"),
       "C8=20;C8fill=20;C8line=1;added=1;before=1;written=1;"},
      {"no sum in the format pass", 2, 0, 0, 0, Items, PlainCode("101"), ""},
      {"no sum in a report", 1, 0, 1, 0, Items, PlainCode("105"), ""},
      {"no sum while group rows are asked", 1, 1, 0, 0, Items, PlainCode("101"), ""},
      {"group sum", 1, 1, 0, 0, One, "103",
       "C8=60;C8fill=40;C8line=1;added=1;before=1;groupRows=1;row=9;written=1;"},
      {"group average", 1, 1, 0, 0, One, "104",
       "C8=20;C8fill=36;C8line=1;added=1;before=1;groupRows=1;row=9;written=1;"},
      {"no group row for a total call", 1, 0, 0, 0, One, "103", ""},
      {"no group row in a report", 1, 1, 1, 0, One, "104", ""},
      {"only whole items apply", 2, 0, 0, 0, Items, PlainCode("002") + PlainCode("004").substr(0, 16), "h=-4108;"},
      {"an empty text applies nothing", 2, 0, 0, 0, Items, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A total leaves its value, fill and counters behind, and the written flag would keep the next
    // case from counting its row, so each case gets its own workbook.
    Fresh();
    TDataModule_Quarrymind& dm = DM();
    // Set after Fresh, which leaves these four as the previous case had them.
    dm.ExcelState.ExcelWritePass = c.pass;
    dm.ExcelState.ExcelGroupCall = c.groupCall;
    dm.ExcelState.ExcelReportMode = c.report;
    dm.ExcelState.ExcelOwnFormats = c.own;
    // Items takes the text of a format cell, made of whole 17-character items; cutting one to 16
    // characters loses its closing comma and it is ignored. One hands over a bare code such as
    // "103", the way group rows and the text format are requested.
    if (c.call == Items) X().ApplyColumnFormats(Data(), c.codes, 2, "C5:C7");
    else X().ApplyColumnFormat(Data(), c.codes, 2, "C5:C7");
    std::string effect = Effect();
    EXPECT_EQ(effect, c.effect);
    if (c.codes == "104") {
      // The group's sum is kept even though the cell shows the average: 60 here, against 20 in C8.
      EXPECT_EQ(dm.ExcelState.ExcelGroupValue, 60);
    }
  }
}

TEST_F(ColumnFormatRules, TotalsOfAColumnWithGroupRowsComeFromTheGroupTotal) {
  TDataModule_Quarrymind& dm = DM();
  ExcelGroupItem g;
  g.ItemNo = "2";  // column C
  g.Code = "103";
  // Deliberately different from the 60 in the cells, so a total taken from the range instead of
  // the groups would be noticed.
  g.Total = "350";
  // Added to the record count when averaging: 3 - 1 = 2 records, and 350 / 2 = 175.
  g.NumericCorrection = "-1";
  dm.ExcelState.ExcelGroups = {g};
  dm.ExcelState.ExcelWritePass = 1;
  dm.ExcelState.ExcelGroupCall = dm.ExcelState.ExcelReportMode = dm.ExcelState.ExcelOwnFormats = 0;
  struct Case {
    const char* code;
    const char* shown;
  };
  // The formula form too: the group rows would be summed a second time.
  for (const Case& c : {Case{"101", "350"}, Case{"105", "350"}, Case{"102", "175"}, Case{"106", "175"}}) {
    SCOPED_TRACE(c.code);
    // Emptied before each code, because 101 and 105 expect the same text and a value left over
    // would satisfy the second check.
    dm.ExcelState.ExcelSheet.Cells(8, 3).SetValue(ss::CellValue());
    X().ApplyColumnFormats(Data(), PlainCode(c.code), 2, "C5:C7");
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 3).Formula(), c.shown);
  }
  // No record is a number: no average rather than a failed output.
  dm.ExcelState.ExcelGroups[0].NumericCorrection = "-3";
  dm.ExcelState.ExcelSheet.Cells(8, 3).SetValue(ss::CellValue());
  X().ApplyColumnFormats(Data(), PlainCode("102"), 2, "C5:C7");
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 3).Formula(), "");
  // Nor over a range without numbers.
  dm.ExcelState.ExcelGroups.clear();
  // With the groups gone the average is taken from the range again, and D5:D7 is empty. The result
  // would still go to C8, because the writer's row and column decide the target cell and not the
  // range.
  X().ApplyColumnFormats(dm.ExcelState.ExcelSheet.Range("D5:D7"), PlainCode("102"), 3, "D5:D7");
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 3).Formula(), "");
}

TEST_F(ColumnFormatRules, TheTotalRowGetsTheRowSummaryAndItsLabel) {
  TDataModule_Quarrymind& dm = DM();
  dm.ExcelState.ExcelRowSummaryOn = 1;  // the row-summary column is D
  dm.ExcelState.ExcelWritePass = 1;
  dm.ExcelState.ExcelGroupCall = dm.ExcelState.ExcelReportMode = dm.ExcelState.ExcelOwnFormats = 0;
  X().ExcelGridRows.SetRowCount(3);
  struct Case {
    // The choice sets both the label and the formula in the row-summary column: 1 gives
    // =sum(B8:C8), 2 gives =AVERAGE(B8:C8). The code applied to column C is 101 in each case, so
    // C8 shows 60 throughout.
    int choice;                // ComboBoxRowFormat: 1 合計, 2 平均
    AnsiString firstItem;      // format items of item 1 (column B)
    const char* label;         // B8 afterwards
    const char* summary;       // D8
    // The value -4142 means no fill.
    int summaryFill;           // D8's fill: only 合計 widens the coloured range
  };
  const Case cases[] = {
      {1, "", "合計", "=sum(B8:C8)", 20},
      {2, "", "平均", "=AVERAGE(B8:C8)", -4142},
      // Item 1 shows its own total there: the label gives way.
      {1, PlainCode("102"), "", "=sum(B8:C8)", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Fresh();
    dm.ExcelState.ExcelRowSummaryOn = 1;
    X().ComboBoxRowFormat.SetItemIndex(c.choice);
    // The grid belongs to the form and is not touched by Fresh, so the text is written for each
    // case, the empty one included. Code 102 means that column B will hold an average of its own,
    // and the label would occupy that cell.
    X().ExcelGridRows.SetCell(kItemFormats, 1, c.firstItem);
    X().ApplyColumnFormats(Data(), PlainCode("101"), 2, "C5:C7");
    EXPECT_EQ(U8(dm.ExcelState.ExcelSheet.Cells(8, 2).Formula()), c.label);
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 3).Formula(), "60");
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 4).Formula(), c.summary);
    // B8 is coloured in all three cases, also where the label gives way.
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 2).Interior().ColorIndex(), 20);
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 4).Interior().ColorIndex(), c.summaryFill);
    EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(8, 4).Borders(9).LineStyle(), 1);
    // Label, column total and row summary share row 8, so the writer counts a single added row.
    EXPECT_EQ(dm.ExcelState.ExcelAddedRows, 1);
  }
  // A record's row-summary formula: the formula and its line, nothing else.
  Fresh();
  dm.ExcelState.ExcelRowSummaryOn = 1;
  // Marks the call as a row summary for one record, here row 5 with the target in D5. The same
  // code 105 then sums across B5:C5 and leaves out the label, the fill and the row count that
  // belong to a total row.
  dm.ExcelState.ExcelRowSummaryCall = 1;
  dm.ExcelState.ExcelRow = 5;
  dm.ExcelState.ExcelCol = 4;
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ApplyColumnFormats(dm.ExcelState.ExcelSheet.Cells(5, 4), "105/   /   /   /,", 4, "B5:C5");
  // Cleared by hand because Fresh does not reset it, and later calls would still be taken for a
  // record's row summary.
  dm.ExcelState.ExcelRowSummaryCall = 0;
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(5, 4).Formula(), "=sum(B5:C5)");
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(5, 2).Formula(), "");
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(5, 4).Borders(9).LineStyle(), 1);
  EXPECT_EQ(dm.ExcelState.ExcelSheet.Cells(5, 4).Interior().ColorIndex(), -4142);
  EXPECT_EQ(dm.ExcelState.ExcelAddedRows, 0);
}

TEST_F(ColumnFormatRules, ParametersThatAreNotNumbersFail) {
  DM().ExcelState.ExcelWritePass = 2;
  DM().ExcelState.ExcelGroupCall = 0;
  // The padding width "x" and the font size "ab" are converted strictly: the call throws
  // EConvertError instead of falling back to a default.
  EXPECT_THROW(X().ApplyColumnFormats(Data(), "001/0  /x  /   /,", 2, "C5:C7"), EConvertError);
  EXPECT_THROW(X().ApplyColumnFormats(Data(), "005/ab /   /   /,", 2, "C5:C7"), EConvertError);
  // The pattern key and the font size stay for the next call.
  X().ApplyColumnFormats(Data(), *FontSizeCode("9") + *PatternCode("009", 1), 2, "C5:C7");
  EXPECT_EQ(DM().ExcelState.FormatFontSize, 9);
  EXPECT_EQ(ScheduleForm->PercentPatternKey, "1");
  EXPECT_EQ(Data().NumberFormat(), "0.0%");
}

}  // namespace
