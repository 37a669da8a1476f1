/*
 * Runs the CSV options dialog and passes its choices to the schedule window's fields. FormShow
 * empties the separator and arranges the controls for import or export, the two radio buttons
 * switch between the list and the typed separator, and OK or Cancel records the outcome in
 * CsvSettingResult. The caller has to set CsvDialogMode before showing the dialog, and both
 * ScheduleForm and DataModule_Quarrymind must exist by then.
 */
#include "app/UCSVSettingForm.h"

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace {
constexpr TColor kWindowColor = 0xFF000005;   // clWindow
constexpr TColor kMenuBarColor = 0xFF00001E;  // clMenuBar
}  // namespace

TCSVSettingForm::TCSVSettingForm(TComponent* owner) : TForm(owner) {
  Name = "CSVSettingForm";
  SetCaption(SJ("CSVSettingForm"));
  SetBounds(0, 0, 307, 216);
  Position = poOwnerFormCenter;

  RadioButton1.SetParent(this);
  RadioButton1.SetCaption(SJ("区切り文字一覧選択"));
  RadioButton1.SetBounds(16, 16, 130, 17);
  ComboBox_Format.SetParent(this);
  ComboBox_Format.SetBounds(152, 13, 137, 21);
  for (const char* item : {"カンマ区切り", "タブ区切り", "半角スペース区切り", "＠マーク区切り"})
    ComboBox_Format.Items.Add(qm::rtl::Utf8ToCp932(item));
  ComboBox_Format.SetStyle(csDropDown);
  ComboBox_Format.SetItemIndex(-1);
  ComboBox_Format.SetText(SJ("カンマ区切り"));

  RadioButton2.SetParent(this);
  RadioButton2.SetCaption(SJ("区切り文字指定"));
  RadioButton2.SetBounds(16, 48, 130, 17);
  Edit_Format.SetParent(this);
  Edit_Format.SetBounds(152, 45, 137, 21);
  Edit_Format.SetEnabled(false);
  Edit_Format.SetColor(kMenuBarColor);

  CheckBox_Title.SetParent(this);
  CheckBox_Title.SetCaption(SJ("項目名出力"));
  CheckBox_Title.SetBounds(16, 80, 273, 17);
  CheckBox_Title.SetChecked(true);

  Label1.SetParent(this);
  Label1.SetCaption(SJ("空白データの扱い"));
  Label1.SetBounds(16, 115, 130, 17);
  ComboBox_DataFormat.SetParent(this);
  ComboBox_DataFormat.SetBounds(152, 112, 137, 21);
  for (const char* item : {"Nullインサート", "Trimインサート", "そのままインサート"})
    ComboBox_DataFormat.Items.Add(qm::rtl::Utf8ToCp932(item));
  ComboBox_DataFormat.SetStyle(csDropDown);
  ComboBox_DataFormat.SetItemIndex(-1);
  ComboBox_DataFormat.SetText(SJ("Nullインサート"));

  Button_OK.SetParent(this);
  Button_OK.SetCaption(SJ("決定"));
  Button_OK.SetBounds(131, 156, 75, 25);
  Button_Cancel.SetParent(this);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Cancel.SetBounds(211, 156, 75, 25);

  // Checked before the click handlers are attached, so RadioButton1Click does not run here; the
  // matching state of Edit_Format was set by hand above.
  RadioButton1.SetChecked(true);
  OnShow = [this](TObject* s) { FormShow(s); };
  RadioButton1.OnClick = [this](TObject* s) { RadioButton1Click(s); };
  RadioButton2.OnClick = [this](TObject* s) { RadioButton2Click(s); };
  // Typing, pasting and deleting all change the text; the key-up rule runs on each.
  Edit_Format.OnChange = [this](TObject* s) {
    // The handler wants a key by reference but ignores it, so a dummy zero is enough.
    unsigned short key = 0;
    Edit_FormatKeyUp(s, key, 0);
  };
  Button_OK.OnClick = [this](TObject* s) { Button_OKClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
}

void TCSVSettingForm::FormShow(TObject*) {
  // Emptied on every show, so a separator from an earlier run cannot pass for a new choice if the
  // dialog is closed without OK.
  ScheduleForm->CSVSEPCHAR = "";
  const AnsiString& mode = DataModule_Quarrymind->CsvDialogMode;
  // A mode other than IMPORT or EXPORT leaves the layout as it last was.
  const bool import = mode == "IMPORT";
  if (import || mode == "EXPORT") {
    // An import needs an extra row for blank values: height 250 with the buttons at 190, against
    // 200 and 140 for an export.
    SetHeight(import ? 250 : 200);
    const int buttonTop = import ? 190 : 140;
    Button_OK.SetTop(buttonTop);
    Button_Cancel.SetTop(buttonTop);
    Label1.SetVisible(import);
    ComboBox_DataFormat.SetVisible(import);
    if (import) {
      Label1.SetTop(150);
      ComboBox_DataFormat.SetTop(147);
    }
  }
}

void TCSVSettingForm::RadioButton1Click(TObject*) {
  ComboBox_Format.SetEnabled(true);
  Edit_Format.SetEnabled(false);
  Edit_Format.SetColor(kMenuBarColor);
  Button_OK.SetEnabled(true);
}

void TCSVSettingForm::RadioButton2Click(TObject*) {
  ComboBox_Format.SetEnabled(false);
  Edit_Format.SetEnabled(true);
  Edit_Format.SetColor(kWindowColor);
  // A typed separator must not be empty, so OK stays disabled until there is text;
  // RadioButton1Click enables it again without a condition.
  Button_OK.SetEnabled(!Edit_Format.Text().empty());
}

void TCSVSettingForm::Edit_FormatKeyUp(TObject*, unsigned short&, unsigned) {
  Button_OK.SetEnabled(!Edit_Format.Text().empty());
}

AnsiString TCSVSettingForm::GetSelectedDelimiter() const {
  switch (ComboBox_Format.ItemIndex()) {
    // This is the two-character text "#9", not a tab character, so whoever reads CSVSEPCHAR has to
    // translate it.
    case 1: return "#9";
    case 2: return " ";
    case 3: return "@";
    default: return ",";
  }
}

void TCSVSettingForm::Button_OKClick(TObject*) {
  TScheduleForm& sf = *ScheduleForm;
  // The list position itself is stored as text, for example "2" for the third entry, so reordering
  // the items changes the meaning of the value.
  sf.CSVTREAT = IntToStr(ComboBox_DataFormat.ItemIndex());
  sf.CSVSEPCHAR = RadioButton1.Checked() ? GetSelectedDelimiter() : Edit_Format.Text();
  sf.CSVCOLNAME = CheckBox_Title.Checked() ? "TRUE" : "FALSE";
  // On an empty separator the dialog stays open and CsvSettingResult keeps its old value, although
  // the three CSV fields have already been written.
  if (sf.CSVSEPCHAR.empty()) {
    MessageDlg(SJ("区切り文字が設定されていません。設定してください。"), mtWarning, mbOK);
    return;
  }
  sf.CsvSettingResult = 1;
  if (Modal())
    SetModalResult(mrOk);
  else
    Close();
}

void TCSVSettingForm::Button_CancelClick(TObject*) {
  // Cancel is marked twice, by an empty separator and by result 2, where OK leaves a non-empty
  // separator and result 1.
  ScheduleForm->CSVSEPCHAR = "";
  ScheduleForm->CsvSettingResult = 2;
  Close();
}
