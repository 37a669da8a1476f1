#pragma once
// TExcelFormatForm: adds one format item to the list the editing context names (an item
// row of the settings grid, the item-name row or the row-summary column): a kind, its
// parameter, and for group rows the key column and the row colour.
#include "excel/ExcelContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace qm::excel {
struct FormatKind;
}

class TExcelFormatForm : public TForm {
 public:
  explicit TExcelFormatForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());

  TLabel Label_Format{this};
  TComboBox FormatListComboBox{this};
  TLabel LabelParam1{this};
  TEdit Param1{this};
  TComboBox PaternComboBox{this};
  TLabel LabelParam2{this};
  TEdit Param2{this};
  TEdit Edit_Color{this};
  TButton ColorButton{this};
  TButton Button_Ok{this};
  TButton Button_Cancel{this};

  void FormCreate(TObject* Sender);
  // Lays out the parameter controls for the selected kind.
  void FormatListComboBoxChange(TObject* Sender);
  // Builds the item and appends it to the context's target, then closes; a padding
  // count or font size that cannot stand in the record is refused with a message.
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);
  // The group row's colour through the colour picker.
  void ColorButtonClick(TObject* Sender);
  // Enter presses "決定", Esc "キャンセル"; other keys pass.
  void HandleFormatDialogKey(char& key);
  // "OK" when Param2 holds a count, "ERR" when it is blank.
  AnsiString CheckPaddingParam() const;
  // Param2 without surrounding blanks, blanks appended up to three characters.
  AnsiString PadCountParam() const;
  // The kind of the selected entry of the kind list, nullptr for none.
  const qm::excel::FormatKind* SelectedKind() const;

 private:
  // The record of the selected kind into record (empty: nothing to add); false when a
  // parameter was refused and the dialog stays open.
  bool BuildRecord(const qm::excel::FormatKind& kind, AnsiString& record);
  qm::excel::ExcelContext& context_;
};
