#pragma once
// The routines of the two settings grids: the item grid (columns 0 number, 1 physical
// name, 2 alias, 3 width or cell, 4 format labels, hidden 5 format records, 6 group keys,
// 7 link) and the pivot grid (0 number, 1 name, 2 alias, 3 role label, 4 function
// label, hidden 5 pivot field code, 6 link). An item row and a pivot row belong together
// when item column 7 equals pivot column 6. Each routine leaves both grids with the
// caption row, the number column and at least one data row.
//
// The settings window runs them on its grids; the scheduler on its hidden copies.
#include <functional>
#include <vector>

#include "excel/ExcelEngineState.h"
#include "excel/SettingGrid.h"

class TQuery;

namespace qm::core {
class AnalyzeGridPort;
}

namespace qm::excel {

// Item grid columns.
enum ItemColumn : int { kItemNo = 0, kItemName, kItemAlias, kItemWidth, kItemLabels, kItemFormats, kItemGroupKeys, kItemLink };
// Pivot grid columns.
enum PivotColumn : int { kPivotNo = 0, kPivotName, kPivotAlias, kPivotRoleLabel, kPivotFunctionLabel, kPivotCode, kPivotLink };
constexpr int kItemGridCols = 8, kPivotGridCols = 7;  // with the number column
constexpr int kItemVisibleCols = 5, kPivotVisibleCols = 5;

// What the numbering and the captions read of the output query and of Query_Main.
struct QueryFieldInfo {
  bool outputOpen = false;
  std::vector<AnsiString> outputFieldNames;  // the output query's fields while it is open
  int mainFieldCount = 0;
  int OutputFieldCount() const { return static_cast<int>(outputFieldNames.size()); }
  static QueryFieldInfo Of(const TQuery& output, const TQuery& main);
};

// "   " + n: the text of a row's number cell.
AnsiString RowNumberText(int row);
// The caption led by one blank per 8 pixels that a column of width pixels has to spare
// over 6 pixels a byte; unchanged when less than 8 pixels are spare.
AnsiString CenterTitle(const AnsiString& caption, int width);

class LayoutGrids {
 public:
  LayoutGrids(SettingGrid& items, SettingGrid& pivot, ExcelEngineState& state,
              const qm::core::AnalyzeGridPort& analysis);

  SettingGrid& Items() { return items_; }
  SettingGrid& Pivot() { return pivot_; }

  // The output query and Query_Main as the routines see them; unset: nothing open.
  std::function<QueryFieldInfo()> Queries;
  // The item-count box (EdtDataCnt): called with its new text.
  std::function<void(const AnsiString&)> ShowCount;
  int ItemDataCols = 7;   // item columns the routines move and empty (ExcelGridColCount)
  int PivotDataCols = 6;  // pivot columns (PivotGridColCount)

  // Columns 1-7 of every data row emptied; two rows, one fixed row and column.
  void ClearExcelGrid();
  void ResetExcelGrid() { ClearExcelGrid(); }
  // Row numbers into column 0; ExcelItemCount from the names and the queries.
  void NumberExcelGridRows();
  void NumberPivotGridRows();
  // Columns 3-7 (widths or cells, formats, group keys, links) of every item row emptied.
  void ClearItemFormats();
  // Pivot grid emptied to one row, then mirrored from the item grid again.
  void ClearPivotGrid();
  // Item grid filled from the column-analysis grid (names and aliases).
  void LoadItemsFromAnalysis();
  // Names and aliases copied into the pivot grid and the links renumbered; a pivot row
  // that was linked to an item row moves with it, others keep their place.
  void SyncPivotGrid();
  // Name and alias of the item grid's current row copied to its linked pivot rows.
  void SyncPivotNames();
  // An empty item row at ExcelGridRow (only with an analysed statement).
  void InsertExcelGridRow();
  // Removes the pivot row linked to the item grid's current row.
  void DeleteLinkedPivotRow();
  // Removes the item grid's current row and its linked pivot row.
  void DeleteExcelGridRow();
  // Rows with a blank physical name removed.
  void CompactExcelGrid();  // then ShowItemCount
  void CompactPivotGrid();
  void ShowItemCount();
  // 1: CompactExcelGrid without the count; 0: every item row emptied, one left.
  void PackExcelGrid(int mode);
  AnsiString CenterExcelGridTitle(const AnsiString& caption, int col) const;
  AnsiString CenterPivotGridTitle(const AnsiString& caption, int col) const;
  void CenterExcelGridTitles();  // item columns 1-4
  void CenterPivotGridTitles();  // pivot columns 1-4

  // ExcelGroupCount += the group records (103, 104) of an item's format list.
  void CountGroupRecords(const AnsiString& formats);
  // For each record of the item's list: "006" runs applyTextFormat (when given); a group
  // record fills ExcelGroups[ExcelGroupNo - 1] with its item, key, code and colour, and
  // ExcelGroupNo grows by one.
  void CollectGroupItems(const AnsiString& formats, int itemRow, const std::function<void()>& applyTextFormat = {});
  // ItemCaptions: one caption per output item, from the grid and the output query.
  // How the output query was made: from the item grid, from the select list as written
  // (aliases and all, so the server names an aliased item as its alias reads; where the
  // analysed alias disagrees, an item the analysis cut apart, the server's name heads
  // it), or the whole statement as written, whose columns only the server knows.
  enum class QueryText { kFromItems, kWrittenList, kWholeStatement };
  // The item-name row's texts: a field name of the query or a row's name or alias without
  // one pair of enclosing quotes (StripEnclosingQuotes); where aliasNames (by row) holds a
  // name, that one, the server's name of the row's alias as the query sends it.
  void BuildItemCaptions(bool showStatement, QueryText sent = QueryText::kFromItems,
                         const std::vector<AnsiString>* aliasNames = nullptr);

 private:
  bool HasAnalysis() const;
  QueryFieldInfo QueryFields() const;
  void CompactGrid(SettingGrid& grid, int dataCols);
  void SetCountText(const AnsiString& text);

  SettingGrid& items_;
  SettingGrid& pivot_;
  ExcelEngineState& state_;
  const qm::core::AnalyzeGridPort& analysis_;
};

}  // namespace qm::excel
