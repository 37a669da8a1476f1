#pragma once
// The Excel settings window: its setting controls with their defaults at creation,
// the two grids and the two buttons; its routines come with the Excel output.
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TExcelSettingForm : public TForm {
 public:
  explicit TExcelSettingForm(TComponent* owner);

  TEdit EditFastCol{this};
  TEdit EditFastRow{this};
  TEdit EditTitle{this};
  TEdit EditTitleFastCol{this};
  TEdit EditTitleFastRow{this};
  TEdit EditDateFastCol{this};
  TEdit EditDateFastRow{this};
  TEdit EditSheetName{this};
  TEdit EditHinaFileName{this};
  TEdit EditHinaEndCell{this};
  TEdit EditTitleFormat{this};
  TEdit EditTitleFast{this};
  TEdit EditTitleEnd{this};
  TEdit EditRowFormatColName{this};
  TEdit EditRowFormat{this};
  TEdit EditFastRowPivotTable{this};
  TEdit EditFastColPivotTable{this};
  TEdit EditTitlePivotTable{this};
  TEdit EditTitleFastColPivotTable{this};
  TEdit EditTitleFastRowPivotTable{this};
  TEdit EditSheetNamePivotTable{this};
  TEdit EditDateFastColPivotTable{this};
  TEdit EditDateFastRowPivotTable{this};
  TEdit EditPivotTableName{this};
  TEdit EditKurikaeshiFarst{this};
  TEdit EditKurikaeshiEnd{this};
  TEdit EditKCRowCnt{this};
  TEdit EditReadHinaPassWord{this};
  TEdit EditReadPassWord{this};
  TEdit EditWritePassWord{this};
  TEdit Edit_TitleRow_Color{this};
  TCheckBox CheckBoxTitle{this};
  TCheckBox CheckBoxDate{this};
  TCheckBox CheckBoxKoumokuName{this};
  TCheckBox CheckBoxItalic{this};
  TCheckBox CheckBoxBold{this};
  TCheckBox CheckBoxActiveWindow{this};
  TCheckBox CheckBoxSheetName{this};
  TCheckBox CheckBoxKoteiOut{this};
  TCheckBox CheckBoxKakuchoIchiran{this};
  TCheckBox CheckBoxPivotTable{this};
  TCheckBox CheckBoxTitlePivotTable{this};
  TCheckBox CheckBoxSheetNamePivotTable{this};
  TCheckBox CheckBoxDatePivotTable{this};
  TCheckBox CheckBoxPivotTableName{this};
  TCheckBox CheckBoxPivotRowSum{this};
  TCheckBox CheckBoxPivotColSum{this};
  TCheckBox CheckBoxRepDataSave{this};
  TComboBox ComboBoxAutoFormat{this};
  TComboBox ComboBoxPivotLayout{this};
  TComboBox ComboBoxRowFormat{this};
  TComboBox ComboBoxPageLayout{this};
  TComboBox ComboBoxReportFormat{this};
  TComboBox ComboBoxKaiPageSQL{this};
  TStringGrid StringGrid_ExcelSet_Col{this};
  TStringGrid StringGrid_PivotSet_Col{this};
  TButton Button_Excel_Out{this};
  TButton Button_Cancel{this};
};
