#include "core/StringGridAnalyzePort.h"

#include <utility>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Grids.h"

namespace qm::core {

AnsiString StringGridAnalyzePort::Cell(int col, int row) const { return grid_->Cell(col, row); }
void StringGridAnalyzePort::SetCell(int col, int row, const AnsiString& text) { grid_->SetCell(col, row, text); }
void StringGridAnalyzePort::TakeCell(int col, int row, AnsiString&& text) { grid_->SetCell(col, row, std::move(text)); }
void StringGridAnalyzePort::SetCellText(int col, int row, std::string_view text) { grid_->SetCellText(col, row, text); }
int StringGridAnalyzePort::RowCount() const { return grid_->RowCount(); }
void StringGridAnalyzePort::SetRowCount(int rows) { grid_->SetRowCount(rows); }

void StringGridAnalyzePort::Clear() {
  TStringGrid& g = *grid_;
  // The rows beyond the first two go with their cells (first, so the view drops them
  // before it is laid out again); the two that stay are emptied.
  g.SetRowCount(2);
  g.SetFixedCols(1);
  g.SetFixedRows(1);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c <= 2; ++c) g.SetCell(c, r, "");
  g.SetFixedRows(1);
  g.SetCell(1, 0, AnsiString(27, ' ') + SJ("物理項目名"));
  g.SetCell(2, 0, AnsiString(36, ' ') + SJ("別名"));
}

}  // namespace qm::core
