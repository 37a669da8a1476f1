/*
 * Stores and reads back a workbook's contents: sparse rows of cells, texts kept once per workbook,
 * and styles held as ids into tables of distinct values. A lookup goes from the sheet to its
 * RowStore page, then to the Row, then to a Cell whose id leads into the workbook's strings and
 * styles or the sheet's formulas. Text and style ids mean something only within their own
 * workbook, so copying to another one translates them. Making rows, cells or texts can move the
 * storage behind earlier references and views, so code that writes while it reads must copy first.
 */
#include "platform/spreadsheet/Model.h"

#include <functional>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace qm::spreadsheet {

namespace {
// The shifts of h make the result depend on the order of mixing, so swapping two field values
// normally gives another hash.
size_t Mix(size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)); }
}  // namespace

template <>
size_t Interner<NumFmtData>::Hash::operator()(const NumFmtData& v) const {
  // Both strings go in because equality compares both: two formats may share a code and differ in
  // fileCode.
  return Mix(std::hash<std::string>()(v.code), std::hash<std::string>()(v.fileCode));
}
template <>
size_t Interner<FontData>::Hash::operator()(const FontData& v) const {
  size_t h = std::hash<std::string>()(v.name);
  h = Mix(h, std::hash<double>()(v.size));
  // Multiplying by 4 leaves the two low bits to bold and italic; bold alone adds 2, italic alone
  // 1.
  return Mix(h, static_cast<size_t>(v.colorIndex) * 4 + v.bold * 2 + v.italic);
}
template <>
size_t Interner<FillData>::Hash::operator()(const FillData& v) const {
  return Mix(static_cast<size_t>(v.colorIndex), static_cast<size_t>(v.pattern));
}
template <>
size_t Interner<BorderData>::Hash::operator()(const BorderData& v) const {
  size_t h = 0;
  // An edge is packed into one number: lineStyle from bit 32, weight from bit 16, colorIndex in
  // the low 16 bits. The casts to uint16_t keep a negative value such as -4142 from spreading its
  // sign bits over the neighbouring fields.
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

// The first value interned in an empty table gets id 0, so these calls fix what id 0 means. A
// default XfData, whose ids are 0, and a new Cell, whose style is 0, rely on it; nothing may be
// interned before them.
Styles::Styles() {
  numFmts.Intern(AnsiString("General"));
  fonts.Intern(DefaultFont());
  fills.Intern(FillData{});
  borders.Intern(BorderData{});
  xfs.Intern(XfData{});
}

bool Styles::IsDate(uint32_t numFmt) const {
  if (numFmt == 0) return false;
  // Formats interned since the last call get -1 here, while answers already worked out stay, as a
  // format keeps its id. The cache is mutable, so this const method does write.
  if (dateFormats.size() <= numFmt) dateFormats.resize(numFmts.items.size(), -1);
  if (dateFormats[numFmt] < 0) dateFormats[numFmt] = IsDateFormat(numFmts.items[numFmt].code) ? 1 : 0;
  return dateFormats[numFmt] == 1;
}

// Looks the text up in a hash table with linear probing and appends it when it is new. The table
// size is a power of two, so the mask replaces a modulo. It is kept at most half full, which
// guarantees the free slot that ends the probing: with 512 texts in 1024 slots, the next call
// doubles it first.
uint32_t StringPool::Intern(std::string_view s) {
  if (slots_.empty() || ends_.size() * 2 >= slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t i = std::hash<std::string_view>()(s) & mask;
  while (slots_[i] != 0) {
    uint32_t id = slots_[i] - 1;
    if (At(id) == s) return id;
    i = (i + 1) & mask;
  }
  // Appending may move the bytes, so a view obtained from At earlier must not be used after this.
  // Only the end is stored, since a text begins where the one before it ends.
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
    // The pooled texts are distinct, so placing an id needs a free slot but no comparison of
    // texts.
    size_t i = std::hash<std::string_view>()(At(id)) & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = id + 1;
  }
  slots_.swap(fresh);
}

// Finds the first run starting after col and steps back to the one that could hold it. With runs
// {3, 2 cells, offset 0} and {40, 1 cell, offset 2}, column 4 gives cells[1], column 40 gives
// cells[2] and column 10 gives null.
const Cell* Row::FindInRuns(int col) const {
  auto it = std::upper_bound(runs.begin(), runs.end(), col, [](int c, const Run& r) { return c < r.first; });
  if (it == runs.begin()) return nullptr;
  --it;
  return col < it->first + it->count ? &cells[it->offset + (col - it->first)] : nullptr;
}

int Row::LastColumn() const {
  if (first == 0) return 0;
  if (runs.empty()) return first + static_cast<int>(cells.size()) - 1;
  return runs.back().first + runs.back().count - 1;
}

// Returns the cell, growing a run or starting one as needed. On either side up to 15 columns may
// lie between: a row holding 1 to 5 is extended by column 20 or 21, while 22 starts a new run. The
// reference holds until the row's cells next grow. When the cell exists, made1 stays above made2,
// so a caller looping over the range does nothing.
Cell& Row::At(int col, int& made1, int& made2) {
  made1 = 1, made2 = 0;
  if (first == 0) {
    first = static_cast<uint16_t>(col);
    cells.assign(1, Cell{});
    made1 = made2 = col;
    return cells[0];
  }
  if (Cell* c = Find(col)) return *c;
  if (runs.empty()) {
    const int end = first + static_cast<int>(cells.size());
    if (col < first && first - col <= kRunGap) {
      cells.insert(cells.begin(), first - col, Cell{});
      made1 = col, made2 = first - 1;
      first = static_cast<uint16_t>(col);
      return cells[0];
    }
    if (col >= end && col - end < kRunGap) {
      size_t need = col - first + 1;
      if (need > cells.capacity() && cells.capacity() < 16) cells.reserve(16);
      cells.resize(need);
      made1 = end, made2 = col;
      return cells.back();
    }
    // The single run was implied by first and cells; it is written out before a second one joins
    // it.
    runs.push_back(Run{first, static_cast<uint16_t>(cells.size()), 0});
  }
  // The runs before and after the column.
  const size_t next = std::upper_bound(runs.begin(), runs.end(), col, [](int c, const Run& r) { return c < r.first; }) -
                      runs.begin();
  // Inserts n cells at index at of cells, on behalf of one run. Later runs have their cells behind
  // that point, so their offsets move along.
  auto grow = [&](size_t run, size_t at, int n) {
    cells.insert(cells.begin() + at, static_cast<size_t>(n), Cell{});
    runs[run].count = static_cast<uint16_t>(runs[run].count + n);
    for (size_t k = run + 1; k < runs.size(); ++k) runs[k].offset += n;
  };
  size_t at;
  if (next > 0 && col - (runs[next - 1].first + runs[next - 1].count) < kRunGap) {
    Run& prev = runs[next - 1];
    const int end = prev.first + prev.count;
    grow(next - 1, prev.offset + prev.count, col - end + 1);
    made1 = end, made2 = col;
    at = runs[next - 1].offset + (col - runs[next - 1].first);
    // Their cells already lie side by side in storage, so joining them only adds the counts.
    if (next < runs.size() && runs[next].first == col + 1) {  // the runs meet
      runs[next - 1].count = static_cast<uint16_t>(runs[next - 1].count + runs[next].count);
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(next));
    }
  } else if (next < runs.size() && runs[next].first - col <= kRunGap) {
    // No joining is needed on this side: a previous run, if there is one, ends at least 16 columns
    // before col, or the branch above would have taken it.
    const int n = runs[next].first - col;
    grow(next, runs[next].offset, n);
    made1 = col, made2 = runs[next].first - 1;
    runs[next].first = static_cast<uint16_t>(col);
    at = runs[next].offset;
  } else {
    // The new run's cell goes where the previous run's cells end. The run is inserted with count 0
    // so that grow both counts its cell and shifts the runs after it.
    at = next > 0 ? runs[next - 1].offset + runs[next - 1].count : 0;
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(next), Run{static_cast<uint16_t>(col), 0, static_cast<uint32_t>(at)});
    grow(next, at, 1);
    made1 = made2 = col;
  }
  // A run may have been added or extended at the left, so first is brought up to date. A row back
  // to one run returns to the form without a run list.
  first = runs.front().first;
  if (runs.size() == 1) runs.clear();
  return cells[at];
}

int RowStore::Page::Index(int offset) const {
  if (offsets.empty()) return -1;
  // Rows that follow one another: the row's place is its distance from the first.
  const int k = offset - offsets.front();
  if (k >= 0 && k < static_cast<int>(offsets.size()) && offsets[k] == offset) return k;
  // Gaps put the row nearer the front than its distance says: in offsets 0, 1, 5 the distance 5 is
  // past the end, and the search finds place 2.
  auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
  return it != offsets.end() && *it == offset ? static_cast<int>(it - offsets.begin()) : -1;
}

const Row* RowStore::Find(int r) const {
  if (r < 1) return nullptr;
  // Row numbers start at 1: row 1024 is offset 1023 of page 0, and row 1025 is offset 0 of page 1.
  const size_t p = static_cast<size_t>(r - 1) / kPageRows;
  if (p >= pages_.size()) return nullptr;
  const Page& page = pages_[p];
  const int k = page.Index((r - 1) % kPageRows);
  return k < 0 ? nullptr : &page.rows[k];
}

// Expects r to be 1 or more; unlike Find, it does not check. Filling a sheet downwards takes the
// append path and skips the search. The returned reference holds only until another row is made,
// as the page's rows may move.
Row& RowStore::At(int r) {
  const size_t p = static_cast<size_t>(r - 1) / kPageRows;
  if (p >= pages_.size()) pages_.resize(p + 1);
  Page& page = pages_[p];
  const int offset = (r - 1) % kPageRows;
  if (page.offsets.empty() || offset > page.offsets.back()) {
    page.offsets.push_back(static_cast<uint16_t>(offset));
    page.rows.emplace_back();
    ++count_;
    return page.rows.back();
  }
  const int k = page.Index(offset);
  if (k >= 0) return page.rows[k];
  const auto at = std::lower_bound(page.offsets.begin(), page.offsets.end(), offset) - page.offsets.begin();
  page.offsets.insert(page.offsets.begin() + at, static_cast<uint16_t>(offset));
  ++count_;
  return *page.rows.emplace(page.rows.begin() + at);
}

int RowStore::Last() const {
  // Pages can be empty, since making a far row also makes the pages before it.
  for (size_t p = pages_.size(); p-- > 0;)
    if (!pages_[p].offsets.empty()) return static_cast<int>(p) * kPageRows + pages_[p].offsets.back() + 1;
  return 0;
}

// Erasing rows 3 to 4 turns row 5 into 3 and row 10 into 8. The sheet's merges and rowBreaks are
// separate lists and are not adjusted here.
void RowStore::Erase(int r1, int r2) {
  if (r1 < 1) r1 = 1;
  if (r2 < r1) return;
  const size_t p1 = static_cast<size_t>(r1 - 1) / kPageRows;
  if (p1 >= pages_.size()) return;
  // The rows from r1 on are taken out and those below r2 put back, moved up.
  std::vector<std::pair<int, Row>> below;
  for (size_t p = p1; p < pages_.size(); ++p) {
    Page& page = pages_[p];
    const int base = static_cast<int>(p) * kPageRows + 1;
    size_t keep = 0;
    while (keep < page.offsets.size() && base + page.offsets[keep] < r1) ++keep;
    for (size_t k = keep; k < page.offsets.size(); ++k) {
      const int r = base + page.offsets[k];
      if (r > r2) below.emplace_back(r - (r2 - r1 + 1), std::move(page.rows[k]));
    }
    // Rows to be put back are subtracted too, because At counts them again.
    count_ -= page.offsets.size() - keep;
    page.offsets.resize(keep);
    page.rows.erase(page.rows.begin() + static_cast<std::ptrdiff_t>(keep), page.rows.end());
  }
  for (auto& [r, row] : below) At(r) = std::move(row);
  while (!pages_.empty() && pages_.back().offsets.empty()) pages_.pop_back();
}

Cell& SheetData::At(int r, int c) {
  Row& row = RowAt(r);
  if (Cell* cell = row.Find(c)) return *cell;
  int made1, made2;
  // The column must lie in 1 to kMaxCols, since colStyles is indexed with it.
  Cell& cell = row.At(c, made1, made2);
  // Cells made by growing the row take the row's or their column's style.
  row.ForEach(made1, made2, [&](int k, Cell& m) { m.style = row.customStyle ? row.style : colStyles[k]; });
  return cell;
}

int SheetData::LastRow() const {
  int last = 0;
  // Rows made and left empty do not count; the last rows made are looked at first.
  for (int hi = rows.Last(); hi > 0 && last == 0; hi -= RowStore::kPageRows) {
    rows.ForEach(std::max(1, hi - RowStore::kPageRows + 1), hi, [&](int r, const Row& row) {
      if (row.first != 0 || row.customHeight || row.customStyle) last = r;
    });
  }
  return last;
}

size_t SheetData::CellCount() const {
  size_t n = 0;
  rows.ForEach([&](int, const Row& row) { n += row.cells.size(); });
  return n;
}

AnsiString SheetData::Where(int r, int c) const { return name + "!" + ColumnLetters(c) + std::to_string(r); }

// Workbooks and sheets are shared and may outlive the application; their back pointers are cleared
// so that they do not point to freed storage.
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

// Text that CP932 can hold is kept in that form alone; other text carries its UTF-8 form beside
// the converted one.
CellValue CellValue::OfUtf8(std::string_view utf8) {
  if (Cp932Holds(utf8)) return OfText(ToCp932(utf8));
  std::string unicode = ValidUtf8(utf8);
  AnsiString text = ToCp932(unicode);
  return {Text, 0, std::move(text), std::move(unicode)};
}

// A cell that was not made reads the same as an empty one. Formulas are computed on each read, and
// a FormulaError becomes an error value; other exceptions pass through to the caller.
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
      // A date is an ordinary number whose format shows dates, so only the type differs and the
      // value stays v.
      return CellValue{st.IsDate(st.xfs.items[cell->style].numFmt) ? CellValue::Date : CellValue::Number, v, {}};
    }
  }
  return {};
}

namespace {

// Maps style ids of one workbook to another's.
uint32_t MapStyle(const Styles& from, Styles& to, uint32_t xf, std::unordered_map<uint32_t, uint32_t>& memo) {
  // The memo belongs to one pair of workbooks, as its keys and values are ids of different tables.
  auto it = memo.find(xf);
  if (it != memo.end()) return it->second;
  XfData x = from.xfs.items[xf];
  // The parts are interned first because the style record must hold the target's ids before it can
  // be looked up there.
  x.numFmt = to.numFmts.Intern(from.numFmts.items[x.numFmt]);
  x.font = to.fonts.Intern(from.fonts.items[x.font]);
  x.fill = to.fills.Intern(from.fills.items[x.fill]);
  x.border = to.borders.Intern(from.borders.items[x.border]);
  uint32_t id = to.xfs.Intern(x);
  memo.emplace(xf, id);
  return id;
}

}  // namespace

// Works in three steps: read the source into lists, clear the destination, write. With wholeRows,
// heights and row styles come along too.
void CopyArea(const SheetData& from, const Area& src, SheetData& to, int destRow, int destCol, bool wholeRows) {
  const bool sameBook = from.book == to.book;
  Styles& toStyles = to.book->styles;
  std::unordered_map<uint32_t, uint32_t> memo;
  auto style = [&](uint32_t xf) { return sameBook ? xf : MapStyle(from.book->styles, toStyles, xf, memo); };
  const int dr = destRow - src.r1, dc = destCol - src.c1;
  // Checked before anything is changed. Copying rows 1 to 10 to row 1048570 would end at 1048579,
  // so it fails.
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
    int r;
    bool customHeight, customStyle;
    float height;
    uint32_t style;
  };
  std::vector<RowInfo> rowInfo;  // of the source's rows made
  from.rows.ForEach(src.r1, src.r2, [&](int r, const Row& row) {
    if (wholeRows) rowInfo.push_back(RowInfo{r, row.customHeight, row.customStyle, row.height, row.style});
    row.ForEach(src.c1, src.c2, [&](int c, const Cell& cell) {
      Item it{r, c, cell, {}};
      // The text is copied out, since interning during the writing step may move the pool's bytes.
      if (cell.kind == CellKind::Text) it.text = from.book->strings.At(cell.v.index);
      if (cell.kind == CellKind::Formula) it.text = ShiftFormula(from.formulas[cell.v.index].text, dr, dc);
      items.push_back(std::move(it));
    });
  });
  std::vector<Area> merges;
  // Only merges lying wholly inside the source are copied; they are collected before the
  // destination's are removed, as both may be the same sheet.
  for (const Area& m : from.merges)
    if (src.r1 <= m.r1 && m.r2 <= src.r2 && src.c1 <= m.c1 && m.c2 <= src.c2)
      merges.push_back(Area{m.r1 + dr, m.c1 + dc, m.r2 + dr, m.c2 + dc});
  // Clear the destination, then write.
  Area dest{src.r1 + dr, src.c1 + dc, src.r2 + dr, src.c2 + dc};
  // Cells the source lacks thus end up empty with style 0. This visits only rows already made and
  // makes none.
  to.rows.ForEach(dest.r1, dest.r2, [&](int, Row& row) {
    row.ForEach(dest.c1, dest.c2, [](int, Cell& cell) { cell = Cell{}; });
    if (wholeRows) {
      row.customHeight = row.customStyle = false;
      row.height = 0;
      row.style = 0;
    }
  });
  std::erase_if(to.merges, [&](const Area& m) { return m.Overlaps(dest); });
  // Rows come before cells, because to.At gives cells it makes in between the row's style.
  for (const RowInfo& info : rowInfo) {
    Row& row = to.RowAt(info.r + dr);
    row.customHeight = info.customHeight;
    row.height = info.height;
    row.customStyle = info.customStyle;
    row.style = info.customStyle ? style(info.style) : 0;
  }
  for (Item& it : items) {
    Cell& cell = to.At(it.r + dr, it.c + dc);
    cell.style = style(it.cell.style);
    cell.kind = it.cell.kind;
    cell.v = it.cell.v;
    if (it.cell.kind == CellKind::Text) {
      cell.v.index = to.book->strings.Intern(it.text);
    } else if (it.cell.kind == CellKind::Formula) {
      // A new entry is appended even within one sheet, because the shifted text may differ;
      // existing formula ids stay valid.
      to.formulas.push_back(FormulaData{it.text});
      cell.v.index = static_cast<uint32_t>(to.formulas.size() - 1);
    }
  }
  for (const Area& m : merges) to.merges.push_back(m);
}

// Returns a sheet that belongs to into but is not yet in its sheets list, still under the source's
// name. Within one workbook the ids stay valid and a plain copy will do; otherwise styles and
// texts are translated.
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
  // CopyArea needs s->book, set above, to reach the target's styles and strings.
  if (last > 0) CopyArea(from, Area{1, 1, last, kMaxCols}, *s, 1, 1, true);
  // Replaces the merges CopyArea added, so none is doubled, and brings in those below the last
  // used row.
  s->merges = from.merges;
  return s;
}

}  // namespace qm::spreadsheet
