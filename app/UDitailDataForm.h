#pragma once
// The window TDitailDataForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TDitailDataForm : public TForm {
 public:
  explicit TDitailDataForm(TComponent* owner) : TForm(owner) {
    Name = "DitailDataForm";
    SetCaption(SJ("DitailDataForm"));
    SetBounds(0, 0, 700, 500);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(604, 440, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Close{this};
};
