#include "excel/UExcelSettingForm.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <iterator>

#include "app/Forms.h"
#include "core/NumberedMessages.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/TextScan.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kMenuColor = 0xFF000004;  // the system menu colour
constexpr TColor kSilver = 0xC0C0C0;

template <class C>
void Put(C& c, TWinControl& parent, int left, int top, int width, int height) {
  c.SetParent(&parent);
  c.SetBounds(left, top, width, height);
}

void PutLabel(TLabel& l, TWinControl& parent, int left, int top, const AnsiString& caption) {
  l.SetParent(&parent);
  l.SetCaption(caption);
  l.SetLeft(left);
  l.SetTop(top);
}

// The window's answers to the checks: the numbered box, then the focus.
class WindowReporter : public qm::excel::CheckReporter {
 public:
  explicit WindowReporter(TExcelSettingForm& form) : form_(form) {}
  void Message(int number) override {
    if (DataModule_Quarrymind) DataModule_Quarrymind->ShowNumberedMessage(2, number);
    else qm::core::ShowNumberedMessage(2, number);
  }
  void Focus(LayoutEdit e) override {
    if (e == LayoutEdit::ItemGrid) form_.StringGrid_ExcelSet_Col.SetFocus();
    else if (TEdit* edit = form_.EditOf(e)) edit->SetFocus();
  }

 private:
  TExcelSettingForm& form_;
};

// The main window's column-analysis grid; empty while there is no main window.
class MainAnalysisGrid : public qm::core::AnalyzeGridPort {
 public:
  AnsiString Cell(int col, int row) const override { return Quarrymind ? Port().Cell(col, row) : AnsiString(); }
  void SetCell(int col, int row, const AnsiString& text) override {
    if (Quarrymind) Port().SetCell(col, row, text);
  }
  int RowCount() const override { return Quarrymind ? Port().RowCount() : 0; }
  void SetRowCount(int rows) override {
    if (Quarrymind) Port().SetRowCount(rows);
  }
  void Clear() override {
    if (Quarrymind) Port().Clear();
  }

 private:
  static qm::core::AnalyzeGridPort& Port() { return TDataModule_Quarrymind::AnalyzeGrid(); }
};

}  // namespace

TExcelSettingForm::TExcelSettingForm(TComponent* owner) : TForm(owner) {
  Name = "ExcelSettingForm";
  SetCaption(SJ("ExcelSettingForm"));
  SetBounds(27, 15, 980, 698);
  PlaceControls();
  SetDefaults();
}

TExcelSettingForm::~TExcelSettingForm() = default;

void TExcelSettingForm::PlaceControls() {
  SetStatusBar(&StatusBar1);
  Panel2.SetParent(this);
  Panel2.SetAlign(alBottom);
  Panel2.SetHeight(41);
  PageControl_ExcelSetting.SetParent(this);
  PageControl_ExcelSetting.SetAlign(alClient);
  TabSheet1.SetPageControl(&PageControl_ExcelSetting);
  TabSheet1.SetCaption("DataLayOutSetting");
  TabSheet2.SetPageControl(&PageControl_ExcelSetting);
  TabSheet2.SetCaption("PivotTableSetting");

  // Layout tab: the settings above the item grid.
  Panel1.SetParent(&TabSheet1);
  Panel1.SetAlign(alTop);
  Panel1.SetHeight(262);
  TPanel& p = Panel1;
  PutLabel(Label1, p, 15, 12, SJ("データ配置行"));
  Put(EditFastRow, p, 104, 4, 40, 21);
  PutLabel(Label2, p, 170, 12, SJ("データ配置列"));
  Put(EditFastCol, p, 260, 4, 40, 21);
  PutLabel(Label7, p, 760, 12, SJ("項目数"));
  Put(EdtDataCnt, p, 810, 4, 50, 21);
  Put(CheckBoxTitle, p, 15, 36, 110, 17);
  Put(EditTitle, p, 130, 28, 300, 21);
  PutLabel(Label3, p, 450, 36, SJ("Title配置行"));
  Put(EditTitleFastRow, p, 530, 28, 40, 21);
  PutLabel(Label5, p, 590, 36, SJ("Title配置列"));
  Put(EditTitleFastCol, p, 670, 28, 40, 21);
  Put(CheckBoxSheetName, p, 15, 60, 110, 17);
  Put(EditSheetName, p, 130, 52, 300, 21);
  Put(CheckBoxDate, p, 15, 84, 110, 17);
  PutLabel(Label29, p, 130, 84, "");
  Put(EditTimeSoeji, p, 130, 76, 40, 21);
  PutLabel(Label4, p, 450, 84, SJ("時刻配置行"));
  Put(EditDateFastRow, p, 530, 76, 40, 21);
  PutLabel(Label6, p, 590, 84, SJ("時刻配置列"));
  Put(EditDateFastCol, p, 670, 76, 40, 21);
  // Report layouts only (shown by the report switches).
  PutLabel(Label27, p, 128, 84, SJ("雛形終了セル"));
  Put(EditHinaEndCell, p, 224, 76, 70, 21);
  PutLabel(Label36, p, 326, 84, SJ("繰り返し開始セル"));
  Put(EditKurikaeshiFarst, p, 446, 76, 60, 21);
  PutLabel(Label37, p, 522, 84, SJ("繰り返し終了セル"));
  Put(EditKurikaeshiEnd, p, 642, 76, 60, 21);
  PutLabel(Label38, p, 15, 110, SJ("改ﾍﾟｰｼﾞ行数"));
  Put(EditKCRowCnt, p, 104, 104, 50, 21);
  PutLabel(Label39, p, 170, 110, SJ("改ﾍﾟｰｼﾞ項目(番号)"));
  Put(ComboBoxKaiPageSQL, p, 300, 104, 70, 21);
  // Item-name row.
  Put(CheckBoxKoumokuName, p, 15, 108, 120, 17);
  Put(Edit_TitleRow_Color, p, 140, 104, 100, 21);
  Put(Button_TitleRow_Color, p, 245, 102, 80, 25);
  Put(Button_TitleFont_ColorClick, p, 330, 102, 90, 25);
  Put(CheckBoxItalic, p, 440, 108, 130, 17);
  Put(CheckBoxBold, p, 580, 108, 130, 17);
  Put(CheckBoxActiveWindow, p, 720, 108, 120, 17);
  // Item-name row's own format and AutoFormat.
  PutLabel(Label19, p, 15, 136, SJ("項目行（1列目）フォーマット"));
  Put(EditTitleFormat, p, 190, 130, 220, 21);
  Put(ButtonTitleFormat, p, 415, 128, 40, 25);
  Put(ButtonCancel, p, 458, 128, 40, 25);
  PutLabel(Label20, p, 510, 136, SJ("開始列"));
  Put(EditTitleFast, p, 555, 130, 40, 21);
  PutLabel(Label21, p, 602, 136, SJ("～終了列"));
  Put(EditTitleEnd, p, 660, 130, 40, 21);
  PutLabel(Label15, p, 712, 136, SJ("オートフォーマット"));
  Put(ComboBoxAutoFormat, p, 830, 130, 130, 21);
  // Row summary.
  PutLabel(Label22, p, 15, 162, SJ("行集計"));
  Put(ComboBoxRowFormat, p, 60, 156, 70, 21);
  PutLabel(Label25, p, 140, 162, SJ("集計列名"));
  Put(EditRowFormatColName, p, 200, 156, 150, 21);
  PutLabel(Label26, p, 360, 162, SJ("フォーマット"));
  Put(EditRowFormat, p, 440, 156, 220, 21);
  Put(ButtonRowSyukeiSet, p, 665, 154, 40, 25);
  Put(ButtonRowSyukeiClear, p, 708, 154, 40, 25);
  // Pivot and report switches.
  Put(CheckBoxPivotTable, p, 15, 186, 145, 14);
  Put(CheckBoxKakuchoIchiran, p, 167, 186, 130, 14);
  Put(CheckBoxKoteiOut, p, 303, 186, 120, 14);
  // Template workbook and passwords.
  Put(Panel6, p, 0, 200, 975, 60);
  TPanel& q = Panel6;
  PutLabel(Label30, q, 15, 10, SJ("雛形ファイル"));
  Put(EditHinaFileName, q, 100, 4, 380, 21);
  Put(ButtonHina, q, 485, 2, 40, 25);
  Put(ButtonHinaClear, q, 528, 2, 40, 25);
  PutLabel(Label31, q, 590, 10, SJ("雛形ファイル読み取りパスワード"));
  Put(EditReadHinaPassWord, q, 780, 4, 120, 21);
  Put(Button6, q, 905, 2, 40, 25);
  PutLabel(Label32, q, 15, 36, SJ("出力ファイル読み取りパスワード"));
  Put(EditReadPassWord, q, 200, 30, 120, 21);
  Put(Button5, q, 325, 28, 40, 25);
  PutLabel(Label33, q, 400, 36, SJ("出力ファイル書き込みパスワード"));
  Put(EditWritePassWord, q, 585, 30, 120, 21);
  Put(Button7, q, 710, 28, 40, 25);
  StringGrid_ExcelSet_Col.SetParent(&TabSheet1);
  StringGrid_ExcelSet_Col.SetAlign(alClient);

  // Pivot tab.
  Panel3.SetParent(&TabSheet2);
  Panel3.SetAlign(alTop);
  Panel3.SetHeight(190);
  TPanel& t = Panel3;
  PutLabel(Label8, t, 15, 12, SJ("データ配置行"));
  Put(EditFastRowPivotTable, t, 104, 4, 40, 21);
  PutLabel(Label9, t, 170, 12, SJ("データ配置列"));
  Put(EditFastColPivotTable, t, 260, 4, 40, 21);
  Put(CheckBoxTitlePivotTable, t, 15, 36, 110, 17);
  Put(EditTitlePivotTable, t, 130, 28, 300, 21);
  PutLabel(Label10, t, 450, 36, SJ("Title配置行"));
  Put(EditTitleFastRowPivotTable, t, 530, 28, 40, 21);
  PutLabel(Label11, t, 590, 36, SJ("Title配置列"));
  Put(EditTitleFastColPivotTable, t, 670, 28, 40, 21);
  Put(CheckBoxSheetNamePivotTable, t, 15, 60, 110, 17);
  Put(EditSheetNamePivotTable, t, 130, 52, 300, 21);
  Put(CheckBoxDatePivotTable, t, 15, 84, 110, 17);
  PutLabel(Label12, t, 450, 84, SJ("時刻配置行"));
  Put(EditDateFastRowPivotTable, t, 530, 76, 40, 21);
  PutLabel(Label13, t, 590, 84, SJ("時刻配置列"));
  Put(EditDateFastColPivotTable, t, 670, 76, 40, 21);
  Put(CheckBoxPivotTableName, t, 15, 108, 140, 17);
  Put(EditPivotTableName, t, 160, 104, 270, 21);
  Put(CheckBoxPivotRowSum, t, 15, 134, 130, 17);
  Put(CheckBoxPivotColSum, t, 170, 134, 130, 17);
  Put(CheckBoxRepDataSave, t, 330, 134, 220, 17);
  PutLabel(Label14, t, 15, 162, SJ("ページレイアウト"));
  Put(ComboBoxPageLayout, t, 110, 156, 100, 21);
  PutLabel(Label16, t, 230, 162, SJ("レポートレイアウト"));
  Put(ComboBoxReportFormat, t, 340, 156, 150, 21);
  PutLabel(Label17, t, 510, 162, SJ("オートフォーマット"));
  Put(ComboBoxPivotLayout, t, 620, 156, 150, 21);
  StringGrid_PivotSet_Col.SetParent(&TabSheet2);
  StringGrid_PivotSet_Col.SetAlign(alClient);

  // Bottom buttons.
  Put(Button_Initial, Panel2, 15, 8, 110, 25);
  Put(Button_Excel_Out, Panel2, 980 / 2 - 175, 8, 100, 25);
  Put(Button_Delete_All, Panel2, 980 / 2 - 38, 8, 100, 25);
  Put(Button_Cancel, Panel2, 980 / 2 + 100, 8, 100, 25);

  // Hidden controls.
  for (TEdit* e : {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &EditTimeSoeji}) {
    if (!e->Parent()) e->SetParent(&Panel1);
    e->Hide();
  }
  for (TCheckBox* c : {&CheckBoxPivotChart, &CheckBoxAutoFormat}) {
    c->SetParent(&Panel1);
    c->Hide();
  }
  for (TButton* b : {&Button1, &Button2, &Button3, &Button4}) {
    b->SetParent(&Panel2);
    b->Hide();
  }
  RadioButtonHorizonPrint.SetCaption(SJ("縦"));
  RadioButtonVerticalPrint.SetCaption(SJ("横"));
  for (TRadioButton* b : {&RadioButtonHorizonPrint, &RadioButtonVerticalPrint}) {
    b->SetParent(&Panel6);
    b->Hide();
  }
  RadioButtonHorizonPrint.SetChecked(true);
}

void TExcelSettingForm::SetDefaults() {
  for (const auto& info : qm::excel::AllEdits()) {
    TEdit* e = EditOf(info.id);
    e->SetText(info.defaultText);
    e->SetMaxLength(info.maxLength);
    if (info.password) e->SetPasswordChar('*');
    if (info.input == qm::excel::EditInput::ReadOnly) e->SetReadOnly(true);
    // Typed and pasted text keeps to digits; a value set by the program is not filtered.
    if (info.input == qm::excel::EditInput::Digits) {
      auto* line = static_cast<QLineEdit*>(e->Widget());
      line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
    }
  }
  for (const auto& info : qm::excel::AllSwitches()) {
    TCheckBox* c = SwitchOf(info.id);
    c->SetCaption(info.caption);
    c->SetChecked(info.defaultChecked);
  }
  for (const auto& info : qm::excel::AllCombos()) {
    TComboBox* c = ComboOf(info.id);
    c->SetStyle(csDropDownList);
    for (const AnsiString& entry : *info.entries) c->Items.Add(entry);
    c->SetItemIndex(0);
  }
  Edit_TitleRow_Color.SetText(SJ("項目名行色"));
  Edit_TitleRow_Color.SetReadOnly(true);
  Edit_TitleRow_Color.SetColor(kSilver);
  Edit_TitleRow_Color.SetFontColor(0x000000);
  Button_TitleRow_Color.SetCaption(SJ("項目名行色"));
  Button_TitleFont_ColorClick.SetCaption(SJ("項目名文字色"));
  for (TButton* b : {&ButtonTitleFormat, &ButtonRowSyukeiSet, &ButtonHina, &Button5, &Button6, &Button7})
    b->SetCaption(SJ("設定"));
  for (TButton* b : {&ButtonCancel, &ButtonRowSyukeiClear, &ButtonHinaClear}) b->SetCaption(SJ("解除"));
  Button_Excel_Out.SetCaption(SJ("Excel出力"));
  Button_Delete_All.SetCaption(SJ("全削除"));
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Initial.SetCaption(SJ("初期設定に戻す"));
  Button_Cancel.OnClick = [this](TObject*) { Close(); };
  Button_Excel_Out.OnClick = [this](TObject*) {
    for (int r = 1; r < ExcelGridRows.RowCount(); ++r)
      if (!Trim(ExcelGridRows.Cell(qm::excel::kItemName, r)).empty()) {
        RunExcelOutput();
        return;
      }
  };

  // Report layout controls appear with their switches.
  for (TControl* c : std::initializer_list<TControl*>{&Label27, &EditHinaEndCell, &Label36, &EditKurikaeshiFarst, &Label37,
                                                      &EditKurikaeshiEnd, &Label38, &EditKCRowCnt, &Label39,
                                                      &ComboBoxKaiPageSQL})
    c->Hide();
  EditHinaEndCell.SetEnabled(false);

  // Switches that enable their edits, and the values they mirror.
  for (const auto& info : qm::excel::AllSwitches()) SwitchOf(info.id)->OnClick = [this](TObject*) { ApplySwitchStates(); };
  ComboBoxRowFormat.OnChange = [this](TObject* s) { ComboBoxRowFormatChange(s); };
  StringGrid_ExcelSet_Col.OnClick = [this](TObject*) {
    if (!DataModule_Quarrymind) return;
    DataModule_Quarrymind->ExcelGridRow = ExcelGridRows.Row();
    DataModule_Quarrymind->ExcelGridCol = ExcelGridRows.Col();
    NumberExcelGridRows();
    NumberPivotGridRows();
  };

  // Captions of the grids (the layout routine sets widths by screen mode).
  const int itemWidths[] = {40, 189, 231, 72, 400};
  const int pivotWidths[] = {40, 189, 231, 237, 237};
  for (int c = 0; c < 5; ++c) {
    ExcelGridRows.SetColWidth(c, itemWidths[c]);
    PivotGridRows.SetColWidth(c, pivotWidths[c]);
  }
  const char* itemCaptions[] = {"物理項目名", "別名", "項目幅", "Excel項目セッティング"};
  const char* pivotCaptions[] = {"物理項目名", "別名", "フィールドの種類", "集計の方法"};
  for (int c = 1; c <= 4; ++c) {
    ExcelGridRows.SetCell(c, 0, qm::rtl::Utf8ToCp932(itemCaptions[c - 1]));
    PivotGridRows.SetCell(c, 0, qm::rtl::Utf8ToCp932(pivotCaptions[c - 1]));
  }
  Grids().CenterExcelGridTitles();
  Grids().CenterPivotGridTitles();
  ApplySwitchStates();
  ComboBoxRowFormatChange(nullptr);
  ShowPivotTab(CheckBoxPivotTable.Checked() ? 0 : 1);
  if (DataModule_Quarrymind) {
    DataModule_Quarrymind->ExcelItemCount = 0;
    DataModule_Quarrymind->ExcelGridRow = DataModule_Quarrymind->ExcelGridCol = 1;
  }
  SyncPivotGrid();
}

TEdit* TExcelSettingForm::EditOf(LayoutEdit e) const {
  auto* self = const_cast<TExcelSettingForm*>(this);
  TEdit* const edits[] = {
      &self->EditFastRow, &self->EditFastCol, &self->EditTitle, &self->EditTitleFastRow, &self->EditTitleFastCol,
      &self->EditSheetName, &self->EditDateFastRow, &self->EditDateFastCol, &self->EditTitleFormat,
      &self->EditTitleFast, &self->EditTitleEnd, &self->EditRowFormatColName, &self->EditRowFormat,
      &self->EditHinaEndCell, &self->EditKurikaeshiFarst, &self->EditKurikaeshiEnd, &self->EditKCRowCnt,
      &self->EditHinaFileName, &self->EditReadHinaPassWord, &self->EditReadPassWord, &self->EditWritePassWord,
      &self->EdtDataCnt, &self->EditFastRowPivotTable, &self->EditFastColPivotTable, &self->EditTitlePivotTable,
      &self->EditTitleFastRowPivotTable, &self->EditTitleFastColPivotTable, &self->EditSheetNamePivotTable,
      &self->EditDateFastRowPivotTable, &self->EditDateFastColPivotTable, &self->EditPivotTableName};
  const size_t i = static_cast<size_t>(e);
  return i < std::size(edits) ? edits[i] : nullptr;
}

TCheckBox* TExcelSettingForm::SwitchOf(LayoutSwitch s) const {
  auto* self = const_cast<TExcelSettingForm*>(this);
  TCheckBox* const boxes[] = {
      &self->CheckBoxTitle, &self->CheckBoxSheetName, &self->CheckBoxDate, &self->CheckBoxKoumokuName,
      &self->CheckBoxItalic, &self->CheckBoxBold, &self->CheckBoxActiveWindow, &self->CheckBoxPivotTable,
      &self->CheckBoxKoteiOut, &self->CheckBoxKakuchoIchiran, &self->CheckBoxTitlePivotTable,
      &self->CheckBoxSheetNamePivotTable, &self->CheckBoxDatePivotTable, &self->CheckBoxPivotTableName,
      &self->CheckBoxPivotRowSum, &self->CheckBoxPivotColSum, &self->CheckBoxRepDataSave};
  const size_t i = static_cast<size_t>(s);
  return i < std::size(boxes) ? boxes[i] : nullptr;
}

TComboBox* TExcelSettingForm::ComboOf(LayoutCombo c) const {
  auto* self = const_cast<TExcelSettingForm*>(this);
  TComboBox* const combos[] = {&self->ComboBoxAutoFormat, &self->ComboBoxRowFormat, &self->ComboBoxKaiPageSQL,
                               &self->ComboBoxPageLayout, &self->ComboBoxReportFormat, &self->ComboBoxPivotLayout};
  const size_t i = static_cast<size_t>(c);
  return i < std::size(combos) ? combos[i] : nullptr;
}

AnsiString TExcelSettingForm::Text(LayoutEdit e) const {
  const TEdit* edit = EditOf(e);
  return edit ? edit->Text() : AnsiString();
}

bool TExcelSettingForm::Checked(LayoutSwitch s) const { return SwitchOf(s)->Checked(); }
int TExcelSettingForm::ItemIndex(LayoutCombo c) const { return ComboOf(c)->ItemIndex(); }

AnsiString TExcelSettingForm::TitleFormatCodes() const {
  return DataModule_Quarrymind ? DataModule_Quarrymind->TitleFormatCode : AnsiString();
}

AnsiString TExcelSettingForm::RowSummaryFormatCodes() const {
  return DataModule_Quarrymind ? DataModule_Quarrymind->RowFormatCode : AnsiString();
}

qm::excel::LayoutGrids& TExcelSettingForm::Grids() {
  if (!grids_) {
    qm::excel::ExcelEngineState& state = DataModule_Quarrymind ? *DataModule_Quarrymind : ownState_;
    static MainAnalysisGrid analysis;
    grids_ = std::make_unique<qm::excel::LayoutGrids>(ExcelGridRows, PivotGridRows, state, analysis);
    grids_->Queries = [] {
      if (!DataModule_Quarrymind) return qm::excel::QueryFieldInfo();
      return qm::excel::QueryFieldInfo::Of(DataModule_Quarrymind->Query_Excel_Out, DataModule_Quarrymind->Query_Main);
    };
    grids_->ShowCount = [this](const AnsiString& text) { EdtDataCnt.SetText(text); };
    if (DataModule_Quarrymind && DataModule_Quarrymind->ExcelGridDataCols > 0)
      grids_->ItemDataCols = DataModule_Quarrymind->ExcelGridDataCols;
    if (DataModule_Quarrymind && DataModule_Quarrymind->PivotGridDataCols > 0)
      grids_->PivotDataCols = DataModule_Quarrymind->PivotGridDataCols;
  }
  return *grids_;
}

AnsiString TExcelSettingForm::DelimitedToken(const AnsiString& text, int n, int mode, const AnsiString& sep) {
  return qm::excel::DelimitedToken(text, n, mode, sep);
}

void TExcelSettingForm::BuildItemCaptions() {
  Grids().BuildItemCaptions(DataModule_Quarrymind && DataModule_Quarrymind->StatementKind == 4);
}

void TExcelSettingForm::FillPageBreakItems(int number) {
  AnsiString& trace = StepCode();
  trace = "PPS_310001";
  TComboBox& list = ComboBoxKaiPageSQL;
  const int selected = list.ItemIndex();
  trace = "PPS_310002";
  const AnsiString keep =
      number != -100 ? IntToStr(number) : selected >= 0 && selected < list.Items.Count() ? list.Items[selected] : AnsiString();
  trace = "PPS_310003";
  list.Items.Clear();
  trace = "PPS_310004";
  list.Items.Add("");
  trace = "PPS_310005";
  for (int r = 1; r < ExcelGridRows.RowCount(); ++r) list.Items.Add(IntToStr(r));
  trace = "PPS_310006";
  const int at = keep.empty() ? -1 : list.Items.IndexOf(keep);
  trace = "PPS_310007";
  list.SetItemIndex(at > 0 ? at : 0);
}

void TExcelSettingForm::ShowPivotTab(int mode) {
  if (mode != 0 && mode != 1) return;
  TabSheet2.TabVisible = mode == 0;
  if (mode == 1) PageControl_ExcelSetting.SetActivePage(&TabSheet1);
  PageControl_ExcelSetting.Tabs()->setTabVisible(TabSheet2.PageIndex(), mode == 0);
}

void TExcelSettingForm::ApplySwitchStates() {
  for (const auto& info : qm::excel::AllEdits()) {
    if (!info.enabledBySwitch) continue;
    const bool on = SwitchOf(info.owner)->Checked();
    TEdit* e = EditOf(info.id);
    e->SetEnabled(on);
    e->SetColor(on ? kWhite : kMenuColor);
  }
  const bool itemRow = CheckBoxKoumokuName.Checked();
  for (TControl* c : std::initializer_list<TControl*>{&Edit_TitleRow_Color, &Button_TitleRow_Color,
                                                      &Button_TitleFont_ColorClick, &CheckBoxItalic, &CheckBoxBold,
                                                      &CheckBoxActiveWindow})
    c->SetEnabled(itemRow);
  if (!DataModule_Quarrymind) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  dm.ItemNameRow = itemRow ? "TRUE" : "FALSE";
  dm.ItemRowItalic = CheckBoxItalic.Checked() ? 1 : 0;
  dm.ItemRowBold = CheckBoxBold.Checked() ? 1 : 0;
  dm.FreezeItemRow = CheckBoxActiveWindow.Checked() ? 1 : 0;
}

void TExcelSettingForm::ComboBoxRowFormatChange(TObject*) {
  const bool on = ComboBoxRowFormat.ItemIndex() > 0;
  EditRowFormatColName.SetEnabled(on);
  EditRowFormatColName.SetColor(on ? kWhite : kMenuColor);
}

qm::excel::CheckTargets TExcelSettingForm::Targets() {
  static AnsiString noSheetName, noStepCode;
  static SessionSettings noSession;
  qm::excel::ExcelEngineState& state = DataModule_Quarrymind ? *DataModule_Quarrymind : ownState_;
  return qm::excel::CheckTargets{state, DataModule_Quarrymind ? DataModule_Quarrymind->Settings : noSession,
                                 ScheduleForm ? ScheduleForm->OutputSheetName : noSheetName,
                                 DataModule_Quarrymind ? DataModule_Quarrymind->TraceCode : noStepCode, 'P'};
}

AnsiString TExcelSettingForm::CheckTableLayout() {
  WindowReporter report(*this);
  qm::excel::CheckTargets out = Targets();
  return qm::excel::CheckTableLayout(*this, out, report);
}

AnsiString TExcelSettingForm::CheckPivotLayout() {
  WindowReporter report(*this);
  qm::excel::CheckTargets out = Targets();
  return qm::excel::CheckPivotLayout(*this, out, report);
}

AnsiString TExcelSettingForm::CheckReportLayout() {
  WindowReporter report(*this);
  qm::excel::CheckTargets out = Targets();
  return qm::excel::CheckReportLayout(*this, out, report);
}
