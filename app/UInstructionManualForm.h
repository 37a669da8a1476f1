#pragma once
// The window TInstructionManualForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TInstructionManualForm : public TForm {
 public:
  explicit TInstructionManualForm(TComponent* owner) : TForm(owner) {
    Name = "InstructionManualForm";
    SetCaption(SJ("InstructionManualForm"));
    SetBounds(0, 0, 640, 480);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(544, 420, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Close{this};
};
