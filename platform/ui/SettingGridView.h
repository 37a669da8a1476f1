#pragma once
// TSettingGrid: a thin grid control over a SettingGrid. The rows live in the model; the
// control shows its visible columns, follows every change and records clicks as the
// model's current cell. Cells[col][row], RowCount and ColWidths reach the model.
// In-place editing writes typed text into the model; rows are dragged by their number
// cell; key and mouse events reach the handlers as the class library gives them.
#include <cstdint>

#include "platform/ui/SettingGrid.h"
#include "platform/ui/Controls.h"
#include "platform/ui/KeyPress.h"

class QTableView;

namespace qm::ui {
class SettingGridTableModel;
class SettingGridKeys;
}

class TSettingGrid : public TControl, private qm::ui::SettingGridWatcher {
 public:
  TSettingGrid(TComponent* owner, qm::ui::SettingGrid& model);
  ~TSettingGrid() override;

  qm::ui::SettingGrid& Model() const { return model_; }
  qm::ui::SettingGrid::CellsProperty& Cells;
  qm::ui::SettingGrid::ColWidthsProperty& ColWidths;
  int RowCount() const { return model_.RowCount(); }
  void SetRowCount(int n) { model_.SetRowCount(n); }
  int ColCount() const { return model_.ColCount(); }
  int ColWidth(int col) const { return model_.ColWidth(col); }
  int Row() const { return model_.Row(); }
  int Col() const { return model_.Col(); }
  // Setting the current cell from code moves the view's current cell too.
  void SetRow(int r);
  void SetCol(int c);

  // goEditing, goColSizing, goRowMoving.
  bool Editing() const { return editing_; }
  void SetEditing(bool v);
  bool ColSizing() const { return colSizing_; }
  void SetColSizing(bool v);
  // With column sizing on: whether the user may drag this column's border (all may at first).
  void SetColumnSizable(int col, bool v);
  void SetRowMoving(bool v) { rowMoving_ = v; }
  // The cell under a point of the cells' area (-1 outside the cells).
  void MouseToCell(int x, int y, int& col, int& row) const;
  // goRowSelect with goRangeSelect: whole rows are selected, a drag selects a range.
  void SetRangeSelect(bool v);
  // A text wider than its cell: cut at the border on one line, as the class library's
  // grid cuts it (true), or wrapped and shortened with "…" (the default).
  void SetCutTextAtBorder(bool v);
  // Scrolls so that row is shown: at the top, or at the bottom when atBottom.
  void ScrollToRow(int row, bool atBottom = false);
  // How many whole rows fit in the view below the fixed rows.
  int VisibleRowCount() const;
  // Asked for the background of each cell as it is drawn ($BBGGRR); false keeps the
  // grid's own. Columns from VisibleCols on are never shown nor copied.
  std::function<bool(int col, int row, uint32_t& background)> OnCellColor;

  TNotifyEvent OnClick, OnDblClick;
  // Key codes as TEdit gives them: Enter 13, Esc 27, else the Qt key's low 16 bits.
  TKeyEvent OnKeyDown, OnKeyUp;
  // A typed character, before the cell takes it; 0 drops it.
  TKeyPressEvent OnKeyPress;
  // A row dragged from one place to another (the model has moved it already).
  std::function<void(TObject* Sender, int FromIndex, int ToIndex)> OnRowMoved;
  QTableView* View() const;

  // Runs the key handlers as the keyboard would (tests and hosting code): the key-press
  // handler answers whether the character passed.
  bool PressKey(char key);
  void KeyDown(unsigned short key, unsigned shift);
  void KeyUp(unsigned short key, unsigned shift);

 private:
  friend class qm::ui::SettingGridKeys;
  void GridReset() override;
  void CellChanged(int col, int row) override;
  void WidthChanged(int col) override;
  void SyncCurrent();  // the view's current cell into the model
  void SyncView();     // the model's current cell into the view
  qm::ui::SettingGrid& model_;
  qm::ui::SettingGridTableModel* table_;
  qm::ui::SettingGridKeys* keys_ = nullptr;
  bool editing_ = false, colSizing_ = true, rowMoving_ = false;
  int dragFrom_ = -1;
};
