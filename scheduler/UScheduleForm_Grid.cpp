// The job grid: numbering, blank rows, clearing, captions, colours, keys and the mouse
// ranges with the menus that follow them.
#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

void TScheduleForm::NumberScheduleRows() { NumberJobRows(JobRows); }

void TScheduleForm::RemoveBlankScheduleRows() { RemoveBlankJobRows(JobRows); }

void TScheduleForm::ClearScheduleGrid() {
  ClearJobRows(JobRows);
  RepaintScheduleGrid();
}

void TScheduleForm::ClearScheduleCells() {
  ClearJobCells(JobRows);
  EditEndTime.SetText("");
  Memo1.SetText("");
  Memo2.SetText("");
}

AnsiString TScheduleForm::CenterHeaderText(const AnsiString& text, int col) const {
  return CenterCaption(text, JobRows.ColWidth(col));
}

void TScheduleForm::CenterScheduleCaptions() { CenterCaptions(JobRows); }

void TScheduleForm::RepaintScheduleGrid() {
  JobRows.Repaint();
  Widget()->update();
}

void TScheduleForm::BeforeRowsChange() {
  if (ScheduleArmed == 1) Disarm();
}

void TScheduleForm::StringGridScheduleKeyDown(TObject*, unsigned short&, unsigned) {
  TSettingGrid& g = StringGridSchedule;
  if (g.Col() != kJobStatus) return;
  const int next = g.Row() >= JobRows.RowCount() - 1 ? 1 : g.Row() + 1;
  g.SetCol(kJobNumber);
  g.SetRow(next);
  RepaintScheduleGrid();
}

void TScheduleForm::StringGridScheduleMouseDown(TObject*, TMouseButton Button, unsigned Shift, int X, int Y) {
  // The button just pressed (a release the pop-up menu took never reaches us).
  mouseButtons_ = Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : 0;
  // The shift state as the class library gives it: the keys held and the button pressed.
  const unsigned shift = Shift | (Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : 0);
  int col = -1, row = -1;
  StringGridSchedule.MouseToCell(X, Y, col, row);
  if (shift == ssRight) {
    // The range in either direction (an upward drag stores its end above its start).
    const bool outside =
        row < std::min(SelectionStartRow, SelectionEndRow) || row > std::max(SelectionStartRow, SelectionEndRow);
    if (outside || SelectionStartRow == SelectionEndRow) SelectionStartRow = SelectionEndRow = StringGridSchedule.Row();
  } else if (shift == ssLeft) {
    // The press moves the current cell before the handler runs, as the grid's own would.
    if (row >= JobRows.FixedRows()) StringGridSchedule.SetRow(row);
    if (col >= 0) StringGridSchedule.SetCol(col);
    SelectionStartRow = SelectionEndRow = StringGridSchedule.Row();
  }
}

void TScheduleForm::StringGridScheduleMouseMove(TObject*, unsigned Shift, int X, int Y) {
  StringGridSchedule.MouseToCell(X, Y, ScheduleMouseCol, ScheduleMouseRow);
  if ((Shift | mouseButtons_) == ssLeft && ScheduleMouseRow >= 0) SelectionEndRow = ScheduleMouseRow;
  // Column borders can be dragged while the mouse is over columns 2 to 7.
  const bool sizing = ScheduleMouseCol >= kJobFolder && ScheduleMouseCol <= kJobStatus;
  if (sizing != colSizing_) {
    colSizing_ = sizing;
    for (int c = 0; c < kJobVisibleCols; ++c) StringGridSchedule.SetColumnSizable(c, sizing);
  }
}

void TScheduleForm::StringGridScheduleMouseUp(TObject*, TMouseButton Button, unsigned, int, int) {
  mouseButtons_ &= ~(Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : 0u);
  CenterScheduleCaptions();
}

void TScheduleForm::StringGridScheduleRowMoved(TObject*, int, int) {
  BeforeRowsChange();
  NumberScheduleRows();
}

void TScheduleForm::PopupMenu1Popup(TObject*) {
  if (ScheduleMouseRow <= 0) return;
  const bool single = SelectionStartRow == SelectionEndRow;
  if (single) {
    StringGridSchedule.SetCol(ScheduleMouseCol);
    StringGridSchedule.SetRow(ScheduleMouseRow);
  }
  for (TMenuItem* m : {&N18, &N9, &ExcelPassWordReSetPop, &N17, &ExcelPassWordReSet}) m->SetVisible(single);
  for (TMenuItem* m : {&N19, &N20}) m->SetVisible(!single);
}

void TScheduleForm::N2Click(TObject*) {
  if (SelectionStartRow <= 0) SelectionStartRow = SelectionEndRow = StringGridSchedule.Row();
  const bool single = SelectionStartRow == SelectionEndRow;
  for (TMenuItem* m : {&N17, &N18, &N10, &ExcelPassWordReSet}) m->SetVisible(single);
  for (TMenuItem* m : {&N19, &N20}) m->SetVisible(!single);
}

void TScheduleForm::Button_Delete_AllClick(TObject*) {
  BeforeRowsChange();
  ClearScheduleGrid();
  // The hidden item grid emptied as the settings window's reset does.
  qm::excel::SettingGrid& items = JobLayout.Items;
  for (int r = 1; r < items.RowCount(); ++r) items.ClearRow(r, 1, ExcelGridColCount);
  items.SetRowCount(2);
  items.SetFixedRows(1);
  items.SetFixedCols(1);
}

void TScheduleForm::CheckBoxErrStopFlgClick(TObject*) { StopOnError = CheckBoxErrStopFlg.Checked() ? 1 : 0; }
