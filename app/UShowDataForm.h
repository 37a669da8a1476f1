#pragma once
// A plain read-only text viewer; the data module shows the compile-error messages of a
// stored program unit in it.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TShowDataForm : public TForm {
 public:
  explicit TShowDataForm(TComponent* owner) : TForm(owner) {
    Name = "ShowDataForm";
    SetCaption(SJ("ShowDataForm"));
    SetBounds(0, 0, 553, 378);
    Position = poOwnerFormCenter;
    Panel_Button.SetParent(this);
    Panel_Button.SetHeight(47);
    Panel_Button.SetAlign(alBottom);
    Button_Close.SetParent(&Panel_Button);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(208, 7, 137, 33);
    Button_Close.OnClick = [this](TObject*) { Close(); };
    Panel2.SetParent(this);
    Panel2.SetAlign(alClient);
    Memo_Data.SetParent(&Panel2);
    Memo_Data.SetAlign(alClient);
    Memo_Data.SetReadOnly(true);
  }

  TPanel Panel_Button{this};
  TButton Button_Close{this};
  TPanel Panel2{this};
  TMemo Memo_Data{this};  // the lines of the messages shown
};
