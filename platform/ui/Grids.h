#pragma once
// TStringGrid: the cells live in the grid's own storage (fixed rows and columns are
// cells too), so a grid that is never shown still keeps and returns its text.
// Cells[col][row] reads empty outside the stored range; shrinking RowCount or
// ColCount drops the cells beyond.
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/GridCells.h"

class QTableView;
class TStringGrid;

namespace qm::ui {
class GridModel;
// Column borders of a table dragged on its title rows (the first titleRows() rows), as
// the class library's grids do, with no header bar. Off leaves the widths as they are.
void SetTitleRowColumnSizing(QTableView* view, bool on, std::function<int()> titleRows);
}

class TStringGrid : public TControl {
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  using CellRef = qm::ui::GridCellRef<TStringGrid>;
  using CellsProperty = qm::ui::GridCells<TStringGrid>;
  using ColWidthsProperty = qm::ui::GridColWidths<TStringGrid>;

  CellsProperty Cells{this};  // Cells[col][row]
  ColWidthsProperty ColWidths{this};

  AnsiString Cell(int col, int row) const;
  void SetCell(int col, int row, const AnsiString& v);
  void SetCell(int col, int row, AnsiString&& v);  // takes the text's storage
  void SetCellText(int col, int row, std::string_view v);  // into the cell's own storage
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);

  int RowCount() const { return rowCount_; }
  void SetRowCount(int n);
  int ColCount() const { return colCount_; }
  void SetColCount(int n);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int n);
  int DefaultColWidth = 64;
  int DefaultRowHeight = 24;
  // Current cell; setting it from code moves the view's current cell too.
  int Col() const { return col_; }
  int Row() const { return row_; }
  void SetCol(int c);
  void SetRow(int r);
  // The first row shown below the fixed rows, and how many whole rows fit below them.
  int TopRow() const;
  void SetTopRow(int r);
  int VisibleRowCount() const;
  // The current row is selected whole (goRowSelect).
  void SetRowSelect(bool v);

  // Column borders the user drags on the fixed rows (no bar of their own); the release
  // of a drag reaches OnMouseUp as a release over the cells does.
  void SetColSizing(bool v);

  TNotifyEvent OnClick, OnDblClick;
  // Asked for the background of each cell as it is drawn ($BBGGRR); false keeps the
  // grid's own.
  std::function<bool(int col, int row, uint32_t& background)> OnCellColor;
  QTableView* View() const;
  // How often the stored rows were laid out anew for another width (each time moves every
  // stored row): a measure of what filling the grid cost.
  size_t Restrides() const { return restrides_; }

 private:
  friend class qm::ui::GridModel;
  void Changed();
  template <typename Text>
  void Store(int col, int row, Text&& v);
  void Restride(size_t stride);
  size_t StoredRows() const { return storedRows_; }
  // Stored rows of stride_ cells each, one block: row r, column c is [r * stride_ + c].
  // Cells past the stored rows are empty; they keep their storage for reuse.
  std::vector<AnsiString> cells_;
  size_t stride_ = 5, storedRows_ = 0, restrides_ = 0;
  std::map<int, int> widths_;
  int rowCount_ = 5, colCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
  int col_ = 1, row_ = 1;
  int topRow_ = 1;
  bool settingTop_ = false;
  qm::ui::GridModel* model_;
};
