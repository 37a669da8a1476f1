#pragma once
// The window TPathSettingForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TPathSettingForm : public TForm {
 public:
  explicit TPathSettingForm(TComponent* owner) : TForm(owner) {
    Name = "PathSettingForm";
    SetCaption(SJ("LogFolderSettingForm"));
    SetBounds(0, 0, 360, 360);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(184, 300, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(264, 300, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
