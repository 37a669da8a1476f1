#pragma once
// TFormatEditForm: the format items of one list, one per row (number, label, hidden
// record and group key); rows are deleted by the pop-up menu and dragged by their
// number into another order; "決定" writes the list back where FormatContext says.
#include "excel/ExcelContext.h"
#include "excel/SettingGrid.h"
#include "excel/SettingGridView.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TFormatEditForm : public TForm {
 public:
  explicit TFormatEditForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());

  enum Column : int { kNo = 0, kLabel, kRecord, kKey };
  qm::excel::SettingGrid FormatRows{4, 2};
  TSettingGrid AnalyzeFormatGrid{this, FormatRows};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};
  TPopupMenu PopupMenu1{this};
  TMenuItem N1{this};  // "フォーマット削除"

  // The grid's current cell as last recorded.
  int FormatEditRow = 1, FormatEditCol = 1;

  // Fills the grid from a label text and its records: one row per label, the n-th
  // group record with the n-th key of keys; with skipTotals a record 101 to 106 leaves
  // its row to the next label.
  void FillFrom(const AnsiString& labels, const AnsiString& records, const AnsiString& keys, bool skipTotals);
  void FormCreate(TObject* Sender);
  void AnalyzeFormatGridClick(TObject* Sender);
  void N1Click(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  qm::excel::ExcelContext& context_;
};
