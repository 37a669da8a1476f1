#pragma once
// Storage of the workbook model, shared by the object model and the package writers.
// A plain cell is 16 bytes; texts live once per workbook in its string pool, as UTF-8.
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

// Cells of one row, from column `first` on.
struct Row {
  std::vector<Cell> cells;
  uint16_t first = 0;  // 0 while the row holds no cell
  bool customStyle = false;
  bool customHeight = false;
  uint32_t style = 0;
  float height = 0;  // points, when customHeight

  const Cell* Find(int col) const {
    if (first == 0 || col < first || col >= first + static_cast<int>(cells.size())) return nullptr;
    return &cells[col - first];
  }
  Cell& At(int col);  // grows the row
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
  std::vector<Row> rows;  // row r at rows[r - 1]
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
    if (r < 1 || r > static_cast<int>(rows.size())) return nullptr;
    return rows[r - 1].Find(c);
  }
  Cell& At(int r, int c);  // creates the cell with its row's or column's style
  Row& RowAt(int r) {
    if (r > static_cast<int>(rows.size())) rows.resize(r);
    return rows[r - 1];
  }
  int LastRow() const;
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
