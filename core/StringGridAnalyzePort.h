#pragma once
// A string grid as the statement analyser's column-analysis grid.
#include "core/StatementAnalyzer.h"

class TStringGrid;

namespace qm::core {

class StringGridAnalyzePort : public AnalyzeGridPort {
 public:
  explicit StringGridAnalyzePort(TStringGrid* grid = nullptr) : grid_(grid) {}
  void SetGrid(TStringGrid* grid) { grid_ = grid; }
  AnsiString Cell(int col, int row) const override;
  void SetCell(int col, int row, const AnsiString& text) override;
  void TakeCell(int col, int row, AnsiString&& text) override;
  void SetCellText(int col, int row, std::string_view text) override;
  int RowCount() const override;
  void SetRowCount(int rows) override;
  // One fixed row and column, two rows, the titles of the physical name and the alias.
  void Clear() override;

 private:
  TStringGrid* grid_;
};

}  // namespace qm::core
