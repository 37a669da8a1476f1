#pragma once
// TExcelPassWordSettingForm: changes one workbook password. The caller sets the title
// and CurrentPassword; the old password must be given when one is set, the new one
// twice. ResultCode 1 hands NewPassword back, 2 is a cancel.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TExcelPassWordSettingForm : public TForm {
 public:
  explicit TExcelPassWordSettingForm(TComponent* owner);

  static constexpr int kMaxPasswordChars = 15;

  TLabel LabelTitle{this};
  TLabel Label1{this};
  TEdit EditOldPassWord{this};
  TLabel Label4{this};
  TEdit EditNewPassWord{this};
  TLabel Label2{this}, Label3{this};
  TEdit EditKakuninPassWord{this};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};

  AnsiString CurrentPassword;
  AnsiString NewPassword;
  int ResultCode = 2;

  // Every edit emptied; the old password asked for only when one is set.
  void FormShow(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);
};
