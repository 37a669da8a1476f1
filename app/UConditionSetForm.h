#pragma once
// The options dialog: for now its row-count choice, which start-up reads, and the
// buttons other windows press; the rest comes with the options feature.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TConditionSetForm : public TForm {
 public:
  explicit TConditionSetForm(TComponent* owner) : TForm(owner) {
    Name = "ConditionSetForm";
    SetCaption(SJ("ConditionSetForm"));
    SetBounds(0, 0, 520, 480);
    ComboBox_DataCntFlg.SetParent(this);
    ComboBox_DataCntFlg.SetStyle(csDropDownList);
    ComboBox_DataCntFlg.Items.Add(SJ("表示しない"));
    ComboBox_DataCntFlg.Items.Add(SJ("表示する"));
    ComboBox_DataCntFlg.SetItemIndex(0);
    ComboBox_DataCntFlg.SetBounds(16, 16, 145, 21);
    Button_OK.SetParent(this);
    Button_OK.SetCaption("OK");
    Button_OK.SetBounds(344, 420, 75, 25);
    Button_OK.OnClick = [this](TObject*) { Close(); };
    Button_Cancel.SetParent(this);
    Button_Cancel.SetCaption(SJ("キャンセル"));
    Button_Cancel.SetBounds(424, 420, 75, 25);
    Button_Cancel.OnClick = [this](TObject*) { Close(); };
  }

  TComboBox ComboBox_DataCntFlg{this};
  TButton Button_OK{this};
  TButton Button_Cancel{this};
};
