#pragma once
// Storage of a pivot table: its source snapshot (the cache), the placed fields, the
// computed layout and the cells it renders into its sheet. Shared by the object model
// and the package writer. Field names and data captions are UTF-8; items are cell
// values (a text CP932 cannot hold keeps its UTF-8 in CellValue::unicode).
#include <memory>
#include <string>
#include <vector>

#include "platform/spreadsheet/Model.h"

namespace qm::spreadsheet {

// The summary functions by their spreadsheet constants.
enum class PivotFunction { Sum, Count, Average, Max, Min, Product, CountNums, StdDev, StdDevP, Var, VarP };
bool PivotFunctionOf(int constant, PivotFunction& out);
const char* PivotFunctionFileName(PivotFunction f);  // "sum", "countNums", ...

struct PivotFieldData {
  std::string name;                // UTF-8
  int orientation = 0;             // 0 hidden, 1 row, 2 column, 3 page
  std::vector<CellValue> items;    // distinct values in order of first appearance
  std::vector<uint32_t> order;     // item indices in display order (ascending)
  std::vector<uint32_t> records;   // item index of each record
  bool numbersOnly = true;         // every non-empty value is a number or date
  bool anyBlank = false;
};

struct PivotDataFieldData {
  int field = 0;
  std::string caption;  // UTF-8
  PivotFunction function = PivotFunction::Sum;
};

// One row or column of the table body: the item of each axis field (display positions
// into the field's order) and, with several data fields on columns, the data field.
struct PivotAxisLine {
  std::vector<uint32_t> items;  // item indices, one per axis field
  int dataField = 0;
  bool grand = false;
};

struct PivotLayout {
  Area table{};         // the table without page fields (the location)
  Area whole{};         // with the page fields
  int firstHeaderRow = 0, firstDataRow = 0, firstDataCol = 0;
  int pageRows = 0, pageCols = 0;
  std::vector<PivotAxisLine> rowLines, colLines;
};

struct PivotData {
  AnsiString name;
  std::weak_ptr<SheetData> host;    // the sheet the table stands on (which owns it)
  std::weak_ptr<SheetData> source;  // the sheet of the source range
  Area sourceArea{};                // heading row and records
  int destRow = 1, destCol = 1;
  bool rowGrand = true, colGrand = true, saveData = true;
  int pageOrder = 1;  // 1 down then over, 2 over then down
  std::vector<PivotFieldData> fields;
  std::vector<int> rows, cols, pages;  // field indices in axis order
  std::vector<PivotDataFieldData> data;
  int format = -1;  // the last Format(n); -1 none
  size_t recordCount = 0;
  PivotLayout layout;
  bool rendered = false;

  // Takes the source cells into the cache; throws on a blank heading.
  void ReadSource(const SheetData& s, const Area& a);
  // Lays the table out and writes its cells (and the format's looks) into the host.
  void Render();
  SheetData& Host() const;
  // Worksheet and range handles for the rendering.
  Worksheet HostSheet() const;
  Range Cells(int r1, int c1, int r2, int c2) const;
};

// Looks of Format(n) on a rendered table.
void ApplyPivotFormat(const PivotData& p, int format);

}  // namespace qm::spreadsheet
