#include "platform/spreadsheet/Model.h"

#include <functional>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace qm::spreadsheet {

namespace {
size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
}  // namespace

template <>
size_t Interner<NumFmtData>::Hash::operator()(const NumFmtData& v) const {
  return Mix(std::hash<std::string>()(v.code), std::hash<std::string>()(v.fileCode));
}
template <>
size_t Interner<FontData>::Hash::operator()(const FontData& v) const {
  size_t h = std::hash<std::string>()(v.name);
  h = Mix(h, std::hash<double>()(v.size));
  return Mix(h, static_cast<size_t>(v.colorIndex) * 4 + v.bold * 2 + v.italic);
}
template <>
size_t Interner<FillData>::Hash::operator()(const FillData& v) const {
  return Mix(static_cast<size_t>(v.colorIndex), static_cast<size_t>(v.pattern));
}
template <>
size_t Interner<BorderData>::Hash::operator()(const BorderData& v) const {
  size_t h = 0;
  for (const EdgeData* e : {&v.left, &v.top, &v.bottom, &v.right, &v.diagDown, &v.diagUp})
    h = Mix(h, (static_cast<size_t>(static_cast<uint16_t>(e->lineStyle)) << 32) ^
                   (static_cast<size_t>(static_cast<uint16_t>(e->weight)) << 16) ^ static_cast<uint16_t>(e->colorIndex));
  return h;
}
template <>
size_t Interner<XfData>::Hash::operator()(const XfData& v) const {
  size_t h = Mix(v.numFmt, v.font);
  h = Mix(h, v.fill);
  h = Mix(h, v.border);
  return Mix(h, (static_cast<size_t>(static_cast<uint16_t>(v.hAlign)) << 20) ^
                    (static_cast<size_t>(static_cast<uint16_t>(v.vAlign)) << 2) ^ (v.wrap * 2 + v.shrink));
}

const FontData& DefaultFont() {
  static const FontData f{rtl::Utf8ToCp932("ＭＳ Ｐゴシック"), 11, -4105, false, false};
  return f;
}

Styles::Styles() {
  numFmts.Intern(AnsiString("General"));
  fonts.Intern(DefaultFont());
  fills.Intern(FillData{});
  borders.Intern(BorderData{});
  xfs.Intern(XfData{});
}

bool Styles::IsDate(uint32_t numFmt) const {
  if (numFmt == 0) return false;
  if (dateFormats.size() <= numFmt) dateFormats.resize(numFmts.items.size(), -1);
  if (dateFormats[numFmt] < 0) dateFormats[numFmt] = IsDateFormat(numFmts.items[numFmt].code) ? 1 : 0;
  return dateFormats[numFmt] == 1;
}

uint32_t StringPool::Intern(std::string_view s) {
  if (slots_.empty() || ends_.size() * 2 >= slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>()(s) & mask;
  while (slots_[i] != 0) {
    uint32_t id = slots_[i] - 1;
    if (At(id) == s) return id;
    i = (i + 1) & mask;
  }
  bytes_.append(s);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  uint32_t id = static_cast<uint32_t>(ends_.size() - 1);
  slots_[i] = id + 1;
  return id;
}

void StringPool::Grow() {
  std::vector<uint32_t> fresh(slots_.empty() ? 1024 : slots_.size() * 2, 0);
  size_t mask = fresh.size() - 1;
  for (uint32_t id = 0; id < ends_.size(); ++id) {
    size_t i = std::hash<std::string_view>()(At(id)) & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = id + 1;
  }
  slots_.swap(fresh);
}

Cell& Row::At(int col) {
  if (first == 0) {
    first = static_cast<uint16_t>(col);
    cells.resize(1);
  } else if (col < first) {
    cells.insert(cells.begin(), first - col, Cell{});
    first = static_cast<uint16_t>(col);
  } else if (col >= first + static_cast<int>(cells.size())) {
    size_t need = col - first + 1;
    if (need > cells.capacity() && cells.capacity() < 16) cells.reserve(16);
    cells.resize(need);
  }
  return cells[col - first];
}

Cell& SheetData::At(int r, int c) {
  Row& row = RowAt(r);
  if (row.first != 0 && c >= row.first && c < row.first + static_cast<int>(row.cells.size()))
    return row.cells[c - row.first];
  const int oldFirst = row.first;
  const int oldEnd = row.first + static_cast<int>(row.cells.size());
  row.At(c);
  // Cells made by growing the row take the row's or their column's style.
  const int end = row.first + static_cast<int>(row.cells.size());
  for (int k = row.first; k < end; ++k)
    if (oldFirst == 0 || k < oldFirst || k >= oldEnd) row.cells[k - row.first].style = row.customStyle ? row.style : colStyles[k];
  return row.cells[c - row.first];
}

int SheetData::LastRow() const {
  for (int r = static_cast<int>(rows.size()); r >= 1; --r)
    if (rows[r - 1].first != 0 || rows[r - 1].customHeight || rows[r - 1].customStyle) return r;
  return 0;
}

AnsiString SheetData::Where(int r, int c) const { return name + "!" + ColumnLetters(c) + std::to_string(r); }

ApplicationData::~ApplicationData() {
  for (auto& b : books) {
    b->app = nullptr;
    for (auto& s : b->sheets) s->book = nullptr;
  }
}

void Fail(const AnsiString& where, const std::string& what) { throw ESheetError(where + ": " + what); }

const AnsiString& FormatOf(const SheetData& s, const Cell& cell) {
  const Styles& st = s.book->styles;
  return st.numFmts.items[st.xfs.items[cell.style].numFmt].code;
}

std::string NameUtf8(const SheetData& s) { return s.unicodeName.empty() ? ToUtf8(s.name) : s.unicodeName; }

CellValue CellValue::OfUtf8(std::string_view utf8) {
  if (Cp932Holds(utf8)) return OfText(ToCp932(utf8));
  std::string unicode = ValidUtf8(utf8);
  AnsiString text = ToCp932(unicode);
  return {Text, 0, std::move(text), std::move(unicode)};
}

CellValue ReadCell(const SheetData& s, int r, int c) {
  const Cell* cell = s.Find(r, c);
  if (!cell) return {};
  switch (cell->kind) {
    case CellKind::Empty: return {};
    case CellKind::Text: {
      const std::string_view utf8 = s.book->strings.At(cell->v.index);
      CellValue v = CellValue::OfText(ToCp932(utf8));
      if (!Cp932Holds(utf8)) v.unicode = utf8;
      return v;
    }
    case CellKind::Boolean: return CellValue{CellValue::Boolean, static_cast<double>(cell->v.index), {}};
    case CellKind::Error: return CellValue{CellValue::Error, 0, "#N/A"};
    case CellKind::Number:
    case CellKind::Formula: {
      double v;
      if (cell->kind == CellKind::Number) {
        v = cell->v.number;
      } else {
        try {
          v = FormulaNumber(s, cell->v.index);
        } catch (const FormulaError& e) {
          return CellValue{CellValue::Error, 0, e.code};
        }
      }
      const Styles& st = s.book->styles;
      return CellValue{st.IsDate(st.xfs.items[cell->style].numFmt) ? CellValue::Date : CellValue::Number, v, {}};
    }
  }
  return {};
}

namespace {

// Maps style ids of one workbook to another's.
uint32_t MapStyle(const Styles& from, Styles& to, uint32_t xf, std::unordered_map<uint32_t, uint32_t>& memo) {
  auto it = memo.find(xf);
  if (it != memo.end()) return it->second;
  XfData x = from.xfs.items[xf];
  x.numFmt = to.numFmts.Intern(from.numFmts.items[x.numFmt]);
  x.font = to.fonts.Intern(from.fonts.items[x.font]);
  x.fill = to.fills.Intern(from.fills.items[x.fill]);
  x.border = to.borders.Intern(from.borders.items[x.border]);
  uint32_t id = to.xfs.Intern(x);
  memo.emplace(xf, id);
  return id;
}

}  // namespace

void CopyArea(const SheetData& from, const Area& src, SheetData& to, int destRow, int destCol, bool wholeRows) {
  const bool sameBook = from.book == to.book;
  Styles& toStyles = to.book->styles;
  std::unordered_map<uint32_t, uint32_t> memo;
  auto style = [&](uint32_t xf) { return sameBook ? xf : MapStyle(from.book->styles, toStyles, xf, memo); };
  const int dr = destRow - src.r1, dc = destCol - src.c1;
  if (src.r2 + dr > kMaxRows || src.c2 + dc > kMaxCols)
    Fail(to.Where(destRow, destCol), "the copy does not fit on the sheet");
  // Read everything first: source and destination may overlap.
  struct Item {
    int r, c;
    Cell cell;
    std::string text;
  };
  std::vector<Item> items;
  struct RowInfo {
    bool customHeight, customStyle;
    float height;
    uint32_t style;
  };
  std::vector<RowInfo> rowInfo;
  for (int r = src.r1; r <= src.r2; ++r) {
    const Row* row = r <= static_cast<int>(from.rows.size()) ? &from.rows[r - 1] : nullptr;
    if (wholeRows) rowInfo.push_back(row ? RowInfo{row->customHeight, row->customStyle, row->height, row->style}
                                         : RowInfo{false, false, 0, 0});
    if (!row || row->first == 0) continue;
    int c1 = std::max<int>(src.c1, row->first);
    int c2 = std::min<int>(src.c2, row->first + static_cast<int>(row->cells.size()) - 1);
    for (int c = c1; c <= c2; ++c) {
      const Cell& cell = row->cells[c - row->first];
      Item it{r, c, cell, {}};
      if (cell.kind == CellKind::Text) it.text = from.book->strings.At(cell.v.index);
      if (cell.kind == CellKind::Formula) it.text = ShiftFormula(from.formulas[cell.v.index].text, dr, dc);
      items.push_back(std::move(it));
    }
  }
  std::vector<Area> merges;
  for (const Area& m : from.merges)
    if (src.r1 <= m.r1 && m.r2 <= src.r2 && src.c1 <= m.c1 && m.c2 <= src.c2)
      merges.push_back(Area{m.r1 + dr, m.c1 + dc, m.r2 + dr, m.c2 + dc});
  // Clear the destination, then write.
  Area dest{src.r1 + dr, src.c1 + dc, src.r2 + dr, src.c2 + dc};
  for (int r = dest.r1; r <= std::min(dest.r2, static_cast<int>(to.rows.size())); ++r) {
    Row& row = to.rows[r - 1];
    if (row.first == 0) continue;
    int c1 = std::max<int>(dest.c1, row.first);
    int c2 = std::min<int>(dest.c2, row.first + static_cast<int>(row.cells.size()) - 1);
    for (int c = c1; c <= c2; ++c) row.cells[c - row.first] = Cell{};
  }
  std::erase_if(to.merges, [&](const Area& m) { return m.Overlaps(dest); });
  if (wholeRows) {
    for (int k = 0; k < static_cast<int>(rowInfo.size()); ++k) {
      Row& row = to.RowAt(dest.r1 + k);
      row.customHeight = rowInfo[k].customHeight;
      row.height = rowInfo[k].height;
      row.customStyle = rowInfo[k].customStyle;
      row.style = rowInfo[k].customStyle ? style(rowInfo[k].style) : 0;
    }
  }
  for (Item& it : items) {
    Cell& cell = to.At(it.r + dr, it.c + dc);
    cell.style = style(it.cell.style);
    cell.kind = it.cell.kind;
    cell.v = it.cell.v;
    if (it.cell.kind == CellKind::Text) {
      cell.v.index = to.book->strings.Intern(it.text);
    } else if (it.cell.kind == CellKind::Formula) {
      to.formulas.push_back(FormulaData{it.text});
      cell.v.index = static_cast<uint32_t>(to.formulas.size() - 1);
    }
  }
  for (const Area& m : merges) to.merges.push_back(m);
}

std::shared_ptr<SheetData> CloneSheet(const SheetData& from, WorkbookData& into) {
  auto s = std::make_shared<SheetData>();
  s->book = &into;
  s->name = from.name;
  s->unicodeName = from.unicodeName;
  if (from.book == &into) {
    *s = from;
    s->book = &into;
    s->pivots.clear();  // a copy keeps the tables' cells, not the tables
    return s;
  }
  s->colWidths = from.colWidths;
  std::unordered_map<uint32_t, uint32_t> memo;
  for (int c = 1; c <= kMaxCols; ++c)
    s->colStyles[c] = from.colStyles[c] ? MapStyle(from.book->styles, into.styles, from.colStyles[c], memo) : 0;
  s->rowBreaks = from.rowBreaks;
  s->page = from.page;
  s->selection = from.selection;
  s->frozenRow = from.frozenRow;
  s->frozenCol = from.frozenCol;
  int last = from.LastRow();
  if (last > 0) CopyArea(from, Area{1, 1, last, kMaxCols}, *s, 1, 1, true);
  s->merges = from.merges;
  return s;
}

}  // namespace qm::spreadsheet
