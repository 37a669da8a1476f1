#pragma once
// The window TCSVSettingForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TCSVSettingForm : public TForm {
 public:
  explicit TCSVSettingForm(TComponent* owner) : TForm(owner) {
    Name = "CSVSettingForm";
    SetCaption(SJ("CSVSettingForm"));
    SetBounds(0, 0, 307, 216);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(131, 156, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(211, 156, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
