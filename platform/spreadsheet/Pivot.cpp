// Pivot tables: the wizard, the fields, the computed table and the cells it renders.
// The rendered layout is the tabular one (every row field in a column of its own, outer
// labels once per group), without subtotals; grand totals as asked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <unordered_map>

#include "platform/spreadsheet/Cp932Utf8.h"
#include "platform/spreadsheet/PivotModel.h"

namespace qm::spreadsheet {

namespace {

// Excel's captions of the summaries, the totals and the page fields.
struct FunctionInfo {
  // The number callers pass to AddDataField for this summary. PivotFunctionOf searches by it,
  // while InfoOf searches by the function.
  int constant;
  PivotFunction function;
  const char* fileName;
  const char* caption;  // UTF-8
};
// Sum has to stay in the first entry, because InfoOf falls back on it.
const FunctionInfo kFunctions[] = {
    {-4157, PivotFunction::Sum, "sum", "合計"},
    {-4112, PivotFunction::Count, "count", "個数"},
    {-4106, PivotFunction::Average, "average", "平均"},
    {-4136, PivotFunction::Max, "max", "最大値"},
    {-4139, PivotFunction::Min, "min", "最小値"},
    {-4149, PivotFunction::Product, "product", "積"},
    {-4113, PivotFunction::CountNums, "countNums", "数値の個数"},
    {-4155, PivotFunction::StdDev, "stdDev", "標本標準偏差"},
    {-4156, PivotFunction::StdDevP, "stdDevp", "標準偏差"},
    {-4164, PivotFunction::Var, "var", "標本分散"},
    {-4165, PivotFunction::VarP, "varp", "分散"},
};

const FunctionInfo& InfoOf(PivotFunction f) {
  for (const FunctionInfo& i : kFunctions)
    if (i.function == f) return i;
  // Reached when a function has no entry above; its file name and caption are then those of Sum.
  return kFunctions[0];
}

// UTF-8.
constexpr const char* kGrandTotalCaption = "総計";
constexpr const char* kAllItemsCaption = "(すべて)";
constexpr const char* kBlankItemCaption = "(空白)";
constexpr const char* kDataFieldCaption = "データ";
// The leading space is part of the caption: Render appends this straight to a data field's
// caption, as in "合計 / X の合計".
constexpr const char* kTotalOfCaption = " の合計";

// ASCII letters folded, double-byte characters kept whole (CP932).
std::string Folded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The second byte of a double-byte character can have the value of an ASCII letter, so it is
    // copied here and skipped by the loop. Folding it would turn it into another character. A lead
    // byte that ends the string is kept alone.
    if (qm::rtl::IsLeadByte(c) && i + 1 < s.size()) out += s[++i];
  }
  return out;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ASCII letters folded (UTF-8: every other byte is part of a character kept whole).
std::string FoldedUtf8(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// UTF-8 names equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b) {
  // With both ends given, std::equal returns false for names of different length instead of
  // reading past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

// The text of a text value as UTF-8.
std::string Utf8Of(const CellValue& v) { return v.unicode.empty() ? ToUtf8(v.text) : v.unicode; }

// Distinct items: texts case-insensitively (as the cells hold them, in UTF-8), numbers
// and dates by value.
std::string ItemKey(const CellValue& v) {
  char buf[40];
  // The leading letter keeps the kinds apart: the number 1 gives "N1", the text "1" gives "T1" and
  // TRUE gives "B1".
  switch (v.kind) {
    case CellValue::Empty: return "E";
    case CellValue::Number:
    // Seventeen significant digits tell any two different doubles apart. A date and a plain number
    // with the same value share a key and so become one item.
    case CellValue::Date: std::snprintf(buf, sizeof buf, "N%.17g", v.number); return buf;
    // ReadSource builds this same form itself for pooled texts; the two must change together or
    // equal texts would split into two items.
    case CellValue::Text: return "T" + FoldedUtf8(Utf8Of(v));
    case CellValue::Boolean: return v.number != 0 ? "B1" : "B0";
    case CellValue::Error: return "X" + v.text;
  }
  return "E";
}

// Ascending as the spreadsheet sorts: numbers, texts, logical values, errors, blanks.
int Rank(const CellValue& v) {
  switch (v.kind) {
    case CellValue::Number:
    case CellValue::Date: return 0;
    case CellValue::Text: return 1;
    case CellValue::Boolean: return 2;
    case CellValue::Error: return 3;
    case CellValue::Empty: return 4;
  }
  return 4;
}

// A strict ordering for sorting items: first by the rank of the kind, then within the kind.
bool ItemLess(const CellValue& a, const CellValue& b) {
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb;
  // Texts compare by their folded bytes first. The exact bytes and then the UTF-8 settle ties, so
  // the order does not depend on which text was met first.
  if (ra == 1) {
    std::string fa = Folded(a.text), fb = Folded(b.text);
    if (fa != fb) return fa < fb;
    if (a.text != b.text) return a.text < b.text;
    return Utf8Of(a) < Utf8Of(b);  // texts apart only in characters CP932 cannot hold
  }
  if (ra == 3) return a.text < b.text;
  // Numbers and dates compare together by value, and logical values come here as well, compared
  // through their number.
  return a.number < b.number;
}

// The text of a heading cell, UTF-8.
std::string HeadingText(const CellValue& v) {
  // Fifteen digits keep a heading such as 0.1 from reading 0.10000000000000001. A date heading
  // gives its serial number, not a formatted date. An empty heading gives an empty text, which
  // ReadSource refuses.
  char buf[40];
  switch (v.kind) {
    case CellValue::Text: return Utf8Of(v);
    case CellValue::Error: return v.text;
    case CellValue::Number:
    case CellValue::Date: std::snprintf(buf, sizeof buf, "%.15g", v.number); return buf;
    case CellValue::Boolean: return v.number != 0 ? "TRUE" : "FALSE";
    case CellValue::Empty: return {};
  }
  return {};
}

// The running summary of one cell of the table.
struct Summary {
  // Here count takes in every value that is not empty, nums just numbers and dates. The other
  // members cover the nums values: mean is their running mean and m2 the sum of their squared
  // distances from it.
  long long count = 0, nums = 0;
  double sum = 0, product = 1, min = 0, max = 0, mean = 0, m2 = 0;
  void Add(const CellValue& v) {
    if (v.kind == CellValue::Empty) return;
    ++count;
    if (v.kind != CellValue::Number && v.kind != CellValue::Date) return;
    const double x = v.number;
    // The first number seeds both limits. Left at their initial 0, a group holding just -5 would
    // report a maximum of 0.
    if (nums == 0) min = max = x;
    min = std::min(min, x);
    max = std::max(max, x);
    ++nums;
    sum += x;
    product *= x;
    // Welford's method gives the variance without storing the values. For 2 and 4: after 2, mean
    // is 2 and m2 is 0; for 4, d is 2, mean becomes 3 and m2 grows by 2 * 1 to 2. Var is then 2 /
    // 1 = 2 and VarP 2 / 2 = 1. The distance d must be taken before mean moves.
    const double d = x - mean;
    mean += d / static_cast<double>(nums);
    m2 += d * (x - mean);
  }
  // The value shown; an error text where the spreadsheet shows #DIV/0!.
  CellValue Result(PivotFunction f) const {
    // Groups without numbers give 0 for the sum, maximum, minimum and product, but a division
    // error for the averages and deviations. The sample forms divide by n - 1 and so need at least
    // two numbers.
    const double n = static_cast<double>(nums);
    auto div0 = [] { return CellValue::OfText("#DIV/0!"); };
    switch (f) {
      case PivotFunction::Sum: return CellValue::OfNumber(sum);
      case PivotFunction::Count: return CellValue::OfNumber(static_cast<double>(count));
      case PivotFunction::CountNums: return CellValue::OfNumber(n);
      case PivotFunction::Average: return nums ? CellValue::OfNumber(sum / n) : div0();
      case PivotFunction::Max: return CellValue::OfNumber(nums ? max : 0);
      case PivotFunction::Min: return CellValue::OfNumber(nums ? min : 0);
      case PivotFunction::Product: return CellValue::OfNumber(nums ? product : 0);
      case PivotFunction::StdDev: return nums > 1 ? CellValue::OfNumber(std::sqrt(m2 / (n - 1))) : div0();
      case PivotFunction::StdDevP: return nums ? CellValue::OfNumber(std::sqrt(m2 / n)) : div0();
      case PivotFunction::Var: return nums > 1 ? CellValue::OfNumber(m2 / (n - 1)) : div0();
      case PivotFunction::VarP: return nums ? CellValue::OfNumber(m2 / n) : div0();
    }
    return {};
  }
};

// Makes a change of the fields and lays the table out again; when the new table cannot
// be laid out, the fields are as they were and so is the table.
template <class F>
void Relayout(PivotData& p, F change) {
  // The copies must be taken before the change runs. Items and records are not copied, since the
  // changes passed here touch just the axes, the data fields, the orientations and the format.
  const std::vector<int> rows = p.rows, cols = p.cols, pages = p.pages;
  const std::vector<PivotDataFieldData> data = p.data;
  std::vector<int> orientations;
  for (const PivotFieldData& f : p.fields) orientations.push_back(f.orientation);
  const int format = p.format;
  // Render resets the layout at its start, and the next Render clears the area the layout names,
  // so the old one has to come back with the fields.
  const PivotLayout layout = p.layout;
  change();
  try {
    p.Render();
  } catch (...) {
    p.rows = rows, p.cols = cols, p.pages = pages, p.data = data, p.format = format, p.layout = layout;
    for (size_t i = 0; i < orientations.size(); ++i) p.fields[i].orientation = orientations[i];
    throw;
  }
}

// Checks a handle before use and puts the member's name in front of the error. The table refers to
// its sheet weakly, so the sheet may be gone while a handle still exists.
PivotData& Live(const std::shared_ptr<PivotData>& p, const char* member) {
  if (!p) throw ESheetError(std::string(member) + ": the pivot table is not assigned");
  std::shared_ptr<SheetData> host = p->host.lock();
  if (!host || !host->book) throw ESheetError(std::string(member) + ": the pivot table's worksheet is no longer open");
  return *p;
}

// Use as data is recorded in the data list alone, not in the field's orientation, so a field can
// stand on an axis and be summarised at the same time.
bool UsedAsData(const PivotData& p, int field) {
  return std::any_of(p.data.begin(), p.data.end(), [field](const PivotDataFieldData& d) { return d.field == field; });
}

// Leaves the field's orientation as it is; the caller has to set it to match the lists.
void RemoveFromAxes(PivotData& p, int field) {
  for (std::vector<int>* axis : {&p.rows, &p.cols, &p.pages}) axis->erase(std::remove(axis->begin(), axis->end(), field), axis->end());
}

// Source fields and data fields share one set of names, so a data caption equal to a source
// field's name counts as taken.
bool CaptionTaken(const PivotData& p, std::string_view caption) {
  for (const PivotFieldData& f : p.fields)
    if (SameName(f.name, caption)) return true;
  for (const PivotDataFieldData& d : p.data)
    if (SameName(d.caption, caption)) return true;
  return false;
}

// Adds the first free number from 2 up: if "合計 / X" is taken the result is "合計 / X2", then "合計 /
// X3".
std::string FreeCaption(const PivotData& p, const std::string& base) {
  if (!CaptionTaken(p, base)) return base;
  for (int n = 2;; ++n)
    if (!CaptionTaken(p, base + std::to_string(n))) return base + std::to_string(n);
}

// Display position of each item of a field.
std::vector<uint32_t> Positions(const PivotFieldData& f) {
  // The inverse of the field's order: an order of {2, 0, 1} gives positions {1, 2, 0}, as item 2
  // is shown first, item 0 second and item 1 third.
  std::vector<uint32_t> pos(f.items.size());
  for (uint32_t i = 0; i < f.order.size(); ++i) pos[f.order[i]] = i;
  return pos;
}

// The distinct item tuples of some fields over the records, in display order; the
// line of each record.
std::vector<std::vector<uint32_t>> AxisTuples(const PivotData& p, const std::vector<int>& axis,
                                              std::vector<uint32_t>& lineOfRecord) {
  // Keys are made of display positions rather than item numbers, so the map's own ordering is the
  // display order, with the first field of the axis outermost.
  std::vector<std::vector<uint32_t>> pos;
  for (int f : axis) pos.push_back(Positions(p.fields[f]));
  std::map<std::vector<uint32_t>, uint32_t> seen;  // display positions -> line
  std::vector<std::vector<uint32_t>> keyOf(p.recordCount);
  for (size_t r = 0; r < p.recordCount; ++r) {
    std::vector<uint32_t> key(axis.size());
    for (size_t k = 0; k < axis.size(); ++k) key[k] = pos[k][p.fields[axis[k]].records[r]];
    // The line number is a placeholder. Real numbers can be given only after all records are read,
    // as a later key may sort before this one.
    seen.emplace(key, 0);
    keyOf[r] = std::move(key);
  }
  // An axis without fields still has one line, with an empty tuple, so the totals of the other
  // axis have somewhere to go.
  if (axis.empty()) seen.emplace(std::vector<uint32_t>{}, 0);
  std::vector<std::vector<uint32_t>> tuples;
  for (auto& [key, line] : seen) {
    line = static_cast<uint32_t>(tuples.size());
    std::vector<uint32_t> items(axis.size());
    // Turns the display position back into the item number, which is what labels and axis lines
    // refer to.
    for (size_t k = 0; k < axis.size(); ++k) items[k] = p.fields[axis[k]].order[key[k]];
    tuples.push_back(std::move(items));
  }
  lineOfRecord.assign(p.recordCount, 0);
  for (size_t r = 0; r < p.recordCount; ++r) lineOfRecord[r] = seen.at(keyOf[r]);
  return tuples;
}

// A blank item gets a visible caption, since an empty label would look like a repeat of the label
// above or to the left.
CellValue ItemLabel(const PivotFieldData& f, uint32_t item) {
  const CellValue& v = f.items[item];
  if (v.kind == CellValue::Empty) return CellValue::OfUtf8(kBlankItemCaption);
  if (v.kind == CellValue::Error) return CellValue::OfText(v.text);
  return v;
}

// Resets the style along with the content, so that formatting does not stay behind when the next
// table is smaller.
void ClearArea(SheetData& s, const Area& a) {
  s.rows.ForEach(a.r1, a.r2, [&](int, Row& row) {
    row.ForEach(a.c1, a.c2, [](int, Cell& cell) {
      cell.kind = CellKind::Empty;
      cell.style = 0;
    });
  });
}

}  // namespace

// Leaves out untouched when it returns false; AddDataField passes an uninitialised variable and
// relies on the result.
bool PivotFunctionOf(int constant, PivotFunction& out) {
  for (const FunctionInfo& i : kFunctions)
    if (i.constant == constant) {
      out = i.function;
      return true;
    }
  return false;
}

const char* PivotFunctionFileName(PivotFunction f) { return InfoOf(f).fileName; }

// The reference does not keep the sheet alive: the lock ends with this call, so some other owner
// must hold the sheet while it is used.
SheetData& PivotData::Host() const {
  std::shared_ptr<SheetData> s = host.lock();
  if (!s || !s->book) throw ESheetError("PivotTables: the pivot table's worksheet is no longer open");
  return *s;
}

Worksheet PivotData::HostSheet() const {
  // Called just for its check, so that a closed sheet raises an error here.
  Host();
  return Worksheet(host.lock());
}

// Takes sheet coordinates, not offsets into the table, and makes no check of the sheet; its
// callers here do that first.
Range PivotData::Cells(int r1, int c1, int r2, int c2) const { return Range(host.lock(), r1, c1, r2, c2); }

// Reads a source area whose first row holds the headings; rows 1 to 11 give 10 records. The last
// row must not lie above the first, as the count is unsigned. For every column it stores the
// distinct items once, and for every record the number of its item.
void PivotData::ReadSource(const SheetData& s, const Area& a) {
  sourceArea = a;
  recordCount = static_cast<size_t>(a.r2 - a.r1);
  fields.clear();
  for (int c = a.c1; c <= a.c2; ++c) {
    PivotFieldData f;
    f.name = HeadingText(ReadCell(s, a.r1, c));
    if (f.name.empty()) Fail(s.Where(a.r1, c), "PivotTableWizard: the source's heading is empty; every field needs a name");
    // Numbers are added to the original heading, not to the last attempt: three columns headed "X"
    // become "X", "X2" and "X3".
    const std::string base = f.name;
    for (int n = 2; std::any_of(fields.begin(), fields.end(), [&f](const PivotFieldData& o) { return SameName(o.name, f.name); }); ++n)
      f.name = base + std::to_string(n);
    std::unordered_map<std::string, uint32_t> index;
    std::unordered_map<uint32_t, uint32_t> itemOfString;  // pooled text -> item
    f.records.reserve(recordCount);
    for (int r = a.r1 + 1; r <= a.r2; ++r) {
      // Texts are keyed by their pooled UTF-8, each distinct one folded once.
      const Cell* cell = s.Find(r, c);
      const bool pooled = cell && cell->kind == CellKind::Text;
      if (pooled) {
        // A pooled text seen before in this column goes straight to its item, without reading or
        // folding it again.
        if (auto known = itemOfString.find(cell->v.index); known != itemOfString.end()) {
          f.records.push_back(known->second);
          continue;
        }
      }
      const std::string key = pooled ? "T" + FoldedUtf8(s.book->strings.At(cell->v.index)) : std::string();
      // The number offered is that of the next free item. It is used only if the key is new;
      // otherwise the entry keeps the earlier one.
      auto [it, added] = index.emplace(pooled ? key : ItemKey(ReadCell(s, r, c)), static_cast<uint32_t>(f.items.size()));
      if (added) {
        // The first spelling met becomes the item: "abc" followed by "ABC" gives one item, shown
        // as "abc".
        CellValue v = ReadCell(s, r, c);
        // These two flags decide in SetOrientation whether the field is summed or counted by
        // default.
        if (v.kind == CellValue::Empty) f.anyBlank = true;
        else if (v.kind != CellValue::Number && v.kind != CellValue::Date) f.numbersOnly = false;
        f.items.push_back(std::move(v));
      }
      // Done for new and known keys alike, so another spelling with its own pool entry also finds
      // the shared item next time.
      if (pooled) itemOfString.emplace(cell->v.index, it->second);
      f.records.push_back(it->second);
    }
    // Items stay in the order they were met because the records refer to them by number. Sorting
    // works on this separate list: items {B, A} get the order {1, 0}.
    f.order.resize(f.items.size());
    for (uint32_t i = 0; i < f.order.size(); ++i) f.order[i] = i;
    std::stable_sort(f.order.begin(), f.order.end(),
                     [&f](uint32_t x, uint32_t y) { return ItemLess(f.items[x], f.items[y]); });
    fields.push_back(std::move(f));
  }
}

// Works in stages: group the records into row and column lines, add up the summaries, fix the
// whole layout, check that it fits, and only then clear the old cells and write the new ones.
// Relayout and PivotTableWizard both end up here.
void PivotData::Render() {
  SheetData& s = Host();
  // Must be taken before the layout is reset below, as ClearArea needs the old extent.
  const Area oldWhole = layout.whole;
  const bool hadCells = rendered;
  PivotLayout& L = layout;
  L = PivotLayout{};
  const int left = destCol;
  const int nR = static_cast<int>(rows.size());
  const int nD = static_cast<int>(data.size());
  // Two or more data fields sit side by side as one more, innermost column level. A single one
  // needs no level of its own.
  const bool dataOnCols = nD >= 2;
  const int colLevels = static_cast<int>(cols.size()) + (dataOnCols ? 1 : 0);

  // Page fields above the table, one blank row between.
  const int nP = static_cast<int>(pages.size());
  // Page order 2 puts the page fields side by side in one row; otherwise they are stacked in one
  // column.
  L.pageRows = nP == 0 ? 0 : pageOrder == 2 ? 1 : nP;
  L.pageCols = nP == 0 ? 0 : pageOrder == 2 ? nP : 1;
  // Moves the table down if there is no room above it. With the destination in row 1 and three
  // stacked page fields, top is 5 and pageTop is 1: the fields take rows 1 to 3 and row 4 stays
  // blank.
  const int top = nP ? std::max(destRow, L.pageRows + 2) : destRow;
  const int pageTop = top - L.pageRows - 1;

  std::vector<uint32_t> rowOf, colOf;
  std::vector<std::vector<uint32_t>> rowTuples = AxisTuples(*this, rows, rowOf);
  std::vector<std::vector<uint32_t>> colTuples = AxisTuples(*this, cols, colOf);
  const size_t nRow = rowTuples.size(), nCol = colTuples.size();

  // Summaries per (row line, column line), per row line, per column line, and overall.
  const size_t dn = static_cast<size_t>(std::max(nD, 1));
  std::unordered_map<uint64_t, std::vector<Summary>> cell;
  // The totals are fed from the records, not from the finished cells, as summaries such as the
  // average cannot be combined: groups {1, 3} and {5} average 2 and 5, but together 3, not 3.5.
  std::vector<Summary> byRow(nRow * dn), byCol(nCol * dn), all(dn);
  for (size_t r = 0; r < recordCount; ++r) {
    std::vector<Summary>& c = cell[static_cast<uint64_t>(rowOf[r]) * nCol + colOf[r]];
    if (c.empty()) c.resize(dn);
    for (int d = 0; d < nD; ++d) {
      const PivotFieldData& f = fields[data[d].field];
      const CellValue& v = f.items[f.records[r]];
      c[d].Add(v);
      byRow[rowOf[r] * dn + d].Add(v);
      byCol[colOf[r] * dn + d].Add(v);
      all[d].Add(v);
    }
  }

  // With column headings above, one column is kept on the left even without row fields; it holds
  // the data caption and the total's label position.
  const int rowAreaCols = colLevels > 0 ? std::max(nR, 1) : nR;
  // The flags cross over: rowGrand totals the rows in columns at the right, colGrand totals the
  // columns in a row at the bottom. Both need fields on the axis they sum across.
  const bool grandCol = rowGrand && !cols.empty();
  const bool grandRow = colGrand && nR > 0;
  const int dataCols = static_cast<int>(nCol) * std::max(nD, 1);
  // One row for the field names plus one per column level: with top at 5 and one level, row 5
  // holds names, row 6 labels, and data starts in row 7. Without levels a single heading row is
  // enough.
  const int firstDataRow = top + (colLevels > 0 ? 1 + colLevels : 1);
  const int firstDataCol = left + rowAreaCols;
  const int lastRow = firstDataRow + static_cast<int>(nRow) - 1 + (grandRow ? 1 : 0);
  const int lastCol = std::max(firstDataCol + dataCols - 1 + (grandCol ? std::max(nD, 1) : 0), left);
  L.table = Area{top, left, lastRow, lastCol};
  L.firstHeaderRow = 1;
  // Offsets from the table's corner, unlike the local variables of the same names, which are sheet
  // positions.
  L.firstDataRow = firstDataRow - top;
  L.firstDataCol = rowAreaCols;
  L.whole = L.table;
  if (nP) {
    L.whole.r1 = pageTop;
    // Side by side, a page field takes a name, a value and a gap, with no gap after the last: two
    // fields reach from left to left + 4.
    L.whole.c2 = std::max(L.whole.c2, left + (pageOrder == 2 ? 3 * nP - 2 : 1));
  }
  // This check and the next come before ClearArea, so when they fail the old cells still stand and
  // match the layout that Relayout puts back.
  if (lastRow > kMaxRows || L.whole.c2 > kMaxCols)
    Fail(s.Where(top, left), "PivotTable: the table does not fit on the worksheet");
  // Matters just when the source is on the same sheet. The area compared includes the page fields,
  // not the table alone.
  if (source.lock().get() == &s && L.whole.Overlaps(sourceArea))
    Fail(s.Where(top, left), "PivotTable: the table would cover its own source");
  if (hadCells) ClearArea(s, oldWhole);

  auto put = [this](int r, int c, const CellValue& v) { Cells(r, c, r, c).SetValue(v); };
  auto text = [&put](int r, int c, std::string_view utf8) { put(r, c, CellValue::OfUtf8(utf8)); };

  for (int i = 0; i < nP; ++i) {
    const int r = pageOrder == 2 ? pageTop : pageTop + i;
    const int c = pageOrder == 2 ? left + 3 * i : left;
    text(r, c, fields[pages[i]].name);
    text(r, c + 1, kAllItemsCaption);
  }

  // Heading rows.
  if (colLevels == 0) {
    for (int k = 0; k < nR; ++k) text(top, left + k, fields[rows[k]].name);
    for (int d = 0; d < nD; ++d) text(top, firstDataCol + d, data[d].caption);
  } else {
    // A single data field is named in the corner; several are named above their own columns
    // instead.
    if (nD == 1) text(top, left, data[0].caption);
    for (int k = 0; k < static_cast<int>(cols.size()); ++k) text(top, firstDataCol + k, fields[cols[k]].name);
    if (dataOnCols) text(top, firstDataCol + static_cast<int>(cols.size()), kDataFieldCaption);
    // Row field names go in the last heading row, directly above their labels.
    for (int k = 0; k < nR; ++k) text(top + colLevels, left + k, fields[rows[k]].name);
    // Column labels: each level's label once per run of equal labels.
    for (size_t cl = 0; cl < nCol; ++cl) {
      for (int d = 0; d < std::max(nD, 1); ++d) {
        const int c = firstDataCol + static_cast<int>(cl) * std::max(nD, 1) + d;
        for (int k = 0; k < static_cast<int>(cols.size()); ++k) {
          // Compares this level together with all outer ones. For the columns (A, x) and (B, x)
          // the second x is written again, because its outer label changed.
          bool first = d == 0 && (cl == 0 || !std::equal(colTuples[cl].begin(), colTuples[cl].begin() + k + 1,
                                                         colTuples[cl - 1].begin()));
          if (first) put(top + 1 + k, c, ItemLabel(fields[cols[k]], colTuples[cl][k]));
        }
        if (dataOnCols) text(top + colLevels, c, data[d].caption);
        // One entry per sheet column of the data part, in order; the grand total columns follow,
        // marked by the final true.
        L.colLines.push_back(PivotAxisLine{colTuples[cl], d, false});
      }
    }
    if (grandCol)
      for (int d = 0; d < std::max(nD, 1); ++d) {
        const int c = firstDataCol + dataCols + d;
        text(top + 1, c, dataOnCols ? data[d].caption + kTotalOfCaption : std::string(kGrandTotalCaption));
        L.colLines.push_back(PivotAxisLine{{}, dataOnCols ? d : 0, true});
      }
  }
  if (colLevels == 0) L.colLines.push_back(PivotAxisLine{{}, 0, false});

  // Body.
  for (size_t rl = 0; rl < nRow; ++rl) {
    const int r = firstDataRow + static_cast<int>(rl);
    for (int k = 0; k < nR; ++k) {
      // The same rule as for column labels: a label is written when it or an outer one differs
      // from the line above.
      bool first = rl == 0 || !std::equal(rowTuples[rl].begin(), rowTuples[rl].begin() + k + 1, rowTuples[rl - 1].begin());
      if (first) put(r, left + k, ItemLabel(fields[rows[k]], rowTuples[rl][k]));
    }
    L.rowLines.push_back(PivotAxisLine{rowTuples[rl], 0, false});
    for (size_t cl = 0; cl < nCol; ++cl) {
      // Uses find rather than the index operator, which would add an empty entry for a missing
      // combination.
      auto it = cell.find(static_cast<uint64_t>(rl) * nCol + cl);
      if (it == cell.end()) continue;
      for (int d = 0; d < nD; ++d)
        put(r, firstDataCol + static_cast<int>(cl) * nD + d, it->second[d].Result(data[d].function));
    }
    if (grandCol)
      for (int d = 0; d < nD; ++d) put(r, firstDataCol + dataCols + d, byRow[rl * dn + d].Result(data[d].function));
  }
  if (grandRow) {
    text(lastRow, left, kGrandTotalCaption);
    L.rowLines.push_back(PivotAxisLine{{}, 0, true});
    for (size_t cl = 0; cl < nCol; ++cl)
      for (int d = 0; d < nD; ++d)
        put(lastRow, firstDataCol + static_cast<int>(cl) * nD + d, byCol[cl * dn + d].Result(data[d].function));
    if (grandCol)
      for (int d = 0; d < nD; ++d) put(lastRow, firstDataCol + dataCols + d, all[d].Result(data[d].function));
  }
  // From here on a new Render clears this area first.
  rendered = true;
  // Comes last, when the layout is complete, and again after every Render because ClearArea has
  // reset the styles. A negative format means none was chosen.
  if (format >= 0) ApplyPivotFormat(*this, format);
}

// PivotField

AnsiString PivotField::Name() const { return ToCp932(Live(pivot_, "PivotFields").fields[index_].name); }

// The axis wins over use as data: a field that is on the rows and also summarised reports 1, and 4
// is reported when it is used as data alone.
int PivotField::Orientation() const {
  const PivotData& p = Live(pivot_, "Orientation");
  const int o = p.fields[index_].orientation;
  return o ? o : UsedAsData(p, index_) ? 4 : 0;
}

void PivotField::SetOrientation(int orientation) {
  PivotData& p = Live(pivot_, "Orientation");
  PivotFieldData& f = p.fields[index_];
  if (orientation == 4) {
    // Sums the field when it holds nothing but numbers and dates, and counts it as soon as a blank
    // or another kind occurs. The field keeps its place on an axis, and a further call adds
    // another data field.
    PivotTable(pivot_).AddDataField(*this, std::nullopt, f.numbersOnly && !f.anyBlank ? -4157 : -4112);
    return;
  }
  if (orientation < 0 || orientation > 3)
    throw ESheetError("Orientation: " + std::to_string(orientation) + " is not 0 to 4 (field " + ToCp932(f.name) + ")");
  Relayout(p, [&] {
    // Zero takes the field out of the table altogether, including all data fields made from it.
    if (orientation == 0) {
      RemoveFromAxes(p, index_);
      p.data.erase(std::remove_if(p.data.begin(), p.data.end(), [this](const PivotDataFieldData& d) { return d.field == index_; }),
                   p.data.end());
    } else if (f.orientation != orientation) {
      // The field joins the end of its new axis, which makes it the innermost there. Setting the
      // orientation it already has does not change its place.
      RemoveFromAxes(p, index_);
      (orientation == 1 ? p.rows : orientation == 2 ? p.cols : p.pages).push_back(index_);
    }
    // Set after the comparison above, which needs the old value.
    f.orientation = orientation;
  });
}

// PivotTable

AnsiString PivotTable::Name() const { return pivot_ ? pivot_->name : AnsiString(); }

PivotField PivotTable::PivotFields(const AnsiString& name) const {
  const PivotData& p = Live(pivot_, "PivotFields");
  const std::string wanted = ToUtf8(name);
  // All UTF-8 names are tried before any CP932 form, so an exact name is not hidden by an earlier
  // field that merely looks the same in CP932.
  for (size_t i = 0; i < p.fields.size(); ++i)
    if (SameName(p.fields[i].name, wanted)) return PivotField(pivot_, static_cast<int>(i));
  // A name CP932 cannot hold is also found by its CP932 form (the one Name gives).
  for (size_t i = 0; i < p.fields.size(); ++i)
    if (!Cp932Holds(p.fields[i].name) && SameText(ToCp932(p.fields[i].name), name)) return PivotField(pivot_, static_cast<int>(i));
  throw ESheetError("PivotFields: the pivot table " + p.name + " has no field \"" + name + "\"");
}

void PivotTable::AddDataField(const PivotField& field, const std::optional<AnsiString>& caption, int function) {
  PivotData& p = Live(pivot_, "AddDataField");
  // A field is just an index into its own table's list; in another table the same index would pick
  // an unrelated field.
  if (field.pivot_ != pivot_) throw ESheetError("AddDataField: the field belongs to another pivot table");
  PivotFunction f;
  if (!PivotFunctionOf(function, f))
    throw ESheetError("AddDataField: " + std::to_string(function) + " is not a summary function (field " +
                      ToCp932(p.fields[field.index_].name) + ")");
  std::string name;
  // A caption that is given must be free, or the call fails. Without one, a caption such as "合計 /
  // X" is made up and numbered if needed.
  if (caption && !caption->empty()) {
    name = ToUtf8(*caption);
    if (CaptionTaken(p, name)) throw ESheetError("AddDataField: the name \"" + *caption + "\" is already taken");
  } else {
    name = FreeCaption(p, InfoOf(f).caption + std::string(" / ") + p.fields[field.index_].name);
  }
  Relayout(p, [&] { p.data.push_back(PivotDataFieldData{field.index_, name, f}); });
}

// The number is stored in the table, so later changes of the fields keep the format; a failed
// layout puts the earlier one back.
void PivotTable::Format(int format) {
  PivotData& p = Live(pivot_, "Format");
  if (format < 0 || format > 21) throw ESheetError("Format: " + std::to_string(format) + " is not a pivot table format (0 to 21)");
  Relayout(p, [&] { p.format = format; });
}

// The table without its page fields; layout.whole is the area that includes them.
Range PivotTable::TableRange1() const {
  const PivotData& p = Live(pivot_, "TableRange1");
  return p.Cells(p.layout.table.r1, p.layout.table.c1, p.layout.table.r2, p.layout.table.c2);
}

// Worksheet

PivotTable Worksheet::PivotTableWizard(int sourceType, const class Range& source, const class Range& destination,
                                       const AnsiString& tableName, bool rowGrand, bool columnGrand, bool saveData,
                                       std::optional<bool>, std::optional<bool>, std::optional<bool>,
                                       std::optional<bool>, std::optional<bool>, int pageFieldOrder) {
  // This sheet serves just to name the workbook. The table is registered on the destination's
  // sheet, which may be another one.
  SheetData& self = Live();
  if (sourceType != 1) throw ESheetError("PivotTableWizard: source type " + std::to_string(sourceType) + " is not a database range (1)");
  SheetData& src = source.Live();
  SheetData& dest = destination.Live();
  if (src.book != self.book || dest.book != self.book)
    throw ESheetError("PivotTableWizard: the source and the destination must be in the workbook of " + self.name);
  if (pageFieldOrder != 0 && pageFieldOrder != 1 && pageFieldOrder != 2)
    throw ESheetError("PivotTableWizard: page field order " + std::to_string(pageFieldOrder) + " is not 1 or 2");
  // Cuts the source at the last row in use: rows 1 to 65536 on a sheet filled to row 200 become 1
  // to 200. The inner maximum keeps the end from falling above the heading when the sheet's data
  // stops earlier.
  Area a{source.r1_, source.c1_, std::min(source.r2_, std::max(src.LastRow(), source.r1_)), source.c2_};
  if (a.r2 <= a.r1) Fail(source.Where(), "PivotTableWizard: the source holds no records below its heading");
  AnsiString name = tableName;
  if (name.empty())
    for (int n = 1; name.empty(); ++n) {
      // Takes the lowest number free on the destination sheet; names on other sheets are not
      // looked at.
      AnsiString candidate = SJ("ピボットテーブル") + std::to_string(n);
      if (std::none_of(dest.pivots.begin(), dest.pivots.end(), [&](const auto& p) { return SameText(p->name, candidate); }))
        name = candidate;
    }
  for (const auto& p : dest.pivots)
    if (SameText(p->name, name)) throw ESheetError("PivotTableWizard: " + dest.name + " already has a pivot table named " + name);
  auto p = std::make_shared<PivotData>();
  p->name = name;
  p->host = destination.sheet_;
  p->source = source.sheet_;
  p->destRow = destination.r1_;
  p->destCol = destination.c1_;
  p->rowGrand = rowGrand;
  p->colGrand = columnGrand;
  p->saveData = saveData;
  // An order of 0 is accepted as well and stored as 1.
  p->pageOrder = pageFieldOrder == 2 ? 2 : 1;
  // The fields must be read before Render. The table joins the sheet's list after both have
  // succeeded, so an error in either leaves no half-made table registered.
  p->ReadSource(src, a);
  p->Render();
  dest.pivots.push_back(p);
  return qm::spreadsheet::PivotTable(p);
}

PivotTable Worksheet::PivotTables(const AnsiString& name) const {
  const SheetData& s = Live();
  for (const auto& p : s.pivots)
    if (SameText(p->name, name)) return qm::spreadsheet::PivotTable(p);
  throw ESheetError("PivotTables: " + s.name + " has no pivot table named " + name);
}

}  // namespace qm::spreadsheet
