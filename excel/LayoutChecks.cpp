/*
 * Checks the positions, names, cells and formats entered for a table, pivot or report layout, and
 * copies accepted values into the engine state, the session settings and the output sheet name.
 * Each of the three entry points makes one Check, walks through numbered steps with it and answers
 * "OK" or "NG". A failure reports its message, moves the focus and stays recorded in the Check, so
 * later steps skip their tests. The pivot check compares its cells with the data, title and
 * creation-time positions held in the engine state, so these must be filled in before it runs.
 */
#include "excel/LayoutChecks.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/SessionSettings.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"

namespace qm::excel {

namespace {

using E = LayoutEdit;
using S = LayoutSwitch;

bool IsBlank(const AnsiString& s) { return Trim(s).empty(); }

// A whole number of decimal digits that names a sheet position (1 or more).
bool ReadPosition(const AnsiString& text, int& value) {
  // Nine digits at most keep the value within an int, so std::stoi cannot overflow. Text that is
  // refused leaves value untouched, but "0" is written to it before the answer is false.
  const AnsiString t = Trim(text);
  if (t.empty() || t.size() > 9) return false;
  for (unsigned char c : t)
    if (c < '0' || c > '9') return false;
  value = std::stoi(t);
  return value >= 1;
}

bool AllDigits(const AnsiString& t) {
  if (t.empty()) return false;
  for (unsigned char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// A cell (r, c) is clear of an area starting at (R, C) when it lies above it or left of it.
bool ClearOf(int r, int c, int areaRow, int areaCol) { return r < areaRow || c < areaCol; }

// Messages of one row-and-column pair.
struct PairMessages {
  // Filled by position from brace lists, so the order matters: blank, unreadable, then beyond the
  // sheet, row before column each time.
  int blankRow, blankCol, badRow, badCol, rowBeyond, colBeyond;
};
// A blank row and a blank column share message 2, so it is reported twice when both are blank.
constexpr PairMessages kSheetPair{2, 2, 19, 20, 10, 11};

// Carries the state of one run: the sources, the targets and whether something has failed. It
// keeps references and the routine pointer without copying, so these must outlive it.
class Check {
 public:
  Check(const LayoutSource& src, CheckTargets& out, CheckReporter& report, const char* routine)
      : src_(src), out_(out), report_(report), routine_(routine) {}

  bool Ok() const { return ok_; }
  AnsiString Answer() const { return ok_ ? "OK" : "NG"; }
  const LayoutSource& Src() const { return src_; }
  CheckTargets& Out() { return out_; }
  bool On(S s) const { return src_.Checked(s); }
  AnsiString Text(E e) const { return src_.Text(e); }

  // Joins the mode prefix, the routine name and the number, for example the prefix followed by
  // "CT_150001". Steps are also announced where their body is skipped, so the code left at the end
  // names the last step entered and not the one that failed.
  void Step(int number) { out_.stepCode = AnsiString(1, out_.modePrefix) + routine_ + IntToStr(number); }
  // Nothing sets ok_ back to true, so one failure decides the answer. If several fields fail, the
  // focus request made last is for the last of them.
  void Fail(int message, E focus) {
    report_.Message(message);
    report_.Focus(focus);
    ok_ = false;
  }

  // Reads a row and a column edit: every failing element gets its own message.
  bool ReadPair(E rowEdit, E colEdit, const PairMessages& m, int& row, int& col) {
    const AnsiString rowText = Text(rowEdit), colText = Text(colEdit);
    const bool rowBlank = IsBlank(rowText), colBlank = IsBlank(colText);
    if (rowBlank) Fail(m.blankRow, rowEdit);
    if (colBlank) Fail(m.blankCol, colEdit);
    // Blank fields end the reading here, so a field reported as blank is not reported as
    // unreadable as well.
    if (rowBlank || colBlank) return false;
    // Both fields are read before either result is tested, so a bad row does not hide a bad
    // column. Since row and col may be written even if the answer is false, callers must not use
    // them then.
    const bool rowRead = ReadPosition(rowText, row), colRead = ReadPosition(colText, col);
    if (!rowRead) Fail(m.badRow, rowEdit);
    if (!colRead) Fail(m.badCol, colEdit);
    if (!rowRead || !colRead) return false;
    if (row > kMaxSheetRow) {
      Fail(m.rowBeyond, rowEdit);
      return false;
    }
    if (col > kMaxSheetCol) {
      Fail(m.colBeyond, colEdit);
      return false;
    }
    return true;
  }

  void SheetName(E edit) {
    // Zero means no problem here, although 0 is also a real message number for Fail. That is why
    // the result is tested before it is passed on.
    const int problem = SheetNameProblem(Text(edit));
    if (problem) Fail(problem, edit);
  }

 private:
  const LayoutSource& src_;
  CheckTargets& out_;
  CheckReporter& report_;
  const char* routine_;
  bool ok_ = true;
};

bool TableLayout(const LayoutSource& s) { return !s.Checked(S::KoteiOut) && !s.Checked(S::KakuchoIchiran); }

// Positions start at 1, so zero stands for no cell.
void ResetTitle(ExcelEngineState& st) {
  st.ExcelTitleRow = st.ExcelTitleCol = 0;
  st.ExcelTitleText.clear();
}
void ResetDate(ExcelEngineState& st) { st.ExcelDateRow = st.ExcelDateCol = 0; }

// The data values (table check step 2, report check step 2).
void CheckDataPosition(Check& k) {
  ExcelEngineState& st = k.Out().state;
  int row = 0, col = 0;
  if (k.ReadPair(E::FastRow, E::FastCol, kSheetPair, row, col)) {
    st.ExcelDataFastRow = row;
    st.ExcelDataFastCol = col;
  } else {
    // Zeros replace the position of an earlier run, so a failed entry does not leave an old one in
    // force.
    st.ExcelDataFastRow = st.ExcelDataFastCol = 0;
  }
}

// Title, sheet name and creation time (table check steps 3 to 5).
void CheckTitleSheetDate(Check& k, int firstStep) {
  ExcelEngineState& st = k.Out().state;
  k.Step(firstStep);
  // The title is read only while nothing has failed, so a wrong data position is reported alone.
  // The same holds for the sheet name and the creation time below.
  if (k.On(S::Title) && k.Ok()) {
    int row = 0, col = 0;
    if (k.ReadPair(E::TitleFastRow, E::TitleFastCol, kSheetPair, row, col)) {
      st.ExcelTitleRow = row;
      st.ExcelTitleCol = col;
      st.ExcelTitleText = k.Text(E::Title);
    } else {
      ResetTitle(st);
    }
  }
  k.Step(firstStep + 1);
  if (k.On(S::SheetName) && k.Ok()) {
    // An empty name has its own message, because SheetNameProblem finds nothing wrong with empty
    // text.
    if (k.Text(E::SheetName).empty()) {
      k.Fail(9, E::SheetName);
      k.Out().outputSheetName.clear();
    } else {
      k.SheetName(E::SheetName);
      k.Out().outputSheetName = k.Ok() ? k.Text(E::SheetName) : AnsiString();
    }
  }
  k.Step(firstStep + 2);
  if (k.On(S::Date) && k.Ok()) {
    int row = 0, col = 0;
    if (k.ReadPair(E::DateFastRow, E::DateFastCol, kSheetPair, row, col)) {
      st.ExcelDateRow = row;
      st.ExcelDateCol = col;
    } else {
      ResetDate(st);
    }
  }
}

// Title and creation-time cells clear of the data (table check steps 6 and 7).
void CheckPositionsAgainstData(Check& k, int firstStep) {
  ExcelEngineState& st = k.Out().state;
  k.Step(firstStep);
  // Needs the positions stored by CheckDataPosition and CheckTitleSheetDate. With data from row 5,
  // column 2, a title at row 3, column 4 is clear because it lies above, while row 5, column 3
  // fails.
  if (!k.On(S::Title) || !k.Ok()) {
    ResetTitle(st);
  } else if (!ClearOf(st.ExcelTitleRow, st.ExcelTitleCol, st.ExcelDataFastRow, st.ExcelDataFastCol)) {
    k.Fail(0, E::TitleFastRow);
    ResetTitle(st);
  }
  k.Step(firstStep + 1);
  // A title that has just failed also brings the run here, so the creation time is cleared along
  // with it.
  if (!k.On(S::Date) || !k.Ok()) {
    ResetDate(st);
  } else if (!ClearOf(st.ExcelDateRow, st.ExcelDateCol, st.ExcelDataFastRow, st.ExcelDataFastCol)) {
    k.Fail(1, E::DateFastRow);
    ResetDate(st);
  }
}

// Both switches must be on and nothing may have failed, which means both positions were read. Two
// cleared cells, both at zero, are therefore not taken for a clash.
void CheckSameCell(Check& k) {
  const ExcelEngineState& st = k.Out().state;
  if (k.On(S::Title) && k.On(S::Date) && k.Ok() && st.ExcelDateRow == st.ExcelTitleRow &&
      st.ExcelDateCol == st.ExcelTitleCol)
    k.Fail(3, E::DateFastRow);
}

// A template or repeat cell: at least two characters, letters then a row, on the sheet.
bool CheckCell(Check& k, E edit, int missing, int invalid) {
  const AnsiString cell = k.Text(edit);
  // The shortest address is one letter and one digit, such as "A1", so anything shorter counts as
  // missing and gets the other message.
  if (CharacterCount(cell) < 2) {
    k.Fail(missing, edit);
    return false;
  }
  int col = 0, row = 0;
  // The parse comes first because it fills row and col for the two limits tested after it.
  if (!ParseCellAddress(cell, col, row) || row > kMaxSheetRow || col > kMaxSheetCol) {
    k.Fail(invalid, edit);
    return false;
  }
  return true;
}

// Font sizes (005) and padding counts (001) of one format list.
void CheckFormatList(Check& k, const AnsiString& list, E focus) {
  for (const AnsiString& record : FormatRecords(list)) {
    // Stops at the first bad record, so one list gives one message at most.
    if (!k.Ok()) return;
    const AnsiString code = RecordCode(record);
    if (code == "005") {
      const AnsiString size = Trim(RecordParam(record, 1));
      // The digit test has to come first, as std::stoi throws on text without a number. The
      // parameter has three bytes, so the value cannot overflow. 409 is the largest font size
      // Excel accepts.
      if (!AllDigits(size) || std::stoi(size) < 1 || std::stoi(size) > 409) k.Fail(kMsgFontSizeInvalid, focus);
    } else if (code == "001") {
      // The count is the second parameter, since ZeroPaddingCode puts the padding character in the
      // first.
      const AnsiString count = Trim(RecordParam(record, 2));
      if (!AllDigits(count)) k.Fail(kMsgPaddingCountInvalid, focus);
    }
  }
}

// Item widths (table layout) and the format lists of the items, the item-name row and
// the row summary.
void CheckItemSettings(Check& k) {
  const SettingGrid& items = k.Src().ItemGrid();
  // Row 0 is not an item row, so items start at 1. The loop ends with the first item that fails.
  for (int r = 1; r < items.RowCount() && k.Ok(); ++r) {
    if (TableLayout(k.Src())) {
      const AnsiString width = Trim(items.Cell(kItemWidth, r));
      // A blank width is allowed. Digits and length are tested before std::stoi, so "1000" fails
      // by its length and "256" by its value; 255 is the widest column in Excel.
      if (!width.empty() && (!AllDigits(width) || width.size() > 3 || std::stoi(width) > 255)) {
        k.Fail(kMsgWidthInvalid, E::ItemGrid);
        break;
      }
    }
    CheckFormatList(k, items.Cell(kItemFormats, r), E::ItemGrid);
  }
  if (k.Ok()) CheckFormatList(k, k.Src().TitleFormatCodes(), E::TitleFormat);
  if (k.Ok()) CheckFormatList(k, k.Src().RowSummaryFormatCodes(), E::RowFormat);
}

// Blank text, text that is not a number and "0" all give the fallback, so it also tells a cleared
// position from a real one.
int ReadOr(const AnsiString& text, int fallback) {
  int v = 0;
  return ReadPosition(text, v) ? v : fallback;
}

}  // namespace

// Splits an address into letters and digits and writes col and row only when both parts are well
// formed. The limits of the sheet are not tested here; CheckCell does that.
bool ParseCellAddress(const AnsiString& cell, int& col, int& row) {
  const AnsiString t = Trim(cell);
  size_t i = 0;
  long c = 0;
  while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
    // Counts in base 26 with A as 1 and no zero digit: "AB12" gives 1, then 1 * 26 + 2 = 28, with
    // row 12. Small letters count the same.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
    // A fourth letter ends the parse, which also keeps the sum small.
    if (++i > 3) return false;
  }
  // There must be at least one letter and one digit, and seven digits at most, so the row fits an
  // int.
  if (i == 0 || i == t.size() || t.size() - i > 7) return false;
  const AnsiString digits = t.substr(i);
  if (!AllDigits(digits)) return false;
  row = std::stoi(digits);
  col = static_cast<int>(c);
  return row >= 1;
}

// Returns the message number of the first problem, or 0. The limit counts characters and not
// bytes, so a double-byte name may take more bytes than the limit says.
int SheetNameProblem(const AnsiString& name) {
  if (CharacterCount(name) > kMaxSheetNameChars) return kMsgSheetNameTooLong;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Double-byte characters are stepped over whole; otherwise "表", whose second byte is 0x5C,
    // would be refused as a backslash. A lead byte at the very end has no partner and is handled
    // as a single byte.
    if (qm::rtl::IsLeadByte(c) && i + 1 < name.size()) {
      i += 2;  // a trail byte 0x5C or 0x5B is part of its character
      continue;
    }
    if (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\') return kMsgSheetNameBadCharacter;
    ++i;
  }
  return 0;
}

// Runs the steps from the data position to the item formats. The data position and the comparisons
// with it apply to the plain table only; with the fixed template switch on, the template's end
// cell is checked instead.
AnsiString CheckTableLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report) {
  Check k(src, out, report, "CT_");
  ExcelEngineState& st = out.state;
  k.Step(150001);
  ResetDate(st);
  st.ExcelTitleRow = st.ExcelTitleCol = 0;
  k.Step(150002);
  if (TableLayout(src)) CheckDataPosition(k);
  CheckTitleSheetDate(k, 150010);
  if (TableLayout(src)) CheckPositionsAgainstData(k, 150020);
  k.Step(150030);
  if (src.Checked(S::KoteiOut) && k.Ok()) {
    // The flag and the cell change together, so a refused cell leaves neither an old address nor a
    // "TRUE" behind. With the switch off, both keep their earlier values.
    if (CheckCell(k, E::HinaEndCell, 45, kMsgTemplateEndCellInvalid)) {
      out.session.KOTEIFLG = "TRUE";
      out.session.KOTEIHINACELL = src.Text(E::HinaEndCell);
    } else {
      out.session.KOTEIFLG = "FALSE";
      out.session.KOTEIHINACELL.clear();
    }
  }
  k.Step(150031);
  CheckSameCell(k);
  k.Step(150032);
  if (src.Checked(S::SheetName) && k.Ok()) out.outputSheetName = src.Text(E::SheetName);
  k.Step(150033);
  // Comes last because it walks through the whole item grid, which is pointless once a position
  // has failed.
  if (k.Ok()) CheckItemSettings(k);
  return k.Answer();
}

AnsiString CheckPivotLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report) {
  Check k(src, out, report, "CP_");
  SessionSettings& ss = out.session;
  const ExcelEngineState& st = out.state;
  k.Step(170001);
  // Cleared before the switch is looked at, so turning the pivot table off leaves no old title or
  // creation-time cell behind.
  ss.PTTITLEROW = ss.PTTITLECOL = ss.PTMAKEDATEROW = ss.PTMAKEDATECOL = "0";
  if (!src.Checked(S::PivotTable)) return "OK";

  k.Step(170002);
  // After a failed read these may be zero or half filled; the later uses are reached only while
  // nothing has failed.
  int pr = 0, pc = 0;
  if (k.ReadPair(E::FastRowPivotTable, E::FastColPivotTable, {26, 27, 33, 34, 39, 40}, pr, pc)) {
    ss.PTDATAFASTROW = src.Text(E::FastRowPivotTable);
    ss.PTDATAFASTCOL = src.Text(E::FastColPivotTable);
  }
  const bool titleOn = src.Checked(S::TitlePivotTable), dateOn = src.Checked(S::DatePivotTable);
  const bool ownSheet = src.Checked(S::SheetNamePivotTable);
  k.Step(170003);
  if (titleOn && k.Ok()) {
    int r = 0, c = 0;
    if (k.ReadPair(E::TitleFastRowPivotTable, E::TitleFastColPivotTable, {28, 29, 37, 38, 41, 42}, r, c)) {
      ss.PTTITLEROW = src.Text(E::TitleFastRowPivotTable);
      ss.PTTITLECOL = src.Text(E::TitleFastColPivotTable);
      ss.PTTITLE = src.Text(E::TitlePivotTable);
    }
  }
  k.Step(170004);
  if (ownSheet && k.Ok()) {
    const AnsiString name = src.Text(E::SheetNamePivotTable);
    if (name.empty()) {
      k.Fail(30, E::SheetNamePivotTable);
    } else {
      k.SheetName(E::SheetNamePivotTable);
      // Two sheets of one workbook cannot share a name (the comparison ignores case).
      if (k.Ok() && src.Checked(S::SheetName) && SameText(name, src.Text(E::SheetName)))
        k.Fail(kMsgPivotSheetNameTaken, E::SheetNamePivotTable);
    }
    // A refused name is cleared, so the session does not keep the name of an earlier run.
    ss.PTSHEETNAME = k.Ok() ? name : AnsiString();
  }
  k.Step(170005);
  if (dateOn && k.Ok()) {
    int r = 0, c = 0;
    // Blank fields use messages 26 and 27 here as well, the same as for the pivot data position.
    if (k.ReadPair(E::DateFastRowPivotTable, E::DateFastColPivotTable, {26, 27, 35, 36, 43, 44}, r, c)) {
      ss.PTMAKEDATEROW = src.Text(E::DateFastRowPivotTable);
      ss.PTMAKEDATECOL = src.Text(E::DateFastColPivotTable);
    }
  }

  // Pivot title and creation-time cells against the pivot data, the data and the data's own cells.
  struct Cell {
    bool on;
    E rowEdit;
    // These point into the session settings, so the loop below changes the stored texts in place.
    // text is null for the creation time, which has no text of its own.
    AnsiString *row, *col, *text;
    // Message numbers for three clashes: this cell with the pivot data, this cell with the data,
    // and the data sheet's matching cell with the pivot data.
    int overPivot, overData, dataOverPivot;
    E dataRowEdit, dataColEdit;
  };
  Cell cells[] = {
      {titleOn, E::TitleFastRowPivotTable, &ss.PTTITLEROW, &ss.PTTITLECOL, &ss.PTTITLE, 17, 21, 25, E::TitleFastRow,
       E::TitleFastCol},
      {dateOn, E::DateFastRowPivotTable, &ss.PTMAKEDATEROW, &ss.PTMAKEDATECOL, nullptr, 18, 22, 24, E::DateFastRow,
       E::DateFastCol},
  };
  // The title runs as step 170010 and the creation time as 170011.
  int step = 170010;
  for (Cell& cell : cells) {
    k.Step(step++);
    auto reset = [&cell] {
      *cell.row = *cell.col = "0";
      if (cell.text) cell.text->clear();
    };
    // A title that fails in the first round makes the second round clear the creation time too.
    if (!cell.on || !k.Ok()) {
      reset();
      continue;
    }
    // The texts were accepted by ReadPair, so the numbers are 1 or more here. They are written
    // back below without blanks or leading zeros.
    const int r = ReadOr(*cell.row, 0), c = ReadOr(*cell.col, 0);
    if (!ClearOf(r, c, pr, pc)) {
      k.Fail(cell.overPivot, cell.rowEdit);
      reset();
      continue;
    }
    *cell.row = IntToStr(r);
    *cell.col = IntToStr(c);
    // A pivot table on a sheet of its own cannot collide with the data, so this test and the next
    // are left out then.
    if (!ownSheet && !ClearOf(r, c, st.ExcelDataFastRow, st.ExcelDataFastCol)) {
      k.Fail(cell.overData, cell.rowEdit);
      reset();
      continue;
    }
    // The data sheet's own cell, whether its switch is on or not.
    int dr = 0, dc = 0;
    // Read from the edits and not from the engine state, which holds zeros when the switch is off.
    // Blank or unreadable edits skip the test without a message.
    if (!ownSheet && ReadPosition(src.Text(cell.dataRowEdit), dr) && ReadPosition(src.Text(cell.dataColEdit), dc) &&
        !ClearOf(dr, dc, pr, pc)) {
      k.Fail(cell.dataOverPivot, cell.dataRowEdit);
      reset();
    }
  }

  k.Step(170020);
  // Comparing texts is enough because the loop rewrote them with IntToStr: "03" and "3" have both
  // become "3".
  if (titleOn && dateOn && k.Ok() && ss.PTTITLEROW == ss.PTMAKEDATEROW && ss.PTTITLECOL == ss.PTMAKEDATECOL)
    k.Fail(23, E::DateFastRowPivotTable);

  k.Step(170021);
  if (!ownSheet) {
    auto at = [](const AnsiString& r, const AnsiString& c, int row, int col) {
      // The fallback of -1 cannot equal a stored position, so a cleared "0" does not match a
      // cleared zero in the engine state.
      return ReadOr(r, -1) == row && ReadOr(c, -1) == col;
    };
    if (titleOn && k.Ok()) {
      // The pivot title is compared with the data sheet's title first and with its creation time
      // only if that does not match, so it gets one message at most.
      if (src.Checked(S::Title) && at(ss.PTTITLEROW, ss.PTTITLECOL, st.ExcelTitleRow, st.ExcelTitleCol))
        k.Fail(12, E::TitleFastRowPivotTable);
      else if (src.Checked(S::Date) && at(ss.PTTITLEROW, ss.PTTITLECOL, st.ExcelDateRow, st.ExcelDateCol))
        k.Fail(13, E::TitleFastRowPivotTable);
    }
    if (dateOn && k.Ok()) {
      if (src.Checked(S::Title) && at(ss.PTMAKEDATEROW, ss.PTMAKEDATECOL, st.ExcelTitleRow, st.ExcelTitleCol))
        k.Fail(14, E::DateFastRowPivotTable);
      else if (src.Checked(S::Date) && at(ss.PTMAKEDATEROW, ss.PTMAKEDATECOL, st.ExcelDateRow, st.ExcelDateCol))
        k.Fail(15, E::DateFastRowPivotTable);
    }
    k.Step(170022);
    if (k.Ok()) {
      // The data takes one column per item row, and behind them the row summary or the
      // group key columns, whichever is wider.
      const SettingGrid& items = src.ItemGrid();
      int groups = 0;
      for (int r = 1; r < items.RowCount(); ++r) groups += GroupRecordCount(items.Cell(kItemFormats, r));
      // The two are not added up. One summary column with two group records takes two columns, not
      // three.
      const int behind = std::max(src.ItemIndex(LayoutCombo::RowFormat) > 0 ? 1 : 0, groups);
      // RowCount() - 1 leaves out the header row. With data from column 2, five item rows and two
      // group records, the sum is 2 + 5 + 2 = 9: items take columns 2 to 6, keys 7 and 8, and the
      // pivot table may start at column 9.
      if (pc < ReadOr(src.Text(E::FastCol), 0) + (items.RowCount() - 1) + behind) k.Fail(16, E::FastColPivotTable);
    }
  }
  k.Step(170023);
  if (ownSheet && k.Ok()) ss.PTSHEETNAME = src.Text(E::SheetNamePivotTable);
  return k.Answer();
}

// The extended list's repeat area: its end cell neither above nor left of its start, and
// the rows of a page's records inside the template page.
void CheckRepeatArea(Check& k) {
  SessionSettings& ss = k.Out().session;
  int startCol = 0, startRow = 0, endCol = 0, endRow = 0, pageCol = 0, pageRow = 0, perPage = 0;
  // Stops quietly if an entry cannot be read, because the steps before this one have their own
  // messages for that.
  if (!ParseCellAddress(k.Text(E::KurikaeshiFarst), startCol, startRow) ||
      !ParseCellAddress(k.Text(E::KurikaeshiEnd), endCol, endRow) ||
      !ParseCellAddress(k.Text(E::HinaEndCell), pageCol, pageRow) || !ReadPosition(k.Text(E::KCRowCnt), perPage))
    return;
  // Start and end may be the same cell, which is an area of one row.
  if (endRow < startRow || endCol < startCol) {
    k.Fail(kMsgRepeatEndCellInvalid, E::KurikaeshiEnd);
    // The earlier steps have already set the flag to "TRUE", so it is taken back here along with
    // the entry that is blamed.
    ss.KCFLG = "FALSE";
    ss.KCEC.clear();
  } else if (startRow + static_cast<long long>(endRow - startRow + 1) * perPage - 1 > pageRow) {
    // An area of rows 5 to 6 with 10 records per page ends at row 5 + 2 * 10 - 1 = 24, so the
    // template page must reach row 24. The product is taken as long long because two large counts
    // can exceed an int.
    k.Fail(kMsgRepeatRowsBeyondPage, E::KCRowCnt);
    ss.KCFLG = "FALSE";
    ss.KCPC.clear();
  }
}

// The plain report needs a data position; the extended list instead takes a template end cell, a
// repeat area and a record count. Each of these is checked only while those before it are good.
AnsiString CheckReportLayout(const LayoutSource& src, CheckTargets& out, CheckReporter& report) {
  Check k(src, out, report, "CR_");
  ExcelEngineState& st = out.state;
  SessionSettings& ss = out.session;
  const bool extended = src.Checked(S::KakuchoIchiran);
  k.Step(320001);
  ResetTitle(st);
  ResetDate(st);
  k.Step(320002);
  if (!extended) CheckDataPosition(k);
  CheckTitleSheetDate(k, 320010);
  if (!extended) CheckPositionsAgainstData(k, 320020);
  k.Step(320030);
  if (extended && k.Ok()) {
    if (CheckCell(k, E::HinaEndCell, 45, kMsgTemplateEndCellInvalid)) {
      ss.KOTEIFLG = "TRUE";
      ss.KOTEIHINACELL = src.Text(E::HinaEndCell);
    } else {
      ss.KOTEIFLG = "FALSE";
      ss.KOTEIHINACELL.clear();
    }
  }
  k.Step(320031);
  if (extended && k.Ok()) {
    if (CheckCell(k, E::KurikaeshiFarst, 46, kMsgRepeatStartCellInvalid)) {
      ss.KCFLG = "TRUE";
      ss.KCFC = src.Text(E::KurikaeshiFarst);
    } else {
      ss.KCFLG = "FALSE";
      ss.KCFC.clear();
    }
  }
  k.Step(320032);
  if (extended && k.Ok()) {
    // The flag is shared by the three repeat entries. A failure makes the later steps skip, so its
    // "FALSE" is not overwritten by a "TRUE" further on.
    if (CheckCell(k, E::KurikaeshiEnd, 47, kMsgRepeatEndCellInvalid)) {
      ss.KCFLG = "TRUE";
      ss.KCEC = src.Text(E::KurikaeshiEnd);
    } else {
      ss.KCFLG = "FALSE";
      ss.KCEC.clear();
    }
  }
  k.Step(320033);
  if (extended && k.Ok()) {
    const AnsiString count = src.Text(E::KCRowCnt);
    int n = 0;
    if (count.empty()) k.Fail(48, E::KCRowCnt);
    else if (!ReadPosition(count, n) || n > kMaxSheetRow) k.Fail(kMsgRowsPerPageInvalid, E::KCRowCnt);
    if (k.Ok()) {
      ss.KCFLG = "TRUE";
      ss.KCPC = count;
    } else {
      ss.KCFLG = "FALSE";
      ss.KCPC.clear();
    }
  }
  k.Step(320034);
  // Runs after the single entries because it compares them with one another and needs all four to
  // be readable.
  if (extended && k.Ok()) CheckRepeatArea(k);
  k.Step(320040);
  // Also applies to the extended list, whose title and creation time are not compared with a data
  // position.
  CheckSameCell(k);
  k.Step(320041);
  if (src.Checked(S::SheetName) && k.Ok()) out.outputSheetName = src.Text(E::SheetName);
  return k.Answer();
}

}  // namespace qm::excel
