#pragma once
// The window TPassWordSetForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TPassWordSetForm : public TForm {
 public:
  explicit TPassWordSetForm(TComponent* owner) : TForm(owner) {
    Name = "PassWordSetForm";
    SetCaption(SJ("PassWordSetForm"));
    SetBounds(0, 0, 344, 451);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(168, 391, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(248, 391, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
