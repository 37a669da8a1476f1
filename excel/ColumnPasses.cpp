// The two passes over the output columns after the records of a table: the values pass
// (total row, embedded formulas) and the format pass (number formats, alignments,
// widths); then the finishing of the table: title and creation time, AutoFormat, the
// item-name row's style, frozen panes, column lines, the pivot table and the item-name
// row's own formats.
#include "excel/ColumnFormats.h"
#include "excel/OutputRun.h"
#include "platform/rtl/SysUtils.h"

namespace ss = qm::spreadsheet;
using qm::excel::GetColumnLetters;

namespace {

AnsiString GridCell(const qm::excel::SettingGrid& grid, int col, int row) {
  return row < grid.RowCount() ? grid.Cell(col, row) : AnsiString();
}

}  // namespace

void qm::excel::OutputRun::WriteColumnPasses(int& R) {
  qm::excel::ExcelEngineState& dm = state_;
  AnsiString& trace = trace_;
  qm::excel::SheetHelpers& sh = sheets_;
  ss::Worksheet& sheet = dm.ExcelSheet;
  const int fields = FieldCountOfOutput();
  const int items = fields - dm.ExcelGroupCount;
  const int summaryCol = dm.ExcelDataFastCol + items;
  const int itemRowLast = dm.ExcelDataFastCol + fields - 1 - dm.ExcelGroupColumns + dm.ExcelRowSummaryOn;
  const bool itemRow = dm.ItemNameRow == "TRUE";
  const int firstDataRow = dm.ExcelDataFastRow + (itemRow ? 1 : 0);

  for (int pass = 1; pass <= 2; ++pass) {
    dm.ExcelWritePass = pass;
    if (pass == 2 && dm.ExcelRowSummaryOn == 1) {
      trace = Code("PME_140051");
      const int saveRow = dm.ExcelRow, saveCol = dm.ExcelCol;
      dm.ExcelRow = R;
      dm.ExcelCol = summaryCol;
      dm.ExcelOwnFormats = 1;
      ApplyColumnFormats(sheet.Range(sheet.Cells(dm.ExcelDataFastRow, summaryCol), sheet.Cells(R, summaryCol)),
                         snap_.layout.RowSummaryCodes, 0, AnsiString());
      dm.ExcelOwnFormats = 0;
      dm.ExcelRow = saveRow;
      dm.ExcelCol = saveCol;
    }
    dm.ExcelAddedRows = dm.ExcelRowsBeforeRecord = dm.ExcelGroupCall = 0;
    for (int i = 1; i <= fields + dm.ExcelRowSummaryOn; ++i) {
      const int c = dm.ExcelDataFastCol + i - 1;
      trace = Code("PME_140052_") + IntToStr(i);
      dm.ExcelColumnAutoFitted = 0;
      // The values pass stops above the total row, so that a total never sums itself.
      const int last = pass == 1 ? R - 1 : R - 1 + dm.ExcelTotalRowOn;
      trace = Code("PME_140053_") + IntToStr(i);
      // Without records the range is the first data row alone, and there is nothing for
      // a formula to sum (empty range text).
      const bool rows = last >= firstDataRow;
      const ss::Range range = sheet.Range(sheet.Cells(firstDataRow, c), sheet.Cells(rows ? last : firstDataRow, c));
      const AnsiString letters = GetColumnLetters(c);
      const AnsiString rangeText = rows ? letters + IntToStr(firstDataRow) + ":" + letters + IntToStr(last) : AnsiString();
      dm.ExcelRow = R;
      dm.ExcelCol = c;
      trace = Code("PME_140054_") + IntToStr(i);
      ApplyColumnFormats(range, GridCell(Items(), qm::excel::kItemFormats, i), i, rangeText);
      const AnsiString width = GridCell(Items(), qm::excel::kItemWidth, i);
      if (pass == 2 && !width.empty()) {
        trace = Code("PME_140055_") + IntToStr(i);
        sh.ColumnLetters(dm.ExcelDataFastCol + i - 1, StrToInt(width));
        sh.SetColumnWidth();
      }
    }
    trace = Code("PME_140056");
    R += dm.ExcelAddedRows;
    dm.ExcelAddedRows = 0;

    trace = Code("PME_140057");
    if (dm.ExcelTitleRow != 0) sh.WriteTitleCell(dm.ExcelTitleText, dm.ExcelTitleRow, dm.ExcelTitleCol);
    if (dm.ExcelDateRow != 0) sh.WriteDataAsOfCell(dm.ExcelDateRow, dm.ExcelDateCol, dm.ExcelStartTime);
    if (pass == 2) break;

    // AutoFormat of the table: item-name row, records, group and total rows, the
    // row-summary column and the (empty) key columns.
    trace = Code("PME_140058");
    const ss::Range table = sheet.Range(sheet.Cells(dm.ExcelDataFastRow, dm.ExcelDataFastCol),
                                        sheet.Cells(R - 1, dm.ExcelDataFastCol + fields - 1 + dm.ExcelRowSummaryOn));
    const int look = AutoFormatOfIndex(Index(qm::excel::LayoutCombo::AutoFormat));
    // A scheduled job formats its table only when the item-name row's range is set.
    const bool titleRange = !Text(qm::excel::LayoutEdit::TitleFast).empty() || !Text(qm::excel::LayoutEdit::TitleEnd).empty();
    if (look != kNoAutoFormat && (!job_ || titleRange)) table.AutoFormat(look);

    if (itemRow) {
      trace = Code("PME_140059");
      const ss::Range head = sheet.Range(sheet.Cells(dm.ExcelDataFastRow, dm.ExcelDataFastCol),
                                         sheet.Cells(dm.ExcelDataFastRow, itemRowLast));
      qm::excel::StyleRowBand(head, -4108, snap_.titleBackColorIndex);
      ss::Font font = head.Font();
      font.SetColorIndex(snap_.titleFontColorIndex);
      if (dm.ItemRowItalic) font.SetItalic(true);
      if (dm.ItemRowBold) font.SetBold(true);
      if (dm.FreezeItemRow) {
        trace = Code("PME_140060");
        sheet
            .Range(sheet.Cells(dm.ExcelDataFastRow + 1, 1),
                   sheet.Cells(dm.ExcelDataFastRow + 1, dm.ExcelDataFastCol + fields - 1 - dm.ExcelGroupColumns))
            .Select();
        dm.ExcelServer.ActiveWindow().SetFreezePanes(true);
        sheet.Range(sheet.Cells(1, 1), sheet.Cells(1, 1)).Select();
      }
    }

    trace = Code("PME_140061");
    if (resultRows_ > 0 || itemRow) sh.DrawColumnEdges(R, fields);

    if (On(qm::excel::LayoutSwitch::PivotTable)) {
      trace = Code("PME_140062");
      const bool ownSheet = On(qm::excel::LayoutSwitch::SheetNamePivotTable);
      // Without records the pivot sheet is only named (a scheduled job always has one);
      // the data sheet is current again afterwards.
      bool named = false;
      if (resultRows_ > 0) {
        CreatePivotTable(table);
      } else if (ownSheet || job_) {
        ++dm.SheetNo;
        sh.ActivateSheet(dm.SheetNo, settings_.PTSHEETNAME);
        named = true;
      }
      if (ownSheet || named) --dm.SheetNo;
      if (ownSheet || job_) sh.ActivateSheet(dm.SheetNo);
    }

    const AnsiString titleFirst = Trim(Text(qm::excel::LayoutEdit::TitleFast)), titleEnd = Trim(Text(qm::excel::LayoutEdit::TitleEnd));
    if (!titleFirst.empty() || !titleEnd.empty()) {
      trace = Code("PME_140066");
      const int first = titleFirst.empty() ? dm.ExcelDataFastCol : StrToInt(titleFirst) + dm.ExcelDataFastCol - 1;
      const int last = titleEnd.empty() ? summaryCol : StrToInt(titleEnd) + dm.ExcelDataFastCol - 1;
      const int saveRow = dm.ExcelRow, saveCol = dm.ExcelCol;
      dm.ExcelRow = R;
      dm.ExcelCol = -1;
      dm.ExcelOwnFormats = 1;
      dm.ExcelWritePass = 2;
      ApplyColumnFormats(sheet.Range(sheet.Cells(dm.ExcelDataFastRow, first), sheet.Cells(dm.ExcelDataFastRow, last)),
                         snap_.layout.TitleCodes, 0, AnsiString());
      dm.ExcelWritePass = 1;
      dm.ExcelOwnFormats = 0;
      dm.ExcelRow = saveRow;
      dm.ExcelCol = saveCol;
    }
  }
  dm.ExcelWritePass = 2;
}
