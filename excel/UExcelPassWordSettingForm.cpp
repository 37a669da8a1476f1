/*
 * Asks for the old and new password and hands the result back through fields. The caller fills
 * CurrentPassword before showing the dialog; FormShow resets the result and the edits, and the
 * confirm handler stores NewPassword and ResultCode after its checks pass. The caller must look at
 * ResultCode before it uses NewPassword.
 */
#include "excel/UExcelPassWordSettingForm.h"

#include "excel/TextScan.h"
#include "platform/ui/Dialogs.h"

TExcelPassWordSettingForm::TExcelPassWordSettingForm(TComponent* owner) : TForm(owner) {
  Name = "ExcelPassWordSettingForm";
  SetCaption("ExcelPassWordSettingForm");
  SetBounds(707, 115, 341, 184);
  auto put = [this](TControl& c, int l, int t, int w, int h) {
    c.SetParent(this);
    c.SetBounds(l, t, w, h);
  };
  put(LabelTitle, 48, 10, 260, 18);
  // A title to start with; ChangePassword in the settings window replaces both its text and its
  // left position.
  LabelTitle.SetCaption(SJ("出力ファイル読み込みパスワード設定"));
  LabelTitle.SetFontBold(true);
  put(Label1, 30, 46, 90, 16);
  Label1.SetCaption(SJ("旧PassWord"));
  put(EditOldPassWord, 130, 42, 180, 22);
  put(Label4, 30, 76, 90, 16);
  Label4.SetCaption(SJ("新PassWord"));
  put(EditNewPassWord, 130, 72, 180, 22);
  put(Label2, 30, 104, 90, 16);
  Label2.SetCaption("PassWord");
  put(Label3, 30, 118, 90, 16);
  Label3.SetCaption(SJ("(確認用)"));
  put(EditKakuninPassWord, 130, 106, 180, 22);
  for (TEdit* e : {&EditOldPassWord, &EditNewPassWord, &EditKakuninPassWord}) e->SetPasswordChar('*');
  put(Button_Ok, 70, 146, 80, 27);
  Button_Ok.SetCaption(SJ("決定"));
  put(Button_Cancel, 190, 146, 80, 27);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TExcelPassWordSettingForm::FormShow(TObject*) {
  // Closing by any other way than "決定" counts as a cancel.
  ResultCode = 2;
  NewPassword.clear();
  // Nothing typed for an earlier password stays in the dialog.
  for (TEdit* e : {&EditOldPassWord, &EditNewPassWord, &EditKakuninPassWord}) e->SetText("");
  // Without a current password the old-password edit is locked and empty, so the comparison in
  // Button_OkClick still holds.
  const bool set = !CurrentPassword.empty();
  Label1.SetEnabled(set);
  EditOldPassWord.SetEnabled(set);
}

// Checks run in the order old password, repetition, length; the first failure moves the focus and
// keeps the dialog open with nothing stored.
void TExcelPassWordSettingForm::Button_OkClick(TObject*) {
  if (EditOldPassWord.Text() != CurrentPassword) {
    MessageDlg(SJ("設定されていたパスワードが異なります。確認してください。"), mtWarning, mbOK);
    EditOldPassWord.SetFocus();
    return;
  }
  if (EditNewPassWord.Text() != EditKakuninPassWord.Text()) {
    MessageDlg(SJ("設定したパスワードと確認用パスワードが異なります。確認してください。"), mtWarning, mbOK);
    EditKakuninPassWord.SetFocus();
    return;
  }
  // The settings window and the workbook keep at most 15 characters.
  if (qm::excel::CharacterCount(EditNewPassWord.Text()) > kMaxPasswordChars) {
    MessageDlg(SJ("パスワードは15文字以内で設定してください。"), mtWarning, mbOK);
    EditNewPassWord.SetFocus();
    return;
  }
  // Two empty new entries pass the checks, so an empty NewPassword with ResultCode 1 is a valid
  // answer that clears the password.
  NewPassword = EditNewPassWord.Text();
  ResultCode = 1;
  Close();
}

void TExcelPassWordSettingForm::Button_CancelClick(TObject*) {
  ResultCode = 2;
  Close();
}
