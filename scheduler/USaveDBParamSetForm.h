#pragma once
// The window TSaveDBParamSetForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSaveDBParamSetForm : public TForm {
 public:
  explicit TSaveDBParamSetForm(TComponent* owner) : TForm(owner) {
    Name = "SaveDBParamSetForm";
    SetCaption(SJ("ParameterSetForm"));
    SetBounds(0, 0, 360, 220);
    Button_Ok.SetParent(this);
    Button_Ok.SetCaption(SJ("決定"));
    Button_Ok.SetBounds(184, 160, 75, 25);
    Button_Ok.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(264, 160, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Ok{this};
  TButton Button_Cancel{this};
};
