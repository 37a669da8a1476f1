// The layout checks on plain layout values: which messages each setting reaches, which
// edit is pointed at, and the positions each pass stores for the writers.
#include <gtest/gtest.h>

#include "core/UDataModule_Quarrymind.h"
#include "excel/LayoutChecks.h"
#include "excel/LayoutGrids.h"

using namespace qm::excel;
using E = LayoutEdit;
using S = LayoutSwitch;

namespace {

// Messages and focus calls are kept in two lists, each in the order of the calls, so a test can
// compare the messages exactly without saying which edit was pointed at.
class Recorder : public CheckReporter {
 public:
  void Message(int number) override { messages.push_back(number); }
  void Focus(LayoutEdit e) override { focus.push_back(e); }
  std::vector<int> messages;
  std::vector<LayoutEdit> focus;
};

// Holds the variables that the checks write to. Targets hands them out by reference, and the tests
// read the results back from here, so a CheckRun must outlive its CheckTargets.
struct CheckRun {
  ExcelEngineState state;
  SessionSettings session;
  AnsiString sheetName, stepCode;
  Recorder report;
  // The prefix becomes the first letter of the step code: 'P' by default, 'C' for a scheduled run.
  CheckTargets Targets(char prefix = 'P') { return CheckTargets{state, session, sheetName, stepCode, prefix}; }
};

// Three items, in the table layout with the window's defaults.
void Layout(LayoutValues& v) {
  // Items start at row 1, so three of them need four rows; from the default data column 2 they
  // fill columns 2 to 4.
  v.Items.SetRowCount(4);
  v.Items.SetCell(kItemName, 1, "EMPNO");
  v.Items.SetCell(kItemName, 2, "ENAME");
  v.Items.SetCell(kItemName, 3, "SAL");
}

// The pivot on, right of the data.
void PivotOn(LayoutValues& v) {
  v[S::PivotTable] = true;
  // Column 9 is clear of the items and of the summary and key columns that some cases add, so a
  // case that keeps this value tests something other than message 16.
  v[E::FastColPivotTable] = "9";
}

using Prepare = void (*)(LayoutValues&);
struct Case {
  const char* what;
  // A plain function pointer, so the lambdas in the tables must not capture anything. It changes a
  // layout that already holds the three items and the window's defaults.
  Prepare setup;
  std::vector<int> messages;  // empty: "OK"
  // An empty list means that the focus is not compared, not that no edit may be pointed at.
  std::vector<LayoutEdit> focus;
};

// The three checks share one signature, so one runner serves them. Each case gets fresh values and
// fresh state, which keeps a position stored by one case from reaching the next.
void RunTable(const char* name, const Case* cases, size_t n,
              AnsiString (*check)(const LayoutSource&, CheckTargets&, CheckReporter&)) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(name) + ": " + c.what);
    LayoutValues v;
    Layout(v);
    c.setup(v);
    CheckRun run;
    // The data position a table check leaves before the pivot check.
    run.state.ExcelDataFastRow = 4;
    // The pivot cases count on this start: three items from column 2 end at column 4, and the
    // first free column is 5.
    run.state.ExcelDataFastCol = 2;
    CheckTargets out = run.Targets();
    const AnsiString answer = check(v, out, run.report);
    EXPECT_EQ(answer, c.messages.empty() ? "OK" : "NG");
    EXPECT_EQ(run.report.messages, c.messages);
    if (!c.focus.empty()) {
      EXPECT_EQ(run.report.focus, c.focus);
    }
  }
}

// A title or creation time hits the data when its row is at or below the first data row and its
// column at or right of the first data column. With the data at (4, 2), a title at (4, 1) or (2,
// 5) passes and one at (4, 2) gives 0, which is a real message number here.
TEST(LayoutChecks, TableCheckMessages) {
  // Row 65535 and column 251 are the last accepted; letters and 0 both give 19 for a row, and a
  // blank counts as missing and gives 2. A sheet name is measured in characters: あ plus 30 letters
  // is 32 bytes but 31 characters, and passes. In an end cell, IS is 9 * 26 + 19 = 253, beyond
  // column 251.
  const Case cases[] = {
      {"defaults", [](LayoutValues&) {}, {}, {}},
      {"row 65535", [](LayoutValues& v) { v[E::FastRow] = "65535"; }, {}, {}},
      {"row 65536", [](LayoutValues& v) { v[E::FastRow] = "65536"; }, {10}, {E::FastRow}},
      {"column 251", [](LayoutValues& v) { v[E::FastCol] = "251"; }, {}, {}},
      {"column 252", [](LayoutValues& v) { v[E::FastCol] = "252"; }, {11}, {E::FastCol}},
      {"row letters", [](LayoutValues& v) { v[E::FastRow] = "abc"; }, {19}, {E::FastRow}},
      {"row and column letters", [](LayoutValues& v) { v[E::FastRow] = "x", v[E::FastCol] = "y"; }, {19, 20},
       {E::FastRow, E::FastCol}},
      {"row 0", [](LayoutValues& v) { v[E::FastRow] = "0"; }, {19}, {E::FastRow}},
      {"blank row and column", [](LayoutValues& v) { v[E::FastRow] = " ", v[E::FastCol] = ""; }, {2, 2}, {}},
      {"title left of the data", [](LayoutValues& v) { v[S::Title] = true, v[E::TitleFastRow] = "4", v[E::TitleFastCol] = "1"; }, {}, {}},
      {"title on the data", [](LayoutValues& v) { v[S::Title] = true, v[E::TitleFastRow] = "4", v[E::TitleFastCol] = "2"; }, {0},
       {E::TitleFastRow}},
      {"title above the data", [](LayoutValues& v) { v[S::Title] = true, v[E::TitleFastRow] = "2", v[E::TitleFastCol] = "5"; }, {}, {}},
      {"title row blank", [](LayoutValues& v) { v[S::Title] = true, v[E::TitleFastRow] = ""; }, {2}, {E::TitleFastRow}},
      {"creation time on the data", [](LayoutValues& v) { v[S::Date] = true, v[E::DateFastRow] = "9"; }, {1},
       {E::DateFastRow}},
      {"title and creation time on one cell",
       [](LayoutValues& v) { v[S::Title] = v[S::Date] = true, v[E::DateFastCol] = "1"; }, {3}, {E::DateFastRow}},
      {"sheet name missing", [](LayoutValues& v) { v[S::SheetName] = true; }, {9}, {E::SheetName}},
      {"sheet name of 31 characters", [](LayoutValues& v) { v[S::SheetName] = true, v[E::SheetName] = SJ("あ") + AnsiString(30, 'x'); }, {}, {}},
      {"sheet name of 32 characters", [](LayoutValues& v) { v[S::SheetName] = true, v[E::SheetName] = AnsiString(32, 'x'); },
       {kMsgSheetNameTooLong}, {E::SheetName}},
      {"sheet name with a colon", [](LayoutValues& v) { v[S::SheetName] = true, v[E::SheetName] = "a:b"; },
       {kMsgSheetNameBadCharacter}, {E::SheetName}},
      {"sheet name with a backslash", [](LayoutValues& v) { v[S::SheetName] = true, v[E::SheetName] = "a\\b"; },
       {kMsgSheetNameBadCharacter}, {}},
      {"sheet name with ソ (trail byte 0x5C)", [](LayoutValues& v) { v[S::SheetName] = true, v[E::SheetName] = SJ("ソフト"); }, {}, {}},
      {"width not a number", [](LayoutValues& v) { v.Items.SetCell(kItemWidth, 2, "1a"); }, {kMsgWidthInvalid},
       {E::ItemGrid}},
      {"width 256", [](LayoutValues& v) { v.Items.SetCell(kItemWidth, 2, "256"); }, {kMsgWidthInvalid}, {}},
      {"width 20", [](LayoutValues& v) { v.Items.SetCell(kItemWidth, 2, "20"); }, {}, {}},
      {"font size not a number", [](LayoutValues& v) { v.Items.SetCell(kItemFormats, 1, "002/   /   /   /,005/ ab/   /   /,"); },
       {kMsgFontSizeInvalid}, {E::ItemGrid}},
      {"title-row font size 0", [](LayoutValues& v) { v.TitleCodes = "005/  0/   /   /,"; }, {kMsgFontSizeInvalid},
       {E::TitleFormat}},
      {"row-summary padding count not a number", [](LayoutValues& v) { v.RowSummaryCodes = "001/0  /x  /   /,"; },
       {kMsgPaddingCountInvalid}, {E::RowFormat}},
      {"fixed form: end cell of one character", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::HinaEndCell] = "A"; }, {45},
       {E::HinaEndCell}},
      {"fixed form: end cell A1", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::HinaEndCell] = "A1"; }, {}, {}},
      {"fixed form: end cell without a row", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::HinaEndCell] = "AP"; },
       {kMsgTemplateEndCellInvalid}, {E::HinaEndCell}},
      {"fixed form: end cell beyond the sheet", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::HinaEndCell] = "IS10"; },
       {kMsgTemplateEndCellInvalid}, {}},
      {"fixed form: data position is not the table check's", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::FastRow] = "x"; },
       {}, {}},
  };
  // The last row has its counterpart in the report check: the same bad data row under the fixed
  // form passes here and gives 19 there, so that layout needs both checks.
  RunTable("table", cases, std::size(cases), CheckTableLayout);
}

// On the data's sheet the pivot must start to the right of the columns that the data takes: column
// 5 is free with three items, but taken once the row summary is on. A sheet of its own lifts this
// rule, so column 1 passes there.
TEST(LayoutChecks, PivotCheckMessages) {
  // A pivot title or creation time is also held against the data area, and that area does not end
  // at the last item column: a creation time at (6, 5) gives 22 although the items end at column
  // 4.
  const Case cases[] = {
      {"pivot off: nothing is tested", [](LayoutValues& v) { v[E::FastRowPivotTable] = "x"; }, {}, {}},
      {"pivot right of the data", [](LayoutValues& v) { PivotOn(v); }, {}, {}},
      {"pivot at column 4 with 3 items from column 2", [](LayoutValues& v) { PivotOn(v), v[E::FastColPivotTable] = "4"; }, {16},
       {E::FastColPivotTable}},
      {"pivot at column 5", [](LayoutValues& v) { PivotOn(v), v[E::FastColPivotTable] = "5"; }, {}, {}},
      {"pivot at column 5 over the row summary",
       [](LayoutValues& v) { PivotOn(v), v[E::FastColPivotTable] = "5", v[LayoutCombo::RowFormat] = 1; }, {16}, {}},
      {"pivot at column 6 over two group key columns",
       [](LayoutValues& v) {
         // The 103 and 104 records in row 3 each add a key column, so the items take columns 2 to
         // 4 and the keys 5 and 6; the next case starts at 7 and passes.
         PivotOn(v), v[E::FastColPivotTable] = "6";
         v.Items.SetCell(kItemFormats, 3, "103/ 36/   /   /,104/ 40/   /   /,");
       },
       {16}, {}},
      {"pivot at column 7 right of the key columns",
       [](LayoutValues& v) {
         PivotOn(v), v[E::FastColPivotTable] = "7";
         v.Items.SetCell(kItemFormats, 3, "103/ 36/   /   /,104/ 40/   /   /,");
       },
       {}, {}},
      {"pivot on its own sheet may start anywhere",
       [](LayoutValues& v) { PivotOn(v), v[E::FastColPivotTable] = "1", v[S::SheetNamePivotTable] = true, v[E::SheetNamePivotTable] = "P"; },
       {}, {}},
      {"pivot data blank", [](LayoutValues& v) { PivotOn(v), v[E::FastRowPivotTable] = "", v[E::FastColPivotTable] = ""; },
       {26, 27}, {}},
      {"pivot data letters", [](LayoutValues& v) { PivotOn(v), v[E::FastRowPivotTable] = "r", v[E::FastColPivotTable] = "c"; },
       {33, 34}, {}},
      {"pivot data row 65536", [](LayoutValues& v) { PivotOn(v), v[E::FastRowPivotTable] = "65536"; }, {39}, {}},
      {"pivot data column 252", [](LayoutValues& v) { PivotOn(v), v[E::FastColPivotTable] = "252"; }, {40}, {}},
      {"pivot title row blank", [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = ""; },
       {28}, {}},
      {"pivot title column letters",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastColPivotTable] = "x"; }, {38}, {}},
      {"pivot title over the pivot data",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = "5", v[E::TitleFastColPivotTable] = "9"; },
       {17}, {E::TitleFastRowPivotTable}},
      {"pivot title over the data",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = "5", v[E::TitleFastColPivotTable] = "3"; },
       {21}, {}},
      {"untouched data title edits over the pivot data",
       [](LayoutValues& v) {
         // The pivot now shares column 2 with the data, yet 25 is the only message expected, so
         // this overlap wins over the one that gives 16. S::Title is not set: the data title's
         // edits are tested all the same.
         PivotOn(v), v[E::FastColPivotTable] = "2", v[S::SheetNamePivotTable] = false;
         v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = "2", v[E::TitleFastColPivotTable] = "1";
         v[E::TitleFastRow] = "5", v[E::TitleFastCol] = "3";
       },
       {25}, {E::TitleFastRow}},
      {"pivot creation time over the data",
       [](LayoutValues& v) { PivotOn(v), v[S::DatePivotTable] = true, v[E::DateFastRowPivotTable] = "6"; }, {22}, {}},
      {"pivot title and creation time on one cell",
       [](LayoutValues& v) {
         PivotOn(v), v[S::TitlePivotTable] = v[S::DatePivotTable] = true;
         v[E::DateFastRowPivotTable] = "2", v[E::DateFastColPivotTable] = "1";
       },
       {23}, {}},
      {"pivot title column blank",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastColPivotTable] = ""; }, {29}, {}},
      {"pivot title row letters",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = "r"; }, {37}, {}},
      {"pivot title row 65536",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastRowPivotTable] = "65536"; }, {41}, {}},
      {"pivot title column 252",
       [](LayoutValues& v) { PivotOn(v), v[S::TitlePivotTable] = true, v[E::TitleFastColPivotTable] = "252"; }, {42}, {}},
      {"pivot creation-time row and column letters",
       [](LayoutValues& v) {
         // Row and column are tested independently, so both numbers and both edits come back, the
         // row first.
         PivotOn(v), v[S::DatePivotTable] = true, v[E::DateFastRowPivotTable] = "r", v[E::DateFastColPivotTable] = "c";
       },
       {35, 36}, {E::DateFastRowPivotTable, E::DateFastColPivotTable}},
      {"pivot creation-time row 65536",
       [](LayoutValues& v) { PivotOn(v), v[S::DatePivotTable] = true, v[E::DateFastRowPivotTable] = "65536"; }, {43}, {}},
      {"pivot creation-time column 252",
       [](LayoutValues& v) { PivotOn(v), v[S::DatePivotTable] = true, v[E::DateFastColPivotTable] = "252"; }, {44}, {}},
      {"pivot creation time over the pivot data",
       [](LayoutValues& v) {
         // Column 9 is where PivotOn puts the pivot data. The cell also lies below and right of
         // the data's start, but only 18 is reported.
         PivotOn(v), v[S::DatePivotTable] = true, v[E::DateFastRowPivotTable] = "5", v[E::DateFastColPivotTable] = "9";
       },
       {18}, {E::DateFastRowPivotTable}},
      {"untouched data creation-time edits over the pivot data",
       [](LayoutValues& v) {
         PivotOn(v), v[E::FastColPivotTable] = "2";
         v[S::DatePivotTable] = true, v[E::DateFastRowPivotTable] = "2", v[E::DateFastColPivotTable] = "1";
         v[E::DateFastRow] = "5", v[E::DateFastCol] = "3";
       },
       {24}, {E::DateFastRow}},
      {"pivot sheet name missing", [](LayoutValues& v) { PivotOn(v), v[S::SheetNamePivotTable] = true; }, {30}, {}},
      {"pivot sheet named as the data sheet",
       [](LayoutValues& v) {
         PivotOn(v), v[S::SheetNamePivotTable] = v[S::SheetName] = true;
         // Sheet names are compared without regard to letter case, as Excel does, so "DATA" is
         // taken once "Data" exists.
         v[E::SheetName] = "Data", v[E::SheetNamePivotTable] = "DATA";
       },
       {kMsgPivotSheetNameTaken}, {E::SheetNamePivotTable}},
      {"pivot sheet name with a question mark",
       [](LayoutValues& v) { PivotOn(v), v[S::SheetNamePivotTable] = true, v[E::SheetNamePivotTable] = "why?"; },
       {kMsgSheetNameBadCharacter}, {}},
  };
  RunTable("pivot", cases, std::size(cases), CheckPivotLayout);
}

TEST(LayoutChecks, PivotCellsOnTheDataSheetsOwnCells) {
  // The pivot title's default cell is (2, 1), its creation time's (2, 5).
  struct Case {
    bool pivotTitle, pivotDate, dataTitle, dataDate;
    int dataRow, dataCol;  // where the data title or creation time was stored
    // Here 0 stands for no message and the answer "OK", unlike in the table check, where 0 is a
    // message.
    int message;
  };
  // Each of the first four rows puts one pivot cell on one stored data cell and gets its own
  // number; the last moves the data title up to (1, 1) and passes.
  const Case cases[] = {
      {true, false, true, false, 2, 1, 12},
      {true, false, false, true, 2, 1, 13},
      {false, true, true, false, 2, 5, 14},
      {false, true, false, true, 2, 5, 15},
      {true, false, true, false, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LayoutValues v;
    Layout(v);
    PivotOn(v);
    v[S::TitlePivotTable] = c.pivotTitle, v[S::DatePivotTable] = c.pivotDate;
    v[S::Title] = c.dataTitle, v[S::Date] = c.dataDate;
    CheckRun run;
    // The positions are planted in the state in place of a table check. The last row shows that
    // the pivot check reads them and not the edits: the data title's edits still hold their
    // default (2, 1), the same cell as the pivot title, and there is no message.
    run.state.ExcelDataFastRow = 4, run.state.ExcelDataFastCol = 2;
    (c.dataTitle ? run.state.ExcelTitleRow : run.state.ExcelDateRow) = c.dataRow;
    (c.dataTitle ? run.state.ExcelTitleCol : run.state.ExcelDateCol) = c.dataCol;
    CheckTargets out = run.Targets();
    EXPECT_EQ(CheckPivotLayout(v, out, run.report), c.message ? "NG" : "OK");
    EXPECT_EQ(run.report.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
  }
}

// A repeat range that runs backwards is blamed on its end cell: with the default B5 to I5, a start
// at B6 and an end at A5 both give the repeat-end message.
TEST(LayoutChecks, ReportCheckMessages) {
  // The repeat range is one slot, and the rows-per-page value, 4 by default, says how many slots
  // follow each other down the page, whose last row is 153 by default. One-row slots from row 150
  // end at 150 + 4 * 1 - 1 = 153 and fit; the two-row slot B150 to I151 would end at 157 and is
  // refused.
  const Case cases[] = {
      {"table layout", [](LayoutValues&) {}, {}, {}},
      {"fixed form: data position tested here", [](LayoutValues& v) { v[S::KoteiOut] = true, v[E::FastRow] = "x"; }, {19}, {}},
      {"extended list: defaults", [](LayoutValues& v) { v[S::KakuchoIchiran] = true; }, {}, {}},
      {"extended list: data position not tested", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::FastRow] = "x"; }, {}, {}},
      {"extended list: end cell missing", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::HinaEndCell] = "a"; }, {45}, {}},
      {"extended list: repeat start missing", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiFarst] = ""; },
       {46}, {E::KurikaeshiFarst}},
      {"extended list: repeat end missing", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiEnd] = "I"; },
       {47}, {}},
      {"extended list: repeat start without a row", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiFarst] = "BB"; },
       {kMsgRepeatStartCellInvalid}, {}},
      {"extended list: repeat end 5I", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiEnd] = "5I"; },
       {kMsgRepeatEndCellInvalid}, {}},
      {"extended list: rows per page missing", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KCRowCnt] = ""; }, {48},
       {E::KCRowCnt}},
      {"extended list: rows per page not a number", [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KCRowCnt] = "4x"; },
       {kMsgRowsPerPageInvalid}, {}},
      {"extended list: repeat end above its start",
       [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiFarst] = "B6"; }, {kMsgRepeatEndCellInvalid},
       {E::KurikaeshiEnd}},
      {"extended list: repeat end left of its start",
       [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiEnd] = "A5"; }, {kMsgRepeatEndCellInvalid}, {}},
      {"extended list: the last slot on the page's last row",
       [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiFarst] = "B150", v[E::KurikaeshiEnd] = "I150"; }, {},
       {}},
      {"extended list: a slot beyond the page",
       [](LayoutValues& v) { v[S::KakuchoIchiran] = true, v[E::KurikaeshiFarst] = "B150", v[E::KurikaeshiEnd] = "I151"; },
       {kMsgRepeatRowsBeyondPage}, {E::KCRowCnt}},
      {"title and creation time on one cell",
       [](LayoutValues& v) { v[S::KakuchoIchiran] = v[S::Title] = v[S::Date] = true, v[E::DateFastCol] = "1"; }, {3}, {}},
  };
  RunTable("report", cases, std::size(cases), CheckReportLayout);
}

TEST(LayoutChecks, PassesStoreTheirPositions) {
  LayoutValues v;
  Layout(v);
  v[S::Title] = v[S::Date] = v[S::SheetName] = true;
  v[E::Title] = SJ("社員一覧");
  v[E::SheetName] = SJ("社員");
  v[E::FastRow] = "6";
  v[E::DateFastRow] = "3", v[E::DateFastCol] = "7";
  // With the pivot on its own sheet, its data may start in column 3 and its title may keep the
  // default cell (2, 1) that the data title also uses; on one sheet these would give 16 and 12.
  v[S::PivotTable] = v[S::TitlePivotTable] = v[S::DatePivotTable] = v[S::SheetNamePivotTable] = true;
  v[E::SheetNamePivotTable] = "Pivot";
  v[E::FastRowPivotTable] = "5", v[E::FastColPivotTable] = "3";
  v[E::DateFastRowPivotTable] = "2", v[E::DateFastColPivotTable] = "4";
  CheckRun run;
  // One set of targets goes through all three checks, the table check first, because the pivot
  // check reads the data position that it stores.
  CheckTargets out = run.Targets();
  ASSERT_EQ(CheckTableLayout(v, out, run.report), "OK");
  // Read at once, since the report check writes a step code of its own into the same string.
  EXPECT_EQ(run.stepCode.substr(0, 10), "PCT_150033");
  ASSERT_EQ(CheckPivotLayout(v, out, run.report), "OK");
  ASSERT_EQ(CheckReportLayout(v, out, run.report), "OK");
  EXPECT_TRUE(run.report.messages.empty());
  EXPECT_EQ(run.state.ExcelDataFastRow, 6);
  EXPECT_EQ(run.state.ExcelDataFastCol, 2);
  EXPECT_EQ(run.state.ExcelTitleRow, 2);
  EXPECT_EQ(run.state.ExcelTitleCol, 1);
  EXPECT_EQ(run.state.ExcelTitleText, SJ("社員一覧"));
  EXPECT_EQ(run.state.ExcelDateRow, 3);
  EXPECT_EQ(run.state.ExcelDateCol, 7);
  EXPECT_EQ(run.sheetName, SJ("社員"));
  EXPECT_EQ(run.session.PTDATAFASTROW, "5");
  EXPECT_EQ(run.session.PTDATAFASTCOL, "3");
  EXPECT_EQ(run.session.PTTITLEROW, "2");
  EXPECT_EQ(run.session.PTTITLECOL, "1");
  EXPECT_EQ(run.session.PTMAKEDATEROW, "2");
  EXPECT_EQ(run.session.PTMAKEDATECOL, "4");
  EXPECT_EQ(run.session.PTSHEETNAME, "Pivot");

  // The extended list stores its cells; a scheduled run's step codes begin with "C".
  LayoutValues report;
  Layout(report);
  report[S::KakuchoIchiran] = true;
  CheckRun scheduled;
  CheckTargets jobOut = scheduled.Targets('C');
  ASSERT_EQ(CheckReportLayout(report, jobOut, scheduled.report), "OK");
  // The extended list sets the fixed form's flag and end cell as well as its own KC values, though
  // only its own switch is on.
  EXPECT_EQ(scheduled.session.KOTEIFLG, "TRUE");
  // The default end cell is stored in small letters, as it stands in the edit, so whatever reads
  // it must accept both cases, as ParseCellAddress does.
  EXPECT_EQ(scheduled.session.KOTEIHINACELL, "ap153");
  EXPECT_EQ(scheduled.session.KCFLG, "TRUE");
  EXPECT_EQ(scheduled.session.KCFC, "B5");
  EXPECT_EQ(scheduled.session.KCEC, "I5");
  EXPECT_EQ(scheduled.session.KCPC, "4");
  EXPECT_EQ(scheduled.stepCode, "CCR_320041");
}

TEST(LayoutChecks, AFailureResetsTheFailingElement) {
  LayoutValues v;
  Layout(v);
  v[S::Title] = true;
  v[E::TitleFastRow] = "4", v[E::TitleFastCol] = "3";  // on the data
  CheckRun run;
  // Stands for a value left by an earlier run; without it the 0 expected below could be just the
  // initial value.
  run.state.ExcelTitleRow = 9;
  CheckTargets out = run.Targets();
  EXPECT_EQ(CheckTableLayout(v, out, run.report), "NG");
  EXPECT_EQ(run.state.ExcelTitleRow, 0);
  EXPECT_EQ(run.state.ExcelTitleText, "");
  EXPECT_EQ(run.state.ExcelDataFastRow, 4);  // what passed keeps its value
}

TEST(LayoutChecks, CellAddressesAndSheetNames) {
  // Column letters count in base 26 with A as 1, in either case: ap is 1 * 26 + 16 = 42 and IQ is
  // 9 * 26 + 17 = 251.
  int col = 0, row = 0;
  EXPECT_TRUE(ParseCellAddress("ap153", col, row));
  EXPECT_EQ(col, 42);
  EXPECT_EQ(row, 153);
  EXPECT_TRUE(ParseCellAddress("IQ65535", col, row));
  EXPECT_EQ(col, 251);
  // Rows start at 1, and an address is letters, then digits, then nothing more.
  EXPECT_FALSE(ParseCellAddress("A0", col, row));
  EXPECT_FALSE(ParseCellAddress("1A", col, row));
  EXPECT_FALSE(ParseCellAddress("A1B", col, row));
  EXPECT_FALSE(ParseCellAddress("", col, row));
  EXPECT_EQ(SheetNameProblem(SJ("売上[月次]")), kMsgSheetNameBadCharacter);
  EXPECT_EQ(SheetNameProblem(SJ("表示")), 0);  // 0x95 0x5C: a trail byte, not a backslash
  EXPECT_EQ(SheetNameProblem(AnsiString(31, 'a')), 0);
}

}  // namespace
