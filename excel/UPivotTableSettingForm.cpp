/*
 * Offers a role and a summary function for one column and stores the choice in the setting form's
 * pivot grid. Both lists are filled in the order of the PivotRoles and PivotFunctions tables, so a
 * list index is also a table index; Button_OkClick depends on this. Changing the role shows,
 * hides, enables or resets the function list. The target row comes from PivotGridRow in the shared
 * state, which must be set before the user confirms.
 */
#include "excel/UPivotTableSettingForm.h"

#include "app/Forms.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/UExcelSettingForm.h"

TPivotTableSettingForm::TPivotTableSettingForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "PivotTableSettingForm";
  SetCaption("PivotTableSettingForm");
  SetBounds(295, 67, 260, 260);
  auto put = [this](TControl& c, int l, int t, int w, int h) {
    c.SetParent(this);
    c.SetBounds(l, t, w, h);
  };
  put(Label_SelFieldKind, 24, 20, 200, 16);
  Label_SelFieldKind.SetCaption(SJ("フィールドの設定"));
  put(SelFieldKindListComboBox, 24, 40, 200, 22);
  // Only the entries can be chosen: a typed text would give a record without its role.
  SelFieldKindListComboBox.SetStyle(csDropDownList);
  for (const qm::excel::PivotRole& r : qm::excel::PivotRoles()) SelFieldKindListComboBox.Items.Add(r.listName);
  put(Label_Syukei, 24, 84, 200, 16);
  Label_Syukei.SetCaption(SJ("集計の方法"));
  Label_Syukei.Hide();
  put(SyukeiListComboBox, 24, 104, 200, 22);
  SyukeiListComboBox.SetStyle(csDropDownList);
  for (const qm::excel::PivotFunction& f : qm::excel::PivotFunctions()) SyukeiListComboBox.Items.Add(f.listName);
  SyukeiListComboBox.Hide();
  put(Button_Ok, 30, 180, 80, 27);
  Button_Ok.SetCaption(SJ("決定"));
  put(Button_Cancel, 140, 180, 80, 27);
  Button_Cancel.SetCaption(SJ("キャンセル"));
  SelFieldKindListComboBox.OnChange = [this](TObject* s) { SelFieldKindListComboBoxChange(s); };
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  // Selecting index 0 needs entries in the lists, so this runs after both are filled.
  FormCreate(this);
}

void TPivotTableSettingForm::FormCreate(TObject*) {
  SelFieldKindListComboBox.SetItemIndex(0);
  SyukeiListComboBox.SetItemIndex(0);
}

void TPivotTableSettingForm::FormShow(TObject*) {
  SyukeiListComboBox.SetEnabled(SelFieldKindListComboBox.ItemIndex() > 0);
}

void TPivotTableSettingForm::SelFieldKindListComboBoxChange(TObject*) {
  const int role = SelFieldKindListComboBox.ItemIndex();
  if (role == 3) {
    SyukeiListComboBox.SetEnabled(true);
    SyukeiListComboBox.Show();
    Label_Syukei.Show();
  } else if (role == 0) {
    SyukeiListComboBox.SetEnabled(false);
    SyukeiListComboBox.SetItemIndex(0);
    Label_Syukei.Hide();
  } else {
    // The function index is kept here, so a return to role 3 shows the earlier choice; role 0 sets
    // it back to the first entry.
    SyukeiListComboBox.SetEnabled(false);
    SyukeiListComboBox.Hide();
    Label_Syukei.Hide();
  }
}

void TPivotTableSettingForm::Button_OkClick(TObject*) {
  if (ExcelSettingForm) {
    qm::excel::SettingGrid& g = ExcelSettingForm->PivotGridRows;
    const int r = context_.State().PivotGridRow;
    const int role = SelFieldKindListComboBox.ItemIndex();
    const int function = SyukeiListComboBox.ItemIndex();
    const auto& roles = qm::excel::PivotRoles();
    const auto& functions = qm::excel::PivotFunctions();
    // Role 0 and an index of -1, no selection, both go to the branch that empties the cells.
    if (role >= 1 && role < static_cast<int>(roles.size())) {
      g.SetCell(qm::excel::kPivotRoleLabel, r, roles[static_cast<size_t>(role)].label);
      const bool hasFunction = function >= 0 && function < static_cast<int>(functions.size());
      g.SetCell(qm::excel::kPivotFunctionLabel, r,
                hasFunction ? functions[static_cast<size_t>(function)].label : AnsiString());
      // Without a valid function the label is empty but the code still needs a number: role 3 with
      // function -1 is coded from 3 and 0.
      g.SetCell(qm::excel::kPivotCode, r, qm::excel::PivotFieldCodeOf(role, hasFunction ? function : 0));
    } else {
      // The three cells are emptied together so that no old code remains behind a blank label.
      for (int c : {qm::excel::kPivotRoleLabel, qm::excel::kPivotFunctionLabel, qm::excel::kPivotCode})
        g.SetCell(c, r, AnsiString());
    }
  }
  Close();
}

void TPivotTableSettingForm::Button_CancelClick(TObject*) { Close(); }
