#pragma once
// The window TFormatEditForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TFormatEditForm : public TForm {
 public:
  explicit TFormatEditForm(TComponent* owner) : TForm(owner) {
    Name = "FormatEditForm";
    SetCaption(SJ("FormatEditForm"));
    SetBounds(0, 0, 500, 400);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(324, 340, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(404, 340, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
