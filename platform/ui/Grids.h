#pragma once
// TStringGrid: the cells live in the grid's own storage (fixed rows and columns are
// cells too), so a grid that is never shown still keeps and returns its text.
// Cells[col][row] reads empty outside the stored range; shrinking RowCount or
// ColCount drops the cells beyond.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"

class QTableView;
class TStringGrid;

namespace qm::ui {
class GridModel;
}

class TStringGrid : public TControl {
 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  class CellRef {
   public:
    CellRef(TStringGrid* g, int c, int r) : g_(g), c_(c), r_(r) {}
    CellRef& operator=(const AnsiString& v) {
      g_->SetCell(c_, r_, v);
      return *this;
    }
    CellRef& operator=(const CellRef& o) { return *this = static_cast<AnsiString>(o); }
    operator AnsiString() const { return g_->Cell(c_, r_); }
    AnsiString str() const { return g_->Cell(c_, r_); }
    bool operator==(const AnsiString& s) const { return str() == s; }

   private:
    TStringGrid* g_;
    int c_, r_;
  };
  struct ColumnRef {
    TStringGrid* g;
    int c;
    CellRef operator[](int r) const { return CellRef(g, c, r); }
  };
  struct CellsProperty {
    TStringGrid* g;
    ColumnRef operator[](int c) const { return ColumnRef{g, c}; }
  };
  struct WidthRef {
    TStringGrid* g;
    int c;
    WidthRef& operator=(int w) {
      g->SetColWidth(c, w);
      return *this;
    }
    operator int() const { return g->ColWidth(c); }
  };
  struct ColWidthsProperty {
    TStringGrid* g;
    WidthRef operator[](int c) const { return WidthRef{g, c}; }
  };

  CellsProperty Cells{this};  // Cells[col][row]
  ColWidthsProperty ColWidths{this};

  AnsiString Cell(int col, int row) const;
  void SetCell(int col, int row, const AnsiString& v);
  void SetCell(int col, int row, AnsiString&& v);  // takes the text's storage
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

  // Column borders the user drags (a thin bar above the cells); a release there reaches
  // OnMouseUp as a release over the cells does.
  void SetColSizing(bool v);

  TNotifyEvent OnClick, OnDblClick;
  // Asked for the background of each cell as it is drawn ($BBGGRR); false keeps the
  // grid's own.
  std::function<bool(int col, int row, uint32_t& background)> OnCellColor;
  QTableView* View() const;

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
  size_t stride_ = 5, storedRows_ = 0;
  std::map<int, int> widths_;
  int rowCount_ = 5, colCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
  int col_ = 1, row_ = 1;
  int topRow_ = 1;
  bool settingTop_ = false;
  qm::ui::GridModel* model_;
};
