#pragma once
// The connection-parameter dialog: the alias of a job from the aliases of "SessionDB",
// its user name and password. Results go into the schedule window's parameter fields
// (ParamSetResult 1 after "決定", 2 after "キャンセル", left as the caller set it when
// the frame closes it). The password box is masked and emptied each time the dialog
// opens, so a password typed for one job never shows for the next; an alias the
// session does not know shows as no choice.
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSaveDBParamSetForm : public TForm {
 public:
  explicit TSaveDBParamSetForm(TComponent* owner);

  TLabel Label1{this};  // "DBName"
  TLabel Label2{this};  // "User Name"
  TLabel Label3{this};  // "PassWord"
  TComboBox ComboBox_DBName{this};
  TEdit EditDBName{this};  // hidden: the chosen alias
  TEdit EditUserName{this};
  TEdit EditPassWord{this};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};

  void FormShow(TObject* Sender);
  void ComboBox_DBNameChange(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  void ChooseAlias(const AnsiString& alias);
};
