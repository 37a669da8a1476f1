#pragma once
// The window TAboutBox: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TComponent* owner) : TForm(owner) {
    Name = "AboutBox";
    SetCaption(SJ("ﾊﾞｰｼﾞｮﾝ情報"));
    SetBounds(0, 0, 294, 237);
    OKButton.SetParent(this);
    OKButton.SetCaption(SJ("OK"));
    OKButton.SetBounds(198, 177, 75, 25);
    OKButton.OnClick = [this](TObject*) { Close(); };
  }

  TButton OKButton{this};
};
