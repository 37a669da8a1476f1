#include "scheduler/USaveDBParamSetForm.h"

#include "app/Forms.h"
#include "platform/rtl/StringList.h"
#include "scheduler/UScheduleForm.h"

namespace {

// The first entry equal to name, case included; -1 when none.
int ExactIndex(const TComboBoxItems& items, const AnsiString& name) {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i] == name) return i;
  return -1;
}

}  // namespace

TSaveDBParamSetForm::TSaveDBParamSetForm(TComponent* owner) : TForm(owner) {
  Name = "SaveDBParamSetForm";
  SetCaption(SJ("ParameterSetForm"));
  SetBounds(0, 0, 360, 220);
  Position = poOwnerFormCenter;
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
  // The typed password does not stay behind in the hidden dialog.
  OnClose = [this](TObject*, TCloseAction&) { EditPassWord.SetText(""); };
}

void TSaveDBParamSetForm::FormShow(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  Button_Ok.SetEnabled(false);
  // A password typed for one job is never offered for the next.
  EditPassWord.SetText("");
  ComboBox_DBName.Items.Clear();
  TStringList names;
  sf.Session_Quarrymind.GetAliasNames(names);
  for (int i = 0; i < names.Count(); ++i) ComboBox_DBName.Items.Add(names[i]);
  const int at = ExactIndex(ComboBox_DBName.Items, sf.JobAlias);
  ComboBox_DBName.SetItemIndex(sf.JobAlias.empty() ? -1 : at);
  if (!sf.JobAlias.empty()) EditDBName.SetText(sf.JobAlias);
  if (EditDBName.Text().empty()) return;
  // An alias the session does not know (a session file from another machine) shows
  // as no choice, so the user picks one of the list.
  AnsiString driver;
  if (ExactIndex(ComboBox_DBName.Items, EditDBName.Text()) >= 0) {
    try {
      driver = sf.Session_Quarrymind.GetAliasDriverName(EditDBName.Text());
    } catch (const std::exception&) {
    }
  }
  if (driver.empty()) {
    EditDBName.SetText("");
    ComboBox_DBName.SetItemIndex(-1);
    sf.ParamDatabaseName = "";
    sf.ParamDatabaseDriver = "";
    return;
  }
  sf.ParamDatabaseDriver = driver;
  sf.ParamDatabaseName = ComboBox_DBName.ItemIndex() >= 0 ? ComboBox_DBName.Items[ComboBox_DBName.ItemIndex()]
                                                         : AnsiString();
  Button_Ok.SetEnabled(true);
  Button_Ok.SetFocus();
}

void TSaveDBParamSetForm::ChooseAlias(const AnsiString& alias) {
  TScheduleForm& sf = *ScheduleForm;
  AnsiString driver;
  if (!alias.empty()) {
    try {
      driver = sf.Session_Quarrymind.GetAliasDriverName(alias);
    } catch (const std::exception&) {
    }
  }
  // An entry whose data source has gone since the list was filled counts as none.
  const AnsiString chosen = driver.empty() ? AnsiString() : alias;
  sf.ParamDatabaseName = chosen;
  sf.ParamDatabaseDriver = driver;
  EditDBName.SetText(chosen);
  Button_Ok.SetEnabled(!EditDBName.Text().empty());
}

void TSaveDBParamSetForm::ComboBox_DBNameChange(TObject*) {
  // The entry chosen, or the one the typed text names exactly; typed text that names
  // none chooses nothing.
  const AnsiString text = ComboBox_DBName.Text();
  int i = ComboBox_DBName.ItemIndex();
  if (i < 0 || ComboBox_DBName.Items[i] != text) i = ExactIndex(ComboBox_DBName.Items, text);
  ChooseAlias(i >= 0 ? ComboBox_DBName.Items[i] : AnsiString());
}

void TSaveDBParamSetForm::Button_OkClick(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  sf.ParamSetResult = 1;
  sf.JobAlias = EditDBName.Text();
  sf.ParamUserName = EditUserName.Text();
  sf.ParamPassword = EditPassWord.Text();
  EditPassWord.SetText("");
  Close();
}

void TSaveDBParamSetForm::Button_CancelClick(TObject*) {
  ScheduleForm->ParamSetResult = 2;
  EditPassWord.SetText("");
  Close();
}
