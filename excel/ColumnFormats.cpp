// Column formats of the output: number formats, alignments, font size, fitting, the
// total cells of the total row, the row-summary formula and the group rows.
#include "excel/ColumnFormats.h"

#include <array>
#include <cstdlib>

#include "excel/FormatCodes.h"
#include "excel/OutputRun.h"
#include "platform/rtl/SysUtils.h"

namespace ss = qm::spreadsheet;

namespace qm::excel {

namespace {

// The entry of a table for a key: "-1" and "0" the first, "1" the second, ...; -1 when
// the key is not in the table.
int EntryOfKey(const AnsiString& key, int entries) {
  if (key == "-1") return 0;
  // Keys are compared as text and never parsed, so an empty key, "01" or a word falls through to
  // -1 instead of raising a conversion error.
  for (int i = 0; i < entries; ++i)
    if (key == IntToStr(i)) return i;
  return -1;
}

// N is deduced from the table, so the range of valid keys follows the table's length. The key is
// trimmed first, and an unknown key gives an empty string. With kNumber, " 2 " picks the third
// entry, "0;[赤]0". The entries are converted to code page 932 at each lookup, not in the tables.
template <size_t N>
AnsiString FormatOfKey(const std::array<const char*, N>& table, const AnsiString& key) {
  const int i = EntryOfKey(Trim(key), static_cast<int>(N));
  return i < 0 ? AnsiString() : rtl::Utf8ToCp932(table[static_cast<size_t>(i)]);
}

// "\\" below is the byte 0x5C of code page 932 (the yen sign of Japanese fonts).
constexpr std::array<const char*, 7> kNumber = {
    "0_);[赤](0)", "0_);(0)", "0;[赤]0", "0_ ", "0_ ;[赤]-0", "0;\"△ \"0", "0;\"▲ \"0"};
// The position in the table is the key, here and in the tables around it. A new entry belongs at
// the end: one put in the middle would make every later key pick a different format.
constexpr std::array<const char*, 16> kCurrency = {
    "\\#,###",
    "\\#,###.0",
    "\\#,###.00",
    "\\#,###;[赤]\\-#,###",
    "\\#,###.0;[赤]\\-#,###.0",
    "\\#,###.00;[赤]\\-#,###.00",
    "\\#,###;[赤]\\#,###",
    "\\#,###.0;[赤]\\#,###.0",
    "\\#,###.00;[赤]\\#,###.00",
    "$#,###.00",
    "$#,###.00;[赤]-$#,###.00",
    "$#,###.00;[赤]$#,###.00",
    "\"△\" \\#,###;\"▲\" \\#,###",
    "\"△\" \\#,###.0;\"▲\" \\#,###.0",
    "\"△\" \\#,###.00;\"▲\" \\#,###.00",
    "\"△\" $#,###.00;\"▲\" $#,###.00"};
constexpr std::array<const char*, 18> kDate = {
    "yyyy/m/d h:mm", "yyyy/m/d h:mm:ss", "yyyy/m/d", "ggge\"年\"m\"月\"d\"日\"", "yyyy\"年\"m\"月\"d\"日\"",
    "m\"月\"d\"日\"", "m/d/yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss",
    "h\"時\"mm\"分\"", "h\"時\"mm\"分\"ss\"秒\"", "mm:ss", "mm:ss.0"};
// The key equals the number of decimals: "0" gives 0% and "3" gives 0.000%.
constexpr std::array<const char*, 6> kPercent = {"0%", "0.0%", "0.00%", "0.000%", "0.0000%", "0.00000%"};

}  // namespace

AnsiString NumberFormatOfKey(const AnsiString& key) { return FormatOfKey(kNumber, key); }
AnsiString CurrencyFormatOfKey(const AnsiString& key) { return FormatOfKey(kCurrency, key); }
AnsiString DateFormatOfKey(const AnsiString& key) { return FormatOfKey(kDate, key); }
AnsiString PercentFormatOfKey(const AnsiString& key) { return FormatOfKey(kPercent, key); }

// Gives both the alignment property and its value, because the value alone is ambiguous: -4108
// stands under Horizontal and under Vertical. Keys "0" to "7" are horizontal and "8" to "12"
// vertical, so "9" gives Vertical with -4108.
PositionOfKey PositionFormatOfKey(const AnsiString& key) {
  using P = PositionOfKey;
  static constexpr std::array<PositionOfKey, 13> kPositions = {{{P::Horizontal, 1},
                                                                {P::Horizontal, -4131},
                                                                {P::Horizontal, -4108},
                                                                {P::Horizontal, -4152},
                                                                {P::Horizontal, 5},
                                                                {P::Horizontal, -4130},
                                                                {P::Horizontal, 7},
                                                                {P::Horizontal, -4117},
                                                                {P::Vertical, -4107},
                                                                {P::Vertical, -4108},
                                                                {P::Vertical, -4160},
                                                                {P::Vertical, -4130},
                                                                {P::Vertical, -4117}}};
  const AnsiString k = Trim(key);
  // No choice made: centred.
  if (k == "-1") return {P::Horizontal, -4108};
  // "-1" must have been dealt with by now, since EntryOfKey would turn it into the first entry,
  // whose value is 1 and not the centred one.
  const int i = EntryOfKey(k, static_cast<int>(kPositions.size()));
  return i < 0 ? PositionOfKey{} : kPositions[static_cast<size_t>(i)];
}

void StyleRowBand(const ss::Range& band, int horizontal, int colorIndex) {
  // The setters are called on a copy because the band comes in as const. This relies on the copy
  // still referring to the same cells of the sheet.
  ss::Range r = band;
  r.SetHorizontalAlignment(horizontal);
  r.SetVerticalAlignment(-4108);
  ss::Border b = r.Borders(9);
  b.SetLineStyle(1);
  b.SetWeight(2);
  b.SetColorIndex(-4105);
  ss::Interior in = r.Interior();
  in.SetColorIndex(colorIndex);
  in.SetPattern(1);
}

}  // namespace qm::excel

namespace {

// Guards the averages below, since a range without numbers has none. Indexes count from 1 within
// the range, the search stops at the first number, and a range without cells gives false. Only the
// cell's kind counts, so digits held as text are not a number here.
bool HoldsNumber(const ss::Range& range) {
  for (int r = 1; r <= range.RowCount(); ++r)
    for (int c = 1; c <= range.ColumnCount(); ++c)
      if (range.Cells(r, c).Value().kind == ss::CellValue::Number) return true;
  return false;
}

// The codes that WriteTotalCell handles. 103 and 104 are left out because they produce group rows,
// not a cell in the total row.
bool IsTotalCode(const AnsiString& code) { return code == "101" || code == "102" || code == "105" || code == "106"; }

}  // namespace

// The pattern key of 007 to 011 (011 for any other code).
AnsiString& qm::excel::OutputRun::PatternKey(const AnsiString& code) {
  // patternKeys_ holds pointers, in the order of the codes, so "009" is index 2. The result is a
  // reference to the variable pointed at: ApplyColumnFormats assigns through it and
  // ApplyColumnFormat reads the same variable back.
  const size_t i = code == "007" ? 0 : code == "008" ? 1 : code == "009" ? 2 : code == "010" ? 3 : 4;
  return *patternKeys_[i];
}

// Works through the records in order: the parameters of a record are first put into the shared
// state, then ApplyColumnFormat reads them from there. Storing must come before applying. A record
// has its code in characters 0 to 2, the first parameter in 4 to 6 and the second in 8 to 10;
// characters 3 and 7 are skipped.
void qm::excel::OutputRun::ApplyColumnFormats(const qm::spreadsheet::Range& range, const AnsiString& codes, int itemNo,
                                           const AnsiString& rangeText) {
  qm::excel::ExcelEngineState& dm = state_;
  // Cleared once per call and not per record, because 001 appends: "0" with a count of 5 builds
  // "00000", and a further 001 record in the same list would extend that.
  dm.ZeroPadFormat.clear();
  for (const AnsiString& item : qm::excel::FormatRecords(codes)) {
    const AnsiString code = Trim(item.substr(0, 3));
    const AnsiString p1 = Trim(item.substr(4, 3));
    const AnsiString p2 = Trim(item.substr(8, 3));
    if (code == "001") {
      for (int n = StrToInt(p2); n > 0; --n) dm.ZeroPadFormat += p1;
    } else if (code == "005") {
      dm.FormatFontSize = StrToInt(p1);
    } else if (code == "007" || code == "008" || code == "009" || code == "010" || code == "011") {
      PatternKey(code) = p1;
    }
    // A 006 record that gets past this test is applied in whichever pass is running, because
    // ApplyColumnFormat also accepts it on ExcelOwnFormats alone.
    if (code == "006" && dm.ExcelOwnFormats != 1) continue;
    ApplyColumnFormat(range, code, itemNo, rangeText);
  }
}

// The same codes are offered in both passes and the state decides which take effect. Apart from
// 006, formats need pass 2 outside a group call, while totals and group rows need pass 1. Within
// pass 1, ExcelGroupCall separates the total cells (0) from the group rows (1). A code that does
// not suit the current state does nothing.
void qm::excel::OutputRun::ApplyColumnFormat(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                                          const AnsiString& rangeText) {
  qm::excel::ExcelEngineState& dm = state_;
  ss::Range r = range;
  const bool formats = dm.ExcelWritePass == 2 && dm.ExcelGroupCall == 0;
  const bool values = dm.ExcelWritePass == 1;
  const bool table = dm.ExcelReportMode == 0;
  if (formats && code == "001") {
    r.SetNumberFormatLocal(dm.ZeroPadFormat);
  } else if (formats && (code == "002" || code == "003" || code == "004")) {
    r.SetHorizontalAlignment(code == "002" ? -4108 : code == "003" ? -4131 : -4152);
  } else if (formats && code == "005") {
    r.Font().SetSize(dm.FormatFontSize);
  } else if (code == "006" && (values || dm.ExcelOwnFormats == 1)) {
    r.SetNumberFormat("@");
  } else if (formats && (code == "007" || code == "008" || code == "009" || code == "010")) {
    const AnsiString& key = PatternKey(code);
    r.SetNumberFormat(code == "007"   ? qm::excel::DateFormatOfKey(key)
                      : code == "008" ? qm::excel::CurrencyFormatOfKey(key)
                      : code == "009" ? qm::excel::PercentFormatOfKey(key)
                                      : qm::excel::NumberFormatOfKey(key));
  } else if (formats && code == "011") {
    const qm::excel::PositionOfKey p = qm::excel::PositionFormatOfKey(PatternKey(code));
    // With any other property the alignment of the range stays as it was.
    if (p.property == qm::excel::PositionOfKey::Horizontal) r.SetHorizontalAlignment(p.value);
    else if (p.property == qm::excel::PositionOfKey::Vertical) r.SetVerticalAlignment(p.value);
  } else if (formats && code == "201" && table) {
    // A column of -1 fits the whole span of title columns in one go; any other value fits just
    // that column.
    if (dm.ExcelCol == -1) {
      sheets_.AutoFitTitleColumns(Text(qm::excel::LayoutEdit::TitleFast), Text(qm::excel::LayoutEdit::TitleEnd), FieldCountOfOutput());
    } else {
      sheets_.ColumnLetters(dm.ExcelCol, 0);
      sheets_.AutoFitColumn();
    }
    dm.ExcelColumnAutoFitted = 1;
  } else if (formats && code == "202") {
    // 202 and 203 each set both properties, so when a column carries both codes the later record
    // wins.
    r.SetWrapText(true);
    r.SetShrinkToFit(false);
  } else if (formats && code == "203") {
    r.SetShrinkToFit(true);
    r.SetWrapText(false);
  } else if (values && dm.ExcelGroupCall == 0 && (code == "101" || code == "105") && table) {
    WriteTotalCell(r, code, itemNo, rangeText);
  } else if (values && dm.ExcelGroupCall == 1 && code == "103" && table) {
    WriteGroupSummaryRow(r, false);
  } else if (values && dm.ExcelGroupCall == 0 && (code == "102" || code == "106") && table) {
    WriteTotalCell(r, code, itemNo, rangeText);
  } else if (values && dm.ExcelGroupCall == 1 && code == "104" && table) {
    WriteGroupSummaryRow(r, true);
  }
}

// Item numbers count from 1 at the first data column: with ExcelDataFastCol 2, item 3 is column 4.
// The first match wins, and null means that the column has no group item. The pointer goes into
// ExcelGroups, so it must not be kept across a change to that list.
const qm::excel::ExcelGroupItem* qm::excel::OutputRun::GroupItemOfColumn(int col) const {
  const qm::excel::ExcelEngineState& dm = state_;
  for (const qm::excel::ExcelGroupItem& g : dm.ExcelGroups)
    if (StrToIntDef(g.ItemNo, 0) + dm.ExcelDataFastCol - 1 == col) return &g;
  return nullptr;
}

// The total cell of a sum (101, 105) or an average (102, 106) at the writer's cell, and
// with it the total row: its line, its row summary, its colour and its place.
void qm::excel::OutputRun::WriteTotalCell(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                                       const AnsiString& rangeText) {
  qm::excel::ExcelEngineState& dm = state_;
  const bool average = code == "102" || code == "106";
  // The last data column, without the row-summary column. With LastOutputColumn() 8 and
  // ExcelRowSummaryOn 1 this is 7, and adding the flag back, as the row's edge does, gives 8
  // again.
  const int last = LastOutputColumn() - dm.ExcelRowSummaryOn;
  dm.ExcelSummaryWritten = 1;
  ss::Range cell = dm.ExcelSheet.Cells(dm.ExcelRow, dm.ExcelCol);
  const qm::excel::ExcelGroupItem* own = GroupItemOfColumn(dm.ExcelCol);
  // The source of the total is chosen in this order: the running total of a grouped column, a
  // formula for 105 and 106 when a range text is given, and otherwise a value computed now.
  if (dm.ExcelRowSummaryCall == 0 && resultRows_ > 0 && own) {
    // The group rows hold the column's values a second time: the total comes from the
    // running total of the group rows.
    const double total = std::strtod(own->Total.c_str(), nullptr);
    if (!average) {
      cell.SetValue(total);
    } else {
      // The correction turns the count of result rows into the divisor. With a total of 40, 10
      // rows and a correction of -2, the average is 40 / 8 = 5. An unreadable correction counts as
      // 0.
      int correction = 0;
      for (const qm::excel::ExcelGroupItem& g : dm.ExcelGroups)
        if (g.ItemNo == IntToStr(itemNo)) {
          correction = StrToIntDef(g.NumericCorrection, 0);
          break;
        }
      const int divisor = resultRows_ + correction;
      // No record holds a number: there is no average to show.
      if (divisor > 0) cell.SetValue(total / divisor);
    }
  } else if (code == "105" && !rangeText.empty()) {
    // A formula follows later changes to the cells, whereas 101, or 105 without a range text,
    // leaves a fixed value.
    cell.SetFormula("=sum(" + rangeText + ")");
  } else if (code == "106" && !rangeText.empty()) {
    cell.SetFormula("=AVERAGE(" + rangeText + ")");
  } else if (!average) {
    cell.SetValue(dm.ExcelServer.Sum(range));
  } else if (HoldsNumber(range)) {
    cell.SetValue(dm.ExcelServer.Average(range));
  }
  sheets_.DrawRowEdge(dm.ExcelRow, dm.ExcelDataFastCol, last + dm.ExcelRowSummaryOn, 1);
  // A row-summary call adds only its own cell and the edge; the formula, the label, the row count
  // and the colour below belong to the ordinary calls.
  if (dm.ExcelRowSummaryCall == 1) return;

  const int summary = Index(qm::excel::LayoutCombo::RowFormat);
  if (summary == 1 || summary == 2) {
    // For row 12 with data in columns 2 to 5 and summary 1, column 6 gets "=sum(B12:E12)".
    const AnsiString row = IntToStr(dm.ExcelRow);
    dm.ExcelSheet.Cells(dm.ExcelRow, last + 1)
        .SetFormula(AnsiString(summary == 2 ? "=AVERAGE(" : "=sum(") + qm::excel::GetColumnLetters(dm.ExcelDataFastCol) +
                    row + ":" + qm::excel::GetColumnLetters(last) + row + ")");
    // The label goes to the first data column unless that column shows a total itself.
    bool firstHasTotal = false;
    if (Items().RowCount() > 1)
      for (const AnsiString& rec : qm::excel::FormatRecords(Items().Cell(qm::excel::kItemFormats, 1)))
        if (IsTotalCode(qm::excel::RecordCode(rec))) firstHasTotal = true;
    if (!firstHasTotal)
      dm.ExcelSheet.Cells(dm.ExcelRow, dm.ExcelDataFastCol)
          .SetValue(ss::CellValue::OfText(summary == 2 ? SJ("平均") : SJ("合計")));
  }
  // This runs for every total cell, but the row may be counted only once. The first cell sets
  // ExcelRowsBeforeRecord to 1, which keeps the next ones from raising ExcelAddedRows again.
  if (dm.ExcelRowsBeforeRecord == 0) {
    ++dm.ExcelAddedRows;
    dm.ExcelRowsBeforeRecord = 1;
  }
  FormatSummaryRange(dm.ExcelRow, dm.ExcelDataFastCol, last + (summary == 1 ? 1 : 0), 20);
}

// A group row at the writer's cell over the group's data range: its sum or average, the
// line and the colour over the row; the row counters move on by one.
void qm::excel::OutputRun::WriteGroupSummaryRow(const qm::spreadsheet::Range& range, bool average) {
  qm::excel::ExcelEngineState& dm = state_;
  const int last = LastOutputColumn() - dm.ExcelRowSummaryOn;
  dm.ExcelSummaryWritten = 1;
  // When rows have already been counted before the record, the current row is shifted down first,
  // so that the group row is written into the space made for it.
  if (dm.ExcelRowsBeforeRecord > 0) sheets_.ShiftRowDown(dm.ExcelRow, FieldCountOfOutput());
  ss::Range cell = dm.ExcelSheet.Cells(dm.ExcelRow, dm.ExcelCol);
  // The sum is kept in ExcelGroupValue for an average row too; only the cell shows the average. If
  // the range holds no number, an average cell is left unwritten.
  dm.ExcelGroupValue = dm.ExcelServer.Sum(range);
  if (!average) cell.SetValue(dm.ExcelGroupValue);
  else if (HoldsNumber(range)) cell.SetValue(dm.ExcelServer.Average(range));
  dm.ExcelGroupNextRow = dm.ExcelRow + 1;
  sheets_.DrawRowEdge(dm.ExcelRow, dm.ExcelDataFastCol, last + dm.ExcelRowSummaryOn, 1);
  FormatSummaryRange(dm.ExcelRow, dm.ExcelDataFastCol, last + (Index(qm::excel::LayoutCombo::RowFormat) == 1 ? 1 : 0),
                     average ? groupAverageColor_ : groupSumColor_);
  // The row must be recorded before ExcelRow moves on. For a group row at 10 the list gets 10, and
  // ExcelRow then becomes 11, the value already stored in ExcelGroupNextRow.
  dm.ExcelSummaryRows.push_back(dm.ExcelRow);
  ++dm.ExcelRow;
  ++dm.ExcelAddedRows;
  ++dm.ExcelRowsBeforeRecord;
}

void qm::excel::OutputRun::FormatSummaryRange(int row, int firstCol, int lastCol, int colorIndex) {
  qm::excel::ExcelEngineState& dm = state_;
  // The two cells are opposite corners of the band, given last column first; Excel accepts them in
  // either order.
  qm::excel::StyleRowBand(dm.ExcelSheet.Range(dm.ExcelSheet.Cells(row, lastCol), dm.ExcelSheet.Cells(row, firstCol)),
                          -4152, colorIndex);
}
