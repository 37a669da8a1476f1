/*
 * Lays out and drives the dialog that adds one format item. The chosen list entry is mapped back
 * to its kind by display name, and the kind's code decides both which parameter controls appear
 * and how the record is built. Confirming appends the record and a readable label to the target
 * named by FormatContext in the shared engine state, so that field, and the grid row for item
 * targets, must be set before the dialog opens. Group colours are read from the context and
 * changed through the colour picker.
 */
#include "excel/UExcelFormatForm.h"

#include "app/Forms.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/UColorForm.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeyPress.h"

using qm::excel::FormatKind;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// A top byte of 0xFF marks a system colour instead of an RGB value, so a disabled edit follows the
// desktop's colours.
constexpr TColor kMenuColor = 0xFF000004;

// Empty text counts as not numeric: "12" passes, while "", "-1" and "1.5" fail. BuildRecord relies
// on this before it converts the text.
bool AllDigits(const AnsiString& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

void Enable(TEdit& e, bool on) {
  e.SetEnabled(on);
  e.SetColor(on ? kWhite : kMenuColor);
}

}  // namespace

TExcelFormatForm::TExcelFormatForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "ExcelFormatForm";
  SetCaption("ExcelFormatForm");
  SetBounds(0, 0, 330, 190);
  Position = poScreenCenter;
  auto put = [this](TControl& c, int l, int t, int w, int h) {
    c.SetParent(this);
    c.SetBounds(l, t, w, h);
  };
  put(Label_Format, 16, 14, 110, 16);
  Label_Format.SetCaption(SJ("Excelフォーマット"));
  put(FormatListComboBox, 130, 10, 180, 22);
  FormatListComboBox.SetStyle(csDropDownList);
  // The item grid's kinds until a caller fills the list for its context, so that the
  // first opening shows the entry chosen at creation.
  for (const FormatKind* k : qm::excel::FormatKindsOfContext("ExcelSettingForm")) FormatListComboBox.Items.Add(k->listName);
  put(LabelParam1, 16, 48, 110, 16);
  put(Param1, 130, 44, 60, 22);
  Param1.SetText("0");
  // Lies on the same spot as Param1. The two are alternatives, and FormatListComboBoxChange must
  // not leave both showing.
  put(PaternComboBox, 130, 44, 180, 22);
  PaternComboBox.SetStyle(csDropDownList);
  PaternComboBox.Hide();
  put(LabelParam2, 16, 82, 150, 16);
  put(Param2, 170, 78, 140, 22);
  put(Edit_Color, 16, 112, 200, 22);
  Edit_Color.SetText(SJ("　　　　　　行色"));
  Edit_Color.SetReadOnly(true);
  Edit_Color.Hide();
  put(ColorButton, 230, 110, 80, 25);
  ColorButton.SetCaption(SJ("行色"));
  ColorButton.Hide();
  put(Button_Ok, 70, 148, 80, 27);
  Button_Ok.SetCaption(SJ("決定"));
  put(Button_Cancel, 180, 148, 80, 27);
  Button_Cancel.SetCaption(SJ("キャンセル"));

  FormatListComboBox.OnChange = [this](TObject* s) { FormatListComboBoxChange(s); };
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  ColorButton.OnClick = [this](TObject* s) { ColorButtonClick(s); };
  for (TControl* c : std::initializer_list<TControl*>{&FormatListComboBox, &PaternComboBox, &Param2})
    qm::ui::SetKeyPress(*c, [this](TObject*, char& key) { HandleFormatDialogKey(key); });
  OnCreate = [this](TObject* s) { FormCreate(s); };
}

// Index -1 means no selection. The pattern list starts empty and so gets -1 until a pattern kind
// fills it.
void TExcelFormatForm::FormCreate(TObject*) {
  FormatListComboBox.SetItemIndex(FormatListComboBox.Items.Count() > 0 ? 0 : -1);
  PaternComboBox.SetItemIndex(PaternComboBox.Items.Count() > 0 ? 0 : -1);
}

// Matches by name because the list holds the kinds of one context, so an index in it is no index
// into the full table. If two kinds had the same list name, the first would win.
const FormatKind* TExcelFormatForm::SelectedKind() const {
  const int i = FormatListComboBox.ItemIndex();
  if (i < 0 || i >= FormatListComboBox.Items.Count()) return nullptr;
  const AnsiString name = FormatListComboBox.Items[i];
  for (const FormatKind& k : qm::excel::AllFormatKinds())
    if (k.listName == name) return &k;
  return nullptr;
}

// Each branch must settle Param1, Param2 and the pattern list completely, since the branch taken
// before may have left them in any state. With no kind selected the code is empty and the last
// branch runs.
void TExcelFormatForm::FormatListComboBoxChange(TObject*) {
  Edit_Color.Hide();
  ColorButton.Hide();
  const FormatKind* kind = SelectedKind();
  const AnsiString code = kind ? AnsiString(kind->code) : AnsiString();
  auto hideParams = [this](bool emptyParam2) {
    Param1.Hide();
    Enable(Param1, false);
    if (emptyParam2) Param2.SetText("");
    Param2.Hide();
    Enable(Param2, false);
  };
  if (code == "001") {
    LabelParam1.SetCaption(SJ("パディング文字"));
    LabelParam2.SetCaption(SJ("パディング数"));
    Param1.SetText("0");
    Param1.SetMaxLength(1);
    Param1.Show();
    // The padding character is shown but locked at "0"; BuildRecord still reads it from here.
    Enable(Param1, false);
    Param2.SetText("");
    Param2.Show();
    Enable(Param2, true);
    PaternComboBox.Hide();
  } else if (code == "005") {
    LabelParam1.SetCaption(SJ("フォントサイズ"));
    LabelParam2.SetCaption("");
    Param1.SetText("10");
    // Three characters are enough for the largest size BuildRecord accepts, 409.
    Param1.SetMaxLength(3);
    Param1.Show();
    Enable(Param1, true);
    Param2.SetText("");
    Param2.Hide();
    Enable(Param2, false);
    PaternComboBox.Hide();
  } else if (code == "007" || code == "008" || code == "009" || code == "010" || code == "011") {
    LabelParam1.SetCaption(qm::excel::PatternListTitle(code));
    LabelParam2.SetCaption("");
    Param1.Hide();
    Enable(Param1, false);
    Param2.Hide();
    Enable(Param2, false);
    const std::vector<AnsiString>& patterns = qm::excel::PatternList(code);
    // The same list again (the caller's refresh) keeps the pattern chosen last.
    bool same = PaternComboBox.Items.Count() == static_cast<int>(patterns.size());
    for (int i = 0; same && i < PaternComboBox.Items.Count(); ++i) same = PaternComboBox.Items[i] == patterns[static_cast<size_t>(i)];
    // The index must be read before the list is cleared. A changed list gives -1, which ends up as
    // the first pattern below; a kept index of 3 stays 3.
    const int keep = same ? PaternComboBox.ItemIndex() : -1;
    if (!same) {
      PaternComboBox.Items.Clear();
      for (const AnsiString& p : patterns) PaternComboBox.Items.Add(p);
    }
    PaternComboBox.SetItemIndex(keep >= 0 ? keep : 0);
    PaternComboBox.Show();
  } else if (code == "103" || code == "104") {
    LabelParam1.SetCaption("");
    LabelParam2.SetCaption(SJ("キー項目名(物理項目名)"));
    Param1.Hide();
    Enable(Param1, false);
    Param2.Show();
    Enable(Param2, true);
    PaternComboBox.Hide();
    Edit_Color.Show();
    ColorButton.Show();
    // "103" reads the colour stored under false and "104" the one under true. BuildRecord and
    // ColorButtonClick use the same mapping, so the three must change together.
    Edit_Color.SetColor(qm::excel::PaletteColor(context_.GroupColor(code != "103")));
  } else {
    LabelParam1.SetCaption("");
    LabelParam2.SetCaption("");
    Param1.SetText("");
    hideParams(true);
    PaternComboBox.SetItemIndex(PaternComboBox.Items.Count() > 0 ? 0 : -1);
    PaternComboBox.Hide();
  }
}

// Tests for blankness alone; digits and length are checked in BuildRecord.
AnsiString TExcelFormatForm::CheckPaddingParam() const { return Trim(Param2.Text()).empty() ? "ERR" : "OK"; }

AnsiString TExcelFormatForm::PadCountParam() const { return qm::excel::PadRightToWidth(Trim(Param2.Text())); }

bool TExcelFormatForm::BuildRecord(const FormatKind& kind, AnsiString& record) {
  const AnsiString code = kind.code;
  record.clear();
  if (code == "001") {
    // A blank count is no error: the record stays empty and the dialog closes without adding
    // anything.
    if (CheckPaddingParam() != "OK") return true;
    const AnsiString count = Trim(Param2.Text());
    // "7" and "012" pass; "1000" and "-5" are refused, and the focus goes back to the edit.
    if (!AllDigits(count) || count.size() > 3) {
      MessageDlg(SJ("パディング数は3桁以内の数字で入力してください。"), mtWarning, mbOK);
      Param2.SetFocus();
      return false;
    }
    record = qm::excel::ZeroPaddingCode(Trim(Param1.Text()), count).value_or(AnsiString());
  } else if (code == "005") {
    const AnsiString size = Trim(Param1.Text());
    // The order matters: StrToInt is reached with one to three digits only, so it cannot fail or
    // overflow. "1" and "409" pass, "0" and "410" are refused.
    if (!AllDigits(size) || size.size() > 3 || StrToInt(size) < 1 || StrToInt(size) > 409) {
      MessageDlg(SJ("フォントサイズは1～409の数字で入力してください。"), mtWarning, mbOK);
      Param1.SetFocus();
      return false;
    }
    record = qm::excel::FontSizeCode(size).value_or(AnsiString());
  } else if (code == "007" || code == "008" || code == "009" || code == "010" || code == "011") {
    record = qm::excel::PatternCode(code, PaternComboBox.ItemIndex()).value_or(AnsiString());
  } else if (code == "103" || code == "104") {
    // Without a key column there is nothing to group by, so no record is made.
    if (Param2.Text().empty()) return true;
    const int color = context_.GroupColor(code != "103");
    record = qm::excel::GroupCode(code, color).value_or(AnsiString());
  } else {
    record = qm::excel::PlainCode(code);
  }
  return true;
}

void TExcelFormatForm::Button_OkClick(TObject*) {
  const FormatKind* kind = SelectedKind();
  qm::excel::ExcelEngineState& st = context_.State();
  TExcelSettingForm* x = ExcelSettingForm;
  if (kind && x) {
    const AnsiString& context = st.FormatContext;
    const bool itemRow = context == "ExcelSettingForm" || context == "ExcelSettingForm_Kotei" ||
                         context == "ExcelSettingForm_Kakucho";
    const bool title = context == "ExcelSettingForm_Title", summary = context == "ExcelSettingForm_RowSyukei";
    if (itemRow || title || summary) {
      AnsiString record;
      // Leaving here skips Close, so the dialog stays open at the refused parameter.
      if (!BuildRecord(*kind, record)) return;
      if (!record.empty()) {
        if (itemRow) {
          qm::excel::SettingGrid& g = x->ExcelGridRows;
          const int r = st.ExcelGridRow;
          // Records and labels are parallel lists in two cells: the n-th label describes the n-th
          // record. Both must be extended together, or the format list editor pairs them wrongly.
          g.SetCell(qm::excel::kItemFormats, r, g.Cell(qm::excel::kItemFormats, r) + record);
          g.SetCell(qm::excel::kItemLabels, r, g.Cell(qm::excel::kItemLabels, r) + kind->label);
          // Only group records add a key, so the key list can be shorter than the record list.
          // Plain, group, plain gives three records and one key, which N5Click finds by counting
          // group records.
          if (qm::excel::IsGroupRecord(record)) {
            g.SetCell(qm::excel::kItemGroupKeys, r,
                      g.Cell(qm::excel::kItemGroupKeys, r) + Param2.Text() + qm::excel::kGroupKeySeparator);
            ++st.ExcelGroupCount;
          }
        } else if (title) {
          // The records are kept in the context, while the edit shows just the labels; both must
          // grow in step.
          context_.TitleFormatCode() += record;
          x->EditTitleFormat.SetText(x->EditTitleFormat.Text() + kind->label);
        } else {
          context_.RowFormatCode() += record;
          x->EditRowFormat.SetText(x->EditRowFormat.Text() + kind->label);
        }
      }
    }
  }
  if (x) x->ExcelGridRows.Repaint();
  Close();
}

void TExcelFormatForm::Button_CancelClick(TObject*) { Close(); }

void TExcelFormatForm::ColorButtonClick(TObject*) {
  const FormatKind* kind = SelectedKind();
  if (!kind || !ColorForm) return;
  const AnsiString code = kind->code;
  if (code == "103") {
    // The picker learns from ColorContext where to store the choice, so it has to be set before
    // ShowModal.
    context_.State().ColorContext = "ExcelFormatForm.GropuSumColor";
    ColorForm->ColorIndex = context_.GroupColor(false);
  } else if (code == "104") {
    context_.State().ColorContext = "ExcelFormatForm.GropuAvgColor";
    ColorForm->ColorIndex = context_.GroupColor(true);
  } else {
    return;
  }
  ColorForm->ColorValue = Edit_Color.Color();
  ColorForm->ShowModal();
}

// Setting the key to 0 swallows it, so the control that had the focus does not handle it as well.
// Clicking the button runs the same path as the mouse.
void TExcelFormatForm::HandleFormatDialogKey(char& key) {
  if (key == 13) {
    key = 0;
    Button_Ok.Click();
  } else if (key == 27) {
    key = 0;
    Button_Cancel.Click();
  }
}
