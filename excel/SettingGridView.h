#pragma once
// TSettingGrid: a thin grid control over a SettingGrid. The rows live in the model; the
// control shows its visible columns, follows every change and records clicks as the
// model's current cell. Cells[col][row], RowCount and ColWidths reach the model.
#include "excel/SettingGrid.h"
#include "platform/ui/Controls.h"

class QTableView;

namespace qm::excel {
class SettingGridTableModel;
}

class TSettingGrid : public TControl, private qm::excel::SettingGridWatcher {
 public:
  TSettingGrid(TComponent* owner, qm::excel::SettingGrid& model);
  ~TSettingGrid() override;

  qm::excel::SettingGrid& Model() const { return model_; }
  qm::excel::SettingGrid::CellsProperty& Cells;
  qm::excel::SettingGrid::ColWidthsProperty& ColWidths;
  int RowCount() const { return model_.RowCount(); }
  void SetRowCount(int n) { model_.SetRowCount(n); }
  int ColCount() const { return model_.ColCount(); }
  int ColWidth(int col) const { return model_.ColWidth(col); }
  int Row() const { return model_.Row(); }
  int Col() const { return model_.Col(); }
  void SetRow(int r) { model_.SetRow(r); }
  void SetCol(int c) { model_.SetCol(c); }

  TNotifyEvent OnClick, OnDblClick;
  QTableView* View() const;

 private:
  void GridReset() override;
  void CellChanged(int col, int row) override;
  void WidthChanged(int col) override;
  qm::excel::SettingGrid& model_;
  qm::excel::SettingGridTableModel* table_;
};
