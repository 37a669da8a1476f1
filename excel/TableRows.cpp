// Table rows of the writer: a record's cells, the group rows inserted above it when a
// group key changes, its row-summary formula and its bottom line; after the records the
// closing group row of every group item.
#include <cstdio>
#include <cstdlib>

#include "excel/OutputRun.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace ss = qm::spreadsheet;

namespace {

// A number as decimal text without rounding it to a whole number.
AnsiString NumberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// A cell the sums and averages count: a number or a date.
bool HoldsNumber(const ss::Range& cell) {
  const ss::CellValue::Kind kind = cell.Value().kind;
  return kind == ss::CellValue::Number || kind == ss::CellValue::Date;
}

// Whether a number's text has more significant digits than a sheet's number keeps (15).
bool MoreDigitsThanASheetKeeps(std::string_view t) {
  int digits = 0, kept = 0;  // from the first digit that is not 0; up to the last such
  for (char c : t) {
    if (c == 'e' || c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (digits > 0 || c != '0') ++digits;
    if (c != '0') kept = digits;
  }
  return kept > 15;
}

// A date and time's text ("2024/02/29 23:59:59.999999") without its fraction of a second.
std::string_view WholeSeconds(std::string_view t) {
  const size_t point = t.rfind('.');
  if (point == std::string_view::npos || point < 3 || t[point - 3] != ':') return t;
  for (size_t i = point + 1; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return t;  // a zone or an era after it: the text stays
  return t.substr(0, point);
}

}  // namespace

// A database value into a cell as typed input would put it, without changing it: a
// decimal of more digits than a number keeps stays text, as a long whole number already
// does; a date and time goes at whole seconds, since a reader rounds the cell to the
// second it shows (23:59:59.999999 would show the next day).
void qm::excel::OutputRun::PutFieldValue(ss::Range& cell, const TField& field) {
  const std::string text = field.AsUtf8();
  const TFieldType type = field.DataType();
  if (type == TFieldType::ftBCD && MoreDigitsThanASheetKeeps(text)) return cell.SetValue(ss::CellValue::OfUtf8(text));
  if (type == TFieldType::ftDateTime || type == TFieldType::ftTime) return cell.SetValueUtf8(WholeSeconds(text));
  cell.SetValueUtf8(text);
}

void qm::excel::OutputRun::WriteCell(int row, int col, const TField& field) {
  qm::excel::ExcelEngineState& dm = state_;
  ss::Range cell = dm.ExcelSheet.Cells(row, col);
  const int item = col - dm.ExcelDataFastCol + 1;
  if (std::find(dm.TextColumns.begin(), dm.TextColumns.end(), item) != dm.TextColumns.end()) {
    cell.SetNumberFormat("@");
    cell.SetValue(ss::CellValue::OfUtf8(field.AsUtf8()));
  } else {
    PutFieldValue(cell, field);
  }
}

void qm::excel::OutputRun::MoveCell(int row, int col) {
  qm::excel::ExcelEngineState& dm = state_;
  ss::Range from = dm.ExcelSheet.Cells(row, col);
  ss::Range to = dm.ExcelSheet.Cells(row + 1, col);
  const int item = col - dm.ExcelDataFastCol + 1;
  if (std::find(dm.TextColumns.begin(), dm.TextColumns.end(), item) != dm.TextColumns.end()) to.SetNumberFormat("@");
  to.SetValue(from.Value());
  from.SetValue(ss::CellValue());
}

// Steps of one group row of group item g at the writer's row: range, row, colour, start
// of the next group, running total. The caller has moved the record when there is one.
void qm::excel::OutputRun::WriteGroupRowAt(int g, int lastRow) {
  qm::excel::ExcelEngineState& dm = state_;
  qm::excel::ExcelGroupItem& item = dm.ExcelGroups[static_cast<size_t>(g)];
  const int saveSum = groupSumColor_, saveAvg = groupAverageColor_;
  dm.ExcelGroupCall = 1;
  groupSumColor_ = groupAverageColor_ = StrToIntDef(item.ColorIndex, saveSum);
  try {
    const int col = dm.ExcelCol;
    const ss::Range data =
        dm.ExcelSheet.Range(dm.ExcelSheet.Cells(StrToIntDef(item.StartRow, 0), col), dm.ExcelSheet.Cells(lastRow, col));
    ApplyColumnFormat(data, item.Code, StrToIntDef(item.KeyField, 0) + 1, AnsiString());
  } catch (...) {
    groupSumColor_ = saveSum;
    groupAverageColor_ = saveAvg;
    throw;
  }
  groupSumColor_ = saveSum;
  groupAverageColor_ = saveAvg;
  item.StartRow = IntToStr(dm.ExcelGroupNextRow);
  sheets_.ShiftGroupStarts(g);
  item.Total = NumberText(std::strtod(item.Total.c_str(), nullptr) + dm.ExcelGroupValue);
}

void qm::excel::OutputRun::WriteTableRecord(int& row, int recordNo, std::vector<AnsiString>& lastKeys) {
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  TQuery& q = query_;
  const int fields = q.FieldCount();
  const int outputs = fields - dm.ExcelGroupCount;
  const int groups = static_cast<int>(dm.ExcelGroups.size());
  for (int i = 1; i <= fields; ++i) {
    bool counted = false;
    dm.ExcelRowsBeforeRecord = 0;
    if (i <= outputs) {
      trace = Code("PME_140020_") + IntToStr(i);
      WriteCell(row, dm.ExcelDataFastCol + i - 1, q.Fields[i - 1]);
      continue;
    }
    // Keys compare as the server sent them: values apart only in characters CP932
    // cannot hold are groups of their own.
    const AnsiString text(q.Fields[i - 1].AsUtf8());
    lastKeys[static_cast<size_t>(i - 1)] = text;
    for (int g = 0; g < groups; ++g) {
      qm::excel::ExcelGroupItem& item = dm.ExcelGroups[static_cast<size_t>(g)];
      if (item.KeyField != IntToStr(i - 1)) continue;
      trace = Code("PME_140021_") + IntToStr(i) + "_" + IntToStr(g);
      if (recordNo == 1) {
        item.KeyValue = text;
        item.StartRow = IntToStr(row);
        item.Total = "0";
        item.NumericCorrection = "0";
      } else if (text != item.KeyValue) {
        const int lastRow = row - 1 - dm.ExcelGroupRowsAtRecord;
        const int c = dm.ExcelDataFastCol + StrToIntDef(item.ItemNo, 1) - 1;
        dm.ExcelRow = row;
        dm.ExcelCol = c;
        for (int k = 1; k <= outputs; ++k) MoveCell(row, dm.ExcelDataFastCol + k - 1);
        WriteGroupRowAt(g, lastRow);
        item.KeyValue = text;
        row += dm.ExcelAddedRows;
        dm.ExcelAddedRows = 0;
      }
      // The record's cell as the sheet holds it (typed in, or kept as text), as the
      // average of the total row counts it.
      const int own = StrToIntDef(item.ItemNo, 1) - 1;
      if (!counted && own >= 0 && own < outputs && !HoldsNumber(dm.ExcelSheet.Cells(row, dm.ExcelDataFastCol + own))) {
        item.NumericCorrection = IntToStr(StrToIntDef(item.NumericCorrection, 0) - 1);
        counted = true;
      }
    }
  }
  if (dm.ExcelRowSummaryOn == 1) {
    trace = Code("PME_140030");
    WriteRowSummary(row);
  }
  trace = Code("PME_140031");
  sheets_.DrawRowEdge(row, dm.ExcelDataFastCol, LastOutputColumn(), 1);
}

// The record's row-summary formula over its own output cells, and its bottom line.
void qm::excel::OutputRun::WriteRowSummary(int row) {
  qm::excel::ExcelEngineState& dm = state_;
  const int fields = FieldCountOfOutput();
  const int outputs = fields - dm.ExcelGroupCount;
  dm.ExcelRowSummaryCall = 1;
  const int saveRow = dm.ExcelRow, saveCol = dm.ExcelCol;
  dm.ExcelRow = row;
  dm.ExcelCol = dm.ExcelDataFastCol + outputs;
  dm.ExcelGroupCall = 0;
  dm.ExcelWritePass = 1;
  const AnsiString range = qm::excel::GetColumnLetters(dm.ExcelDataFastCol) + IntToStr(row) + ":" +
                           qm::excel::GetColumnLetters(dm.ExcelDataFastCol + outputs - 1) + IntToStr(row);
  ApplyColumnFormats(dm.ExcelSheet.Cells(dm.ExcelRow, dm.ExcelCol),
                     Index(qm::excel::LayoutCombo::RowFormat) == 2 ? "106/   /   /   /," : "105/   /   /   /,", fields + 1, range);
  dm.ExcelWritePass = 1;
  dm.ExcelGroupCall = 0;
  dm.ExcelRow = saveRow;
  dm.ExcelCol = saveCol;
  dm.ExcelRowSummaryCall = 0;
}

void qm::excel::OutputRun::WriteClosingGroupRows(int& row, const std::vector<AnsiString>& lastKeys) {
  qm::excel::ExcelEngineState& dm = state_;
  dm.ExcelGroupRowsAtRecord = 0;
  for (int g = 0; g < static_cast<int>(dm.ExcelGroups.size()); ++g) {
    qm::excel::ExcelGroupItem& item = dm.ExcelGroups[static_cast<size_t>(g)];
    const int field = StrToIntDef(item.KeyField, -1);
    if (field < 0 || field >= static_cast<int>(lastKeys.size())) continue;
    trace_ = Code("PME_140041_") + IntToStr(g + 1) + "_" + IntToStr(field + 1);
    dm.ExcelRowsBeforeRecord = 0;
    const int lastRow = row - 1 - dm.ExcelGroupRowsAtRecord;
    dm.ExcelRow = row;
    dm.ExcelCol = dm.ExcelDataFastCol + StrToIntDef(item.ItemNo, 1) - 1;
    WriteGroupRowAt(g, lastRow);
    item.KeyValue = lastKeys[static_cast<size_t>(field)];
    row += dm.ExcelAddedRows;
    dm.ExcelAddedRows = 0;
  }
}
