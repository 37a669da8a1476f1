#pragma once
// The window TExcelFormatForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TExcelFormatForm : public TForm {
 public:
  explicit TExcelFormatForm(TComponent* owner) : TForm(owner) {
    Name = "ExcelFormatForm";
    SetCaption(SJ("ExcelFormatForm"));
    SetBounds(0, 0, 600, 450);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(424, 390, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(504, 390, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
