#pragma once
// The compile-error viewer: the stored source of a program unit beside the list of its
// compile errors. A click on an error, or F3/F4 of the window's menu, puts the caret on
// the error; a column ruler above the text carries a mark at the caret's column.
#include "editor/VekEdit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TErrSourceForm : public TForm {
 public:
  explicit TErrSourceForm(TComponent* owner);

  TPanel Panel_ErrSourceForm_Header{this};
  TLabel Label1{this};
  TEdit Edit_Object_Name{this};
  TLabel Label2{this};
  TEdit Edit_Err_Point{this};
  TPanel Panel_ErrSourceForm_Bottom{this};
  TButton Button_Close{this};
  TPanel Panel1{this};
  TStringGrid StringGrid_ErrPosition{this};
  TPanel Panel_ErrSourceForm_Base{this};
  // The source pane: the editor control hosted as a control of the form.
  TControl Memo_ErrSourceDataHost{this, new TVekEdit};
  TVekEdit& Memo_ErrSourceData = *static_cast<TVekEdit*>(Memo_ErrSourceDataHost.Widget());

  // The x position at which the caret-column mark was drawn last.
  int CaretMarkX = 0;

  // Puts the caret on the error of the data module's current error row.
  void GotoErrorPosition();
  // The mark at the caret's column, drawn with an XOR pen; without repainted it first
  // removes the mark drawn before.
  void DrawCaretColumnMark(bool repainted);
  // After the list was filled anew: the first error is the current one again.
  void ErrorListRefilled();

  void FormResize(TObject* Sender);
  void StringGrid_ErrPositionClick(TObject* Sender);
  void Memo_ErrSourceDataUserDraw(TVekEdit* Sender, int c1, int c2, int x1, int x2);
  void Memo_ErrSourceDataSelectionChange(TVekEdit* Sender);

 private:
  // The last ruler drawn, kept to draw it afresh when the recorded marks pile up.
  int rulerC1_ = 1, rulerC2_ = 0, rulerX1_ = 0;
  size_t rulerOps_ = 0;
};
