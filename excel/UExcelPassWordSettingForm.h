#pragma once
// The window TExcelPassWordSettingForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TExcelPassWordSettingForm : public TForm {
 public:
  explicit TExcelPassWordSettingForm(TComponent* owner) : TForm(owner) {
    Name = "ExcelPassWordSettingForm";
    SetCaption(SJ("ExcelPassWordSettingForm"));
    SetBounds(0, 0, 400, 250);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(224, 190, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(304, 190, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
