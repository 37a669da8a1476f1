#pragma once
// The window TSQLConditionEditForm: caption, its layout for the screen mode, the two
// statement panes the settings reach and the buttons other windows press; its
// contents come with its own feature.
#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSQLConditionEditForm : public TForm {
 public:
  explicit TSQLConditionEditForm(TComponent* owner) : TForm(owner) {
    Name = "SQLConditionEditForm";
    SetCaption(SJ("SQLConditionEditForm"));
    SetBounds(0, 0, 700, 500);
    SelectFromMemo.SetParent(this);
    SelectFromMemo.SetBounds(0, 0, 700, 200);
    WhereMemo.SetParent(this);
    WhereMemo.SetBounds(0, 204, 700, 200);
    Button_OK.SetParent(this);
    Button_OK.SetCaption(SJ("編集ＯＫ"));
    Button_OK.SetBounds(524, 440, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(604, 440, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
    auto layout = [](TObject*) {
      if (DataModule_Quarrymind) DataModule_Quarrymind->LayoutSQLConditionEditForm();
    };
    OnCreate = layout;
    OnShow = layout;
    OnClose = [layout](TObject* s, TCloseAction&) { layout(s); };
  }

  THostedControl<TVekEdit> SelectFromMemo{this};
  THostedControl<TVekEdit> WhereMemo{this};
  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
