#pragma once
// The password change dialog of a scheduled session file: checks the old template read,
// output read and output write passwords, builds the file's password block anew with a
// new making time and rewrites the password, making-time and version lines.
#include <memory>
#include <vector>

#include "platform/ui/Forms.h"
#include "platform/ui/GroupBox.h"
#include "platform/ui/StdCtrls.h"

// What the schedule window hands the dialog for the job of its current row.
struct TPasswordChangeJob {
  AnsiString SessionFilePath;  // folder + name of the row's session file
  AnsiString JobPassword;      // the database password, kept as it is
  AnsiString JobTemplateReadPassword, JobOutputReadPassword, JobOutputWritePassword;  // decoded, current
  AnsiString ProgramVersion = "2.2.0.0";
  void Wipe();
};

class TPassWordSetForm : public TForm {
 public:
  explicit TPassWordSetForm(TComponent* owner);
  ~TPassWordSetForm() override;

  TPanel Panel1{this};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};
  TPanel Panel2{this};
  TGroupBox GroupBox3{this}, GroupBox2{this}, GroupBox1{this};
  TEdit EditOldHinaReadPassWord{this}, EditNewHinaReadPassWord{this}, EditKakuninHinaReadPassWord{this};
  TEdit EditOldReadPassWord{this}, EditNewReadPassWord{this}, EditKakuninReadPassWord{this};
  TEdit EditOldWritePassWord{this}, EditNewWritePassWord{this}, EditKakuninWritePassWord{this};

  TPasswordChangeJob Job;

  // Every show starts with nine empty edits.
  void FormShow(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  std::vector<std::unique_ptr<TLabel>> labels_;
};
