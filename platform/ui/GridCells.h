/*
 * Indexing builds small by-value proxies that hold only a raw grid pointer and indices, so none
 * may outlive the grid. Nothing is read or written until a proxy is converted, compared or
 * assigned; one kept in an auto variable therefore gives the text of that later moment.
 */
#pragma once
// Cells[col][row] and ColWidths[col] of a grid as assignable properties, over the grid's
// Cell/SetCell and ColWidth/SetColWidth.
#include "platform/rtl/AnsiString.h"

namespace qm::ui {

template <class Grid>
class GridCellRef {
 public:
  GridCellRef(Grid* g, int c, int r) : g_(g), c_(c), r_(r) {}
  GridCellRef& operator=(const AnsiString& v) {
    g_->SetCell(c_, r_, v);
    return *this;
  }
  // Copies the text between cells; the implicit copy assignment would only re-aim this proxy and
  // leave the grid unchanged.
  GridCellRef& operator=(const GridCellRef& o) { return *this = o.str(); }
  operator AnsiString() const { return g_->Cell(c_, r_); }
  AnsiString str() const { return g_->Cell(c_, r_); }
  bool operator==(const AnsiString& s) const { return str() == s; }

 private:
  Grid* g_;
  int c_, r_;
};

template <class Grid>
struct GridColumnRef {
  Grid* g;
  int c;
  // The column was bound first: Cells[2][5] ends as Cell(2, 5).
  GridCellRef<Grid> operator[](int r) const { return GridCellRef<Grid>(g, c, r); }
};

template <class Grid>
struct GridCells {
  Grid* g;
  GridColumnRef<Grid> operator[](int c) const { return GridColumnRef<Grid>{g, c}; }
};

template <class Grid>
struct GridWidthRef {
  Grid* g;
  int c;
  GridWidthRef& operator=(int w) {
    g->SetColWidth(c, w);
    return *this;
  }
  operator int() const { return g->ColWidth(c); }
};

template <class Grid>
struct GridColWidths {
  Grid* g;
  GridWidthRef<Grid> operator[](int c) const { return GridWidthRef<Grid>{g, c}; }
};

}  // namespace qm::ui
