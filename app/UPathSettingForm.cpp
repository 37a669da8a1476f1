/*
 * Keeps SelectedPath in step with the folder tree. Showing the window points the tree at the given
 * folder and remembers the starting point, and a click or change in the tree copies the new folder
 * across. OK and Cancel both write the final value and leave through Finish.
 */
#include "app/UPathSettingForm.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

namespace {

// Adds a slash only where none stands: "/data" becomes "/data/", while "/" stays "/". An empty
// folder also becomes "/".
AnsiString WithSlash(const AnsiString& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

TPathSettingForm::TPathSettingForm(TComponent* owner) : TForm(owner) {
  Name = "PathSettingForm";
  SetCaption(SJ("LogFolderSettingForm"));
  SetBounds(0, 0, 360, 372);
  Position = poOwnerFormCenter;
  DirectoryListBox1.SetParent(this);
  DirectoryListBox1.SetBounds(8, 8, 344, 262);
  Label1.SetParent(this);
  Label1.SetCaption(SJ("選択パス"));
  Label1.SetBounds(8, 280, 80, 16);
  Edit1.SetParent(this);
  Edit1.SetReadOnly(true);
  Edit1.SetBounds(8, 298, 344, 22);
  Button_OK.SetParent(this);
  Button_OK.SetCaption(SJ("決定"));
  Button_OK.SetBounds(92, 334, 80, 27);
  Button_Cancel.SetParent(this);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(188, 334, 80, 27);
  OnShow = [this](TObject* s) { FormShow(s); };
  DirectoryListBox1.OnClick = [this](TObject* s) { DirectoryListBox1Change(s); };
  DirectoryListBox1.OnChange = [this](TObject* s) { DirectoryListBox1Change(s); };
  Button_OK.OnClick = [this](TObject* s) { Button_OKClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
}

void TPathSettingForm::FormShow(TObject*) {
  // A folder that is gone is named; the home folder is shown instead, nothing is made.
  if (!DirectoryListBox1.SetDirectory(SelectedPath)) {
    if (!SelectedPath.empty()) MessageDlg(SJ("フォルダが見つかりません：") + SelectedPath, mtWarning, mbOK);
    if (!DirectoryListBox1.SetDirectory(HomeFolder())) DirectoryListBox1.SetDirectory("/");
  }
  SelectedPath = DirectoryListBox1.Directory();
  // StartPath is taken after the fallback, so Cancel returns the folder really shown, not one that
  // was gone.
  StartPath = SelectedPath;
  Edit1.SetText(SelectedPath);
}

void TPathSettingForm::DirectoryListBox1Change(TObject*) {
  SelectedPath = DirectoryListBox1.Directory();
  Edit1.SetText(SelectedPath);
}

void TPathSettingForm::Button_OKClick(TObject*) {
  const AnsiString folder = DirectoryListBox1.Directory();
  // Removed while the dialog was open: refused, the dialog stays.
  if (!DirectoryExists(folder)) {
    MessageDlg(SJ("フォルダが見つかりません：") + folder, mtWarning, mbOK);
    return;
  }
  SelectedPath = WithSlash(folder);
  Edit1.SetText(SelectedPath);
  Finish(mrOk);
}

void TPathSettingForm::Button_CancelClick(TObject*) {
  // SelectedPath has followed the clicks in the tree, so Cancel must put the starting folder back.
  SelectedPath = WithSlash(StartPath);
  Finish(mrCancel);
}

void TPathSettingForm::Finish(TModalResult result) {
  // A modal result ends only a modal run; shown any other way, the window has to be closed.
  if (Modal()) SetModalResult(result);
  else Close();
}
