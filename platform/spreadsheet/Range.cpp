// Range, Font, Interior and Border: cell values and formats over an area of one sheet.
#include <algorithm>
#include <cmath>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/TypedInput.h"

namespace qm::spreadsheet {

namespace {

// ColumnWidth falls back to this when the sheet holds no positive width for the column, so a width
// nobody has set still reads as a usable number.
constexpr double kDefaultColumnWidth = 8.38;

// An area that runs from row 1 to kMaxRows counts as whole columns, whatever columns it spans. The
// whole sheet passes both this test and WholeRows, so callers that treat the two differently must
// settle that case themselves.
bool WholeColumns(const Area& a) { return a.r1 == 1 && a.r2 == kMaxRows; }
bool WholeRows(const Area& a) { return a.c1 == 1 && a.c2 == kMaxCols; }

// Applies change(XfData&) to every cell of an area. Whole columns and whole rows change
// the column or row style and the cells they already hold, without making new cells.
template <class Fn>
void ChangeStyle(SheetData& s, const Area& a, Fn change) {
  // Cells hold an index into a shared style table, not a style of their own. A change therefore
  // works on a copy of the record, interns the copy and stores the new index; editing the record
  // in place would alter other cells that share it.
  Styles& st = s.book->styles;
  // Remembers the last translation from old to new style index, so a run of equally styled cells
  // interns once. UINT32_MAX stands for "nothing translated yet". This holds only while change
  // depends on nothing but the record it is given; a change that varied by cell would get stale
  // results.
  uint32_t lastFrom = UINT32_MAX, lastTo = 0;
  auto restyle = [&](uint32_t& xf) {
    if (xf != lastFrom) {
      XfData x = st.xfs.items[xf];
      change(x, st);
      lastFrom = xf;
      lastTo = st.xfs.Intern(x);
    }
    xf = lastTo;
  };
  if (WholeColumns(a) || WholeRows(a)) {
    if (WholeColumns(a))
      for (int c = a.c1; c <= a.c2; ++c) restyle(s.colStyles[c]);
    // Whole rows take the style down to the last row made; over the whole sheet the rows
    // made take it and the columns' styles stand for the others.
    if (WholeRows(a) && WholeColumns(a)) {
      s.rows.ForEach([&](int, auto& row) {
        restyle(row.style);
        row.customStyle = true;
      });
    } else if (WholeRows(a)) {
      // Rows between the first row and the last one made are created as needed so that they can
      // carry the style. The loop stops at the last row made, otherwise a format over many whole
      // rows would fill the sheet with empty rows.
      for (int r = a.r1, last = std::min(a.r2, s.rows.Last()); r <= last; ++r) {
        Row& row = s.RowAt(r);
        restyle(row.style);
        // Without this flag XfAt passes over the row's style and takes the column's for cells that
        // do not exist.
        row.customStyle = true;
      }
    }
    // Existing cells carry their own style index, which wins over row and column styles, so they
    // have to be changed as well or they would keep the old look.
    s.rows.ForEach(a.r1, a.r2, [&](int, auto& row) { row.ForEach(a.c1, a.c2, [&](int, Cell& cell) { restyle(cell.style); }); });
    return;
  }
  // For an ordinary area At makes the missing cells, since a blank cell needs a record of its own
  // to show a fill or border.
  for (int r = a.r1; r <= a.r2; ++r)
    for (int c = a.c1; c <= a.c2; ++c) restyle(s.At(r, c).style);
}

// Finds the style that applies at a position, made or not: the cell's own, else the row's if it is
// marked as custom, else the column's. The format getters read through this, so an untouched cell
// in a formatted column reports the column's format.
const XfData& XfAt(const SheetData& s, int r, int c) {
  const Cell* cell = s.Find(r, c);
  uint32_t xf = cell ? cell->style : 0;
  const Row* row = cell ? nullptr : s.rows.Find(r);
  if (!cell && row && row->customStyle) xf = row->style;
  else if (!cell) xf = s.colStyles[c];
  return s.book->styles.xfs.items[xf];
}

template <class T>
bool OneOf(int v, std::initializer_list<T> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Accepts palette indices 1 to 56 and -4105 for automatic. With noneAllowed, -4142 passes too; the
// fill setter allows it, while fonts and borders do not.
void CheckColor(int index, const AnsiString& where, const char* what, bool noneAllowed) {
  if ((index >= 1 && index <= 56) || index == -4105 || (noneAllowed && index == -4142)) return;
  Fail(where, std::string(what) + ": colour index " + std::to_string(index) + " is not 1 to 56 or automatic");
}

}  // namespace

Range::Range(std::shared_ptr<SheetData> s, int r1, int c1, int r2, int c2)
    : sheet_(std::move(s)), r1_(r1), c1_(c1), r2_(r2), c2_(c2) {}

// Gate for methods that touch the sheet. The handle shares ownership of the sheet data, so the
// data can outlive its workbook; a null book is how that shows, and it is reported as an error
// before the styles or strings behind it are used.
SheetData& Range::Live() const {
  if (!sheet_ || !sheet_->book) throw ESheetError("Range: the worksheet is no longer open");
  return *sheet_;
}

// Builds the place named in error messages, such as Sheet1!B2 for one cell or Sheet1!B2:C5 for an
// area. It copes with a missing sheet by leaving the name empty, so it can be called while
// reporting a failure.
AnsiString Range::Where() const {
  AnsiString a = ColumnLetters(c1_) + std::to_string(r1_);
  if (r1_ != r2_ || c1_ != c2_) a += ":" + ColumnLetters(c2_) + std::to_string(r2_);
  return (sheet_ ? sheet_->name : AnsiString()) + "!" + a;
}

AnsiString Range::Address() const { return AreaAddress(Area{r1_, c1_, r2_, c2_}); }

CellValue Range::Value() const {
  SheetData& s = Live();
  try {
    // Only the top left cell is read, however large the range is. An error raised while reading is
    // raised again with the range's place in front, as the reader's own message need not name it.
    return ReadCell(s, r1_, c1_);
  } catch (const ESheetError& e) {
    Fail(Where(), e.Message);
  }
}

// Writes text as if typed into each cell of the range, so it may end up as text, a Boolean, a
// number or a date. The outcome is decided cell by cell, because a cell's existing number format
// takes part in it.
void Range::SetValue(const AnsiString& typed) {
  SheetData& s = Live();
  if (CharCount(typed) > kMaxTextChars) Fail(Where(), "Value: a cell holds at most 32767 characters");
  Styles& st = s.book->styles;
  for (int r = r1_; r <= r2_; ++r) {
    for (int c = c1_; c <= c2_; ++c) {
      Cell& cell = s.At(r, c);
      const XfData& xf = st.xfs.items[cell.style];
      if (typed.empty()) {
        // Clearing changes the kind alone; the cell stays and keeps its style, so borders and
        // fills survive.
        cell.kind = CellKind::Empty;
        continue;
      }
      // A cell formatted as text ("@") takes the input as it stands. Parsing it would turn an
      // entry such as 007 into the number 7.
      if (xf.numFmt != 0 && st.numFmts.items[xf.numFmt] == "@") {
        cell.kind = CellKind::Text;
        cell.v.index = s.book->strings.Intern(ToUtf8(typed));
        continue;
      }
      AnsiString fmt;
      CellValue v = ParseTyped(typed, fmt);
      if (v.kind == CellValue::Text) {
        cell.kind = CellKind::Text;
        cell.v.index = s.book->strings.Intern(ToUtf8(v.text));
      } else if (v.kind == CellValue::Boolean) {
        cell.kind = CellKind::Boolean;
        cell.v.index = v.number != 0;
      } else {
        cell.kind = CellKind::Number;
        cell.v.number = v.number;
        // The format that parsing suggests is taken only by a cell whose number format is still 0,
        // so a format chosen earlier is not overwritten by typing a new value.
        if (!fmt.empty() && xf.numFmt == 0) {
          XfData x = xf;
          x.numFmt = st.numFmts.Intern(fmt);
          cell.style = st.xfs.Intern(x);
        }
      }
    }
  }
}

void Range::SetValueUtf8(std::string_view utf8) {
  // Text that CP932 can hold goes through the typed path, so "12" arriving as UTF-8 becomes the
  // number 12 just as it would when typed.
  if (Cp932Holds(utf8)) {
    SetValue(ToCp932(utf8));
    return;
  }
  // A text CP932 cannot hold is no number or date: it stays text as it came.
  SetValue(CellValue::OfUtf8(utf8));
}

void Range::SetValue(double number) {
  // Infinity and NaN are refused before any cell is touched, which leaves the range as it was on
  // failure.
  if (!std::isfinite(number)) Fail(Where(), "Value: not a finite number");
  SheetData& s = Live();
  for (int r = r1_; r <= r2_; ++r)
    for (int c = c1_; c <= c2_; ++c) {
      Cell& cell = s.At(r, c);
      cell.kind = CellKind::Number;
      cell.v.number = number;
    }
}

// Writes a value whose kind is already known. Unlike the typed overload it does not parse text: a
// Text value "12" stays text. Empty and Number pass on to the other overloads; the remaining kinds
// are written here.
void Range::SetValue(const CellValue& v) {
  SheetData& s = Live();
  Styles& st = s.book->styles;
  switch (v.kind) {
    case CellValue::Empty: SetValue(AnsiString()); return;
    case CellValue::Number: SetValue(v.number); return;
    case CellValue::Text: {
      if (CharCount(v.text) > kMaxTextChars) Fail(Where(), "Value: a cell holds at most 32767 characters");
      // The UTF-8 form is preferred when present, because it holds characters the CP932 text
      // cannot. The string is interned once and its index shared by all cells of the range.
      const std::string utf8 = v.unicode.empty() ? ToUtf8(v.text) : ValidUtf8(v.unicode);
      const uint32_t id = utf8.empty() ? 0 : s.book->strings.Intern(utf8);
      for (int r = r1_; r <= r2_; ++r)
        for (int c = c1_; c <= c2_; ++c) {
          Cell& cell = s.At(r, c);
          cell.kind = utf8.empty() ? CellKind::Empty : CellKind::Text;
          if (!utf8.empty()) cell.v.index = id;
        }
      return;
    }
    case CellValue::Date: {
      SetValue(v.number);
      double whole;
      // Picks a default format from the serial number: 45000 has no fraction and gets yyyy/m/d,
      // 45000.5 gets yyyy/m/d h:mm, and 0.5 lies below 1, has no day part, and gets h:mm:ss.
      AnsiString fmt = std::modf(v.number, &whole) == 0 ? "yyyy/m/d" : "yyyy/m/d h:mm";
      if (v.number < 1) fmt = "h:mm:ss";
      for (int r = r1_; r <= r2_; ++r)
        for (int c = c1_; c <= c2_; ++c) {
          Cell& cell = s.At(r, c);
          // The numbers were written above; this pass adds the date format where a cell has none
          // yet and leaves formatted cells alone.
          if (st.xfs.items[cell.style].numFmt != 0) continue;
          XfData x = st.xfs.items[cell.style];
          x.numFmt = st.numFmts.Intern(fmt);
          cell.style = st.xfs.Intern(x);
        }
      return;
    }
    case CellValue::Boolean:
      for (int r = r1_; r <= r2_; ++r)
        for (int c = c1_; c <= c2_; ++c) {
          Cell& cell = s.At(r, c);
          cell.kind = CellKind::Boolean;
          cell.v.index = v.number != 0;
        }
      return;
    case CellValue::Error: Fail(Where(), "Value: an error value cannot be written");
  }
}

void Range::SetFormula(const AnsiString& formula) {
  SheetData& s = Live();
  if (formula.empty() || formula[0] != '=') Fail(Where(), "Formula: a formula starts with \"=\"");
  // Formula text is stored without the leading "=", and Formula puts it back when reading.
  std::string text = formula.substr(1);
  ParsedFormula parsed;
  if (!ParseFormula(text, parsed)) Fail(Where(), "Formula: the model computes SUM and AVERAGE of cell ranges only: " + formula);
  for (int r = r1_; r <= r2_; ++r)
    for (int c = c1_; c <= c2_; ++c) {
      for (const Area& a : parsed.args)
        if (a.Contains(r, c)) Fail(Where(), "Formula: " + formula + " refers to its own cell");
      Cell& cell = s.At(r, c);
      // Each cell gets its own entry, shifted by its distance from the top left cell: a formula
      // set on B2:B4 is shifted by 0, 1 and 2 rows. The entry is appended first, so the cell's
      // index is the new size less one.
      s.formulas.push_back(FormulaData{ShiftFormula(text, r - r1_, c - c1_)});
      cell.kind = CellKind::Formula;
      cell.v.index = static_cast<uint32_t>(s.formulas.size() - 1);
    }
}

// Returns the formula of the top left cell with its "=", or the displayed text when that cell
// holds no formula.
AnsiString Range::Formula() const {
  SheetData& s = Live();
  const Cell* cell = s.Find(r1_, c1_);
  if (cell && cell->kind == CellKind::Formula) return "=" + s.formulas[cell->v.index].text;
  return Text();
}

AnsiString Range::Text() const {
  SheetData& s = Live();
  // The value is read before the check for a missing cell, so a closed sheet or a read error is
  // reported rather than hidden behind an empty text.
  CellValue v = Value();
  const Cell* cell = s.Find(r1_, c1_);
  if (!cell) return {};
  return FormatValue(FormatOf(s, *cell), v);
}

Range Range::EntireRow() const { return Range(sheet_, r1_, 1, r2_, kMaxCols); }
Range Range::Columns() const { return *this; }
Range Range::Cells(int row, int col) const {
  // Positions count from 1 and are relative to the top left cell: on a range starting at C5,
  // Cells(2, 3) is E6. The result may lie outside this range, as only the sheet's limits are
  // checked.
  int r = r1_ + row - 1, c = c1_ + col - 1;
  if (r < 1 || r > kMaxRows || c < 1 || c > kMaxCols) Fail(Where(), "Cells: outside the sheet");
  return Range(sheet_, r, c, r, c);
}

Worksheet Range::Parent() const {
  Live();
  return Worksheet(sheet_);
}

void Range::Copy(const Range& destination) const {
  // Rows below the last used one are cut off, so copying whole columns does not walk the entire
  // sheet. The inner max keeps at least one row: with the last used row at 40, a range starting at
  // row 50 still copies row 50. Of the destination only the top left cell counts.
  SheetData& from = Live();
  SheetData& to = destination.Live();
  CopyArea(from, Area{r1_, c1_, std::min(r2_, std::max(from.LastRow(), r1_)), c2_}, to, destination.r1_, destination.c1_,
           WholeRows(Area{r1_, c1_, r2_, c2_}));
}

namespace {

// Puts one cell's content and style at another position. With neither cell made it does nothing,
// which keeps empty areas empty; with only the target made, the target is reset to a blank cell.
// The source stays as it is, and Delete overwrites it on a later step.
void MoveCell(SheetData& s, int fr, int fc, int tr, int tc) {
  const Cell* src = s.Find(fr, fc);
  if (!src && !s.Find(tr, tc)) return;
  Cell copy = src ? *src : Cell{};
  if (copy.kind == CellKind::Formula) {
    // The moved formula gets a new entry shifted by the distance of the move, leaving the source
    // cell's entry untouched.
    s.formulas.push_back(FormulaData{ShiftFormula(s.formulas[copy.v.index].text, tr - fr, tc - fc)});
    copy.v.index = static_cast<uint32_t>(s.formulas.size() - 1);
  }
  s.At(tr, tc) = copy;
}

}  // namespace

// Removes the area and closes the gap, moving cells up or left. Merges are settled first, from the
// old positions; whole rows are then erased as rows, while other areas are shifted cell by cell
// through MoveCell.
void Range::Delete() {
  SheetData& s = Live();
  Area a{r1_, c1_, r2_, c2_};
  const int n = r2_ - r1_ + 1, m = c2_ - c1_ + 1;
  // Whole rows close upwards and whole columns to the left. Otherwise the shape decides: B2:D3 is
  // 2 rows by 3 columns and closes upwards, B2:B6 is 5 by 1 and closes to the left.
  bool up = WholeRows(a) || (!WholeColumns(a) && n <= m);
  std::vector<Area> merges;
  for (const Area& g : s.merges) {
    // Merges touching the deleted area are dropped. Of the rest, those lying wholly within the
    // band of cells that moves go along with it.
    if (g.Overlaps(a)) continue;
    Area k = g;
    if (up && g.r1 > r2_ && g.c1 >= c1_ && g.c2 <= c2_) k.r1 -= n, k.r2 -= n;
    if (!up && g.c1 > c2_ && g.r1 >= r1_ && g.r2 <= r2_) k.c1 -= m, k.c2 -= m;
    merges.push_back(k);
  }
  s.merges = merges;
  if (up && WholeRows(a)) {
    s.rows.Erase(r1_, r2_);
    std::vector<int> breaks;
    for (int b : s.rowBreaks) {
      if (b >= r1_ && b <= r2_) continue;
      // Breaks inside the deleted rows go, later ones follow their rows: with rows 3 to 5 deleted,
      // a break at 10 becomes 7.
      breaks.push_back(b > r2_ ? b - n : b);
    }
    s.rowBreaks = breaks;
    // Formulas of rows that moved up keep pointing at the cells that moved with them.
    s.rows.ForEach(r1_, kMaxRows, [&](int, auto& row) {
      row.ForEach([&](int, Cell& cell) {
        if (cell.kind != CellKind::Formula) return;
        s.formulas.push_back(FormulaData{ShiftFormula(s.formulas[cell.v.index].text, -n, 0)});
        cell.v.index = static_cast<uint32_t>(s.formulas.size() - 1);
      });
    });
    return;
  }
  // The rows made are visited, each with the row it takes its cells from.
  std::vector<int> visit;
  // Lists the rows to work on before moving anything, since MoveCell can make rows and must not do
  // so during the walk. Example for rows 3 and 4 closing upwards, with rows 3 and 9 made: row 9
  // adds its target 7 and itself, so the list is 3, 7, 9. Row 7 takes the cells of 9, while 3 and
  // 9 find nothing below and are blanked.
  s.rows.ForEach(r1_, up ? kMaxRows : r2_, [&](int r, const auto&) {
    if (up && r - n >= r1_) visit.push_back(r - n);
    visit.push_back(r);
  });
  // Ascending order matters: a row has to be read by the row n above it before it is itself
  // overwritten.
  std::sort(visit.begin(), visit.end());
  visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
  if (up) {
    for (int r : visit)
      for (int c = c1_; c <= c2_; ++c) {
        if (r + n <= kMaxRows) MoveCell(s, r + n, c, r, c);
        else if (s.Find(r, c)) s.At(r, c) = Cell{};
      }
    return;
  }
  // Columns run from left to right for the same reason, and go on to the sheet's edge because
  // everything to the right of the area moves. Cells within m columns of the edge have no source
  // and are blanked.
  for (int r : visit)
    for (int c = c1_; c <= kMaxCols; ++c) {
      if (c + m <= kMaxCols) MoveCell(s, r, c + m, r, c);
      else if (s.Find(r, c)) s.At(r, c) = Cell{};
    }
}

void Range::Select() const { Live().selection = Area{r1_, c1_, r2_, c2_}; }

AnsiString Range::NumberFormat() const {
  SheetData& s = Live();
  return s.book->styles.numFmts.items[XfAt(s, r1_, c1_).numFmt].code;
}
AnsiString Range::NumberFormatLocal() const {
  AnsiString f = NumberFormat();
  return IsGeneral(f) ? rtl::Utf8ToCp932("G/標準") : f;
}

void Range::SetNumberFormat(const AnsiString& format) {
  SheetData& s = Live();
  if (format.size() > 255) Fail(Where(), "NumberFormat: longer than 255 characters");
  // The spellings IsGeneral recognises are stored as one "General" entry, so they share a single
  // format.
  uint32_t id = s.book->styles.numFmts.Intern(IsGeneral(format) ? AnsiString("General") : format);
  ChangeStyle(s, Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.numFmt = id; });
}
void Range::SetNumberFormatLocal(const AnsiString& format) { SetNumberFormat(format); }

std::string Range::NumberFormatUtf8() const {
  SheetData& s = Live();
  return FileCodeOf(s.book->styles.numFmts.items[XfAt(s, r1_, c1_).numFmt]);
}

void Range::SetNumberFormatUtf8(const std::string& fileCode) {
  SheetData& s = Live();
  // Counts characters rather than bytes by leaving out UTF-8 continuation bytes, whose top two
  // bits are 10. "0円" is 4 bytes long but counts as 2.
  if (std::count_if(fileCode.begin(), fileCode.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }) > 255)
    Fail(Where(), "NumberFormat: longer than 255 characters");
  const NumFmtData f = NumFmtOfFile(fileCode);
  // With no separate file code the plain code says everything, and the common setter handles it.
  // Otherwise the whole record is interned, so that the file code is kept with it.
  if (f.fileCode.empty()) {
    SetNumberFormat(f.code);
    return;
  }
  const uint32_t id = s.book->styles.numFmts.Intern(f);
  ChangeStyle(s, Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.numFmt = id; });
}

int Range::HorizontalAlignment() const { return XfAt(Live(), r1_, c1_).hAlign; }
void Range::SetHorizontalAlignment(int align) {
  if (!OneOf(align, {1, -4131, -4108, -4152, 5, -4130, 7, -4117}))
    Fail(Where(), "HorizontalAlignment: unknown value " + std::to_string(align));
  // The check above admits only values that fit 16 bits, so the narrowing cast loses nothing.
  ChangeStyle(Live(), Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.hAlign = static_cast<int16_t>(align); });
}
int Range::VerticalAlignment() const { return XfAt(Live(), r1_, c1_).vAlign; }
void Range::SetVerticalAlignment(int align) {
  if (!OneOf(align, {-4160, -4108, -4107, -4130, -4117}))
    Fail(Where(), "VerticalAlignment: unknown value " + std::to_string(align));
  ChangeStyle(Live(), Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.vAlign = static_cast<int16_t>(align); });
}
bool Range::WrapText() const { return XfAt(Live(), r1_, c1_).wrap; }
void Range::SetWrapText(bool on) {
  ChangeStyle(Live(), Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.wrap = on; });
}
bool Range::ShrinkToFit() const { return XfAt(Live(), r1_, c1_).shrink; }
void Range::SetShrinkToFit(bool on) {
  ChangeStyle(Live(), Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles&) { x.shrink = on; });
}

double Range::ColumnWidth() const {
  double w = Live().colWidths[c1_];
  return w > 0 ? w : kDefaultColumnWidth;
}
void Range::SetColumnWidth(double width) {
  SheetData& s = Live();
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(width >= 0 && width <= 255)) Fail(Where(), "ColumnWidth: a width is 0 to 255 characters");
  for (int c = c1_; c <= c2_; ++c) s.colWidths[c] = width > 0 ? width : -1;  // -1: hidden
}

void Range::AutoFit() const {
  SheetData& s = Live();
  const Styles& st = s.book->styles;
  // One slot per column, starting at -1 for "nothing measured". Columns without a measurable cell
  // keep their present width.
  std::vector<double> best(static_cast<size_t>(c2_ - c1_ + 1), -1.0);
  s.rows.ForEach(r1_, r2_, [&](int r, const auto& row) {
    row.ForEach(c1_, c2_, [&](int c, const Cell& cellRef) {
      const Cell* cell = &cellRef;
      if (cell->kind == CellKind::Empty) return;
      // Merged cells are left out, since their text may spread over several columns and would
      // widen a single one too far.
      bool merged = false;
      for (const Area& g : s.merges)
        if (g.Contains(r, c)) merged = true;
      if (merged) return;
      AnsiString text;
      try {
        text = FormatValue(FormatOf(s, *cell), ReadCell(s, r, c));
      } catch (const ESheetError&) {
        // A cell that cannot be read or formatted is skipped, so one bad cell does not stop the
        // fitting of the others.
        return;
      }
      int w = 0;
      size_t p = 0;
      // The widest line of a multi-line text counts, not the sum of its lines.
      while (p <= text.size()) {
        size_t nl = text.find('\n', p);
        if (nl == std::string::npos) nl = text.size();
        w = std::max(w, DisplayWidth(std::string_view(text).substr(p, nl - p)));
        p = nl + 1;
      }
      const FontData& f = st.fonts.items[st.xfs.items[cell->style].font];
      // Scales the character width by font size against 11 points, adds 5 percent for bold and a
      // fixed margin. Ten characters at 11 points give 10.63, or 11.13 in bold; rounding up to
      // eighths below makes these 10.75 and 11.25.
      double width = w * f.size / 11.0 * (f.bold ? 1.05 : 1.0) + 0.63;
      best[c - c1_] = std::max(best[c - c1_], width);
    });
  });
  for (int c = c1_; c <= c2_; ++c)
    if (best[c - c1_] > 0) s.colWidths[c] = std::min(255.0, std::ceil(best[c - c1_] * 8) / 8);
}

// The qualified name is needed because inside Range the plain name Font means this method, not the
// class. The same goes for the accessors below.
Font Range::Font() const { return spreadsheet::Font(*this); }
Characters Range::Characters() const { return spreadsheet::Characters(*this); }
Interior Range::Interior() const { return spreadsheet::Interior(*this); }
Border Range::Borders(int index) const {
  if (index < 5 || index > 12) Fail(Where(), "Borders: index " + std::to_string(index) + " is not 5 to 12");
  return Border(*this, index);
}

// Font -----------------------------------------------------------------------------------

Font::Font(const Range& r) : sheet_(r.sheet_), r1_(r.r1_), c1_(r.c1_), r2_(r.r2_), c2_(r.c2_) {}
Characters::Characters(const Range& r) : sheet_(r.sheet_), r1_(r.r1_), c1_(r.c1_), r2_(r.r2_), c2_(r.c2_) {}
// Yields the font of the whole cells: the range is rebuilt from the stored corners, so changes
// made through Characters apply to all of their text.
class Font Characters::Font() const { return spreadsheet::Font(Range(sheet_, r1_, c1_, r2_, c2_)); }

namespace {

// Changes one property of the fonts in an area and keeps the others. Each distinct style has its
// font copied, changed by fn and interned, and ChangeStyle then interns the style that refers to
// it; cells of different sizes thus stay different when made bold.
template <class Fn>
void ChangeFont(const Range& r, SheetData& s, const Area& a, Fn fn) {
  (void)r;
  ChangeStyle(s, a, [&](XfData& x, Styles& st) {
    FontData f = st.fonts.items[x.font];
    fn(f);
    x.font = st.fonts.Intern(f);
  });
}

const FontData& FontAt(const SheetData& s, int r, int c) { return s.book->styles.fonts.items[XfAt(s, r, c).font]; }

SheetData& LiveSheet(const std::shared_ptr<SheetData>& s, const char* what) {
  if (!s || !s->book) throw ESheetError(std::string(what) + ": the worksheet is no longer open");
  return *s;
}

}  // namespace

double Font::Size() const { return FontAt(LiveSheet(sheet_, "Font"), r1_, c1_).size; }
void Font::SetSize(double points) {
  SheetData& s = LiveSheet(sheet_, "Font");
  Range r(sheet_, r1_, c1_, r2_, c2_);
  if (!(points >= 1 && points <= 409)) Fail(r.Where(), "Font.Size: a size is 1 to 409 points");
  ChangeFont(r, s, Area{r1_, c1_, r2_, c2_}, [&](FontData& f) { f.size = points; });
}
AnsiString Font::Name() const { return FontAt(LiveSheet(sheet_, "Font"), r1_, c1_).name; }
void Font::SetName(const AnsiString& name) {
  SheetData& s = LiveSheet(sheet_, "Font");
  Range r(sheet_, r1_, c1_, r2_, c2_);
  if (name.empty() || name.size() > 62) Fail(r.Where(), "Font.Name: a font name is 1 to 31 characters");
  ChangeFont(r, s, Area{r1_, c1_, r2_, c2_}, [&](FontData& f) { f.name = name; });
}
int Font::ColorIndex() const { return FontAt(LiveSheet(sheet_, "Font"), r1_, c1_).colorIndex; }
void Font::SetColorIndex(int index) {
  SheetData& s = LiveSheet(sheet_, "Font");
  Range r(sheet_, r1_, c1_, r2_, c2_);
  CheckColor(index, r.Where(), "Font.ColorIndex", false);
  ChangeFont(r, s, Area{r1_, c1_, r2_, c2_}, [&](FontData& f) { f.colorIndex = index; });
}
bool Font::Bold() const { return FontAt(LiveSheet(sheet_, "Font"), r1_, c1_).bold; }
void Font::SetBold(bool on) {
  SheetData& s = LiveSheet(sheet_, "Font");
  ChangeFont(Range(sheet_, r1_, c1_, r2_, c2_), s, Area{r1_, c1_, r2_, c2_}, [&](FontData& f) { f.bold = on; });
}
bool Font::Italic() const { return FontAt(LiveSheet(sheet_, "Font"), r1_, c1_).italic; }
void Font::SetItalic(bool on) {
  SheetData& s = LiveSheet(sheet_, "Font");
  ChangeFont(Range(sheet_, r1_, c1_, r2_, c2_), s, Area{r1_, c1_, r2_, c2_}, [&](FontData& f) { f.italic = on; });
}

// Interior -------------------------------------------------------------------------------

Interior::Interior(const Range& r) : sheet_(r.sheet_), r1_(r.r1_), c1_(r.c1_), r2_(r.r2_), c2_(r.c2_) {}

int Interior::ColorIndex() const {
  const SheetData& s = LiveSheet(sheet_, "Interior");
  return s.book->styles.fills.items[XfAt(s, r1_, c1_).fill].colorIndex;
}
void Interior::SetColorIndex(int index) {
  SheetData& s = LiveSheet(sheet_, "Interior");
  Range r(sheet_, r1_, c1_, r2_, c2_);
  CheckColor(index, r.Where(), "Interior.ColorIndex", true);
  ChangeStyle(s, Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles& st) {
    FillData f = st.fills.items[x.fill];
    f.colorIndex = index;
    // Colour and pattern are kept in step: removing the colour removes the pattern, and giving a
    // colour to an unfilled cell switches it to pattern 1. A pattern already set is kept under the
    // new colour.
    if (index == -4142) f.pattern = -4142;
    else if (f.pattern == -4142) f.pattern = 1;
    x.fill = st.fills.Intern(f);
  });
}
int Interior::Pattern() const {
  const SheetData& s = LiveSheet(sheet_, "Interior");
  return s.book->styles.fills.items[XfAt(s, r1_, c1_).fill].pattern;
}
void Interior::SetPattern(int pattern) {
  SheetData& s = LiveSheet(sheet_, "Interior");
  Range r(sheet_, r1_, c1_, r2_, c2_);
  if (!OneOf(pattern, {1, -4142, -4105, -4124, -4125, -4126, 17, 18}))
    Fail(r.Where(), "Interior.Pattern: unsupported pattern " + std::to_string(pattern));
  ChangeStyle(s, Area{r1_, c1_, r2_, c2_}, [&](XfData& x, Styles& st) {
    FillData f = st.fills.items[x.fill];
    // Automatic is stored as pattern 1, so reading the pattern back gives 1 and not -4105.
    f.pattern = pattern == -4105 ? 1 : pattern;
    x.fill = st.fills.Intern(f);
  });
}

// Border ---------------------------------------------------------------------------------

Border::Border(const Range& r, int index)
    : sheet_(r.sheet_), r1_(r.r1_), c1_(r.c1_), r2_(r.r2_), c2_(r.c2_), index_(index) {}

namespace {

// The cells an edge of a range lies on, and which of their edges it is.
struct EdgePart {
  Area area;
  EdgeData BorderData::*edge;
};

// Maps a border index to the cells that store the line and the side they store it on. Inner lines
// belong to the cell before the line: index 12 on B2:D4 gives the bottom edges of B2:D3. A range
// one column wide has no index 11 and one row high has no index 12; the list is then empty, and
// setting such a border does nothing.
std::vector<EdgePart> EdgeParts(int index, const Area& a) {
  switch (index) {
    case 5: return {{a, &BorderData::diagDown}};
    case 6: return {{a, &BorderData::diagUp}};
    case 7: return {{Area{a.r1, a.c1, a.r2, a.c1}, &BorderData::left}};
    case 8: return {{Area{a.r1, a.c1, a.r1, a.c2}, &BorderData::top}};
    case 9: return {{Area{a.r2, a.c1, a.r2, a.c2}, &BorderData::bottom}};
    case 10: return {{Area{a.r1, a.c2, a.r2, a.c2}, &BorderData::right}};
    case 11:
      if (a.c1 == a.c2) return {};
      return {{Area{a.r1, a.c1, a.r2, a.c2 - 1}, &BorderData::right}};
    case 12:
      if (a.r1 == a.r2) return {};
      return {{Area{a.r1, a.c1, a.r2 - 1, a.c2}, &BorderData::bottom}};
  }
  return {};
}

template <class Fn>
void ChangeEdge(SheetData& s, int index, const Area& a, Fn fn) {
  for (const EdgePart& p : EdgeParts(index, a))
    ChangeStyle(s, p.area, [&](XfData& x, Styles& st) {
      BorderData b = st.borders.items[x.border];
      // The member pointer selects the side to change; the other sides of the copied border record
      // keep their values.
      fn(b.*(p.edge));
      x.border = st.borders.Intern(b);
    });
}

const EdgeData& EdgeAt(const SheetData& s, int index, const Area& a) {
  // Static because the function returns a reference, which must stay valid when the range has no
  // such edge.
  static const EdgeData kNone;
  std::vector<EdgePart> parts = EdgeParts(index, a);
  if (parts.empty()) return kNone;
  const Area& p = parts[0].area;
  // The first cell of the edge speaks for all of it, so an edge with mixed lines reports the style
  // at its top or left end.
  return s.book->styles.borders.items[XfAt(s, p.r1, p.c1).border].*(parts[0].edge);
}

}  // namespace

void Border::SetLineStyle(int style) {
  SheetData& s = LiveSheet(sheet_, "Borders");
  if (!OneOf(style, {1, -4115, -4118, -4119, 4, 5, 13, -4142}))
    Fail(Range(sheet_, r1_, c1_, r2_, c2_).Where(), "Borders.LineStyle: unknown style " + std::to_string(style));
  ChangeEdge(s, index_, Area{r1_, c1_, r2_, c2_}, [&](EdgeData& e) { e.lineStyle = static_cast<int16_t>(style); });
}
int Border::LineStyle() const { return EdgeAt(LiveSheet(sheet_, "Borders"), index_, Area{r1_, c1_, r2_, c2_}).lineStyle; }
void Border::SetWeight(int weight) {
  SheetData& s = LiveSheet(sheet_, "Borders");
  if (!OneOf(weight, {1, 2, -4138, 4}))
    Fail(Range(sheet_, r1_, c1_, r2_, c2_).Where(), "Borders.Weight: unknown weight " + std::to_string(weight));
  ChangeEdge(s, index_, Area{r1_, c1_, r2_, c2_}, [&](EdgeData& e) {
    e.weight = static_cast<int16_t>(weight);
    // A weight on an edge without a line also draws one, with style 1. Clearing a line must
    // therefore come after setting the weight, not before; a style already chosen, such as -4119,
    // is kept.
    if (e.lineStyle == -4142) e.lineStyle = 1;
  });
}
int Border::Weight() const { return EdgeAt(LiveSheet(sheet_, "Borders"), index_, Area{r1_, c1_, r2_, c2_}).weight; }
void Border::SetColorIndex(int index) {
  SheetData& s = LiveSheet(sheet_, "Borders");
  CheckColor(index, Range(sheet_, r1_, c1_, r2_, c2_).Where(), "Borders.ColorIndex", false);
  // Sets the colour alone. Unlike SetWeight it does not give the edge a line, so an edge without
  // one stays without.
  ChangeEdge(s, index_, Area{r1_, c1_, r2_, c2_}, [&](EdgeData& e) { e.colorIndex = static_cast<int16_t>(index); });
}
int Border::ColorIndex() const { return EdgeAt(LiveSheet(sheet_, "Borders"), index_, Area{r1_, c1_, r2_, c2_}).colorIndex; }

}  // namespace qm::spreadsheet
