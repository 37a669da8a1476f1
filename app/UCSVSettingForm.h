#pragma once
// The CSV options dialog: the separator (from the list or typed), the header line and,
// for an import, the handling of blank values. OK writes them into the schedule
// window's CSV parameter block and sets its CsvSettingResult; Cancel empties the
// separator. The dialog lives for the whole run, so its choices stay as left.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TCSVSettingForm : public TForm {
 public:
  explicit TCSVSettingForm(TComponent* owner);

  TRadioButton RadioButton1{this};  // "区切り文字一覧選択"
  TComboBox ComboBox_Format{this};
  TRadioButton RadioButton2{this};  // "区切り文字指定"
  TEdit Edit_Format{this};
  TCheckBox CheckBox_Title{this};  // "項目名出力"
  TLabel Label1{this};             // "空白データの扱い"
  TComboBox ComboBox_DataFormat{this};
  TButton Button_OK{this};
  TButton Button_Cancel{this};

  void FormShow(TObject* Sender);
  void RadioButton1Click(TObject* Sender);
  void RadioButton2Click(TObject* Sender);
  void Edit_FormatKeyUp(TObject* Sender, unsigned short& Key, unsigned Shift);
  void Button_OKClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);
  // The separator text of the list's choice: "," (also with nothing chosen), "#9", " ", "@".
  AnsiString GetSelectedDelimiter() const;
};
