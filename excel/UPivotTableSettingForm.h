#pragma once
// TPivotTableSettingForm: the pivot role of one output column and, for data fields, its
// summary function, written into the role, function and code cells of the pivot grid
// row PivotGridRow. The lists keep the choices of the last use.
#include "excel/ExcelContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TPivotTableSettingForm : public TForm {
 public:
  explicit TPivotTableSettingForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());

  TLabel Label_SelFieldKind{this};
  TComboBox SelFieldKindListComboBox{this};
  TLabel Label_Syukei{this};
  TComboBox SyukeiListComboBox{this};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void SelFieldKindListComboBoxChange(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  qm::excel::ExcelContext& context_;
};
