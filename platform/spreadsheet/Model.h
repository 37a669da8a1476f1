#pragma once
// Storage of the workbook model, shared by the object model and the package writers.
// A plain cell is 16 bytes; texts live once per workbook in its string pool, as UTF-8.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/Spreadsheet.h"

namespace qm::spreadsheet {

constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 256;
constexpr int kMaxTextChars = 32767;

enum class CellKind : uint8_t { Empty, Number, Text, Boolean, Error, Formula };

struct Cell {
  union {
    double number;
    uint32_t index;  // Text: string id; Formula: formula id; Boolean 0/1; Error: code
  } v{0.0};
  uint32_t style = 0;
  CellKind kind = CellKind::Empty;
};

// The cells of one row in runs of neighbouring columns: a cell within kRunGap columns of a
// run extends it (the cells between are made as cells of the row), one further off starts
// a run of its own, so that far-apart cells cost what they hold.
struct Row {
  static constexpr int kRunGap = 16;
  struct Run {
    uint16_t first;   // column
    uint16_t count;
    uint32_t offset;  // of its first cell in `cells`
  };
  std::vector<Cell> cells;  // every run's cells, run after run
  std::vector<Run> runs;    // empty while the row is one run: cells from `first` on
  uint16_t first = 0;       // the first column held; 0 while the row holds no cell
  bool customStyle = false;
  bool customHeight = false;
  uint32_t style = 0;
  float height = 0;  // points, when customHeight

  const Cell* Find(int col) const {
    if (first == 0 || col < first) return nullptr;
    if (runs.empty()) return col < first + static_cast<int>(cells.size()) ? &cells[col - first] : nullptr;
    return FindInRuns(col);
  }
  Cell* Find(int col) { return const_cast<Cell*>(static_cast<const Row&>(*this).Find(col)); }
  // The cell, made when missing; [made1, made2] are the columns made by the call (none
  // when made1 > made2).
  Cell& At(int col, int& made1, int& made2);
  Cell& At(int col) {
    int a, b;
    return At(col, a, b);
  }
  int LastColumn() const;  // 0 while the row holds no cell
  // fn(column, cell) for the cells held in columns c1 to c2, left to right.
  template <class Fn>
  void ForEach(int c1, int c2, Fn fn) const {
    ForEachRun([&](int f, int n, const Cell* cs) {
      for (int c = std::max(c1, f), e = std::min(c2, f + n - 1); c <= e; ++c) fn(c, cs[c - f]);
    });
  }
  template <class Fn>
  void ForEach(int c1, int c2, Fn fn) {
    ForEachRun([&](int f, int n, const Cell* cs) {
      Cell* m = const_cast<Cell*>(cs);
      for (int c = std::max(c1, f), e = std::min(c2, f + n - 1); c <= e; ++c) fn(c, m[c - f]);
    });
  }
  template <class Fn>
  void ForEach(Fn fn) const { ForEach(1, INT32_MAX, fn); }
  template <class Fn>
  void ForEach(Fn fn) { ForEach(1, INT32_MAX, fn); }

 private:
  const Cell* FindInRuns(int col) const;
  template <class Fn>
  void ForEachRun(Fn fn) const {
    if (first == 0) return;
    if (runs.empty()) {
      fn(static_cast<int>(first), static_cast<int>(cells.size()), cells.data());
      return;
    }
    for (const Run& r : runs) fn(static_cast<int>(r.first), static_cast<int>(r.count), cells.data() + r.offset);
  }
};

// The rows of a sheet, sparse: a page per 1024 row numbers holding only the rows made,
// found directly while a page's rows follow one another, else by a binary search.
class RowStore {
 public:
  static constexpr int kPageRows = 1024;
  const Row* Find(int r) const;
  Row* Find(int r) { return const_cast<Row*>(static_cast<const RowStore&>(*this).Find(r)); }
  Row& At(int r);  // made when missing
  // The highest row number made; 0 for none.
  int Last() const;
  size_t Count() const { return count_; }
  // fn(row number, row) for the rows made from r1 to r2, top to bottom. fn makes no rows.
  template <class Fn>
  void ForEach(int r1, int r2, Fn fn) const {
    ForEachIn(r1, r2, [&](int r, const Row& row) { fn(r, row); });
  }
  template <class Fn>
  void ForEach(int r1, int r2, Fn fn) {
    ForEachIn(r1, r2, [&](int r, const Row& row) { fn(r, const_cast<Row&>(row)); });
  }
  template <class Fn>
  void ForEach(Fn fn) const { ForEach(1, INT32_MAX, fn); }
  template <class Fn>
  void ForEach(Fn fn) { ForEach(1, INT32_MAX, fn); }
  // Removes rows r1 to r2; the rows below move up by their count.
  void Erase(int r1, int r2);

 private:
  struct Page {
    std::vector<uint16_t> offsets;  // row number - 1 - the page's first, ascending
    std::vector<Row> rows;
    int Index(int offset) const;  // of the row, or -1
  };
  template <class Fn>
  void ForEachIn(int r1, int r2, Fn fn) const {
    if (r1 < 1) r1 = 1;
    if (r2 < r1) return;
    const size_t p2 = std::min(pages_.size(), static_cast<size_t>(r2 - 1) / kPageRows + 1);
    for (size_t p = static_cast<size_t>(r1 - 1) / kPageRows; p < p2; ++p) {
      const Page& page = pages_[p];
      const int base = static_cast<int>(p) * kPageRows + 1;
      for (size_t k = 0; k < page.rows.size(); ++k) {
        const int r = base + page.offsets[k];
        if (r < r1) continue;
        if (r > r2) return;
        fn(r, page.rows[k]);
      }
    }
  }
  std::vector<Page> pages_;
  size_t count_ = 0;
};

struct Area {
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  bool Contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  bool Overlaps(const Area& o) const { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
  bool operator==(const Area&) const = default;
};

// Interned texts: ids are stable for the workbook's life.
class StringPool {
 public:
  uint32_t Intern(std::string_view s);
  std::string_view At(uint32_t id) const {
    uint32_t b = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(bytes_.data() + b, ends_[id] - b);
  }
  size_t Size() const { return ends_.size(); }
  size_t MemoryBytes() const { return bytes_.capacity() + ends_.capacity() * 4 + slots_.capacity() * 4; }

 private:
  void Grow();
  std::string bytes_;
  std::vector<uint32_t> ends_;
  std::vector<uint32_t> slots_;  // id + 1; 0 is free
};

struct FontData {
  AnsiString name;
  double size = 11;
  int colorIndex = -4105;
  bool bold = false, italic = false;
  bool operator==(const FontData&) const = default;
};

struct FillData {
  int colorIndex = -4142;
  int pattern = -4142;
  bool operator==(const FillData&) const = default;
};

struct EdgeData {
  int16_t lineStyle = -4142;
  int16_t weight = 2;
  int16_t colorIndex = -4105;
  bool operator==(const EdgeData&) const = default;
};

struct BorderData {
  EdgeData left, top, bottom, right, diagDown, diagUp;
  bool operator==(const BorderData&) const = default;
};

// A number format: the model's form (CP932, the Japanese forms the display reads) and,
// for a format a file brought whose text CP932 cannot hold, the file's own code (UTF-8)
// that the writer puts back unchanged.
struct NumFmtData {
  AnsiString code;
  std::string fileCode;
  NumFmtData() = default;
  NumFmtData(AnsiString c, std::string f = {}) : code(std::move(c)), fileCode(std::move(f)) {}  // NOLINT: from a code
  bool operator==(const NumFmtData&) const = default;
  bool operator==(const AnsiString& c) const { return fileCode.empty() && code == c; }
};

struct XfData {
  uint32_t numFmt = 0;  // 0 General
  uint32_t font = 0;
  uint32_t fill = 0;
  uint32_t border = 0;
  int16_t hAlign = 1;      // general
  int16_t vAlign = -4107;  // bottom
  bool wrap = false, shrink = false;
  bool operator==(const XfData&) const = default;
};

template <class T>
struct Interner {
  struct Hash {
    size_t operator()(const T& v) const;
  };
  std::vector<T> items;
  std::unordered_map<T, uint32_t, Hash> ids;
  uint32_t Intern(const T& v) {
    auto it = ids.find(v);
    if (it != ids.end()) return it->second;
    uint32_t id = static_cast<uint32_t>(items.size());
    items.push_back(v);
    ids.emplace(v, id);
    return id;
  }
};

struct Styles {
  Styles();
  Interner<NumFmtData> numFmts;  // 0 "General"
  Interner<FontData> fonts;      // 0 the default font
  Interner<FillData> fills;      // 0 none
  Interner<BorderData> borders;  // 0 none
  Interner<XfData> xfs;          // 0 default
  // Whether each number format shows dates: -1 not known yet.
  mutable std::vector<int8_t> dateFormats;
  bool IsDate(uint32_t numFmt) const;
  // Cache of the last style change: (old xf, change key) -> new xf.
  uint32_t lastFrom = UINT32_MAX, lastTo = 0;
  uint64_t lastKey = 0;
};

const FontData& DefaultFont();

struct FormulaData {
  std::string text;  // without "=", as written
};

struct PageSetupData {
  bool hasPrintArea = false;
  Area printArea;
  // Print settings a template brings, kept as its elements were (UTF-8 XML); empty: defaults.
  std::string printOptions, pageMargins, pageSetup, headerFooter;
  bool fitToPage = false;
};

struct SheetData {
  WorkbookData* book = nullptr;  // null once deleted or closed
  AnsiString name;
  std::string unicodeName;  // the name as UTF-8 when CP932 cannot hold it; else empty
  RowStore rows;
  std::vector<double> colWidths = std::vector<double>(kMaxCols + 1, 0.0);  // 0: default
  std::vector<uint32_t> colStyles = std::vector<uint32_t>(kMaxCols + 1, 0);
  std::vector<Area> merges;
  std::vector<int> rowBreaks;  // sorted; a break above each row
  std::vector<FormulaData> formulas;
  PageSetupData page;
  Area selection{1, 1, 1, 1};
  int frozenRow = 0, frozenCol = 0;  // top-left cell of the unfrozen part; 0: not frozen
  std::vector<std::shared_ptr<PivotData>> pivots;  // the pivot tables standing on the sheet

  const Cell* Find(int r, int c) const {
    const Row* row = rows.Find(r);
    return row ? row->Find(c) : nullptr;
  }
  Cell* Find(int r, int c) {
    Row* row = rows.Find(r);
    return row ? row->Find(c) : nullptr;
  }
  Cell& At(int r, int c);  // creates the cell with its row's or column's style
  Row& RowAt(int r) { return rows.At(r); }
  int LastRow() const;
  size_t CellCount() const;  // the cells the sheet holds, empty ones made between others too
  AnsiString Where(int r, int c) const;  // "Sheet1!C5"
};

// The write-reservation of a workbook: the hashed password of <fileSharing>.
struct FileSharingData {
  std::string algorithmName, hashValue, saltValue;  // base64 as the element holds them
  unsigned spinCount = 0;
};

struct WorkbookData {
  ApplicationData* app = nullptr;  // null once closed
  AnsiString name;
  AnsiString path;
  std::vector<std::shared_ptr<SheetData>> sheets;
  int activeSheet = 0;
  StringPool strings;
  Styles styles;
  int nextSheetNo = 1;
  bool readOnly = false;  // opened read-only: its own file is never written
  std::vector<AnsiString> warnings;  // what opening it dropped
  bool reserved = false;  // fileSharing is written
  FileSharingData fileSharing;
};

struct ApplicationData {
  ~ApplicationData();
  std::vector<std::shared_ptr<WorkbookData>> books;
  int activeBook = -1;
  int nextBookNo = 1;
  bool displayAlerts = true;
  bool visible = false;
};

// The storage behind an object of the model, for the package reader and writers.
SheetData& Data(const Worksheet& w);
WorkbookData& Data(const Workbook& b);

[[noreturn]] void Fail(const AnsiString& where, const std::string& what);

// Cell contents read back, formulas evaluated.
CellValue ReadCell(const SheetData& s, int r, int c);
double FormulaNumber(const SheetData& s, uint32_t formulaId, int depth = 0);
bool IsDateFormat(const AnsiString& format);
const AnsiString& FormatOf(const SheetData& s, const Cell& cell);
// A sheet's name as UTF-8, for the package.
std::string NameUtf8(const SheetData& s);

// Copies an area's cells (values, formulas shifted, styles, merges) from one sheet to another.
void CopyArea(const SheetData& from, const Area& src, SheetData& to, int destRow, int destCol, bool wholeRows);
std::shared_ptr<SheetData> CloneSheet(const SheetData& from, WorkbookData& into);

}  // namespace qm::spreadsheet
