#pragma once
// The window TErrSQLForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TErrSQLForm : public TForm {
 public:
  explicit TErrSQLForm(TComponent* owner) : TForm(owner) {
    Name = "ErrSQLForm";
    SetCaption(SJ("ErrSQLForm"));
    SetBounds(0, 0, 700, 400);
    Button_Close.SetParent(this);
    Button_Close.SetCaption(SJ("閉じる"));
    Button_Close.SetBounds(604, 340, 75, 25);
    Button_Close.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Close{this};
};
