#pragma once
// The routines every writer of the Excel output stands on: the spreadsheet session,
// the output workbook (new, from a template, or one more sheet of the open one), the
// current sheet, edges, title and as-of cells, column letters and widths, A1 address
// parts, range copies and the group-row bookkeeping. They work on an engine state, so
// the window and the scheduler each drive their own output; each step stores its step
// code first, and nothing is caught: a failure leaves the step code for the caller.
#include <array>
#include <vector>

#include "excel/ExcelEngineState.h"
#include "platform/rtl/AnsiString.h"

namespace qm::excel {

// What OpenOutputWorkbook reads of the settings: the template box and the three
// password boxes.
struct WorkbookSource {
  AnsiString templatePath;
  AnsiString templatePassword, openPassword, writePassword;
};

// Column letters: 1 "A" ... 26 "Z", 27 "AA" ... 702 "ZZ"; empty for 0 or less.
AnsiString GetColumnLetters(int columnNo);
// 1 to 26 for one letter of either case, else 0.
int LetterNumber(const AnsiString& letter);
// The number of one or two column letters; 0 for any other length.
int ColumnNumber(const AnsiString& letters);
// The parts of an A1 address: column number (decimal text), row text, letters.
std::array<AnsiString, 3> CellAddressPartsOf(const AnsiString& address);

// Closes the template workbook an output opened, unsaved; the state forgets it even
// when closing fails.
void CloseTemplateBook(ExcelEngineState& s);

class SheetHelpers {
 public:
  // mode 'P' in the window, 'C' in a scheduled run: the first letter of the step codes.
  SheetHelpers(ExcelEngineState& state, AnsiString& stepCode, char mode = 'P')
      : s_(state), trace_(stepCode), mode_(mode) {}

  void StartExcel();
  void OpenOutputWorkbook(const WorkbookSource& src);
  void ActivateSheet(int index, const AnsiString& sheetName = AnsiString());
  // Top (0) or bottom (1) line of one row; other edges draw nothing.
  void DrawRowEdge(int row, int firstCol, int lastCol, int edge);
  // Lines left of the first and right of every output column down to endRow - 1.
  void DrawColumnEdges(int endRow, int fieldCount);
  void WriteTitleCell(const AnsiString& text, int row, int col);
  void WriteDataAsOfCell(int row, int col, const AnsiString& text);
  void ColumnLetters(int columnNo, int width);
  void SetColumnWidth();
  void AutoFitColumn();
  // The item-name row's format range (item numbers from 1, empty for the whole row).
  void AutoFitTitleColumns(const AnsiString& firstItem, const AnsiString& lastItem, int fieldCount);
  void SplitCellAddress(const AnsiString& address, AnsiString& result);
  static std::array<AnsiString, 3> ParseCellAddress(const AnsiString& address);
  // The parts of startAddress, then those of the template's end cell.
  static std::vector<AnsiString> ParseTemplateBlock(const AnsiString& startAddress, const AnsiString& endCell);
  // Copies source onto target unless the last record is being written.
  void CopyRange(const AnsiString& source, const AnsiString& target, int resultRowCount);
  // Moves a row's output values one row down.
  void ShiftRowDown(int row, int fieldCount);
  // The earlier group items of the same column start one row lower; one more group row
  // at this record.
  void ShiftGroupStarts(int index);

 private:
  void Step(const char* tail);
  ExcelEngineState& s_;
  AnsiString& trace_;
  char mode_;
};

}  // namespace qm::excel
