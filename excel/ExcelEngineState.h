#pragma once
// The Excel engine's state that the settings grids and the layout checks leave for the
// output: the data module holds one (the interactive output), the schedule window its
// own. Plain values, no widgets.
#include <array>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/rtl/StringList.h"

namespace qm::excel {

// One group-sum (103) or group-average (104) item of a column; every field is text.
struct ExcelGroupItem {
  AnsiString ItemNo;             // grid row number of the summed item
  AnsiString KeyText;            // key expression
  AnsiString KeyField;           // index of the key column in the output query
  AnsiString KeyValue;           // key of the group being collected
  AnsiString StartRow;           // sheet row of the group's first record
  AnsiString Code;               // "103" or "104"
  AnsiString Total;              // sum of the group rows so far
  AnsiString NumericCorrection;  // minus the records that are not whole numbers
  AnsiString ColorIndex;         // palette index of the group rows
};

struct ExcelEngineState {
  // True while an output runs on this state (its run sets and clears it); a second
  // output on the same state is refused meanwhile.
  bool OutputRunning = false;

  // Grid cursors of the settings window.
  int ExcelGridRow = 0, ExcelGridCol = 0;
  int MouseGridRow = 0, MouseGridCol = 0;
  int PivotGridRow = 0, PivotGridCol = 0;
  int PivotMouseRow = 0, PivotMouseCol = 0;
  // Dialog contexts: where the format dialogs and the colour picker put their result.
  AnsiString FormatContext, ColorContext;

  // Item-name row switches mirrored from the window.
  AnsiString ItemNameRow;  // "TRUE" / "FALSE"
  int ItemRowItalic = 0, ItemRowBold = 0, FreezeItemRow = 0;

  // Items and groups of the output being prepared.
  int ExcelItemCount = 0;   // output items without the group key columns
  int ExcelGroupCount = 0;  // group records (103, 104) over all items
  int ExcelGroupNo = 0;     // next group item to fill, from 1
  std::vector<ExcelGroupItem> ExcelGroups;
  TStringList ItemCaptions;

  // Positions stored by the layout checks (0 = none).
  int ExcelDataFastRow = 0, ExcelDataFastCol = 0;
  int ExcelTitleRow = 0, ExcelTitleCol = 0;
  int ExcelDateRow = 0, ExcelDateCol = 0;
  AnsiString ExcelTitleText;

  // Automation objects of the output being written (unassigned between outputs). The
  // in-process application is its own Application, so both handles name one object.
  qm::spreadsheet::Application ExcelServer, ExcelApplication;
  qm::spreadsheet::Worksheet ExcelSheet, TemplateFirstSheet;
  std::vector<AnsiString> TemplateBlockCells;

  // Workbook state.
  AnsiString ExcelBookName, TemplateBookName, ExcelColumnLetters;
  int ExcelSheetCount = 0, SheetNo = 0, TemplateSheetCount = 0, ExcelColumnWidth = 0;
  std::array<AnsiString, 3> CellAddressParts, RepeatStartCell, RepeatEndCell;
  int RepeatBlockRows = 0;
  // Passwords handed to the spreadsheet: template read, output open, write reservation.
  std::u16string KWORD, QWORD, TWORD;

  // Writer state.
  AnsiString ExcelStartTime;  // "yyyy/mm/dd HH:NN:SS"
  int ExcelWritePass = 0, ExcelGroupCall = 0, ExcelReportMode = 0, ExcelOwnFormats = 0;
  int ExcelRowSummaryCall = 0, ExcelRowSummaryOn = 0;
  int ExcelRow = 0, ExcelCol = 0, ExcelAddedRows = 0, ExcelRowsBeforeRecord = 0, ExcelSummaryWritten = 0;
  double ExcelGroupValue = 0;  // the last group row's sum, exact
  int ExcelGroupNextRow = 0, ExcelGroupRowsAtRecord = 0, ExcelColumnAutoFitted = 0, ExcelTotalRowOn = 0;
  int ExcelRecordNo = 0, ExcelGroupColumns = 0, ExcelBlockCount = 0;
  int RepaintPeriod = 40;
  // Sheet rows of the group rows written between the records (kept out of the pivot).
  std::vector<int> ExcelSummaryRows;
  // Parameters of the format items 001 (the zero-padding format) and 005 (font size).
  AnsiString ZeroPadFormat;
  int FormatFontSize = 0;
  // Output columns (from 1) whose values are written as text (format "006").
  std::vector<int> TextColumns;
  // What the output could not do as asked (a pivot field it could not place), shown
  // with the output's message.
  std::vector<AnsiString> OutputWarnings;

  // Report state: whether the fixed form's sheets are still to be prepared (1) and, of
  // the extended list, the slot the next record fills, the page-break value seen ahead,
  // a break due after the current record, and per field "1" when its template cell lies
  // inside the repeat area.
  int ReportSheetsPending = 0, ListSlotNo = 0, BreakPending = 0;
  AnsiString BreakValue;
  std::vector<AnsiString> InRepeatArea;
};

}  // namespace qm::excel
