// Table looks of Range::AutoFormat: our own tables of fills, fonts, borders and number
// formats for the heading row, the body, the first column and the total row of a range.
// The looks are drawn after the spreadsheet's built-in ones of the same names; none is a
// copy of them, and where one can only be approximated the table says so.
#include <algorithm>
#include <string>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

namespace {

constexpr int kNone = -4142;
constexpr int kAuto = -4105;

// One edge of a part: style 0 draws nothing.
struct Edge {
  int style = 0;
  int weight = 2;
  int color = kAuto;
};

constexpr Edge kThin{1, 2, kAuto};
constexpr Edge kHair{1, 1, kAuto};
constexpr Edge kMedium{1, -4138, kAuto};
constexpr Edge kThick{1, 4, kAuto};
constexpr Edge kDouble{-4119, 4, kAuto};
constexpr Edge kLight{1, 2, 2};    // white: the lit side of a raised block
constexpr Edge kShadow{1, 2, 16};  // grey: its shaded side

// The cells of one part of the table: fill, font and the edges of the part's area
// (top, bottom, left, right; lines between its columns and between its rows).
struct Part {
  int fill = kNone;
  int font = kAuto;
  bool bold = false, italic = false;
  Edge top, bottom, left, right, inV, inH;
  const char* numFmt = nullptr;  // given to numbers still in General
};

struct Look {
  int value;
  Part head, body;
  Part band;          // every other group of bandRows body rows, when bandRows > 0
  int bandRows = 0;
  bool firstColumn = false;  // the body cells of the first column take firstCol
  Part firstCol;
  bool total = false;  // a last row holding a formula takes totalRow
  Part totalRow;
  Part frame;  // only its outer edges: around the whole table
};

const char kComma[] = "#,##0.00";
const char kAccounting[] = "_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ ";
const char kAccountingInt[] = "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ ";

// Members a look leaves out keep their defaults (g++ 12 warns about that even for
// designated initializers).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// The colours are indices of the 56-colour palette (2 white, 11 navy, 13 purple, 15 silver,
// 16 grey, ...).
const Look kLooks[] = {
    // None, and the pivot "no format" on a plain range: the look is removed.
    {.value = kNone},
    {.value = 42},
    // Classic 1: lines above and below the italic heading and above the total; no fills.
    {.value = 1,
     .head = {.italic = true, .top = kThin, .bottom = kThin},
     .total = true,
     .totalRow = {.top = kThin},
     .frame = {.bottom = kThin}},
    // Classic 2: purple heading with white bold names, a silver first column.
    {.value = 2,
     .head = {.fill = 13, .font = 2, .bold = true},
     .firstColumn = true,
     .firstCol = {.fill = 15, .bold = true},
     .total = true,
     .totalRow = {.bold = true, .top = kThin},
     .frame = {.top = kThin, .bottom = kThin, .left = kThin, .right = kThin}},
    // Classic 3: navy heading with white bold italic names over a silver body.
    {.value = 3,
     .head = {.fill = 11, .font = 2, .bold = true, .italic = true},
     .body = {.fill = 15},
     .total = true,
     .totalRow = {.fill = 15, .bold = true, .top = kThin}},
    // Accounting 1: accounting numbers; a single line above and a double line below the total.
    {.value = 4,
     .head = {.bold = true, .italic = true, .bottom = kThin},
     .body = {.numFmt = kAccounting},
     .total = true,
     .totalRow = {.bold = true, .top = kThin, .bottom = kDouble, .numFmt = kAccounting}},
    // Accounting 2: a medium frame line above the heading and below the total.
    {.value = 5,
     .head = {.bold = true, .top = kMedium, .bottom = kThin},
     .body = {.numFmt = kComma},
     .total = true,
     .totalRow = {.bold = true, .top = kThin, .bottom = kMedium, .numFmt = kComma}},
    // Accounting 3: italic heading over a double line; whole-number accounting figures.
    {.value = 6,
     .head = {.italic = true, .bottom = kDouble},
     .body = {.numFmt = kAccountingInt},
     .total = true,
     .totalRow = {.bold = true, .top = kDouble, .numFmt = kAccountingInt}},
    // Accounting 4: bold heading over a medium line, an italic first column.
    {.value = 17,
     .head = {.bold = true, .bottom = kMedium},
     .body = {.numFmt = kComma},
     .firstColumn = true,
     .firstCol = {.italic = true},
     .total = true,
     .totalRow = {.bold = true, .top = kMedium, .numFmt = kComma}},
    // Colour 1: navy heading, first column and total with white bold text.
    {.value = 7,
     .head = {.fill = 11, .font = 2, .bold = true},
     .firstColumn = true,
     .firstCol = {.fill = 11, .font = 2, .bold = true},
     .total = true,
     .totalRow = {.fill = 11, .font = 2, .bold = true}},
    // Colour 2: teal heading and total over a light yellow body.
    {.value = 8,
     .head = {.fill = 14, .font = 2, .bold = true},
     .body = {.fill = 19},
     .total = true,
     .totalRow = {.fill = 14, .font = 2, .bold = true}},
    // Colour 3: dark red heading and total over a tan body.
    {.value = 9,
     .head = {.fill = 9, .font = 2, .bold = true},
     .body = {.fill = 40},
     .total = true,
     .totalRow = {.fill = 9, .font = 2, .bold = true}},
    // List 1: silver bands of two rows under a bold heading.
    {.value = 10,
     .head = {.bold = true, .bottom = kThin},
     .band = {.fill = 15},
     .bandRows = 2,
     .total = true,
     .totalRow = {.bold = true, .top = kThin},
     .frame = {.bottom = kThin}},
    // List 2: dark green heading, light green bands of one row.
    {.value = 11,
     .head = {.fill = 10, .font = 2, .bold = true},
     .band = {.fill = 35},
     .bandRows = 1,
     .total = true,
     .totalRow = {.bold = true, .top = kThin},
     .frame = {.top = kThin, .bottom = kThin, .left = kThin, .right = kThin}},
    // List 3: indigo heading, light turquoise bands of one row, lines between the columns.
    {.value = 12,
     .head = {.fill = 55, .font = 2, .bold = true},
     .body = {.inV = kThin},
     .band = {.fill = 20, .inV = kThin},
     .bandRows = 1,
     .total = true,
     .totalRow = {.bold = true, .top = kDouble, .inV = kThin},
     .frame = {.top = kThin, .bottom = kThin, .left = kThin, .right = kThin}},
    // 3D effects 1: a raised silver block. Approximated: the file stores one line between
    // two cells, so each cell cannot have a lit top and a shaded bottom of its own; the
    // block is lit at its top and left, shaded at its bottom and right, with grey lines
    // between the cells.
    {.value = 13,
     .head = {.fill = 15, .bold = true, .bottom = kShadow, .inV = kShadow},
     .body = {.fill = 15, .inV = kShadow, .inH = kShadow},
     .total = true,
     .totalRow = {.fill = 15, .bold = true, .top = kShadow, .inV = kShadow},
     .frame = {.top = kLight, .bottom = kShadow, .left = kLight, .right = kShadow}},
    // 3D effects 2: a sunken silver body under a raised heading. Approximated as above:
    // the body is shaded at its top and left, lit at its bottom and right.
    {.value = 14,
     .head = {.fill = 15, .bold = true, .top = kLight, .bottom = kShadow, .left = kLight, .right = kShadow,
              .inV = kShadow},
     .body = {.fill = 15, .left = kShadow, .right = kLight, .inV = kLight, .inH = kLight},
     .total = true,
     .totalRow = {.fill = 15, .bold = true, .top = kShadow, .inV = kLight},
     .frame = {.bottom = kLight}},
    // Local formats 1 to 4: grid-ruled tables of the Japanese edition. Approximated: the
    // built-in ones also centre the heading; alignment is left to the caller here.
    {.value = 15,
     .head = {.fill = 15, .bold = true, .bottom = kThin, .inV = kThin},
     .body = {.inV = kThin, .inH = kThin},
     .total = true,
     .totalRow = {.bold = true, .top = kDouble, .inV = kThin},
     .frame = {.top = kThin, .bottom = kThin, .left = kThin, .right = kThin}},
    {.value = 16,
     .head = {.fill = 11, .font = 2, .bold = true, .bottom = kThin, .inV = kThin},
     .body = {.inV = kThin, .inH = kThin},
     .total = true,
     .totalRow = {.bold = true, .top = kThin, .inV = kThin},
     .frame = {.top = kMedium, .bottom = kMedium, .left = kMedium, .right = kMedium}},
    {.value = 19,
     .head = {.bold = true, .bottom = kDouble, .inV = kThin},
     .body = {.inV = kThin, .inH = kHair},
     .total = true,
     .totalRow = {.bold = true, .top = kDouble, .inV = kThin},
     .frame = {.top = kThick, .bottom = kThick, .left = kThick, .right = kThick}},
    {.value = 20,
     .head = {.fill = 35, .bold = true, .bottom = kThin, .inV = kHair},
     .body = {.inV = kHair, .inH = kHair},
     .total = true,
     .totalRow = {.fill = 35, .bold = true, .top = kThin, .inV = kHair},
     .frame = {.top = kThin, .bottom = kThin, .left = kThin, .right = kThin}},
    // Classic pivot table on a plain range. Approximated: a pivot report's field buttons
    // and page area have no counterpart, so it is a ruled table with a silver heading.
    {.value = 31,
     .head = {.fill = 15, .bold = true, .bottom = kThin, .inV = kThin},
     .body = {.inV = kThin},
     .total = true,
     .totalRow = {.bold = true, .top = kThin, .inV = kThin},
     .frame = {.top = kMedium, .bottom = kMedium, .left = kMedium, .right = kMedium}},
};

#pragma GCC diagnostic pop

const Look* FindLook(int value) {
  for (const Look& l : kLooks)
    if (l.value == value) return &l;
  return nullptr;
}

void Draw(const Edge& e, const Border& b) {
  if (e.style == 0) return;
  Border x = b;
  x.SetLineStyle(e.style);
  x.SetWeight(e.weight);
  x.SetColorIndex(e.color);
}

// Fill, font and lines of a part over the area.
void Paint(const Worksheet& ws, int r1, int c1, int r2, int c2, const Part& p) {
  if (r1 > r2 || c1 > c2) return;
  const Range area = ws.Range(ws.Cells(r1, c1), ws.Cells(r2, c2));
  if (p.fill != kNone) {
    area.Interior().SetColorIndex(p.fill);
    area.Interior().SetPattern(1);
  }
  Font f = area.Font();
  if (p.font != kAuto) f.SetColorIndex(p.font);
  if (p.bold) f.SetBold(true);
  if (p.italic) f.SetItalic(true);
  Draw(p.top, area.Borders(8));
  Draw(p.bottom, area.Borders(9));
  Draw(p.left, area.Borders(7));
  Draw(p.right, area.Borders(10));
  Draw(p.inV, area.Borders(11));
  Draw(p.inH, area.Borders(12));
}

// The part's number format on the numbers (and formulas) of the area still in General,
// a column's run of such cells at a time. Dates, texts and formats set before stay.
void NumberFormats(const Worksheet& ws, SheetData& s, int r1, int c1, int r2, int c2, const char* format) {
  if (!format) return;
  const Styles& st = s.book->styles;
  auto plain = [&](int r, int c) {
    const Cell* cell = s.Find(r, c);
    return cell && (cell->kind == CellKind::Number || cell->kind == CellKind::Formula) &&
           st.xfs.items[cell->style].numFmt == 0;
  };
  for (int c = c1; c <= c2; ++c)
    for (int r = r1; r <= r2;) {
      if (!plain(r, c)) {
        ++r;
        continue;
      }
      int end = r;
      while (end < r2 && plain(end + 1, c)) ++end;
      ws.Range(ws.Cells(r, c), ws.Cells(end, c)).SetNumberFormat(format);
      r = end + 1;
    }
}

bool HoldsFormula(const SheetData& s, int r, int c1, int c2) {
  for (int c = c1; c <= c2; ++c) {
    const Cell* cell = s.Find(r, c);
    if (cell && cell->kind == CellKind::Formula) return true;
  }
  return false;
}

}  // namespace

// The first row is the heading. With three rows or more, a last row holding a formula is
// the total row. Whole columns are taken as far as the sheet's used rows. The range's
// earlier fills, borders, bold, italic and font colours are replaced; font names and sizes,
// alignments and the number formats already set are kept. Then, as the spreadsheet's own
// AutoFormat does, the columns are fitted to the range's cells (not for the two "no
// format" values).
void Range::AutoFormat(int format) const {
  SheetData& s = Live();
  const Look* look = FindLook(format);
  if (!look)
    Fail(Where(), "AutoFormat: " + std::to_string(format) +
                      " is not a table format (-4142 none, 1 to 17, 19, 20, 31 or 42)");
  const int r1 = r1_, c1 = c1_, c2 = c2_;
  const int r2 = std::max(r1, std::min(r2_, s.LastRow()));
  const Worksheet ws = Parent();
  const Range all = ws.Range(ws.Cells(r1, c1), ws.Cells(r2, c2));

  all.Interior().SetColorIndex(kNone);
  for (int edge = 7; edge <= 12; ++edge) all.Borders(edge).SetLineStyle(kNone);
  class Font f = all.Font();
  f.SetBold(false);
  f.SetItalic(false);
  f.SetColorIndex(kAuto);

  const bool total = look->total && r2 - r1 >= 2 && HoldsFormula(s, r2, c1, c2);
  const int bodyEnd = total ? r2 - 1 : r2;
  Paint(ws, r1 + 1, c1, bodyEnd, c2, look->body);
  if (look->bandRows > 0)
    for (int r = r1 + 1 + look->bandRows; r <= bodyEnd; r += 2 * look->bandRows)
      Paint(ws, r, c1, std::min(bodyEnd, r + look->bandRows - 1), c2, look->band);
  if (look->firstColumn && c2 > c1) Paint(ws, r1 + 1, c1, bodyEnd, c1, look->firstCol);
  Paint(ws, r1, c1, r1, c2, look->head);
  if (total) Paint(ws, r2, c1, r2, c2, look->totalRow);
  Part frame;
  frame.top = look->frame.top;
  frame.bottom = look->frame.bottom;
  frame.left = look->frame.left;
  frame.right = look->frame.right;
  Paint(ws, r1, c1, r2, c2, frame);

  NumberFormats(ws, s, r1 + 1, c1, bodyEnd, c2, look->body.numFmt);
  if (total) NumberFormats(ws, s, r2, c1, r2, c2, look->totalRow.numFmt);
  if (format != kNone && format != 42) all.Columns().AutoFit();
}

}  // namespace qm::spreadsheet
