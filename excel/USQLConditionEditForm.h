#pragma once
// The window TSQLConditionEditForm: caption, size and the buttons other windows press; its
// contents come with its own feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSQLConditionEditForm : public TForm {
 public:
  explicit TSQLConditionEditForm(TComponent* owner) : TForm(owner) {
    Name = "SQLConditionEditForm";
    SetCaption(SJ("SQLConditionEditForm"));
    SetBounds(0, 0, 700, 500);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("編集ＯＫ"));
    Button_OK.SetBounds(524, 440, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(604, 440, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
