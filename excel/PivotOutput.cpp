// The pivot table of an output and the AutoFormat constants.
//
// The table's source is the item-name row and the record rows of the output items
// only: group rows, the total row, the row-summary column and the group key columns
// stay out. When the written table is already that (an item-name row holding the field
// names, no group rows between the records) it is the source itself; otherwise a clean
// copy (names, then the records) goes to hidden columns at the right edge of the data
// sheet and the table is built on that. Field names are the captions the writer put in
// the item-name row. A field that cannot be placed is kept in OutputWarnings for the
// writer's message.
#include <algorithm>
#include <iterator>

#include "excel/OutputRun.h"
#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"

namespace ss = qm::spreadsheet;
using qm::excel::kItemLink;
using qm::excel::kPivotCode;
using qm::excel::kPivotLink;
using qm::excel::kPivotName;
using qm::excel::kPivotRoleLabel;

namespace {

// Report formats by entry of the report-format list; kNoAutoFormat: no Format call.
int ReportFormatOfIndex(int index) {
  if (index < 0) return 0;  // no entry chosen: Report1
  if (index == 0) return qm::excel::OutputRun::kNoAutoFormat;
  if (index == 1) return 21;
  if (index == 2) return 20;
  if (index <= 22) return index - 3;
  return qm::excel::OutputRun::kNoAutoFormat;
}

const AnsiString& RoleName(const AnsiString& kind) {
  if (kind == "PF1") return SJ("行フィールド");
  if (kind == "PF2") return SJ("列フィールド");
  if (kind == "PF3") return SJ("データフィールド");
  return SJ("ページフィールド");
}

int FunctionOf(const AnsiString& function) {
  static const std::pair<const char*, int> kTable[] = {
      {"PS1", -4157}, {"PS2", -4106}, {"PS3", -4112}, {"PS4", -4136}, {"PS5", -4139}, {"PS6", -4149},
      {"PS7", -4113}, {"PS8", -4155}, {"PS9", -4156}, {"PSA", -4164}, {"PSB", -4165}};
  for (const auto& [code, constant] : kTable)
    if (function == code) return constant;
  return 0;
}

// The field names of the output items: the captions, blank ones named by their place
// and repeated ones numbered as the spreadsheet numbers them.
std::vector<AnsiString> FieldNames(const qm::excel::ExcelEngineState& dm, int items) {
  std::vector<AnsiString> names;
  for (int i = 1; i <= items; ++i) {
    AnsiString name = i - 1 < dm.ItemCaptions.Count() ? dm.ItemCaptions[i - 1] : AnsiString();
    if (Trim(name).empty()) name = SJ("項目") + IntToStr(i);
    const AnsiString base = name;
    for (int n = 2; std::any_of(names.begin(), names.end(), [&name](const AnsiString& o) { return SameText(o, name); }); ++n)
      name = base + IntToStr(n);
    names.push_back(name);
  }
  return names;
}

}  // namespace

AnsiString qm::excel::OutputRun::PivotTableNameText() const {
  if (On(qm::excel::LayoutSwitch::PivotTableName) && !Text(qm::excel::LayoutEdit::PivotTableName).empty()) return Text(qm::excel::LayoutEdit::PivotTableName);
  return SJ("ピボットテーブル1");
}

void qm::excel::OutputRun::CreatePivotTable(const ss::Range& source) {
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  SessionSettings& set = settings_;
  qm::excel::SheetHelpers& sh = sheets_;

  trace = Code("PMP_180001");
  set.PTDATAFASTROW = Text(qm::excel::LayoutEdit::FastRowPivotTable);
  set.PTDATAFASTCOL = Text(qm::excel::LayoutEdit::FastColPivotTable);
  trace = Code("PMP_180002");
  const AnsiString tableName = PivotTableNameText();
  const int layout = Index(qm::excel::LayoutCombo::PageLayout);
  const int pageOrder = layout == 0 ? 1 : layout == 1 ? 2 : 0;
  const int autoFormat = AutoFormatOfIndex(Index(qm::excel::LayoutCombo::PivotLayout));
  const int reportFormat = ReportFormatOfIndex(Index(qm::excel::LayoutCombo::ReportFormat));

  // The clean source: header row and record rows of the output items.
  trace = Code("PMP_180003");
  ss::Worksheet dataSheet = source.Parent();
  const int items = FieldCountOfOutput() - dm.ExcelGroupCount;
  const bool header = dm.ItemNameRow == "TRUE";
  const int firstRow = source.Row() + (header ? 1 : 0);
  const int lastRow = source.Row() + source.RowCount() - 1;
  const int wanted = resultRows_ > 0 ? dm.ExcelRecordNo : 0;
  std::vector<int> recordRows;
  for (int r = firstRow; r <= lastRow && static_cast<int>(recordRows.size()) < wanted; ++r)
    if (std::find(dm.ExcelSummaryRows.begin(), dm.ExcelSummaryRows.end(), r) == dm.ExcelSummaryRows.end())
      recordRows.push_back(r);
  const std::vector<AnsiString> names = FieldNames(dm, items);

  // Field names of the pivot grid's rows, by their link to an item row.
  std::vector<AnsiString> fieldOfRow(static_cast<size_t>(std::max(snap_.pivotItems.RowCount(), 1)));
  for (int r = 1; r < snap_.pivotItems.RowCount(); ++r)
    for (int k = 1; k < Items().RowCount() && k <= items; ++k) {
      trace = Code("PMP_180039_") + IntToStr(r) + "_" + IntToStr(k);
      if (!snap_.pivotItems.Cell(kPivotLink, r).empty() && Items().Cell(kItemLink, k) == snap_.pivotItems.Cell(kPivotLink, r)) {
        trace = Code("PMP_180040_") + IntToStr(r) + "_" + IntToStr(k);
        fieldOfRow[r - 1] = names[k - 1];
      }
    }

  // Sheet: the one after the data sheet, named, or the data sheet.
  trace = Code("PMP_180041");
  if (On(qm::excel::LayoutSwitch::SheetNamePivotTable)) {
    ++dm.SheetNo;
    sh.ActivateSheet(dm.SheetNo, set.PTSHEETNAME);
  } else {
    sh.ActivateSheet(dm.SheetNo);
  }
  if (!recordRows.empty() && items > 0) {
    trace = Code("PMP_180042");
    const int c1 = source.Column();
    bool direct = header && recordRows.back() - recordRows.front() + 1 == static_cast<int>(recordRows.size());
    for (int i = 0; direct && i < items; ++i) {
      const ss::CellValue v = dataSheet.Cells(source.Row(), c1 + i).Value();
      direct = v.kind == ss::CellValue::Text && v.text == names[i];
    }
    int hiddenFrom = 0;
    if (!direct) {
      trace = Code("PMP_180043");
      hiddenFrom = 256 - items + 1;
      if (hiddenFrom <= source.Column() + source.ColumnCount() - 1)
        throw ss::ESheetError(SJ("ピボットテーブルの元データを置く列がありません（項目が多すぎます）"));
      for (int i = 0; i < items; ++i) {
        dataSheet.Cells(1, hiddenFrom + i).SetValue(ss::CellValue::OfText(names[i]));
        for (size_t k = 0; k < recordRows.size(); ++k) {
          const ss::CellValue v = dataSheet.Cells(recordRows[k], c1 + i).Value();
          ss::Range to = dataSheet.Cells(static_cast<int>(k) + 2, hiddenFrom + i);
          if (v.kind == ss::CellValue::Error) to.SetValue(ss::CellValue::OfText(v.text));
          else to.SetValue(v);
        }
      }
      dataSheet.Range(dataSheet.Cells(1, hiddenFrom), dataSheet.Cells(1, 256)).SetColumnWidth(0);
    }
    const ss::Range pivotSource =
        direct ? dataSheet.Range(dataSheet.Cells(source.Row(), c1), dataSheet.Cells(recordRows.back(), c1 + items - 1))
               : dataSheet.Range(dataSheet.Cells(1, hiddenFrom),
                                 dataSheet.Cells(static_cast<int>(recordRows.size()) + 1, 256));

    trace = Code("PMP_180044");
    const ss::Range destination = dm.ExcelSheet.Cells(StrToInt(set.PTDATAFASTROW) + 2, StrToInt(set.PTDATAFASTCOL));
    trace = Code("PMP_180045");
    dm.ExcelSheet.PivotTableWizard(1, pivotSource, destination, tableName, On(qm::excel::LayoutSwitch::PivotRowSum),
                                   On(qm::excel::LayoutSwitch::PivotColSum), On(qm::excel::LayoutSwitch::RepDataSave), std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, pageOrder);
    for (int r = 1; r < snap_.pivotItems.RowCount(); ++r) {
      trace = Code("PMP_180049_") + IntToStr(r);
      if (snap_.pivotItems.Cell(kPivotRoleLabel, r).empty()) continue;
      if (fieldOfRow[r - 1].empty()) {
        dm.OutputWarnings.push_back(SJ("ピボットテーブル: 「") + snap_.pivotItems.Cell(kPivotName, r) +
                                    SJ("」に当たる出力項目が無いため配置しませんでした"));
        continue;
      }
      SetPivotFields(destination, snap_.pivotItems.Cell(kPivotCode, r), fieldOfRow[r - 1]);
    }
    if (hiddenFrom) {
      const ss::Range table = dm.ExcelSheet.PivotTables(tableName).TableRange1();
      if (dm.ExcelSheet == dataSheet && table.Column() + table.ColumnCount() - 1 >= hiddenFrom)
        throw ss::ESheetError(SJ("ピボットテーブルが元データの列まで広がりました"));
    }
  }

  trace = Code("PMP_180050");
  if (set.PTTITLEROW != "0") sh.WriteTitleCell(set.PTTITLE, StrToInt(set.PTTITLEROW), StrToInt(set.PTTITLECOL));
  trace = Code("PMP_180051");
  try {
    const int row = StrToInt(set.PTMAKEDATEROW);
    if (row != 0) sh.WriteDataAsOfCell(row, StrToInt(set.PTMAKEDATECOL), dm.ExcelStartTime);
  } catch (const std::exception&) {
    // The creation time is left out when its cell cannot be written.
  }
  if (!recordRows.empty() && items > 0) {
    trace = Code("PMP_180052");
    if (reportFormat != kNoAutoFormat) dm.ExcelSheet.PivotTables(tableName).Format(reportFormat);
    trace = Code("PMP_180053");
    // The look covers the whole table, as the spreadsheet's AutoFormat of a cell in it does.
    if (autoFormat != kNoAutoFormat) dm.ExcelSheet.PivotTables(tableName).TableRange1().AutoFormat(autoFormat);
  }
  trace = Code("PMP_180058");
  dm.ExcelSheet.Range(dm.ExcelSheet.Cells(1, 1), dm.ExcelSheet.Cells(1, 1)).Select();
  sh.ActivateSheet(1);
}

void qm::excel::OutputRun::SetPivotFields(const ss::Range&, const AnsiString& codes, const AnsiString& fieldName) {
  for (size_t i = 0; i + 17 <= codes.size(); i += 17)
    SetPivotField(codes.substr(i, 3), fieldName, PivotTableNameText(), codes.substr(i + 4, 3));
}

void qm::excel::OutputRun::SetPivotField(const AnsiString& kind, const AnsiString& fieldName, const AnsiString& tableName,
                                      const AnsiString& function) {
  qm::excel::ExcelEngineState& dm = state_;
  const int constant = FunctionOf(function);
  if (kind != "PF1" && kind != "PF2" && kind != "PF3" && kind != "PF4") return;
  ss::PivotTable table = dm.ExcelSheet.PivotTables(tableName);
  auto warn = [&] {
    dm.OutputWarnings.push_back(SJ("ピボットテーブル: 項目「") + fieldName + SJ("」を") + RoleName(kind) +
                                SJ("に配置できませんでした"));
  };
  std::optional<ss::PivotField> field;
  try {
    field = table.PivotFields(fieldName);
  } catch (const std::exception&) {
    warn();
    return;
  }
  if (kind == "PF3") {
    try {
      table.AddDataField(*field, std::nullopt, constant);
    } catch (const std::exception&) {
      field->SetOrientation(4);  // the spreadsheet's own summary
    }
    return;
  }
  try {
    field->SetOrientation(kind == "PF1" ? 1 : kind == "PF2" ? 2 : 3);
  } catch (const std::exception&) {
    warn();
  }
}

int qm::excel::OutputRun::AutoFormatOfIndex(int index) {
  static constexpr int kConstants[] = {kNoAutoFormat, -4142, 42, 13, 14, 4, 5, 6, 17, 1, 2, 3,
                                       31, 7, 8, 9, 10, 11, 12, 15, 16, 19, 20};
  if (index < 0 || index >= static_cast<int>(std::size(kConstants))) return kNoAutoFormat;
  return kConstants[index];
}
