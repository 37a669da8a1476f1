#pragma once
// The list window of failed statements: one row per statement, its text and its error
// message; a double click opens both in TErrSQLShowForm.
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TErrSQLForm : public TForm {
 public:
  explicit TErrSQLForm(TComponent* owner);

  TStringGrid StringGrid_Err{this};
  TPanel Panel_Button{this};
  TButton Button_Close{this};

  // Empties every cell of the data rows from column 1 on; 2 rows, one fixed row and
  // column, and the two titles.
  void ClearErrorGrid();
  // The title led by (column width - 6 * its bytes) div 8 blanks when that is positive.
  AnsiString CenterTitle(const AnsiString& title, int col) const;

  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void Button_CloseClick(TObject* Sender);
  void StringGrid_ErrMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void StringGrid_ErrDblClick(TObject* Sender);

 private:
  void WriteTitles();
};
