/*
 * Drives the spreadsheet session through a shared ExcelEngineState. StartExcel must run first,
 * then OpenOutputWorkbook creates or extends the output workbook and leaves it active, and
 * ActivateSheet picks the sheet that the drawing, writing and copying methods work on. Column
 * letters and widths are held in the state between calls, and cell addresses are split by one
 * common function.
 */
#include "excel/SheetHelpers.h"

#include "excel/PathHelpers.h"
#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"

namespace qm::excel {

namespace ss = qm::spreadsheet;

namespace {

// The setters need a non-const object, so they go through a local copy that stands for the same
// edge of the sheet.
void Line(const ss::Border& b) {
  ss::Border e = b;
  e.SetLineStyle(1);
  e.SetWeight(2);
  e.SetColorIndex(-4105);
}

}  // namespace

AnsiString GetColumnLetters(int columnNo) {
  if (columnNo <= 0 || columnNo > 702) return AnsiString();
  AnsiString out;
  // Letters have no zero digit, hence the shift by one: 28 gives 27 / 26 = 1 and 27 % 26 = 1, so
  // "AB"; 52 gives 1 and 25, so "AZ". Numbers above 702 would need a third letter and return
  // empty.
  if (columnNo > 26) out += static_cast<char>('A' + (columnNo - 1) / 26 - 1);
  out += static_cast<char>('A' + (columnNo - 1) % 26);
  return out;
}

int LetterNumber(const AnsiString& letter) {
  if (letter.size() != 1) return 0;
  char c = letter[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c - 'A' + 1 : 0;
}

int ColumnNumber(const AnsiString& letters) {
  if (letters.size() == 1) return LetterNumber(letters);
  if (letters.size() == 2) return LetterNumber(letters.substr(0, 1)) * 26 + LetterNumber(letters.substr(1, 1));
  return 0;
}

// Splits at the first digit: "B12" gives "2", "12", "B". The letters keep their case, so "ab7"
// gives "28", "7", "ab". Without a digit the result is "0" and two empty texts, not an error.
std::array<AnsiString, 3> CellAddressPartsOf(const AnsiString& address) {
  AnsiString letters, row;
  const size_t digit = address.find_first_of("0123456789");
  if (digit != AnsiString::npos) {
    letters = TrimBlanks(address.substr(0, digit));
    row = TrimBlanks(address.substr(digit));
  }
  return {IntToStr(ColumnNumber(letters)), row, letters};
}

void CloseTemplateBook(ExcelEngineState& s) {
  if (s.TemplateBookName.empty()) return;
  // The name is copied because the state is cleared before Close, which still needs it.
  const AnsiString name = s.TemplateBookName;
  s.TemplateFirstSheet = {};
  s.TemplateBookName.clear();
  if (s.ExcelApplication.Assigned()) s.ExcelApplication.Workbooks()(name).Close(false);
}

// The mode letter goes in front: mode 'P' with "MB_250001" stores "PMB_250001".
void SheetHelpers::Step(const char* tail) {
  trace_ = AnsiString(1, mode_) + tail;
}

void SheetHelpers::StartExcel() {
  Step("MA_240001");
  s_.ExcelServer = ss::Application::Create();
  Step("MA_240002");
  // With alerts off, deleting a sheet or closing a book does not stop an unattended run with a
  // question.
  s_.ExcelServer.SetDisplayAlerts(false);
  s_.ExcelServer.SetVisible(false);
  Step("MA_240003");
  s_.ExcelApplication = s_.ExcelServer;
  s_.ExcelApplication.SetVisible(false);
  Step("MA_240004");
  s_.ExcelBookName.clear();
  s_.ExcelSheetCount = 0;
  Step("MA_240005");
}

void SheetHelpers::OpenOutputWorkbook(const WorkbookSource& src) {
  Step("MB_250001");
  // The template's password is needed only by the opening below; the other two are
  // kept for the save, which wipes them.
  qm::rtl::SecretCp932ToUtf16(src.templatePassword, s_.KWORD);
  qm::rtl::SecretCp932ToUtf16(src.openPassword, s_.QWORD);
  qm::rtl::SecretCp932ToUtf16(src.writePassword, s_.TWORD);
  // The destructor wipes the password on every way out: the early returns, the normal end and an
  // exception from opening the template.
  struct WipeTemplatePassword {
    std::u16string& p;
    ~WipeTemplatePassword() { qm::rtl::WipeSecret(p); }
  } wipe{s_.KWORD};
  ss::Workbooks books = s_.ExcelApplication.Workbooks();
  if (src.templatePath.empty()) {
    Step("MB_250002");
    s_.TemplateSheetCount = 1;
    // No open book means this is the first output of the session; otherwise the new sheet joins
    // the book named in ExcelBookName.
    if (books.Count() == 0) {
      Step("MB_250003");
      s_.SheetNo = 1;
      books.Add(-4167);
      s_.ExcelBookName = s_.ExcelApplication.ActiveWorkbook().Name();
      s_.ExcelSheetCount = 1;
    } else {
      Step("MB_250004");
      s_.SheetNo = s_.ExcelSheetCount + 1;
      ss::Worksheets sheets = books(s_.ExcelBookName).WorkSheets();
      sheets.Add(sheets(s_.ExcelSheetCount));
      s_.ExcelSheetCount = books(s_.ExcelBookName).WorkSheets().Count();
    }
    return;
  }
  Step("MB_250005");
  // A template still open from an earlier job of a scheduled group is given up first.
  CloseTemplateBook(s_);
  // Must follow CloseTemplateBook, which clears this name; the lookups below find the opened
  // template by it.
  ExtractPathPart(src.templatePath, 2, s_.TemplateBookName);
  if (books.Count() == 0) {
    Step("MB_250006");
    s_.SheetNo = 1;
    books.Add(-4167);
    // The name is read before the template is opened, because opening makes the template the
    // active book.
    s_.ExcelBookName = s_.ExcelApplication.ActiveWorkbook().Name();
    Step("MB_250007");
    books.Open(src.templatePath, true, s_.KWORD);
    Step("MB_250008");
    s_.TemplateSheetCount = books(s_.TemplateBookName).WorkSheets().Count();
    if (s_.TemplateSheetCount >= 1) {
      Step("MB_250009");
      s_.TemplateFirstSheet = books(s_.TemplateBookName).WorkSheets()(1);
      for (int i = 1; i <= s_.TemplateSheetCount; ++i) {
        trace_ = AnsiString(1, mode_) + "MB_250010_" + IntToStr(i) + "_" + IntToStr(s_.SheetNo);
        // Each copy goes behind the sheet given. With SheetNo 1, copy 1 follows sheet 1 and copy 2
        // follows sheet 2, so the blank sheet of the new book stays first.
        books(s_.TemplateBookName).WorkSheets()(i).Copy(books(s_.ExcelBookName).WorkSheets()(s_.SheetNo + i - 1));
      }
      Step("MB_250011");
      // The blank sheet can go only after the copies are in, since a workbook must keep at least
      // one sheet.
      books(s_.ExcelBookName).WorkSheets()(1).Delete();
      s_.ExcelSheetCount = books(s_.ExcelBookName).WorkSheets().Count();
    } else {
      Step("MB_250012");
      books.Add(-4167);
      s_.ExcelBookName = s_.ExcelApplication.ActiveWorkbook().Name();
      s_.ExcelSheetCount = 1;
    }
    // ActivateSheet works on the active workbook, so the output book has to be brought back in
    // front of the template.
    books(s_.ExcelBookName).Activate();
    return;
  }
  Step("MB_250020");
  s_.SheetNo = s_.ExcelSheetCount + 1;
  books.Open(src.templatePath, true, s_.KWORD);
  s_.TemplateSheetCount = books(s_.TemplateBookName).WorkSheets().Count();
  if (s_.TemplateSheetCount >= 1) {
    s_.TemplateFirstSheet = books(s_.TemplateBookName).WorkSheets()(1);
    for (int i = 1; i <= s_.TemplateSheetCount; ++i) {
      trace_ = AnsiString(1, mode_) + "MB_250021_" + IntToStr(i) + "_" + IntToStr(s_.SheetNo);
      // One less than for a new book, as there is no blank sheet to remove: with 3 sheets SheetNo
      // is 4, so copy 1 follows sheet 3 and copy 2 follows sheet 4.
      books(s_.TemplateBookName).WorkSheets()(i).Copy(books(s_.ExcelBookName).WorkSheets()(s_.SheetNo + i - 2));
    }
  } else {
    Step("MB_250022");
    ss::Worksheets sheets = books(s_.ExcelBookName).WorkSheets();
    sheets.Add(sheets(s_.ExcelSheetCount));
  }
  Step("MB_250023");
  s_.ExcelSheetCount = books(s_.ExcelBookName).WorkSheets().Count();
  books(s_.ExcelBookName).Activate();
}

// Sets ExcelSheet, which the methods below write to, so it has to run before them. An empty
// sheetName keeps the sheet's present name.
void SheetHelpers::ActivateSheet(int index, const AnsiString& sheetName) {
  Step("MS_230001");
  s_.ExcelSheet = s_.ExcelApplication.ActiveWorkbook().WorkSheets()(index);
  Step("MS_230002");
  s_.ExcelSheet.Activate();
  Step("MS_230003");
  if (!sheetName.empty()) s_.ExcelSheet.SetName(sheetName);
}

void SheetHelpers::DrawRowEdge(int row, int firstCol, int lastCol, int edge) {
  if (edge != 0 && edge != 1) return;
  ss::Range r = s_.ExcelSheet.Range(s_.ExcelSheet.Cells(row, firstCol), s_.ExcelSheet.Cells(row, lastCol));
  Line(r.Borders(edge == 1 ? 9 : 8));
}

void SheetHelpers::DrawColumnEdges(int endRow, int fieldCount) {
  const int n = fieldCount - s_.ExcelGroupColumns + s_.ExcelRowSummaryOn;
  for (int i = 1; i <= n; ++i) {
    const int c = s_.ExcelDataFastCol + i - 1;
    ss::Range r = s_.ExcelSheet.Range(s_.ExcelSheet.Cells(s_.ExcelDataFastRow, c), s_.ExcelSheet.Cells(endRow - 1, c));
    // Only the first column needs a left line; for the others the right line of the column before
    // serves.
    if (i == 1) Line(r.Borders(7));
    Line(r.Borders(10));
  }
}

void SheetHelpers::WriteTitleCell(const AnsiString& text, int row, int col) {
  ss::Range cell = s_.ExcelSheet.Cells(row, col);
  cell.SetValue(ss::CellValue::OfText(text));
  ss::Font f = cell.Characters().Font();
  f.SetSize(15);
  f.SetName(SJ("ＭＳゴシック"));
  f.SetColorIndex(5);
  f.SetBold(false);
}

void SheetHelpers::WriteDataAsOfCell(int row, int col, const AnsiString& text) {
  s_.ExcelSheet.Cells(row, col).SetValue(ss::CellValue::OfText(text + SJ(" 現在データ")));
}

// Only stores the letters and width; SetColumnWidth and AutoFitColumn use them later, so call this
// first with a column from 1 to 702.
void SheetHelpers::ColumnLetters(int columnNo, int width) {
  s_.ExcelColumnLetters = GetColumnLetters(columnNo);
  s_.ExcelColumnWidth = width;
}

void SheetHelpers::SetColumnWidth() {
  const AnsiString& l = s_.ExcelColumnLetters;
  s_.ExcelSheet.Columns(l + ":" + l).SetColumnWidth(s_.ExcelColumnWidth);
}

void SheetHelpers::AutoFitColumn() { s_.ExcelSheet.Columns(s_.ExcelColumnLetters).AutoFit(); }

// Only the row ExcelDataFastRow is measured, so long values in the records below do not widen the
// columns. Item numbers count from the first data column: firstItem "2" with ExcelDataFastCol 3
// starts at column 4.
void SheetHelpers::AutoFitTitleColumns(const AnsiString& firstItem, const AnsiString& lastItem, int fieldCount) {
  const int first = firstItem.empty() ? s_.ExcelDataFastCol : StrToInt(firstItem) + s_.ExcelDataFastCol - 1;
  const int last =
      lastItem.empty() ? fieldCount - s_.ExcelGroupCount + s_.ExcelDataFastCol : StrToInt(lastItem) + s_.ExcelDataFastCol;
  s_.ExcelSheet.Range(s_.ExcelSheet.Cells(s_.ExcelDataFastRow, first), s_.ExcelSheet.Cells(s_.ExcelDataFastRow, last))
      .Columns()
      .AutoFit();
}

// The stored parts change only on success. "OK" means that no exception occurred: an address
// without digits also gives "OK", with column "0".
void SheetHelpers::SplitCellAddress(const AnsiString& address, AnsiString& result) {
  try {
    s_.CellAddressParts = CellAddressPartsOf(address);
    result = "OK";
  } catch (const std::exception&) {
    result = "ERR";
  }
}

// Leaves the state alone and returns the parts. Three empty texts mean an exception, whereas an
// address without digits has "0" as its first part.
std::array<AnsiString, 3> SheetHelpers::ParseCellAddress(const AnsiString& address) {
  try {
    return CellAddressPartsOf(address);
  } catch (const std::exception&) {
    return {};
  }
}

// Entries 0 to 2 belong to the start and 3 to 5 to the end. A failure still returns six entries,
// all empty, so the indexes stay valid.
std::vector<AnsiString> SheetHelpers::ParseTemplateBlock(const AnsiString& startAddress, const AnsiString& endCell) {
  try {
    const auto a = CellAddressPartsOf(startAddress);
    const auto b = CellAddressPartsOf(endCell);
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
  } catch (const std::exception&) {
    return std::vector<AnsiString>(6);
  }
}

void SheetHelpers::CopyRange(const AnsiString& source, const AnsiString& target, int resultRowCount) {
  // With 10 result rows, records 1 to 9 copy and record 10 does not.
  if (s_.ExcelRecordNo < resultRowCount) s_.ExcelSheet.Range(source).Copy(s_.ExcelSheet.Range(target));
}

// Moves values only, not formats, and overwrites what row + 1 holds in those columns. With 6
// fields and 2 group fields, 4 columns move.
void SheetHelpers::ShiftRowDown(int row, int fieldCount) {
  for (int i = 1; i <= fieldCount - s_.ExcelGroupCount; ++i) {
    const int c = s_.ExcelDataFastCol + i - 1;
    s_.ExcelSheet.Cells(row + 1, c).SetValue(s_.ExcelSheet.Cells(row, c).Value());
    s_.ExcelSheet.Cells(row, c).SetValue(ss::CellValue());
  }
}

// The index must be that of an existing group item. Earlier items may already have their next
// start row set when this group row goes in, so a StartRow of "12" becomes "13". The row counter
// rises even for index 0, as the table writer subtracts it to find the last data row.
void SheetHelpers::ShiftGroupStarts(int index) {
  for (int k = 0; k < index && k < static_cast<int>(s_.ExcelGroups.size()); ++k) {
    ExcelGroupItem& g = s_.ExcelGroups[static_cast<size_t>(k)];
    if (g.ItemNo == s_.ExcelGroups[static_cast<size_t>(index)].ItemNo)
      g.StartRow = IntToStr(StrToIntDef(g.StartRow, 0) + 1);
  }
  ++s_.ExcelGroupRowsAtRecord;
}

}  // namespace qm::excel
