#pragma once
// The window TErrSQLShowForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TErrSQLShowForm : public TForm {
 public:
  explicit TErrSQLShowForm(TComponent* owner) : TForm(owner) {
    Name = "ErrSQLShowForm";
    SetCaption(SJ("ErrSQLShowForm"));
    SetBounds(0, 0, 700, 500);
    Button_Ok.SetParent(this);
    Button_Ok.SetCaption(SJ("OK"));
    Button_Ok.SetBounds(604, 440, 75, 25);
    Button_Ok.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_Ok{this};
};
