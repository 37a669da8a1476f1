#pragma once
// The Excel settings window: the controls of one output layout (two tabs, the item and
// pivot grids, the bottom buttons), the grid routines and the layout checks. The grids'
// rows live in plain models (ExcelGridRows, PivotGridRows) that the grid controls show;
// the routines work on the models through LayoutGrids, the checks read the controls
// through the LayoutSource this window is.
#include <memory>

#include "excel/ExcelContext.h"
#include "excel/LayoutChecks.h"
#include "excel/LayoutGrids.h"
#include "excel/LayoutSettings.h"
#include "excel/OutputRun.h"
#include "excel/SettingGridView.h"
#include "excel/SheetHelpers.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

class TExcelSettingForm : public TForm, public qm::excel::LayoutSource {
 public:
  explicit TExcelSettingForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());
  ~TExcelSettingForm() override;

  // Rows of the two grids (all columns, the hidden ones too).
  qm::excel::SettingGrid ExcelGridRows{qm::excel::kItemGridCols, qm::excel::kItemVisibleCols};
  qm::excel::SettingGrid PivotGridRows{qm::excel::kPivotGridCols, qm::excel::kPivotVisibleCols};

  TPageControl PageControl_ExcelSetting{this};
  TTabSheet TabSheet1{this};  // "DataLayOutSetting"
  TTabSheet TabSheet2{this};  // "PivotTableSetting"
  TPanel Panel1{this};        // settings of the layout tab
  TPanel Panel6{this};        // template workbook and passwords
  TPanel Panel3{this};        // settings of the pivot tab
  TPanel Panel2{this};        // bottom buttons
  TStatusBar StatusBar1{this};

  // Layout tab.
  TLabel Label1{this}, Label2{this}, Label3{this}, Label4{this}, Label5{this}, Label6{this}, Label29{this};
  TLabel Label7{this};  // "項目数"
  TEdit EditFastRow{this};
  TEdit EditFastCol{this};
  TEdit EdtDataCnt{this};
  TCheckBox CheckBoxTitle{this};
  TEdit EditTitle{this};
  TEdit EditTitleFastRow{this};
  TEdit EditTitleFastCol{this};
  TCheckBox CheckBoxSheetName{this};
  TEdit EditSheetName{this};
  TCheckBox CheckBoxDate{this};
  TEdit EditTimeSoeji{this};
  TEdit EditDateFastRow{this};
  TEdit EditDateFastCol{this};
  TLabel Label27{this};
  TEdit EditHinaEndCell{this};
  TLabel Label36{this}, Label37{this}, Label38{this}, Label39{this};
  TEdit EditKurikaeshiFarst{this};
  TEdit EditKurikaeshiEnd{this};
  TEdit EditKCRowCnt{this};
  TComboBox ComboBoxKaiPageSQL{this};
  TCheckBox CheckBoxKoumokuName{this};
  TEdit Edit_TitleRow_Color{this};
  TButton Button_TitleRow_Color{this};
  TButton Button_TitleFont_ColorClick{this};
  TCheckBox CheckBoxItalic{this};
  TCheckBox CheckBoxBold{this};
  TCheckBox CheckBoxActiveWindow{this};
  TLabel Label19{this}, Label20{this}, Label21{this}, Label15{this};
  TEdit EditTitleFormat{this};
  TButton ButtonTitleFormat{this};
  TButton ButtonCancel{this};
  TEdit EditTitleFast{this};
  TEdit EditTitleEnd{this};
  TComboBox ComboBoxAutoFormat{this};
  TLabel Label22{this}, Label25{this}, Label26{this};
  TComboBox ComboBoxRowFormat{this};
  TEdit EditRowFormatColName{this};
  TEdit EditRowFormat{this};
  TButton ButtonRowSyukeiSet{this};
  TButton ButtonRowSyukeiClear{this};
  TCheckBox CheckBoxPivotTable{this};
  TCheckBox CheckBoxKakuchoIchiran{this};
  TCheckBox CheckBoxKoteiOut{this};
  TLabel Label30{this}, Label31{this}, Label32{this}, Label33{this};
  TEdit EditHinaFileName{this};
  TButton ButtonHina{this};
  TButton ButtonHinaClear{this};
  TEdit EditReadHinaPassWord{this};
  TButton Button6{this};
  TEdit EditReadPassWord{this};
  TButton Button5{this};
  TEdit EditWritePassWord{this};
  TButton Button7{this};
  TSettingGrid StringGrid_ExcelSet_Col{this, ExcelGridRows};

  // Pivot tab.
  TLabel Label8{this}, Label9{this}, Label10{this}, Label11{this}, Label12{this}, Label13{this};
  TLabel Label14{this}, Label16{this}, Label17{this};
  TEdit EditFastRowPivotTable{this};
  TEdit EditFastColPivotTable{this};
  TCheckBox CheckBoxTitlePivotTable{this};
  TEdit EditTitlePivotTable{this};
  TEdit EditTitleFastRowPivotTable{this};
  TEdit EditTitleFastColPivotTable{this};
  TCheckBox CheckBoxSheetNamePivotTable{this};
  TEdit EditSheetNamePivotTable{this};
  TCheckBox CheckBoxDatePivotTable{this};
  TEdit EditDateFastRowPivotTable{this};
  TEdit EditDateFastColPivotTable{this};
  TCheckBox CheckBoxPivotTableName{this};
  TEdit EditPivotTableName{this};
  TCheckBox CheckBoxPivotRowSum{this};
  TCheckBox CheckBoxPivotColSum{this};
  TCheckBox CheckBoxRepDataSave{this};
  TComboBox ComboBoxPageLayout{this};
  TComboBox ComboBoxReportFormat{this};
  TComboBox ComboBoxPivotLayout{this};
  TSettingGrid StringGrid_PivotSet_Col{this, PivotGridRows};

  // Bottom panel.
  TButton Button_Excel_Out{this};
  TButton Button_Delete_All{this};
  TButton Button_Cancel{this};
  TButton Button_Initial{this};

  // Hidden controls that carry no setting.
  TEdit Edit1{this}, Edit2{this}, Edit3{this}, Edit4{this}, Edit5{this};
  TCheckBox CheckBoxPivotChart{this}, CheckBoxAutoFormat{this};
  TButton Button1{this}, Button2{this}, Button3{this}, Button4{this};
  TRadioButton RadioButtonHorizonPrint{this};   // "縦", checked
  TRadioButton RadioButtonVerticalPrint{this};  // "横"

  // The controls by their setting.
  TEdit* EditOf(qm::excel::LayoutEdit e) const;
  TCheckBox* SwitchOf(qm::excel::LayoutSwitch s) const;
  TComboBox* ComboOf(qm::excel::LayoutCombo c) const;

  // LayoutSource: the values as the checks read them.
  AnsiString Text(qm::excel::LayoutEdit e) const override;
  bool Checked(qm::excel::LayoutSwitch s) const override;
  int ItemIndex(qm::excel::LayoutCombo c) const override;
  const qm::excel::SettingGrid& ItemGrid() const override { return ExcelGridRows; }
  AnsiString TitleFormatCodes() const override;
  AnsiString RowSummaryFormatCodes() const override;

  // Grid routines (see LayoutGrids), on this window's grids and the data module's state.
  qm::excel::LayoutGrids& Grids();
  void ClearExcelGrid() { Grids().ClearExcelGrid(); }
  void ResetExcelGrid() { Grids().ResetExcelGrid(); }
  void NumberExcelGridRows() { Grids().NumberExcelGridRows(); }
  void NumberPivotGridRows() { Grids().NumberPivotGridRows(); }
  void ClearItemFormats() { Grids().ClearItemFormats(); }
  void ClearPivotGrid() { Grids().ClearPivotGrid(); }
  void LoadItemsFromAnalysis() { Grids().LoadItemsFromAnalysis(); }
  void SyncPivotGrid() { Grids().SyncPivotGrid(); }
  void SyncPivotNames() { Grids().SyncPivotNames(); }
  void InsertExcelGridRow() { Grids().InsertExcelGridRow(); }
  void DeleteLinkedPivotRow() { Grids().DeleteLinkedPivotRow(); }
  void DeleteExcelGridRow() { Grids().DeleteExcelGridRow(); }
  void CompactExcelGrid() { Grids().CompactExcelGrid(); }
  void CompactPivotGrid() { Grids().CompactPivotGrid(); }
  void ShowItemCount() { Grids().ShowItemCount(); }
  void PackExcelGrid(int mode) { Grids().PackExcelGrid(mode); }
  AnsiString CenterExcelGridTitle(const AnsiString& caption, int col) { return Grids().CenterExcelGridTitle(caption, col); }
  AnsiString CenterPivotGridTitle(const AnsiString& caption, int col) { return Grids().CenterPivotGridTitle(caption, col); }
  void CenterExcelGridTitles() { Grids().CenterExcelGridTitles(); }
  void CenterPivotGridTitles() { Grids().CenterPivotGridTitles(); }
  void CountGroupRecords(const AnsiString& formats) { Grids().CountGroupRecords(formats); }
  void CollectGroupItems(const AnsiString& formats, int itemRow, const std::function<void()>& applyTextFormat = {}) {
    Grids().CollectGroupItems(formats, itemRow, applyTextFormat);
  }
  static AnsiString DelimitedToken(const AnsiString& text, int n, int mode, const AnsiString& sep);
  void BuildItemCaptions();
  // The page-break list: an empty entry and one per item row; number selects (-100: keep).
  void FillPageBreakItems(int number);
  // 0 both tabs, 1 the layout tab only.
  void ShowPivotTab(int mode);

  // Layout checks: "OK" or "NG", with their messages and the edit focused.
  AnsiString CheckTableLayout();
  AnsiString CheckPivotLayout();
  AnsiString CheckReportLayout();

  // The output of the "Excel出力" button: an OutputRun on a snapshot of this window,
  // with this window's prompter, on the data module's engine state and output query.
  // A second output does not start while one runs.
  void RunExcelOutput();
  // The layout as the output reads it: edits, switches, lists, both grids, colours and
  // the analysed statement.
  qm::excel::OutputSnapshot TakeSnapshot() const;
  // A run on a fresh snapshot, with this window's prompter and the data module's state.
  std::unique_ptr<qm::excel::OutputRun> InteractiveRun();
  // The window's prompter: boxes and the save dialog as they show on the screen.
  qm::excel::OutputPrompter& Prompter();
  // Builds the output query's statement; empty, or the step code where it stopped.
  AnsiString BuildOutputQuery();

  // Sheet helpers on the data module's engine state and step code.
  qm::excel::SheetHelpers& Sheets();
  qm::excel::WorkbookSource WorkbookSettings() const;
  void StartExcel() { Sheets().StartExcel(); }
  void OpenOutputWorkbook() { Sheets().OpenOutputWorkbook(WorkbookSettings()); }
  void ActivateSheet(int index, const AnsiString& sheetName = AnsiString()) { Sheets().ActivateSheet(index, sheetName); }
  // Opens a saved workbook with the desktop's program for it; when none opens it, a box
  // says where it was saved.
  void OpenSavedWorkbook(const AnsiString& path);
  void ColumnLetters(int columnNo, int width = 0) { Sheets().ColumnLetters(columnNo, width); }
  void AutoFitColumn() { Sheets().AutoFitColumn(); }

  // One step of the output on the window's current layout (see OutputRun).
  void ApplyColumnFormats(const qm::spreadsheet::Range& range, const AnsiString& codes, int itemNo,
                          const AnsiString& rangeText);
  void ApplyColumnFormat(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                         const AnsiString& rangeText);
  void CreatePivotTable(const qm::spreadsheet::Range& source);

  // Enables and paints the edits of each switch by its state.
  void ApplySwitchStates();
  void ComboBoxRowFormatChange(TObject* Sender);

  // Menus: the main menu, the item grid's pop-up menu and those of the two format edits.
  TMainMenu MainMenu1{this};
  TMenuItem N1{this}, N7{this}, N6{this}, N11{this};
  TMenuItem N2{this}, N3{this}, N4{this}, Excel1{this}, N5{this}, SQL1{this}, SQLWhere1{this};
  TPopupMenu PopupMenu1{this};
  TMenuItem N8{this}, N9{this}, N10{this};
  TPopupMenu PopupMenu2{this};  // EditTitleFormat
  TMenuItem MenuItem3{this}, N12{this};
  TPopupMenu PopupMenu3{this};  // EditRowFormat
  TMenuItem MenuItem1{this}, MenuItem2{this};

  // Lines of the condition editor's statement (made by FormCreate).
  TStringList ConditionLines;
  // The template workbook chosen last in this run.
  AnsiString LastTemplatePath;
  // What the item grid's key-down recorded: 1 when the key came in the format column
  // (FormatColumnKey) or elsewhere (EditColumnKey), and the column it came in.
  int FormatColumnKey = 0, EditColumnKey = 0, KeyDownCol = 0;
  // The pivot grid's key-down: its recorded column was 4, and the column at the key.
  bool PivotKeyDownAtCol4 = false;
  int PivotKeyDownCol = 0;
  // Ctrl and no other modifier was held at the last key-down in a cell-address edit.
  bool CellEditCtrlHeld = false;

  // Window events and commands.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormResize(TObject* Sender);
  void Button_InitialClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);
  void Button_Excel_OutClick(TObject* Sender);
  void Button_Delete_AllClick(TObject* Sender);
  void CheckBoxTitleClick(TObject* Sender);
  void CheckBoxDateClick(TObject* Sender);
  void CheckBoxKoumokuNameClick(TObject* Sender);
  void CheckBoxItalicClick(TObject* Sender);
  void CheckBoxBoldClick(TObject* Sender);
  void CheckBoxSheetNameClick(TObject* Sender);
  void CheckBoxActiveWindowClick(TObject* Sender);
  void CheckBoxTitlePivotTableClick(TObject* Sender);
  void CheckBoxSheetNamePivotTableClick(TObject* Sender);
  void CheckBoxDatePivotTableClick(TObject* Sender);
  void CheckBoxPivotTableNameClick(TObject* Sender);
  void CheckBoxKoteiOutClick(TObject* Sender);
  void CheckBoxKakuchoIchiranClick(TObject* Sender);
  void CheckBoxPivotTableClick(TObject* Sender);
  void Button_TitleRow_ColorClick(TObject* Sender);
  void Button_TitleFont_ColorClickClick(TObject* Sender);
  void N2Click(TObject* Sender);
  void N3Click(TObject* Sender);
  void N4Click(TObject* Sender);
  void N5Click(TObject* Sender);
  void N6Click(TObject* Sender);
  void N7Click(TObject* Sender);
  void N11Click(TObject* Sender);
  void SQL1Click(TObject* Sender);
  void SQLWhere1Click(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);
  void ButtonTitleFormatClick(TObject* Sender);
  void ButtonRowSyukeiSetClick(TObject* Sender);
  void MenuItem3Click(TObject* Sender);
  void MenuItem1Click(TObject* Sender);
  void ButtonCancelClick(TObject* Sender);
  void ButtonRowSyukeiClearClick(TObject* Sender);
  void ButtonHinaClick(TObject* Sender);
  void ButtonHinaClearClick(TObject* Sender);
  void EditHinaFileNameChange(TObject* Sender);
  void Button6Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button7Click(TObject* Sender);
  void EditHinaEndCellKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void EditHinaEndCellKeyPress(TObject* Sender, char& Key);
  // The digit filters of the number edits (one for all: digits and backspace pass).
  void EditDigitKeyPress(TObject* Sender, char& Key);
  void PageControl_ExcelSettingChange(TObject* Sender);

  // Item grid.
  void StringGrid_ExcelSet_ColClick(TObject* Sender);
  void StringGrid_ExcelSet_ColDblClick(TObject* Sender);
  void StringGrid_ExcelSet_ColMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void StringGrid_ExcelSet_ColMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void StringGrid_ExcelSet_ColKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void StringGrid_ExcelSet_ColKeyUp(TObject* Sender, unsigned short& Key, unsigned Shift);
  // In-place editing and column sizing of the item grid as column c allows them.
  void FollowItemColumn(int c);
  void StringGrid_ExcelSet_ColKeyPress(TObject* Sender, char& Key);
  void StringGrid_ExcelSet_ColRowMoved(TObject* Sender, int FromIndex, int ToIndex);
  // Pivot grid.
  void StringGrid_PivotSet_ColClick(TObject* Sender);
  void StringGrid_PivotSet_ColDblClick(TObject* Sender);
  void StringGrid_PivotSet_ColMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void StringGrid_PivotSet_ColMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void StringGrid_PivotSet_ColKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void StringGrid_PivotSet_ColKeyUp(TObject* Sender, unsigned short& Key, unsigned Shift);

  // The kinds of a context into the format item dialog's list; entry 0 of both lists.
  void FillFormatKindList(const AnsiString& context);
  // The format list editor's grid emptied (columns 0 to 2 of every row).
  void ClearFormatEditGrid();
  // The n-th record of a format list, also put into column 2 of row n of the editor.
  AnsiString FormatRecordAt(const AnsiString& formats, int n);
  // The statement of the selected table from the item grid (state 1 only).
  void BuildConditionSelect();
  // 0 the table layout, 1 the fixed form, 2 the extended list: the controls' places.
  void PlaceLayoutControls(int layout);

 private:
  void SaySaveFailed();
  void PlaceControls();
  void WireHandlers();
  void PaintSwitchEdits(TCheckBox& box, std::initializer_list<TEdit*> edits);
  // The format item dialog's steps before it shows: context, kind list, remembered kind
  // (any, or only one of the first 14), parameter controls.
  void PrepareFormatDialog(const AnsiString& context, bool keepAnyKind);
  void ShowFormatDialog(const AnsiString& context);
  void ShowFormatListEditor(const AnsiString& context, TEdit& labels, const AnsiString& records);
  void ChangePassword(TEdit& edit, const AnsiString& title, int left);
  void SetReportLayout(bool kotei, bool on);
  void ShowConditionEditor(int mode);
  void RadioButtonsEnabled(bool on);
  void SetDefaults();
  qm::excel::CheckTargets Targets();
  qm::excel::ExcelEngineState& State();
  AnsiString& StepCode();
  qm::excel::ExcelContext& context_;
  std::unique_ptr<qm::excel::SheetHelpers> sheets_;
  std::unique_ptr<qm::core::AnalyzeGridPort> analysis_;
  std::unique_ptr<qm::excel::LayoutGrids> grids_;
  std::unique_ptr<qm::excel::OutputPrompter> prompter_;
};
