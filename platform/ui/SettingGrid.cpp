/*
 * Holds a grid's rows, column widths and current cell, and tells one optional watcher of changes.
 * Single cells and widths are reported one by one, and changes to the rows or fixed parts as a
 * reset. Moves of the current cell are not reported, so a view has to follow them itself.
 */
#include "platform/ui/SettingGrid.h"

#include <algorithm>

namespace qm::ui {

SettingGrid::SettingGrid(int colCount, int visibleCols, int defaultColWidth)
    : rows_(2, std::vector<AnsiString>(static_cast<size_t>(colCount))),
      widths_(static_cast<size_t>(colCount), defaultColWidth),
      colCount_(colCount),
      visibleCols_(std::min(visibleCols, colCount)) {}

// Written out because Cells and ColWidths must refer to this grid: their default initializers bind
// them to the new object, where a memberwise copy would take the other grid's. The watcher stays
// null.
SettingGrid::SettingGrid(const SettingGrid& other)
    : rows_(other.rows_),
      widths_(other.widths_),
      colCount_(other.colCount_),
      visibleCols_(other.visibleCols_),
      fixedRows_(other.fixedRows_),
      fixedCols_(other.fixedCols_),
      row_(other.row_),
      col_(other.col_) {}

SettingGrid& SettingGrid::operator=(const SettingGrid& other) {
  if (this == &other) return *this;
  rows_ = other.rows_;
  widths_ = other.widths_;
  colCount_ = other.colCount_;
  visibleCols_ = other.visibleCols_;
  fixedRows_ = other.fixedRows_;
  fixedCols_ = other.fixedCols_;
  row_ = other.row_;
  col_ = other.col_;
  Reset();
  return *this;
}

const AnsiString& SettingGrid::Cell(int col, int row) const {
  static const AnsiString empty;
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return empty;
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void SettingGrid::SetCell(int col, int row, const AnsiString& v) {
  if (col < 0 || col >= colCount_ || row < 0 || row >= RowCount()) return;
  AnsiString& cell = rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  // An unchanged text is not reported, which spares the view a repaint.
  if (cell == v) return;
  cell = v;
  if (watcher_) watcher_->CellChanged(col, row);
}

int SettingGrid::ColWidth(int col) const {
  return col >= 0 && col < colCount_ ? widths_[static_cast<size_t>(col)] : 0;
}

void SettingGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= colCount_ || widths_[static_cast<size_t>(col)] == width) return;
  widths_[static_cast<size_t>(col)] = width;
  if (watcher_) watcher_->WidthChanged(col);
}

void SettingGrid::SetRowCount(int n) {
  n = std::max(n, 1);
  if (n == RowCount()) return;
  rows_.resize(static_cast<size_t>(n), std::vector<AnsiString>(static_cast<size_t>(colCount_)));
  // The fixed rows and the current row shrink with the grid: at n = 1 both become 0, and growing
  // again does not bring them back.
  fixedRows_ = std::min(fixedRows_, n - 1);
  row_ = std::min(row_, n - 1);
  Reset();
}

void SettingGrid::SetFixedRows(int n) {
  fixedRows_ = std::clamp(n, 0, RowCount() - 1);
  Reset();
}

void SettingGrid::SetFixedCols(int n) {
  fixedCols_ = std::clamp(n, 0, colCount_ - 1);
  Reset();
}

void SettingGrid::SetRow(int r) {
  if (r >= 0 && r < RowCount()) row_ = r;
}

void SettingGrid::SetCol(int c) {
  if (c >= 0 && c < colCount_) col_ = c;
}

void SettingGrid::MoveRow(int from, int to) {
  // The caption row 0 can neither be moved nor be displaced.
  if (from < 1 || to < 1 || from >= RowCount() || to >= RowCount() || from == to) return;
  std::vector<AnsiString> moved = std::move(rows_[static_cast<size_t>(from)]);
  rows_.erase(rows_.begin() + from);
  // After the erase, to is still the final position in both directions: in rows 0 A B C D, moving
  // 2 to 4 gives 0 A C D B. The current row number stays as it was, so the caller sets it if it
  // should follow.
  rows_.insert(rows_.begin() + to, std::move(moved));
  Reset();
}

void SettingGrid::ClearRow(int row, int first, int last) {
  for (int c = first; c <= last; ++c) SetCell(c, row, AnsiString());
}

void SettingGrid::CopyRow(int from, int to, int first, int last) {
  // A source row outside the grid reads as empty and so clears the target columns.
  for (int c = first; c <= last; ++c) SetCell(c, to, Cell(c, from));
}

void SettingGrid::Repaint() { Reset(); }

void SettingGrid::Reset() {
  if (watcher_) watcher_->GridReset();
}

}  // namespace qm::ui
