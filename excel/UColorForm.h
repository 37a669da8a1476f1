#pragma once
// The window TColorForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TColorForm : public TForm {
 public:
  explicit TColorForm(TComponent* owner) : TForm(owner) {
    Name = "ColorForm";
    SetCaption(SJ("ColorForm"));
    SetBounds(0, 0, 300, 300);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("OK"));
    Button_OK.SetBounds(124, 240, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(204, 240, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
