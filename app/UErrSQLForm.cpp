/*
 * Shows failed statements in a grid and hands the double-clicked one to ErrSQLShowForm. The titles
 * are centred by leading blanks worked out from the column widths, so WriteTitles runs again when
 * the window is shown, when the mouse is released over the grid and after the grid is emptied.
 * ErrSQLShowForm must exist before a row is double-clicked.
 */
#include "app/UErrSQLForm.h"

#include "app/Forms.h"
#include "app/UErrSQLShowForm.h"
#include "platform/rtl/SysUtils.h"

TErrSQLForm::TErrSQLForm(TComponent* owner) : TForm(owner) {
  Name = "ErrSQLForm";
  SetCaption(SJ("ErrSQLForm"));
  SetBounds(0, 0, 700, 400);
  Position = poOwnerFormCenter;

  Panel_Button.SetParent(this);
  Panel_Button.SetHeight(41);
  Panel_Button.SetAlign(alBottom);
  Button_Close.SetParent(&Panel_Button);
  Button_Close.SetCaption(SJ("閉じる"));
  Button_Close.SetBounds(312, 8, 75, 25);

  StringGrid_Err.SetParent(this);
  StringGrid_Err.SetAlign(alClient);
  StringGrid_Err.SetColCount(3);
  StringGrid_Err.SetRowCount(2);
  StringGrid_Err.SetFixedRows(1);
  StringGrid_Err.SetFixedCols(1);
  StringGrid_Err.ColWidths[0] = 64;
  StringGrid_Err.ColWidths[1] = 257;
  StringGrid_Err.ColWidths[2] = 339;
  StringGrid_Err.SetColSizing(true);
  StringGrid_Err.SetRowSelect(true);
  StringGrid_Err.WatchMouse();
  StringGrid_Err.OnDblClick = [this](TObject* s) { StringGrid_ErrDblClick(s); };

  OnShow = [this](TObject* s) { FormShow(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  Button_Close.OnClick = [this](TObject* s) { Button_CloseClick(s); };
  StringGrid_Err.OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGrid_ErrMouseUp(s, b, sh, x, y);
  };
  WriteTitles();
}

// A 7-byte title over a column 257 wide gets (257 - 42) / 8 = 26 blanks. A title too wide for its
// column comes back unchanged.
AnsiString TErrSQLForm::CenterTitle(const AnsiString& title, int col) const {
  const int blanks = (StringGrid_Err.ColWidth(col) - 6 * static_cast<int>(title.size())) / 8;
  return blanks > 0 ? AnsiString(static_cast<size_t>(blanks), ' ') + title : title;
}

// Starts from the bare titles each time, so the blanks of an earlier call never pile up.
void TErrSQLForm::WriteTitles() {
  StringGrid_Err.Cells[1][0] = CenterTitle(SJ("実行SQL"), 1);
  StringGrid_Err.Cells[2][0] = CenterTitle(SJ("エラーメッセージ"), 2);
}

void TErrSQLForm::ClearErrorGrid() {
  // Clears before the row count drops to 2, while the loop bound still covers the old rows.
  for (int r = 1; r < StringGrid_Err.RowCount(); ++r)
    for (int c = 1; c < StringGrid_Err.ColCount(); ++c) StringGrid_Err.Cells[c][r] = "";
  StringGrid_Err.SetRowCount(2);
  StringGrid_Err.SetFixedRows(1);
  StringGrid_Err.SetFixedCols(1);
  WriteTitles();
}

void TErrSQLForm::FormShow(TObject*) { WriteTitles(); }

// Releasing the mouse may end a column drag, which changes the widths the titles are centred by.
void TErrSQLForm::StringGrid_ErrMouseUp(TObject*, TMouseButton, unsigned, int, int) { WriteTitles(); }

void TErrSQLForm::FormResize(TObject*) {
  // Keeps at least 100 beside the button: 75 + 100 = 175.
  if (Width() < Button_Close.Width() + 100) SetWidth(Button_Close.Width() + 100);
  Button_Close.SetLeft(Panel_Button.Width() / 2 - Button_Close.Width() / 2);
}

void TErrSQLForm::Button_CloseClick(TObject*) { Close(); }

void TErrSQLForm::StringGrid_ErrDblClick(TObject*) {
  const int row = StringGrid_Err.Row();
  // A double click on the title row opens nothing.
  if (row < StringGrid_Err.FixedRows()) return;
  // Both texts go in first, as ShowModal returns only once the window is closed.
  ErrSQLShowForm->Memo_SQL.SetText(StringGrid_Err.Cell(1, row));
  ErrSQLShowForm->Memo_Message.SetText(StringGrid_Err.Cell(2, row));
  ErrSQLShowForm->ShowModal();
}
