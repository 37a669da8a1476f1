#pragma once
// TSQLConditionEditForm: the condition editor. The upper pane holds the part of the
// statement that stays (the SELECT lines, with the WHERE menu also the FROM lines), the
// lower pane the part the user edits; "編集ＯＫ" makes both the main window's statement
// and analyses it again.
#include "excel/ExcelContext.h"
#include "editor/VekEdit.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TSQLConditionEditForm : public TForm {
 public:
  explicit TSQLConditionEditForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());

  TPanel Panel1{this};  // the upper pane's panel
  TPanel Panel2{this};  // the buttons
  THostedControl<TVekEdit> SelectFromMemo{this};
  THostedControl<TVekEdit> WhereMemo{this};
  TButton Button_OK{this};
  TButton Button_Cancel{this};

  // 1 for the FROM menu, 2 for the WHERE menu (set by the caller, read by nothing here).
  int Mode = 0;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void Button_OKClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  qm::excel::ExcelContext& context_;
};
