#pragma once
// The window TShowDataForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TShowDataForm : public TForm {
 public:
  explicit TShowDataForm(TComponent* owner) : TForm(owner) {
    Name = "ShowDataForm";
    SetCaption(SJ("ShowDataForm"));
    SetBounds(0, 0, 500, 400);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(404, 340, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };
    Memo_Data.SetParent(this);
    Memo_Data.SetBounds(8, 8, 476, 320);
    Memo_Data.SetReadOnly(true);
  }

  TButton Button_Close{this};
  TMemo Memo_Data{this};  // the lines of the messages shown
};
