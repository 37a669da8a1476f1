#pragma once
// The window TErrSourceForm: caption, size, the buttons other windows press and the
// controls the object-text builder fills (object name, error count, error grid, source
// pane); the ruler and the error walk come with the viewer's own feature.
#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TErrSourceForm : public TForm {
 public:
  explicit TErrSourceForm(TComponent* owner) : TForm(owner) {
    Name = "ErrSourceForm";
    SetCaption(SJ("ErrSourceForm"));
    SetBounds(0, 0, 700, 500);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(604, 440, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };

    Label1.SetParent(this);
    Label1.SetCaption(SJ("Object Name："));
    Label1.SetBounds(8, 8, 90, 20);
    Edit_Object_Name.SetParent(this);
    Edit_Object_Name.SetBounds(100, 6, 300, 22);
    Label2.SetParent(this);
    Label2.SetCaption(SJ("Err Point："));
    Label2.SetBounds(420, 8, 70, 20);
    Edit_Err_Point.SetParent(this);
    Edit_Err_Point.SetBounds(492, 6, 80, 22);

    Memo_ErrSourceDataHost.SetParent(this);
    Memo_ErrSourceDataHost.SetBounds(0, 57, 700, 200);
    Memo_ErrSourceData.SetReadOnly(true);
    Memo_ErrSourceData.SetTopMargin(11);
    Memo_ErrSourceData.SetLeftMargin(1);
    Memo_ErrSourceData.SetShowLineNumber(true);
    Memo_ErrSourceData.SetLineNoColumn(1);
    Memo_ErrSourceData.SetColumn(200);
    Memo_ErrSourceData.SetWordWrap(true);
    Memo_ErrSourceData.SetTabCount(4);
    Memo_ErrSourceData.SetShowCR(false);
    Memo_ErrSourceData.SetShowEOF(false);
    Memo_ErrSourceData.SetShowDblSpace(true);

    StringGrid_ErrPosition.SetParent(this);
    StringGrid_ErrPosition.SetBounds(0, 262, 700, 173);
    StringGrid_ErrPosition.SetColCount(4);
    StringGrid_ErrPosition.SetRowCount(2);
    StringGrid_ErrPosition.SetFixedRows(1);
    StringGrid_ErrPosition.SetFixedCols(1);
    StringGrid_ErrPosition.DefaultRowHeight = 20;
    StringGrid_ErrPosition.ColWidths[0] = 40;
    StringGrid_ErrPosition.ColWidths[1] = 57;
    StringGrid_ErrPosition.ColWidths[2] = 57;
    StringGrid_ErrPosition.ColWidths[3] = 772;
    // Laid out for the screen mode when created, shown and closed.
    auto layout = [](TObject*) {
      if (DataModule_Quarrymind) DataModule_Quarrymind->LayoutErrSourceForm();
    };
    OnCreate = layout;
    OnShow = layout;
    OnClose = [layout](TObject* s, TCloseAction&) { layout(s); };
  }

  TButton Button_Close{this};
  TLabel Label1{this};
  TEdit Edit_Object_Name{this};
  TLabel Label2{this};
  TEdit Edit_Err_Point{this};
  // The source pane: the editor control hosted as a control of the form.
  TControl Memo_ErrSourceDataHost{this, new TVekEdit};
  TVekEdit& Memo_ErrSourceData = *static_cast<TVekEdit*>(Memo_ErrSourceDataHost.Widget());
  TStringGrid StringGrid_ErrPosition{this};
};
