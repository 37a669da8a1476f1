#include "scheduler/USaveDBParamSetForm.h"

#include "app/Forms.h"
#include "platform/rtl/StringList.h"
#include "scheduler/UScheduleForm.h"

TSaveDBParamSetForm::TSaveDBParamSetForm(TComponent* owner) : TForm(owner) {
  Name = "SaveDBParamSetForm";
  SetCaption(SJ("ParameterSetForm"));
  SetBounds(0, 0, 360, 220);
  auto label = [this](TLabel& l, int top, const char* caption) {
    l.SetParent(this);
    l.SetCaption(caption);
    l.SetLeft(16);
    l.SetTop(top);
  };
  label(Label1, 24, "DBName");
  label(Label2, 64, "User Name");
  label(Label3, 104, "PassWord");
  ComboBox_DBName.SetParent(this);
  ComboBox_DBName.SetBounds(112, 20, 224, 21);
  ComboBox_DBName.SetStyle(csDropDown);
  ComboBox_DBName.OnChange = [this](TObject* s) { ComboBox_DBNameChange(s); };
  EditDBName.SetParent(this);
  EditDBName.Hide();
  EditUserName.SetParent(this);
  EditUserName.SetBounds(112, 60, 224, 21);
  EditPassWord.SetParent(this);
  EditPassWord.SetBounds(112, 100, 224, 21);
  EditPassWord.SetPasswordChar('*');
  Button_Ok.SetParent(this);
  Button_Ok.SetCaption(SJ("決定"));
  Button_Ok.SetBounds(184, 160, 75, 25);
  Button_Ok.SetEnabled(false);
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.SetParent(this);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(264, 160, 75, 25);
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TSaveDBParamSetForm::FormShow(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  Button_Ok.SetEnabled(false);
  EditPassWord.SetText("");
  ComboBox_DBName.Items.Clear();
  TStringList names;
  sf.Session_Quarrymind.GetAliasNames(names);
  for (int i = 0; i < names.Count(); ++i) ComboBox_DBName.Items.Add(names[i]);
  int at = -1;
  for (int i = 0; i < names.Count() && at < 0; ++i)
    if (names[i] == sf.JobAlias) at = i;
  ComboBox_DBName.SetItemIndex(at);
  if (!sf.JobAlias.empty()) EditDBName.SetText(sf.JobAlias);
  if (!EditDBName.Text().empty()) {
    sf.ParamDatabaseDriver = sf.Session_Quarrymind.GetAliasDriverName(EditDBName.Text());
    sf.ParamDatabaseName = at >= 0 ? names[at] : AnsiString();
    Button_Ok.SetEnabled(true);
    Button_Ok.SetFocus();
  }
}

void TSaveDBParamSetForm::ChooseAlias(const AnsiString& alias) {
  TScheduleForm& sf = *ScheduleForm;
  sf.ParamDatabaseName = alias;
  sf.ParamDatabaseDriver = alias.empty() ? AnsiString() : sf.Session_Quarrymind.GetAliasDriverName(alias);
  EditDBName.SetText(alias);
  Button_Ok.SetEnabled(!EditDBName.Text().empty());
}

void TSaveDBParamSetForm::ComboBox_DBNameChange(TObject*) {
  const int i = ComboBox_DBName.ItemIndex();
  ChooseAlias(i >= 0 ? ComboBox_DBName.Items[i] : AnsiString());
}

void TSaveDBParamSetForm::Button_OkClick(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  sf.ParamSetResult = 1;
  sf.JobAlias = EditDBName.Text();
  sf.ParamUserName = EditUserName.Text();
  sf.ParamPassword = EditPassWord.Text();
  Close();
}

void TSaveDBParamSetForm::Button_CancelClick(TObject*) {
  ScheduleForm->ParamSetResult = 2;
  Close();
}
