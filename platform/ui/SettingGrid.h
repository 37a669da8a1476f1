#pragma once
// One settings grid as plain rows: row 0 holds the captions, column 0 the row numbers,
// and every column of a row, the hidden ones too, travels with the row. A widget may
// show it (TSettingGrid); a hidden copy needs none. Cells[col][row] reads as a string
// grid's cells do: empty outside the rows and columns held.
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/ui/GridCells.h"

namespace qm::ui {

// Told of every change, so that a view repaints.
class SettingGridWatcher {
 public:
  virtual ~SettingGridWatcher() = default;
  virtual void GridReset() = 0;                 // rows, widths or many cells changed
  virtual void CellChanged(int col, int row) = 0;
  virtual void WidthChanged(int col) = 0;
};

class SettingGrid {
 public:
  // colCount columns (0 to colCount - 1); columns from visibleCols on are never shown.
  SettingGrid(int colCount, int visibleCols, int defaultColWidth = 64);
  // A copy holds the rows, widths and current cell, not the watcher; assigning keeps the
  // grid's own watcher and tells it.
  SettingGrid(const SettingGrid& other);
  SettingGrid& operator=(const SettingGrid& other);

  using CellRef = qm::ui::GridCellRef<SettingGrid>;
  using CellsProperty = qm::ui::GridCells<SettingGrid>;
  using ColWidthsProperty = qm::ui::GridColWidths<SettingGrid>;

  CellsProperty Cells{this};  // Cells[col][row]
  ColWidthsProperty ColWidths{this};

  const AnsiString& Cell(int col, int row) const;
  void SetCell(int col, int row, const AnsiString& v);  // ignored outside the grid
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);

  int ColCount() const { return colCount_; }
  int VisibleCols() const { return visibleCols_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Grows with empty rows or drops the rows beyond n (at least 1: the caption row).
  void SetRowCount(int n);
  int FixedRows() const { return fixedRows_; }
  int FixedCols() const { return fixedCols_; }
  void SetFixedRows(int n);
  void SetFixedCols(int n);

  // Current cell (kept inside the grid).
  int Row() const { return row_; }
  int Col() const { return col_; }
  void SetRow(int r);
  void SetCol(int c);

  // Moves row from to position to (as a drag does); the other rows close up.
  void MoveRow(int from, int to);
  // Empties columns first to last of a row.
  void ClearRow(int row, int first, int last);
  // Columns first to last of row to := those of row from.
  void CopyRow(int from, int to, int first, int last);

  // Tells the watcher that the grid wants repainting as a whole.
  void Repaint();
  void SetWatcher(SettingGridWatcher* w) { watcher_ = w; }

 private:
  void Reset();
  std::vector<std::vector<AnsiString>> rows_;
  std::vector<int> widths_;
  int colCount_, visibleCols_;
  int fixedRows_ = 1, fixedCols_ = 1;
  int row_ = 1, col_ = 1;
  SettingGridWatcher* watcher_ = nullptr;
};

}  // namespace qm::ui
