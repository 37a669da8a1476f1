#pragma once
// The folder picker: a folder tree rooted at the file system, the chosen path below it,
// OK and Cancel. The caller puts the current folder into SelectedPath, shows the
// dialog modally and takes the result from SelectedPath, which ends with "/".
#include "platform/ui/FileCtrl.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TPathSettingForm : public TForm {
 public:
  explicit TPathSettingForm(TComponent* owner);

  TDirectoryListBox DirectoryListBox1{this};
  TLabel Label1{this};  // "選択パス"
  TEdit Edit1{this};
  TButton Button_OK{this};      // "決定"
  TButton Button_Cancel{this};  // "キャンセル"

  AnsiString SelectedPath;  // in: the current folder; out: the chosen one
  AnsiString StartPath;     // the folder the dialog opened at

  void FormShow(TObject* Sender);
  void DirectoryListBox1Change(TObject* Sender);
  void Button_OKClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  void Finish(TModalResult result);
};
