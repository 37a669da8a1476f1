/*
 * Runs the window for the Excel output settings: it places the controls, loads defaults, wires the
 * events and keeps the shared engine state in step with the user's actions. The layout checks read
 * the window by enum id through lookup tables and answer through a reporter. Work on the item and
 * pivot grids goes through a grids object made on first use. The format and colour dialogs learn
 * their target from state fields set just before they open. The report and pivot switches
 * rearrange the page and switch one another off, so the order of their calls matters.
 */
#include "excel/UExcelSettingForm.h"

#include <iterator>

#include "app/Forms.h"
#include "core/CatalogQueries.h"
#include "core/NumberedMessages.h"
#include "core/StatementAnalyzer.h"
#include "core/SqlIdentifiers.h"
#include "excel/FormatCodes.h"
#include "excel/PathHelpers.h"
#include "excel/TextScan.h"
#include "excel/UColorForm.h"
#include "excel/UExcelFormatForm.h"
#include "excel/UExcelPassWordSettingForm.h"
#include "excel/UFormatEditForm.h"
#include "excel/UPivotTableSettingForm.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/KeyPress.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kMenuColor = 0xFF000004;  // the system menu colour
constexpr TColor kWindowText = 0xFF000008;  // the system text colour
// TColor keeps blue in the high byte of the three, so this value is blue and not red.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kSilver = 0xC0C0C0;

template <class C>
void Put(C& c, TWinControl& parent, int left, int top, int width, int height) {
  c.SetParent(&parent);
  c.SetBounds(left, top, width, height);
}

// Gives the label a position but no size; the caption is set without any width to go with it.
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
  void Message(int number) override { form_.Prompter().Numbered(2, number); }
  void Focus(LayoutEdit e) override { form_.Prompter().Focus(e); }

 private:
  // Borrowed, not owned. Reporters are made on the stack of the check methods and end before the
  // form does.
  TExcelSettingForm& form_;
};

// The main window's column-analysis grid; empty while there is no main window.
class MainAnalysisGrid : public qm::core::AnalyzeGridPort {
 public:
  explicit MainAnalysisGrid(qm::excel::ExcelContext& context) : context_(context) {}
  AnsiString Cell(int col, int row) const override { return Port() ? Port()->Cell(col, row) : AnsiString(); }
  void SetCell(int col, int row, const AnsiString& text) override {
    if (Port()) Port()->SetCell(col, row, text);
  }
  int RowCount() const override { return Port() ? Port()->RowCount() : 0; }
  void SetRowCount(int rows) override {
    if (Port()) Port()->SetRowCount(rows);
  }
  void Clear() override {
    if (Port()) Port()->Clear();
  }

 private:
  // Looked up on each call and not kept, since the main window may appear or go away during the
  // life of this object. Without a grid, reads give empty text or 0 rows and writes do nothing.
  qm::core::AnalyzeGridPort* Port() const { return context_.AnalysisGrid(); }
  qm::excel::ExcelContext& context_;
};

}  // namespace

TExcelSettingForm::TExcelSettingForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "ExcelSettingForm";
  SetCaption(SJ("ExcelSettingForm"));
  SetBounds(27, 15, 980, 698);
  // Placing comes first: SetDefaults fills the controls, attaches the handlers and runs
  // FormCreate, which all expect the pages and panels to be in place.
  PlaceControls();
  SetDefaults();
}

TExcelSettingForm::~TExcelSettingForm() = default;

// The coordinates are those of the table layout. PlaceLayoutControls repeats the table values for
// the controls that move, so a position changed here must be changed there too.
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
  // The height is the top of Panel6 plus its height plus 2, that is 200 + 60 + 2;
  // PlaceLayoutControls works it out the same way.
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
  // Places for the design width of 980, giving left edges of 315, 452 and 590. FormResize works
  // them out anew from the real width.
  Put(Button_Excel_Out, Panel2, 980 / 2 - 175, 8, 100, 25);
  Put(Button_Delete_All, Panel2, 980 / 2 - 38, 8, 100, 25);
  Put(Button_Cancel, Panel2, 980 / 2 + 100, 8, 100, 25);

  // Hidden controls.
  for (TEdit* e : {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &EditTimeSoeji}) {
    // EditTimeSoeji was placed on the panel above and keeps its parent; an edit that has none yet
    // gets Panel1.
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
    // These buttons stay hidden; just their enabled state follows the report switches, through
    // RadioButtonsEnabled.
    b->SetEnabled(false);
  }
  RadioButtonHorizonPrint.SetChecked(true);
}

// Texts, lengths, captions and list entries come from the layout tables, so a new control needs a
// table entry there and a place in EditOf, SwitchOf or ComboOf. The pointers are used without a
// test, so each id in the tables must have its control.
void TExcelSettingForm::SetDefaults() {
  for (const auto& info : qm::excel::AllEdits()) {
    TEdit* e = EditOf(info.id);
    e->SetText(info.defaultText);
    e->SetMaxLength(info.maxLength);
    if (info.password) e->SetPasswordChar('*');
    if (info.input == qm::excel::EditInput::ReadOnly) e->SetReadOnly(true);
    // Typed and pasted text keeps to digits; a value set by the program is not filtered.
    if (info.input == qm::excel::EditInput::Digits) e->SetNumbersOnly(true);
  }
  for (const auto& info : qm::excel::AllSwitches()) {
    TCheckBox* c = SwitchOf(info.id);
    c->SetCaption(info.caption);
    // No click handler is attached yet, so loading the defaults sets nothing off;
    // ApplySwitchStates brings the dependent controls in line later, from FormCreate.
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
  // The edit's background is the sample of the item-name row's colour. The stored palette index
  // lives in the context and is not touched here.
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
  // Report layout controls appear with their switches.
  for (TControl* c : std::initializer_list<TControl*>{&Label27, &EditHinaEndCell, &Label36, &EditKurikaeshiFarst, &Label37,
                                                      &EditKurikaeshiEnd, &Label38, &EditKCRowCnt, &Label39,
                                                      &ComboBoxKaiPageSQL})
    c->Hide();
  EditHinaEndCell.SetEnabled(false);

  // Captions of the grids (the layout routine sets widths by screen mode).
  const int itemWidths[] = {40, 189, 231, 72, 400};
  const int pivotWidths[] = {40, 189, 231, 237, 237};
  for (int c = 0; c < 5; ++c) {
    ExcelGridRows.SetColWidth(c, itemWidths[c]);
    PivotGridRows.SetColWidth(c, pivotWidths[c]);
  }
  const char* itemCaptions[] = {"物理項目名", "別名", "項目幅", "Excel項目セッティング"};
  const char* pivotCaptions[] = {"物理項目名", "別名", "フィールドの種類", "集計の方法"};
  // Column 0 gets no caption, so entry c - 1 of the arrays belongs to column c.
  for (int c = 1; c <= 4; ++c) {
    // The literals are UTF-8 while the controls take code page 932, hence the conversion.
    ExcelGridRows.SetCell(c, 0, qm::rtl::Utf8ToCp932(itemCaptions[c - 1]));
    PivotGridRows.SetCell(c, 0, qm::rtl::Utf8ToCp932(pivotCaptions[c - 1]));
  }
  // The first call of Grids() makes the grids object; the captions must already be in row 0 to be
  // centred.
  Grids().CenterExcelGridTitles();
  Grids().CenterPivotGridTitles();
  // Wired after the defaults and before FormCreate, so that from here on a changed switch runs its
  // handler.
  WireHandlers();
  FormCreate(this);
}

// The enum value is the index into the table, so the order of the entries must follow the enum
// exactly: EditFastRow is 0, EditFastCol 1. A value beyond the table gives nullptr. The cast lets
// const readers such as Text share this lookup with code that changes the edits.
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
  // Indexed by the enum value like the table in EditOf; an entry put in the wrong place would
  // silently swap two switches in the checks and the defaults.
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
  // Same rule as for the edits and switches: the position is the enum value, and a value beyond
  // the end gives nullptr.
  TComboBox* const combos[] = {&self->ComboBoxAutoFormat, &self->ComboBoxRowFormat, &self->ComboBoxKaiPageSQL,
                               &self->ComboBoxPageLayout, &self->ComboBoxReportFormat, &self->ComboBoxPivotLayout};
  const size_t i = static_cast<size_t>(c);
  return i < std::size(combos) ? combos[i] : nullptr;
}

// An id without an edit reads as empty text. Checked and ItemIndex have no such fallback and need
// an id that has its control.
AnsiString TExcelSettingForm::Text(LayoutEdit e) const {
  const TEdit* edit = EditOf(e);
  return edit ? edit->Text() : AnsiString();
}

bool TExcelSettingForm::Checked(LayoutSwitch s) const { return SwitchOf(s)->Checked(); }
int TExcelSettingForm::ItemIndex(LayoutCombo c) const { return ComboOf(c)->ItemIndex(); }

// The codes come from the context because the edit on the page shows readable labels, not the
// records.
AnsiString TExcelSettingForm::TitleFormatCodes() const { return context_.TitleFormatCode(); }

AnsiString TExcelSettingForm::RowSummaryFormatCodes() const { return context_.RowFormatCode(); }

// Made on first use and kept. The analysis port must be made before the grids object, which is
// given a reference to it.
qm::excel::LayoutGrids& TExcelSettingForm::Grids() {
  if (!grids_) {
    analysis_ = std::make_unique<MainAnalysisGrid>(context_);
    grids_ = std::make_unique<qm::excel::LayoutGrids>(ExcelGridRows, PivotGridRows, State(), *analysis_);
    // Asked for at the time of use, so the grids object sees the fields the context has then and
    // not those from its creation.
    grids_->Queries = [this] { return context_.Fields(); };
    grids_->ShowCount = [this](const AnsiString& text) { EdtDataCnt.SetText(text); };
    // A count of 0 or less means the context has no wish, and the grids object keeps its own
    // number of columns.
    if (context_.ItemGridDataCols() > 0) grids_->ItemDataCols = context_.ItemGridDataCols();
    if (context_.PivotGridDataCols() > 0) grids_->PivotDataCols = context_.PivotGridDataCols();
  }
  return *grids_;
}

AnsiString TExcelSettingForm::DelimitedToken(const AnsiString& text, int n, int mode, const AnsiString& sep) {
  return qm::excel::DelimitedToken(text, n, mode, sep);
}

void TExcelSettingForm::BuildItemCaptions() {
  Grids().BuildItemCaptions(context_.StatementKind() == qm::core::kShowStatement);
}

// Rebuilds the page-break list from the rows of the item grid and selects a row number again. A
// number of -100 means the entry chosen now. With four grid rows, caption included, the list
// becomes blank, "1", "2", "3"; number 2 selects index 2, and number 9 is not found and selects
// the blank.
void TExcelSettingForm::FillPageBreakItems(int number) {
  AnsiString& trace = StepCode();
  // The trace holds the step last begun, so each code must be set before the statement it stands
  // for.
  trace = "PPS_310001";
  TComboBox& list = ComboBoxKaiPageSQL;
  const int selected = list.ItemIndex();
  trace = "PPS_310002";
  // The chosen text has to be read before the list is cleared. It is kept as text, because the
  // list is built anew and the entry may be gone afterwards.
  const AnsiString keep =
      number != -100 ? IntToStr(number) : selected >= 0 && selected < list.Items.Count() ? list.Items[selected] : AnsiString();
  trace = "PPS_310003";
  list.Items.Clear();
  trace = "PPS_310004";
  list.Items.Add("");
  trace = "PPS_310005";
  for (int r = 1; r < ExcelGridRows.RowCount(); ++r) list.Items.Add(IntToStr(r));
  trace = "PPS_310006";
  // The blank entry sits at index 0, so a hit on a real row is above 0. Not found (-1) and nothing
  // to keep both end at the blank.
  const int at = keep.empty() ? -1 : list.Items.IndexOf(keep);
  trace = "PPS_310007";
  list.SetItemIndex(at > 0 ? at : 0);
}

// Mode 0 shows the pivot page and mode 1 hides it; any other value changes nothing.
void TExcelSettingForm::ShowPivotTab(int mode) {
  if (mode != 0 && mode != 1) return;
  // This flag is what PageControl_ExcelSettingChange reads to learn whether two tabs are showing,
  // so it must agree with the tab's visibility set below.
  TabSheet2.TabVisible = mode == 0;
  // Brings the layout page to the front, so that the page being hidden is not left as the active
  // one.
  if (mode == 1) PageControl_ExcelSetting.SetActivePage(&TabSheet1);
  PageControl_ExcelSetting.SetTabVisible(TabSheet2.PageIndex(), mode == 0);
}

// Brings the edits, the item-name row controls and the engine state in line with the switches in
// one go, without relying on click handlers. It repeats what the single handlers do, so a new
// dependency of a switch belongs in both places.
void TExcelSettingForm::ApplySwitchStates() {
  for (const auto& info : qm::excel::AllEdits()) {
    // Edits that depend on no switch keep the state they have.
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
  qm::excel::ExcelEngineState& st = State();
  st.ItemNameRow = itemRow ? "TRUE" : "FALSE";
  st.ItemRowItalic = CheckBoxItalic.Checked() ? 1 : 0;
  st.ItemRowBold = CheckBoxBold.Checked() ? 1 : 0;
  st.FreezeItemRow = CheckBoxActiveWindow.Checked() ? 1 : 0;
}

// Index 0 and no selection (-1) both mean no row summary, and then the column name cannot be
// typed.
void TExcelSettingForm::ComboBoxRowFormatChange(TObject*) {
  const bool on = ComboBoxRowFormat.ItemIndex() > 0;
  EditRowFormatColName.SetEnabled(on);
  EditRowFormatColName.SetColor(on ? kWhite : kMenuColor);
}

qm::excel::CheckTargets TExcelSettingForm::Targets() {
  // Used for the sheet name while there is no schedule window. It is static so that it outlives
  // the returned object however that object holds it.
  static AnsiString noSheetName;
  return qm::excel::CheckTargets{State(), context_.Settings(), ScheduleForm ? ScheduleForm->OutputSheetName : noSheetName,
                                 StepCode(), 'P'};
}

// The form passes itself as the source of the settings, so the check reads the controls through
// Text, Checked and ItemIndex. The reporter has already shown the message and set the focus when
// the result is not "OK".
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

// ---- handlers of the window

namespace {

using qm::ui::kKeyLeft;
using qm::ui::kKeyRight;

AnsiString NowStamp() { return FormatDateTime("yyyy/mm/dd hh:nn:ss", Now()); }

// Code 8 is backspace; without it a typed digit could not be removed again.
bool IsDigitOrBackspace(char k) { return (k >= '0' && k <= '9') || k == 8; }
bool IsLetter(char k) { return (k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z'); }

// A line of the statement without its line terminator.
AnsiString WithoutTerminator(const AnsiString& t) {
  // Takes off all trailing line ends, so "A\r\n" and "A\n\n" both give "A"; line ends inside the
  // text stay.
  AnsiString s = t;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// Attaches the handlers after the defaults are loaded. Commands that exist both in the main menu
// and in a popup are separate items with one handler, so a change to a command reaches both.
void TExcelSettingForm::WireHandlers() {
  // Menus.
  struct Item {
    TMenuItem* item;
    const char* caption;
    const char* shortcut;
  };
  // A null shortcut means none, and the conversion is then skipped. The order of this table does
  // not matter; the order in the menus comes from the Add calls below.
  const Item items[] = {{&N1, "ファイル", nullptr},
                        {&N7, "設定の読み込み", "Ctrl+O"},
                        {&N6, "設定の保存(Excel)", "Ctrl+S"},
                        {&N11, "設定の保存(CSVエクスポート)", nullptr},
                        {&N2, "編集", nullptr},
                        {&N3, "行追加", "F7"},
                        {&N4, "行削除", "F8"},
                        {&Excel1, "Excel出力", nullptr},
                        {&N5, "フォーマット編集", nullptr},
                        {&SQL1, "SQL条件編集（From句以下）", nullptr},
                        {&SQLWhere1, "SQL条件編集(Where句以下)", nullptr},
                        {&N8, "行追加", nullptr},
                        {&N9, "行削除", nullptr},
                        {&N10, "フォーマット編集", nullptr},
                        {&MenuItem3, "フォーマット編集", nullptr},
                        {&N12, "設定クリア", nullptr},
                        {&MenuItem1, "フォーマット編集", nullptr},
                        {&MenuItem2, "設定クリア", nullptr}};
  for (const Item& i : items) {
    i.item->SetCaption(qm::rtl::Utf8ToCp932(i.caption));
    if (i.shortcut) i.item->SetShortCut(TextToShortCut(i.shortcut));
  }
  for (TMenuItem* i : {&N7, &N6, &N11}) N1.Add(i);
  for (TMenuItem* i : {&N3, &N4, &Excel1, &N5, &SQL1, &SQLWhere1}) N2.Add(i);
  MainMenu1.Add(&N1);
  MainMenu1.Add(&N2);
  SetMenu(&MainMenu1);
  for (TMenuItem* i : {&N8, &N9, &N10}) PopupMenu1.Add(i);
  PopupMenu2.Add(&MenuItem3);
  PopupMenu2.Add(&N12);
  PopupMenu3.Add(&MenuItem1);
  PopupMenu3.Add(&MenuItem2);
  // Each popup belongs to one control: the first to the item grid, the second to the item-name
  // row's format, the third to the row summary's format.
  StringGrid_ExcelSet_Col.SetPopupMenu(&PopupMenu1);
  EditTitleFormat.SetPopupMenu(&PopupMenu2);
  EditRowFormat.SetPopupMenu(&PopupMenu3);
  for (TPopupMenu* m : {&PopupMenu1, &PopupMenu2, &PopupMenu3}) m->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  N7.OnClick = [this](TObject* s) { N7Click(s); };
  N6.OnClick = [this](TObject* s) { N6Click(s); };
  N11.OnClick = [this](TObject* s) { N11Click(s); };
  N2.OnClick = [this](TObject* s) { N2Click(s); };
  N3.OnClick = N8.OnClick = [this](TObject* s) { N3Click(s); };
  N4.OnClick = N9.OnClick = [this](TObject* s) { N4Click(s); };
  Excel1.OnClick = [this](TObject* s) { Button_Excel_OutClick(s); };
  N5.OnClick = N10.OnClick = [this](TObject* s) { N5Click(s); };
  SQL1.OnClick = [this](TObject* s) { SQL1Click(s); };
  SQLWhere1.OnClick = [this](TObject* s) { SQLWhere1Click(s); };
  MenuItem3.OnClick = [this](TObject* s) { MenuItem3Click(s); };
  MenuItem1.OnClick = [this](TObject* s) { MenuItem1Click(s); };
  // The clearing entries of the popups run the same handlers as the buttons beside the edits.
  N12.OnClick = [this](TObject* s) { ButtonCancelClick(s); };
  MenuItem2.OnClick = [this](TObject* s) { ButtonRowSyukeiClearClick(s); };

  // Buttons.
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  Button_Excel_Out.OnClick = [this](TObject* s) { Button_Excel_OutClick(s); };
  Button_Delete_All.OnClick = [this](TObject* s) { Button_Delete_AllClick(s); };
  Button_Initial.OnClick = [this](TObject* s) { Button_InitialClick(s); };
  Button_TitleRow_Color.OnClick = [this](TObject* s) { Button_TitleRow_ColorClick(s); };
  Button_TitleFont_ColorClick.OnClick = [this](TObject* s) { Button_TitleFont_ColorClickClick(s); };
  ButtonTitleFormat.OnClick = [this](TObject* s) { ButtonTitleFormatClick(s); };
  ButtonRowSyukeiSet.OnClick = [this](TObject* s) { ButtonRowSyukeiSetClick(s); };
  ButtonCancel.OnClick = [this](TObject* s) { ButtonCancelClick(s); };
  ButtonRowSyukeiClear.OnClick = [this](TObject* s) { ButtonRowSyukeiClearClick(s); };
  ButtonHina.OnClick = [this](TObject* s) { ButtonHinaClick(s); };
  ButtonHinaClear.OnClick = [this](TObject* s) { ButtonHinaClearClick(s); };
  Button6.OnClick = [this](TObject* s) { Button6Click(s); };
  Button5.OnClick = [this](TObject* s) { Button5Click(s); };
  Button7.OnClick = [this](TObject* s) { Button7Click(s); };

  // Switches.
  CheckBoxTitle.OnClick = [this](TObject* s) { CheckBoxTitleClick(s); };
  CheckBoxDate.OnClick = [this](TObject* s) { CheckBoxDateClick(s); };
  CheckBoxKoumokuName.OnClick = [this](TObject* s) { CheckBoxKoumokuNameClick(s); };
  CheckBoxItalic.OnClick = [this](TObject* s) { CheckBoxItalicClick(s); };
  CheckBoxBold.OnClick = [this](TObject* s) { CheckBoxBoldClick(s); };
  CheckBoxSheetName.OnClick = [this](TObject* s) { CheckBoxSheetNameClick(s); };
  CheckBoxActiveWindow.OnClick = [this](TObject* s) { CheckBoxActiveWindowClick(s); };
  CheckBoxTitlePivotTable.OnClick = [this](TObject* s) { CheckBoxTitlePivotTableClick(s); };
  CheckBoxSheetNamePivotTable.OnClick = [this](TObject* s) { CheckBoxSheetNamePivotTableClick(s); };
  CheckBoxDatePivotTable.OnClick = [this](TObject* s) { CheckBoxDatePivotTableClick(s); };
  CheckBoxPivotTableName.OnClick = [this](TObject* s) { CheckBoxPivotTableNameClick(s); };
  CheckBoxKoteiOut.OnClick = [this](TObject* s) { CheckBoxKoteiOutClick(s); };
  CheckBoxKakuchoIchiran.OnClick = [this](TObject* s) { CheckBoxKakuchoIchiranClick(s); };
  CheckBoxPivotTable.OnClick = CheckBoxPivotChart.OnClick = [this](TObject* s) { CheckBoxPivotTableClick(s); };
  ComboBoxRowFormat.OnChange = [this](TObject* s) { ComboBoxRowFormatChange(s); };
  PageControl_ExcelSetting.OnChange = [this](TObject* s) { PageControl_ExcelSettingChange(s); };
  EditHinaFileName.OnChange = [this](TObject* s) { EditHinaFileNameChange(s); };

  // Key filters of the edits.
  for (TEdit* e : {&EditFastRow, &EditFastRowPivotTable, &EditFastCol, &EditFastColPivotTable, &EditTitleFastRow,
                   &EditTitleFast, &Edit1, &EditTitleFastRowPivotTable, &EditTitleFastCol, &EditTitleEnd, &Edit2,
                   &EditTitleFastColPivotTable, &EditDateFastRow, &EditDateFastRowPivotTable, &EditDateFastCol,
                   &EditDateFastColPivotTable, &EditKCRowCnt})
    qm::ui::SetKeyPress(*e, [this](TObject* s, char& k) { EditDigitKeyPress(s, k); });
  for (TEdit* e : {&EditHinaEndCell, &EditKurikaeshiFarst, &EditKurikaeshiEnd}) {
    // Key-down comes before key-press: it notes whether Ctrl is held, and the key-press filter
    // depends on that note.
    e->OnKeyDown = [this](TObject* s, unsigned short& k, unsigned shift) { EditHinaEndCellKeyDown(s, k, shift); };
    qm::ui::SetKeyPress(*e, [this](TObject* s, char& k) { EditHinaEndCellKeyPress(s, k); });
  }
  EditTitleFormat.OnDblClick = [this](TObject* s) { ButtonTitleFormatClick(s); };
  EditRowFormat.OnDblClick = [this](TObject* s) { ButtonRowSyukeiSetClick(s); };

  // Grids.
  TSettingGrid& items_ = StringGrid_ExcelSet_Col;
  // Lets the user drag rows into another order; the OnRowMoved handler then renumbers them.
  items_.SetRowMoving(true);
  items_.OnClick = [this](TObject* s) { StringGrid_ExcelSet_ColClick(s); };
  items_.OnDblClick = [this](TObject* s) { StringGrid_ExcelSet_ColDblClick(s); };
  items_.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { StringGrid_ExcelSet_ColMouseMove(s, sh, x, y); };
  items_.OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGrid_ExcelSet_ColMouseUp(s, b, sh, x, y);
  };
  items_.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) { StringGrid_ExcelSet_ColKeyDown(s, k, sh); };
  items_.OnKeyUp = [this](TObject* s, unsigned short& k, unsigned sh) { StringGrid_ExcelSet_ColKeyUp(s, k, sh); };
  items_.OnKeyPress = [this](TObject* s, char& k) { StringGrid_ExcelSet_ColKeyPress(s, k); };
  TSettingGrid& pivot = StringGrid_PivotSet_Col;
  pivot.SetRowMoving(true);
  // One handler serves both grids, so it must not assume which of them the row was moved in.
  for (TSettingGrid* g : {&items_, &pivot})
    g->OnRowMoved = [this](TObject* s, int from, int to) { StringGrid_ExcelSet_ColRowMoved(s, from, to); };
  pivot.OnClick = [this](TObject* s) { StringGrid_PivotSet_ColClick(s); };
  pivot.OnDblClick = [this](TObject* s) { StringGrid_PivotSet_ColDblClick(s); };
  pivot.OnMouseMove = [this](TObject* s, unsigned sh, int x, int y) { StringGrid_PivotSet_ColMouseMove(s, sh, x, y); };
  pivot.OnMouseUp = [this](TObject* s, TMouseButton b, unsigned sh, int x, int y) {
    StringGrid_PivotSet_ColMouseUp(s, b, sh, x, y);
  };
  pivot.OnKeyDown = [this](TObject* s, unsigned short& k, unsigned sh) { StringGrid_PivotSet_ColKeyDown(s, k, sh); };
  pivot.OnKeyUp = [this](TObject* s, unsigned short& k, unsigned sh) { StringGrid_PivotSet_ColKeyUp(s, k, sh); };

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
}

// Puts the engine state and the page at their start: no items, the first cell below the captions,
// the item-name row on. It is called at the end of SetDefaults and is the OnCreate handler as
// well.
void TExcelSettingForm::FormCreate(TObject*) {
  ConditionLines.Clear();
  State().ExcelItemCount = 0;
  State().ExcelGridRow = State().ExcelGridCol = 1;
  ApplySwitchStates();
  CheckBoxKoumokuName.SetChecked(true);
  // Set outright, since a box that is already checked need not run its click handler.
  State().ItemNameRow = "TRUE";
  for (TComboBox* c : {&ComboBoxPageLayout, &ComboBoxAutoFormat, &ComboBoxReportFormat, &ComboBoxPivotLayout,
                       &ComboBoxRowFormat})
    c->SetItemIndex(0);
  ComboBoxRowFormatChange(nullptr);
  ShowPivotTab(CheckBoxPivotTable.Checked() ? 0 : 1);
  // The layout is settled before the pivot grid is synchronised with the item grid.
  context_.LayoutSettingWindow();
  SyncPivotGrid();
}

// Runs at each showing. Settings made earlier stay; the status line, the group count, the active
// page and the layout start afresh.
void TExcelSettingForm::FormShow(TObject*) {
  // The status line told of the last output; a new showing is for the next one.
  StatusBar1.SetSimpleText("");
  context_.LayoutSettingWindow();
  CenterExcelGridTitles();
  ShowItemCount();
  State().ExcelGroupCount = 0;
  PageControl_ExcelSetting.SetActivePage(&TabSheet1);
  ShowPivotTab(CheckBoxPivotTable.Checked() ? 0 : 1);
  // Called by hand, as a page chosen by the program need not raise OnChange; it colours the tabs
  // and sets the visibility of the delete button.
  PageControl_ExcelSettingChange(this);
  FormResize(this);
}

void TExcelSettingForm::FormResize(TObject*) {
  // The least width is the three buttons plus 100 for gaps; with buttons of 100 that makes 400.
  const int least = Button_Excel_Out.Width() + Button_Delete_All.Width() + Button_Cancel.Width() + 100;
  if (Width() < least) SetWidth(least);
  // The bottom panel spans the window; its own width lags behind until it is laid out.
  const int w = Width();
  // The buttons are centred on the quarter, the half and the three-quarter point. At a width of
  // 980 and buttons of 100 their left edges are 195, 440 and 685.
  Button_Excel_Out.SetLeft(w / 4 - Button_Excel_Out.Width() / 2);
  Button_Delete_All.SetLeft(w / 2 - Button_Delete_All.Width() / 2);
  Button_Cancel.SetLeft(w / 4 * 3 - Button_Cancel.Width() / 2);
}

// Resets the settings above the grid one by one. The checkbox handlers take care of the edits that
// depend on them.
void TExcelSettingForm::Button_InitialClick(TObject*) {
  EditFastCol.SetText("2");
  EditFastRow.SetText("4");
  CheckBoxTitle.SetChecked(false);
  EditTitle.SetText("");
  EditTitleFastCol.SetText("1");
  EditTitleFastRow.SetText("2");
  CheckBoxDate.SetChecked(false);
  EditDateFastCol.SetText("5");
  EditDateFastRow.SetText("2");
  CheckBoxKoumokuName.SetChecked(true);
  Edit_TitleRow_Color.SetColor(kSilver);
  Edit_TitleRow_Color.SetFontColor(0x000000);
  // The palette indexes that go with the silver background and black text set above. The sample
  // shows the colour, while the index is the stored value, so both must change together.
  context_.TitleBackColorIndex() = 15;
  context_.TitleFontColorIndex() = 1;
  CheckBoxItalic.SetChecked(false);
  CheckBoxBold.SetChecked(false);
  CheckBoxSheetName.SetChecked(false);
  EditSheetName.SetText("");
  CheckBoxActiveWindow.SetChecked(false);
  // If the pivot switch was on, its handler hides the pivot page and clears the pivot grid.
  CheckBoxPivotTable.SetChecked(false);
}

void TExcelSettingForm::Button_CancelClick(TObject*) { Close(); }

void TExcelSettingForm::Button_Excel_OutClick(TObject*) {
  // An output still running refuses a second one before anything in the window is changed.
  if (qm::excel::OutputRun::Running(State())) {
    Prompter().Tell(qm::excel::OutputRun::BusyText(), qm::excel::OutputPrompter::Notice::Warning);
    return;
  }
  StatusBar1.SetSimpleText("");
  // Edit3 takes the time of the start and Edit4 that of the end. Both are hidden edits, and the
  // end is stamped even when there was nothing to write out.
  Edit3.SetText(NowStamp());
  // Compacting comes before the test below, so that looking at the first row is enough to tell
  // whether there is any item.
  CompactExcelGrid();
  CompactPivotGrid();
  if (!Trim(ExcelGridRows.Cell(qm::excel::kItemName, 1)).empty())
    RunExcelOutput();
  else
    // Also after the SQL tab ran a statement that gives no rows: it has no items.
    Prompter().Tell(SJ("出力する項目がないため、エクセルには何も出力していません。行を返さない文（SELECT … INTOなど）は"
                       "項目がないため出力できません（文は実行していません）。"),
                    qm::excel::OutputPrompter::Notice::Warning);
  Edit4.SetText(NowStamp());
}

void TExcelSettingForm::Button_Delete_AllClick(TObject*) {
  PackExcelGrid(0);
  ClearPivotGrid();
}

// ---- switches

void TExcelSettingForm::PaintSwitchEdits(TCheckBox& box, std::initializer_list<TEdit*> edits) {
  // Enabled state and background change together, so an edit that takes no typing also looks like
  // it.
  const bool on = box.Checked();
  for (TEdit* e : edits) {
    e->SetEnabled(on);
    e->SetColor(on ? kWhite : kMenuColor);
  }
}

void TExcelSettingForm::CheckBoxTitleClick(TObject*) {
  PaintSwitchEdits(CheckBoxTitle, {&EditTitle, &EditTitleFastRow, &EditTitleFastCol});
}

void TExcelSettingForm::CheckBoxDateClick(TObject*) {
  PaintSwitchEdits(CheckBoxDate, {&EditDateFastRow, &EditDateFastCol});
}

// The list of controls is the same as in ApplySwitchStates; a control that joins the item-name row
// must be added to both.
void TExcelSettingForm::CheckBoxKoumokuNameClick(TObject*) {
  const bool on = CheckBoxKoumokuName.Checked();
  State().ItemNameRow = on ? "TRUE" : "FALSE";
  for (TControl* c : std::initializer_list<TControl*>{&Edit_TitleRow_Color, &Button_TitleRow_Color,
                                                      &Button_TitleFont_ColorClick, &CheckBoxItalic, &CheckBoxBold,
                                                      &CheckBoxActiveWindow})
    c->SetEnabled(on);
}

void TExcelSettingForm::CheckBoxItalicClick(TObject*) {
  State().ItemRowItalic = CheckBoxItalic.Checked() ? 1 : 0;
}

void TExcelSettingForm::CheckBoxBoldClick(TObject*) {
  State().ItemRowBold = CheckBoxBold.Checked() ? 1 : 0;
}

void TExcelSettingForm::CheckBoxSheetNameClick(TObject*) {
  PaintSwitchEdits(CheckBoxSheetName, {&EditSheetName});
  // The schedule window gets the name as it is at this click, or an empty one when the switch is
  // off.
  if (ScheduleForm) ScheduleForm->OutputSheetName = CheckBoxSheetName.Checked() ? EditSheetName.Text() : AnsiString();
}

void TExcelSettingForm::CheckBoxActiveWindowClick(TObject*) {
  State().FreezeItemRow = CheckBoxActiveWindow.Checked() ? 1 : 0;
}

void TExcelSettingForm::CheckBoxTitlePivotTableClick(TObject*) {
  PaintSwitchEdits(CheckBoxTitlePivotTable,
                   {&EditTitlePivotTable, &EditTitleFastRowPivotTable, &EditTitleFastColPivotTable});
}

void TExcelSettingForm::CheckBoxSheetNamePivotTableClick(TObject*) {
  PaintSwitchEdits(CheckBoxSheetNamePivotTable, {&EditSheetNamePivotTable});
}

void TExcelSettingForm::CheckBoxDatePivotTableClick(TObject*) {
  PaintSwitchEdits(CheckBoxDatePivotTable, {&EditDateFastRowPivotTable, &EditDateFastColPivotTable});
}

void TExcelSettingForm::CheckBoxPivotTableNameClick(TObject*) {
  PaintSwitchEdits(CheckBoxPivotTableName, {&EditPivotTableName});
}

void TExcelSettingForm::EditDigitKeyPress(TObject*, char& Key) { qm::excel::DigitKeyFilter(Key); }

void TExcelSettingForm::EditHinaEndCellKeyDown(TObject*, unsigned short&, unsigned Shift) {
  // An exact comparison: Ctrl alone counts, while Ctrl together with Shift does not.
  CellEditCtrlHeld = Shift == ssCtrl;
}

void TExcelSettingForm::EditHinaEndCellKeyPress(TObject*, char& Key) {
  // Ctrl combinations such as copy and paste arrive as control characters, which the filter below
  // would drop.
  if (CellEditCtrlHeld) return;
  // Lets through what a cell address such as "B12" is made of. Blanks, "$" and ":" are dropped.
  if (!IsDigitOrBackspace(Key) && !IsLetter(Key)) Key = 0;
}

// ---- colours of the item-name row

// The colour picker for one of the item-name row's colours; the picker stores the choice.
static void PickItemRowColor(qm::excel::ExcelEngineState& state, const char* context, int index, TColor sample) {
  if (!ColorForm) return;
  // Has to be set before the picker opens, as it names the place where the choice will be stored.
  // The index and the sample give the picker its starting colour.
  state.ColorContext = context;
  ColorForm->ColorIndex = index;
  ColorForm->ColorValue = sample;
  ColorForm->ShowModal();
}

void TExcelSettingForm::Button_TitleRow_ColorClick(TObject*) {
  PickItemRowColor(State(), "ExcelSettingForm.TitleRow", context_.TitleBackColorIndex(), Edit_TitleRow_Color.Color());
}

void TExcelSettingForm::Button_TitleFont_ColorClickClick(TObject*) {
  // The sample handed over is the background here too, as for the row colour.
  PickItemRowColor(State(), "ExcelSettingForm.TitleFont", context_.TitleFontColorIndex(), Edit_TitleRow_Color.Color());
}

// ---- item grid

void TExcelSettingForm::StringGrid_ExcelSet_ColClick(TObject*) {
  // Menu commands and dialogs work on the row and column held in the state, not on the grid's own
  // selection, so each change of cell must be copied there.
  State().ExcelGridRow = ExcelGridRows.Row();
  State().ExcelGridCol = ExcelGridRows.Col();
  // Input method text comes with no key-down: the clicked cell is ready for it.
  FollowItemColumn(ExcelGridRows.Col());
  NumberExcelGridRows();
  NumberPivotGridRows();
}

void TExcelSettingForm::StringGrid_ExcelSet_ColDblClick(TObject*) {
  State().ExcelGridRow = ExcelGridRows.Row();
  State().ExcelGridCol = ExcelGridRows.Col();
  // Picks the format context from the layout switches. The fixed-form switch is asked first and
  // would win if both were on.
  const AnsiString context = CheckBoxKoteiOut.Checked()         ? "ExcelSettingForm_Kotei"
                             : CheckBoxKakuchoIchiran.Checked() ? "ExcelSettingForm_Kakucho"
                                                                : "ExcelSettingForm";
  // The format dialog writes into the window behind the global pointer, so another instance of
  // this form must not open it.
  if (ExcelSettingForm == this && ExcelFormatForm) {
    // The dialog is made ready for a double click in any column, but it opens from the label
    // column alone. Passing true keeps the kind chosen last, whatever its index.
    PrepareFormatDialog(context, true);
    if (ExcelGridRows.Col() == qm::excel::kItemLabels) ExcelFormatForm->ShowModal();
  }
  NumberExcelGridRows();
  NumberPivotGridRows();
}

void TExcelSettingForm::StringGrid_ExcelSet_ColMouseMove(TObject*, unsigned, int X, int Y) {
  int col = -1, row = -1;
  StringGrid_ExcelSet_Col.MouseToCell(X, Y, col, row);
  // Kept for PopupMenu1Popup, whose event carries no position: the menu goes by the cell the
  // pointer was over last.
  State().MouseGridCol = col;
  State().MouseGridRow = row;
}

void TExcelSettingForm::StringGrid_ExcelSet_ColMouseUp(TObject*, TMouseButton, unsigned, int, int) {
  // The mouse may just have dragged a column to another width, so the captions are centred anew.
  CenterExcelGridTitles();
}

void TExcelSettingForm::StringGrid_ExcelSet_ColKeyDown(TObject*, unsigned short&, unsigned) {
  const int col = State().ExcelGridCol;
  FormatColumnKey = col == qm::excel::kItemLabels ? 1 : 0;
  EditColumnKey = col == qm::excel::kItemLabels ? 0 : 1;
  // By the time of key-up the grid may have moved on. The column the key was pressed in is kept
  // here, because KeyUp needs it to tell a step over the edge from a step within the row.
  KeyDownCol = ExcelGridRows.Col();
  // A cell reached without a key-up (the first cell of the window) takes this key as
  // its column allows: editing is not left as another column had it.
  FollowItemColumn(KeyDownCol);
}

void TExcelSettingForm::FollowItemColumn(int c) {
  TSettingGrid& g = StringGrid_ExcelSet_Col;
  // Columns 1 to 3 and 5 to 7 take typing. The label column is filled by the format dialog, and
  // typed text there would no longer match the records behind it.
  const bool editable = (c >= 1 && c <= 3) || (c >= 5 && c <= 7);
  g.SetEditing(editable);
  g.SetColSizing(editable || c == qm::excel::kItemLabels);
}

void TExcelSettingForm::StringGrid_ExcelSet_ColKeyPress(TObject*, char& Key) {
  const int c = ExcelGridRows.Col();
  State().MouseGridCol = c;
  const bool report = CheckBoxKoteiOut.Checked() || CheckBoxKakuchoIchiran.Checked();
  // In the table layout this column is a width and takes digits. In the report layouts
  // SetReportLayout captions it as a cell, and letters can be entered as well.
  if (c == qm::excel::kItemWidth) {
    if (!report) {
      if (!IsDigitOrBackspace(Key)) Key = 0;
    } else if (EditColumnKey != 1 && !IsDigitOrBackspace(Key) && !IsLetter(Key)) {
      Key = 0;
    }
  } else if (c == qm::excel::kItemLabels) {
    Key = 0;
  }
}

// Adds wrapping to the arrow keys. Right from the label column goes to column 1 of the next row,
// left from column 1 to the label column of the row before, and both run round at the ends. With
// 11 rows, caption included, right in row 10 leads to row 1 and left in row 1 leads to row 10.
void TExcelSettingForm::StringGrid_ExcelSet_ColKeyUp(TObject*, unsigned short& Key, unsigned) {
  TSettingGrid& g = StringGrid_ExcelSet_Col;
  int c = g.Col();
  State().ExcelGridRow = g.Row();
  State().ExcelGridCol = c;
  State().MouseGridCol = c;
  FollowItemColumn(c);
  const int last = g.RowCount() - 1;
  if (Key == kKeyRight && KeyDownCol == qm::excel::kItemLabels) {
    g.SetRow(g.Row() >= last ? 1 : g.Row() + 1);
    g.SetCol(1);
  } else if (Key == kKeyLeft && KeyDownCol == 1) {
    g.SetRow(g.Row() <= 1 ? last : g.Row() - 1);
    g.SetCol(qm::excel::kItemLabels);
  }
  // The state was filled before the wrap, so a changed column means it must be written again.
  if (g.Col() != c) {
    State().ExcelGridRow = g.Row();
    State().ExcelGridCol = State().MouseGridCol = g.Col();
  }
  // A key may have changed a name in the item grid, so the names in the pivot grid are brought in
  // line.
  SyncPivotNames();
}

void TExcelSettingForm::StringGrid_ExcelSet_ColRowMoved(TObject*, int, int) {
  State().PivotGridRow = PivotGridRows.Row();
  State().PivotGridCol = PivotGridRows.Col();
  // A moved row changes the order, so the numbers of both grids are written again.
  NumberExcelGridRows();
  NumberPivotGridRows();
}

void TExcelSettingForm::PopupMenu1Popup(TObject*) {
  // Over the caption row, column 0 or no cell at all, the selection stays where it was and the
  // menu works on that row.
  if (State().MouseGridRow <= 0 || State().MouseGridCol <= 0) return;
  StringGrid_ExcelSet_Col.SetRow(State().MouseGridRow);
  StringGrid_ExcelSet_Col.SetCol(State().MouseGridCol);
  // The commands of the menu work on the row they were opened on.
  State().ExcelGridRow = State().MouseGridRow;
  State().ExcelGridCol = State().MouseGridCol;
}

void TExcelSettingForm::N3Click(TObject*) {
  InsertExcelGridRow();
  ShowItemCount();
  // The list of page-break rows depends on the number of grid rows, so it is rebuilt after an
  // insertion; -100 keeps the row number chosen so far.
  FillPageBreakItems(-100);
}

void TExcelSettingForm::N4Click(TObject*) {
  DeleteExcelGridRow();
  ShowItemCount();
  // If the chosen row number no longer exists after the deletion, the list falls back to its blank
  // entry.
  FillPageBreakItems(-100);
}

// Runs when the edit menu is opened and decides which commands are available. The grids are
// compacted first, so that row 1 speaks for the whole item list.
void TExcelSettingForm::N2Click(TObject*) {
  CompactExcelGrid();
  CompactPivotGrid();
  const bool hasItem = !ExcelGridRows.Cell(qm::excel::kItemName, 1).empty();
  Excel1.SetEnabled(hasItem);
  if (PageControl_ExcelSetting.ActivePage() == &TabSheet1) {
    const int r = State().ExcelGridRow;
    // The format editor needs at least one label in the current row.
    N5.SetEnabled(!ExcelGridRows.Cell(qm::excel::kItemLabels, r).empty());
    SQL1.SetEnabled(hasItem);
    SQLWhere1.SetEnabled(hasItem);
    N3.SetEnabled(true);
    N4.SetEnabled(true);
  } else {
    // On the pivot page the row, format and SQL commands are off. The output command is not among
    // them and depends just on there being an item.
    for (TMenuItem* m : {&N3, &N4, &N5, &SQL1, &SQLWhere1}) m->SetEnabled(false);
  }
}

// ---- format list editor

void TExcelSettingForm::ClearFormatEditGrid() {
  if (!FormatEditForm) return;
  qm::excel::SettingGrid& g = FormatEditForm->FormatRows;
  // Starts at row 1 to keep the captions.
  for (int r = 1; r < g.RowCount(); ++r) g.ClearRow(r, 0, 2);
}

// Besides returning the n-th record, this writes it into the editor's record column of row n, so
// calling it is part of filling the editor.
AnsiString TExcelSettingForm::FormatRecordAt(const AnsiString& formats, int n) {
  const AnsiString record = qm::excel::FormatRecordAt(formats, n);
  if (FormatEditForm) FormatEditForm->FormatRows.SetCell(TFormatEditForm::kRecord, n, record);
  return record;
}

void TExcelSettingForm::N5Click(TObject*) {
  if (!FormatEditForm) return;
  // Counts the group records met so far, starting at 1, and so gives the position in the key list.
  State().ExcelGroupNo = 1;
  State().FormatContext = "ExcelSettingForm";
  const int r = State().ExcelGridRow;
  const AnsiString labels = ExcelGridRows.Cell(qm::excel::kItemLabels, r);
  if (labels.empty()) return;
  const AnsiString formats = ExcelGridRows.Cell(qm::excel::kItemFormats, r);
  const AnsiString keys = ExcelGridRows.Cell(qm::excel::kItemGroupKeys, r);
  qm::excel::SettingGrid& g = FormatEditForm->FormatRows;
  ClearFormatEditGrid();
  // The key column is emptied on its own, and over the old row count, before the grid takes its
  // new size.
  for (int i = 1; i < g.RowCount(); ++i) g.SetCell(TFormatEditForm::kKey, i, AnsiString());
  // The records have a fixed length and stand in one string without separators, so the length
  // gives their number; one row is added for the captions. Three records make four rows.
  g.SetRowCount(static_cast<int>(formats.size()) / qm::excel::kRecordLength + 1);
  g.SetColWidth(TFormatEditForm::kLabel, g.RowCount() < 14 ? 350 : 335);
  for (int n = 1; n < g.RowCount(); ++n) {
    const AnsiString label = qm::excel::FormatLabelAt(labels, n);
    // Stops at the first missing label, so records beyond the last label are not listed.
    if (label.empty()) break;
    g.SetCell(TFormatEditForm::kNo, n, qm::excel::RowNumberText(n));
    g.SetCell(TFormatEditForm::kLabel, n, label);
    const AnsiString record = FormatRecordAt(formats, n);
    if (qm::excel::IsGroupRecord(record)) {
      // Keys belong to group records alone. For plain, group, plain, group, row 2 takes the first
      // key and row 4 the second.
      g.SetCell(TFormatEditForm::kKey, n, DelimitedToken(keys, State().ExcelGroupNo, 0, qm::excel::kGroupKeySeparator));
      ++State().ExcelGroupNo;
    }
  }
  g.Repaint();
  FormatEditForm->ShowModal();
}

// Opens the editor for one of the two lists kept outside the grid. These lists store no group
// keys, so an empty key list is handed over. An empty label list opens nothing.
void TExcelSettingForm::ShowFormatListEditor(const AnsiString& context, TEdit& labels, const AnsiString& records) {
  if (!FormatEditForm) return;
  State().FormatContext = context;
  if (labels.Text().empty()) return;
  FormatEditForm->FillFrom(labels.Text(), records, AnsiString(), true);
  FormatEditForm->ShowModal();
}

void TExcelSettingForm::MenuItem3Click(TObject*) {
  ShowFormatListEditor("ExcelSettingForm_Title", EditTitleFormat, context_.TitleFormatCode());
}

void TExcelSettingForm::MenuItem1Click(TObject*) {
  ShowFormatListEditor("ExcelSettingForm_RowSyukei", EditRowFormat, context_.RowFormatCode());
}

// ---- format item dialog

void TExcelSettingForm::FillFormatKindList(const AnsiString& context) {
  if (!ExcelFormatForm) return;
  TComboBox& kinds = ExcelFormatForm->FormatListComboBox;
  // Clearing also loses the selection, so a caller that wants to keep it must note the index
  // before calling this.
  kinds.Items.Clear();
  for (const qm::excel::FormatKind* k : qm::excel::FormatKindsOfContext(context)) kinds.Items.Add(k->listName);
  kinds.SetItemIndex(kinds.Items.Count() > 0 ? 0 : -1);
  TComboBox& patterns = ExcelFormatForm->PaternComboBox;
  patterns.SetItemIndex(patterns.Items.Count() > 0 ? 0 : -1);
}

void TExcelSettingForm::PrepareFormatDialog(const AnsiString& context, bool keepAnyKind) {
  if (!ExcelFormatForm) return;
  State().FormatContext = context;
  ExcelFormatForm->Edit_Color.Hide();
  ExcelFormatForm->ColorButton.Hide();
  // Both indexes are read before FillFormatKindList sets them back to the first entry.
  const int kind = ExcelFormatForm->FormatListComboBox.ItemIndex();
  const int pattern = ExcelFormatForm->PaternComboBox.ItemIndex();
  FillFormatKindList(context);
  // Carries the last choice over by index. For the item-name row and the summary this holds for
  // indexes below 14: 3 stays 3, while 16 falls back to the first kind.
  if (keepAnyKind || kind < 14) {
    ExcelFormatForm->FormatListComboBox.SetItemIndex(kind);
    ExcelFormatForm->PaternComboBox.SetItemIndex(pattern);
  }
  // A selection made by the program need not raise OnChange, so the parameter controls are laid
  // out by a direct call.
  ExcelFormatForm->FormatListComboBoxChange(this);
}

void TExcelSettingForm::ShowFormatDialog(const AnsiString& context) {
  if (!ExcelFormatForm) return;
  PrepareFormatDialog(context, false);
  ExcelFormatForm->ShowModal();
}

void TExcelSettingForm::ButtonTitleFormatClick(TObject*) { ShowFormatDialog("ExcelSettingForm_Title"); }

void TExcelSettingForm::ButtonRowSyukeiSetClick(TObject*) { ShowFormatDialog("ExcelSettingForm_RowSyukei"); }

void TExcelSettingForm::ButtonCancelClick(TObject*) {
  EditTitleFormat.SetText("");
  // The labels in the edit and the records in the context describe the same list and must be
  // cleared together. Otherwise formats no longer shown would still be in force.
  context_.TitleFormatCode().clear();
  EditTitleFast.SetText("");
  EditTitleEnd.SetText("");
}

void TExcelSettingForm::ButtonRowSyukeiClearClick(TObject*) {
  EditRowFormat.SetText("");
  context_.RowFormatCode().clear();
}

// ---- template and passwords

void TExcelSettingForm::ButtonHinaClick(TObject*) {
  if (!context_.OpenDialog()) return;
  TOpenDialog& d = *context_.OpenDialog();
  const AnsiString start = !EditHinaFileName.Text().empty() ? EditHinaFileName.Text() : LastTemplatePath;
  d.InitialDir.clear();
  d.FileName.clear();
  // A path with a file name is offered as the file itself; without one the dialog starts from the
  // last template path as its folder.
  if (!qm::excel::SplitPathToFolderAndName(start).SplitFileName.empty()) d.FileName = start;
  else d.InitialDir = LastTemplatePath;
  d.Filter = "Excel files (*.xlsx)|*.xlsx";
  if (!d.Execute()) return;
  const AnsiString name = qm::excel::WithExcelExtension(d.FileName);
  // Remembered for the next opening, so that clearing the edit does not lose the place.
  LastTemplatePath = name;
  EditHinaFileName.SetText(name);
}

void TExcelSettingForm::ButtonHinaClearClick(TObject*) { EditHinaFileName.SetText(""); }

void TExcelSettingForm::EditHinaFileNameChange(TObject*) {
  // A read password makes sense only with a template named; a name of blanks counts as none.
  const bool named = !Trim(EditHinaFileName.Text()).empty();
  EditReadHinaPassWord.SetEnabled(named);
}

// Changes the password held in one edit through the shared dialog. The left position differs by
// title, so that the shorter one also sits in the middle.
void TExcelSettingForm::ChangePassword(TEdit& edit, const AnsiString& title, int left) {
  if (!ExcelPassWordSettingForm) return;
  TExcelPassWordSettingForm& f = *ExcelPassWordSettingForm;
  f.LabelTitle.SetCaption(title);
  f.LabelTitle.SetLeft(left);
  // Must be set before ShowModal, because the dialog's FormShow decides by it whether to ask for
  // the old password.
  f.CurrentPassword = edit.Text();
  f.ShowModal();
  // Any way of closing other than a confirmed change leaves the edit as it was.
  if (f.ResultCode == 1) edit.SetText(f.NewPassword);
}

void TExcelSettingForm::Button6Click(TObject*) { ChangePassword(EditReadHinaPassWord, SJ("雛形読み込みパスワード設定"), 80); }
void TExcelSettingForm::Button5Click(TObject*) {
  ChangePassword(EditReadPassWord, SJ("出力ファイル読み込みパスワード設定"), 48);
}
void TExcelSettingForm::Button7Click(TObject*) {
  ChangePassword(EditWritePassWord, SJ("出力ファイル書き込みパスワード設定"), 48);
}

// ---- settings files

void TExcelSettingForm::N6Click(TObject*) {
  // The checks run in this order and stop at the first that fails. That check has already told the
  // user, so nothing more is said here.
  if (CheckTableLayout() != "OK" || CheckPivotLayout() != "OK" || CheckReportLayout() != "OK") return;
  // A result of 9 is the failed save; other results pass without a message.
  if (context_.SaveSessionFile("1") == 9) SaySaveFailed();
}

// The CSV export runs none of the layout checks, unlike the Excel save above.
void TExcelSettingForm::N11Click(TObject*) {
  if (context_.SaveSessionFile("3") == 9) SaySaveFailed();
}

// The failed save's file and cause where the program knows them.
void TExcelSettingForm::SaySaveFailed() {
  const AnsiString said = context_.SaveFailureMessage();
  MessageDlg(said.empty() ? SJ("設定保存中にエラーが発生しました。") : said, mtInformation, mbOK);
}

void TExcelSettingForm::N7Click(TObject*) {
  if (!context_.OpenDialog() || !ScheduleForm) return;
  TOpenDialog& d = *context_.OpenDialog();
  d.Filter = ScheduleForm->SessionFileFilter;
  d.InitialDir.clear();
  d.FileName.clear();
  const AnsiString last = ScheduleForm->ExcelSettingDataDir;
  // The last file is offered again only if it has a name, is of the right kind and can still be
  // found; otherwise the dialog opens without a suggestion.
  if (!qm::excel::SplitPathToFolderAndName(last).SplitFileName.empty() &&
      qm::excel::FileKindOf("QMF", last) == "Y" && TScheduleForm::FileExistsCheck(last) &&
      TScheduleForm::PathFolderExists(last))
    d.FileName = last;
  const AnsiString opened = context_.OpenSessionFile(this, "1");
  // An empty result means no file was opened, and the remembered path then stays.
  if (!opened.empty()) ScheduleForm->ExcelSettingDataDir = opened;
}

// ---- condition editor

void TExcelSettingForm::BuildConditionSelect() {
  const qm::excel::StatementLines st = context_.Statement();
  const AnsiString table = context_.SelectedTableSql();
  if (!st.selectText || context_.SqlTextState() != qm::core::kSqlTextTable || table.empty()) return;
  st.selectList->Clear();
  st.from->Clear();
  st.where->Clear();
  *st.selectText = "SELECT ";
  TStringList& items = *st.selectList;
  const qm::core::DbKind kind = qm::core::DatabaseKind(context_.DriverName());
  // Empty when the columns are not known; TableItem then gets a null list.
  const std::optional<std::vector<AnsiString>> columns = context_.TableColumns();
  for (int r = 1; r < ExcelGridRows.RowCount(); ++r) {
    const AnsiString cell = ExcelGridRows.Cell(qm::excel::kItemName, r);
    if (Trim(cell).empty()) continue;
    // The table's columns, quoted as identifiers.
    const AnsiString name = qm::core::TableItem(kind, WithoutTerminator(cell), columns ? &*columns : nullptr);
    // The first item carries the SELECT and later ones are indented by its seven characters. Each
    // later item puts the comma behind the one before: items A and B give "SELECT A , " and "
    // B ".
    if (items.Count() == 0) {
      items.Add(*st.selectText + name + " ");
    } else {
      items[items.Count() - 1] += ", ";
      items.Add("       " + name + " ");
    }
  }
  st.from->Add(" FROM " + table + " ");
}

void TExcelSettingForm::ShowConditionEditor(int mode) {
  const qm::excel::StatementLines st = context_.Statement();
  if (!st.selectText || !SQLConditionEditForm) return;
  // Has to run before the lines are read below, since for a table it replaces them with the
  // present state of the grid.
  BuildConditionSelect();
  // Without any selected item there is no statement to edit, so the editor stays closed.
  if (st.selectList->Count() == 0) return;
  TSQLConditionEditForm& f = *SQLConditionEditForm;
  f.SelectFromMemo->Clear();
  f.WhereMemo->Clear();
  // The SELECT lines from the item grid: each later item puts ", " behind the one before.
  // A table's columns and every alias go in quoted as identifiers; an analysed
  // statement's items as they were typed.
  const qm::core::DbKind kind = qm::core::DatabaseKind(context_.DriverName());
  const bool tableItems = context_.SqlTextState() == qm::core::kSqlTextTable && !context_.SelectedTableSql().empty();
  const std::optional<std::vector<AnsiString>> columns = tableItems ? context_.TableColumns() : std::nullopt;
  TStringList upper;
  for (int r = 1; r < ExcelGridRows.RowCount(); ++r) {
    AnsiString name = WithoutTerminator(ExcelGridRows.Cell(qm::excel::kItemName, r));
    if (Trim(name).empty()) continue;
    if (tableItems) name = qm::core::TableItem(kind, name, columns ? &*columns : nullptr);
    AnsiString alias = WithoutTerminator(ExcelGridRows.Cell(qm::excel::kItemAlias, r));
    // Quoted only when there is one, so that an item without an alias does not end in an empty
    // pair of quotes.
    if (!Trim(alias).empty()) alias = qm::core::QuoteIdentifier(alias, qm::core::IdentifierQuote(kind));
    if (upper.Count() == 0) {
      upper.Add(*st.selectText + name + " " + alias + "\r\n");
    } else {
      // The line end is taken off to put the comma in front of it. Items A and B without aliases
      // end as "SELECT A , " and "       B  ", each on its own line.
      upper[upper.Count() - 1] = WithoutTerminator(upper[upper.Count() - 1]) + ", \r\n";
      upper.Add("       " + name + " " + alias + " \r\n");
    }
  }
  // Copies the lines that are not blank, each with exactly one line end, and tells whether there
  // were any.
  auto nonBlank = [](const TStringList& from, TStringList& to) {
    bool any = false;
    for (int i = 0; i < from.Count(); ++i) {
      const AnsiString line = WithoutTerminator(from[i]);
      if (Trim(line).empty()) continue;
      to.Add(line + "\r\n");
      any = true;
    }
    return any;
  };
  TStringList lower;
  if (mode == 1) {
    TStringList from;
    // In mode 1 the lower memo starts at FROM. The WHERE lines follow only if there is a FROM, as
    // they could not stand alone.
    if (nonBlank(*st.from, from)) {
      lower.Assign(from);
      nonBlank(*st.where, lower);
    }
  } else {
    // In mode 2 the FROM lines join the SELECT above, and the lower memo holds the WHERE lines
    // alone.
    nonBlank(*st.from, upper);
    nonBlank(*st.where, lower);
  }
  f.SelectFromMemo->Lines().Assign(upper);
  f.WhereMemo->Lines().Assign(lower);
  f.Mode = mode;
  f.ShowModal();
}

void TExcelSettingForm::SQL1Click(TObject*) { ShowConditionEditor(1); }
void TExcelSettingForm::SQLWhere1Click(TObject*) { ShowConditionEditor(2); }

// ---- report layouts

namespace {

// Places of the controls in the three layouts (table, fixed form, extended list):
// left and top, -1 for a value that stays as it is.
struct Place3 {
  int left[3], top[3];
};

}  // namespace

void TExcelSettingForm::PlaceLayoutControls(int layout) {
  // A layout number outside 0 to 2 is treated as the table layout.
  const int m = layout < 0 || layout > 2 ? 0 : layout;
  struct Row {
    std::vector<TControl*> controls;
    Place3 place;
  };
  // The report layouts hide the first line of controls, so title, sheet name and date move up by
  // 24: the title box goes from 36 to 12. Each triple is ordered table, fixed form, extended list.
  const Row rows[] = {
      {{&CheckBoxTitle, &Label3, &Label5}, {{-1, -1, -1}, {36, 12, 12}}},
      {{&EditTitle, &EditTitleFastRow, &EditTitleFastCol}, {{-1, -1, -1}, {28, 4, 4}}},
      {{&CheckBoxSheetName}, {{-1, -1, -1}, {60, 36, 36}}},
      {{&EditSheetName}, {{-1, -1, -1}, {52, 28, 28}}},
      {{&CheckBoxDate, &Label29, &Label4, &Label6}, {{-1, -1, -1}, {84, 60, 60}}},
      {{&EditTimeSoeji, &EditDateFastRow, &EditDateFastCol}, {{-1, -1, -1}, {76, 52, 52}}},
      {{&CheckBoxKoteiOut}, {{303, 15, -1}, {186, 86, -1}}},
      {{&CheckBoxKakuchoIchiran}, {{167, -1, 15}, {186, -1, 86}}},
      {{&Label27}, {{-1, 128, 156}, {-1, 84, 84}}},
      {{&EditHinaEndCell}, {{-1, 224, 252}, {-1, 76, 76}}},
      {{&Label36}, {{-1, -1, 326}, {-1, -1, 84}}},
      {{&EditKurikaeshiFarst}, {{-1, -1, 446}, {-1, -1, 76}}},
      {{&Label37}, {{-1, -1, 522}, {-1, -1, 84}}},
      {{&EditKurikaeshiEnd}, {{-1, -1, 642}, {-1, -1, 76}}},
      {{&Label38}, {{-1, -1, 15}, {-1, -1, 110}}},
      {{&EditKCRowCnt}, {{-1, -1, 104}, {-1, -1, 104}}},
      {{&Label39}, {{-1, -1, 170}, {-1, -1, 110}}},
      {{&ComboBoxKaiPageSQL}, {{-1, -1, 300}, {-1, -1, 104}}},
      {{&Panel6}, {{-1, -1, -1}, {200, 100, 125}}},
  };
  for (const Row& row : rows)
    for (TControl* c : row.controls) {
      if (row.place.left[m] >= 0) c->SetLeft(row.place.left[m]);
      if (row.place.top[m] >= 0) c->SetTop(row.place.top[m]);
    }
  // The grid takes the room the settings leave.
  Panel1.SetHeight(Panel6.Top() + Panel6.Height() + 2);
  TabSheet1.Realign();
}

// Switches between the table layout and one of the two report layouts; kotei chooses the fixed
// form, otherwise it is the extended list. Each control hidden or disabled on the way in must be
// restored in the branch for off.
void TExcelSettingForm::SetReportLayout(bool kotei, bool on) {
  const std::initializer_list<TControl*> tableOnly = {
      &Label1, &EditFastRow, &Label2, &EditFastCol, &Edit_TitleRow_Color, &Button_TitleRow_Color,
      &Button_TitleFont_ColorClick, &CheckBoxItalic, &CheckBoxBold, &CheckBoxActiveWindow, &Label19,
      &EditTitleFormat, &ButtonTitleFormat, &ButtonCancel, &Label20, &EditTitleFast, &Label21, &EditTitleEnd,
      &Label15, &ComboBoxAutoFormat, &Label22, &ComboBoxRowFormat, &Label25, &EditRowFormatColName, &Label26,
      &EditRowFormat, &ButtonRowSyukeiSet, &ButtonRowSyukeiClear, &CheckBoxPivotTable};
  const std::initializer_list<TControl*> listControls = {&Label36, &EditKurikaeshiFarst, &Label37,
                                                         &EditKurikaeshiEnd, &Label38, &EditKCRowCnt,
                                                         &Label39, &ComboBoxKaiPageSQL};
  // The other report switch goes off first: its own handler restores the table layout.
  if (on) (kotei ? CheckBoxKakuchoIchiran : CheckBoxKoteiOut).SetChecked(false);
  // Panel and grid are hidden while the controls move and are shown again at the end, so the steps
  // in between are not seen.
  Panel1.Hide();
  StringGrid_ExcelSet_Col.Hide();
  if (on) {
    // The report layouts have no item-name row. Unchecking it while its handler is attached also
    // turns it off in the engine state.
    CheckBoxKoumokuName.SetChecked(false);
    CheckBoxKoumokuName.SetEnabled(false);
    CheckBoxKoumokuName.Hide();
    for (TControl* c : tableOnly) c->Hide();
    Label27.Show();
    EditHinaEndCell.Show();
    EditHinaEndCell.SetEnabled(true);
    RadioButtonsEnabled(true);
    PlaceLayoutControls(kotei ? 1 : 2);
    // Both report layouts set this flag, not the fixed form alone.
    context_.Settings().KOTEIFLG = "TRUE";
    ExcelGridRows.SetCell(qm::excel::kItemWidth, 0, SJ("     セル"));
    // Item formats do not carry over between the layouts; they are cleared on the way in and on
    // the way out.
    ClearItemFormats();
    CheckBoxPivotTable.SetChecked(false);
    // Only the switch that is on stays visible, so the way back is to turn that one off.
    if (kotei) {
      CheckBoxKakuchoIchiran.Hide();
      for (TControl* c : listControls) c->Hide();
      CheckBoxKoteiOut.Show();
    } else {
      CheckBoxKoteiOut.SetEnabled(false);
      CheckBoxKoteiOut.Hide();
      CheckBoxPivotTable.SetEnabled(false);
      CheckBoxPivotTable.Hide();
      CheckBoxKakuchoIchiran.Show();
      for (TControl* c : listControls) c->Show();
    }
  } else {
    for (TControl* c : tableOnly) c->Show();
    CheckBoxKoumokuName.Show();
    CheckBoxKoumokuName.SetEnabled(true);
    // Its handler turns the item-name row on again in the engine state and enables the controls
    // that belong to it.
    CheckBoxKoumokuName.SetChecked(true);
    Label27.Hide();
    EditHinaEndCell.Hide();
    EditHinaEndCell.SetEnabled(false);
    RadioButtonsEnabled(false);
    PlaceLayoutControls(0);
    context_.Settings().KOTEIFLG = "FALSE";
    ExcelGridRows.SetCell(qm::excel::kItemWidth, 0, SJ("    項目幅"));
    ClearItemFormats();
    CheckBoxKoteiOut.Show();
    CheckBoxKakuchoIchiran.Show();
    for (TControl* c : listControls) c->Hide();
    // Only the extended list disabled these two switches, so only leaving that layout enables them
    // again.
    if (!kotei) {
      CheckBoxKoteiOut.SetEnabled(true);
      CheckBoxKoteiOut.Show();
      CheckBoxPivotTable.SetEnabled(true);
      CheckBoxPivotTable.Show();
    }
  }
  // Has the last word on this switch, after the handlers above may have changed it: it is usable
  // when it is shown and the extended list is off.
  CheckBoxKoumokuName.SetEnabled(!CheckBoxKakuchoIchiran.Checked() && CheckBoxKoumokuName.Visible());
  CenterExcelGridTitles();
  Panel1.Show();
  StringGrid_ExcelSet_Col.Show();
  TabSheet1.Realign();
}

void TExcelSettingForm::CheckBoxKoteiOutClick(TObject*) { SetReportLayout(true, CheckBoxKoteiOut.Checked()); }

void TExcelSettingForm::CheckBoxKakuchoIchiranClick(TObject*) {
  SetReportLayout(false, CheckBoxKakuchoIchiran.Checked());
}

// The pivot table and the fixed form exclude each other, and a pivot table needs the item-name
// row. Turning it on therefore restores the table controls.
void TExcelSettingForm::CheckBoxPivotTableClick(TObject*) {
  if (CheckBoxPivotTable.Checked()) {
    ShowPivotTab(0);
    if (CheckBoxKoteiOut.Checked()) {
      // Runs the fixed-form handler, which puts the table layout back before the lines below
      // adjust it.
      CheckBoxKoteiOut.SetChecked(false);
      EditHinaEndCell.SetEnabled(false);
      RadioButtonsEnabled(false);
      ClearItemFormats();
    }
    Label27.Hide();
    EditHinaEndCell.Hide();
    CheckBoxKoumokuName.SetChecked(true);
    CheckBoxKoumokuName.SetEnabled(true);
    CheckBoxKoumokuName.Show();
    for (TControl* c : std::initializer_list<TControl*>{
             &Edit_TitleRow_Color, &Button_TitleRow_Color, &Button_TitleFont_ColorClick, &CheckBoxItalic,
             &CheckBoxBold, &CheckBoxActiveWindow, &Label19, &EditTitleFormat, &ButtonTitleFormat, &ButtonCancel,
             &Label20, &EditTitleFast, &Label21, &EditTitleEnd, &Label15, &ComboBoxAutoFormat, &Label22,
             &ComboBoxRowFormat, &Label25, &EditRowFormatColName, &Label26, &EditRowFormat, &ButtonRowSyukeiSet,
             &ButtonRowSyukeiClear, &CheckBoxPivotTable})
      c->Show();
  } else {
    ShowPivotTab(1);
  }
  CheckBoxKoumokuName.SetEnabled(!CheckBoxKoteiOut.Checked());
  // Done for both directions: the pivot grid is emptied first and then synchronised, so no setting
  // of an earlier use remains.
  ClearPivotGrid();
  SyncPivotGrid();
  CenterExcelGridTitles();
  PageControl_ExcelSettingChange(this);
}

void TExcelSettingForm::PageControl_ExcelSettingChange(TObject*) {
  const int active = PageControl_ExcelSetting.ActivePageIndex();
  // The blue text marks the active tab, which is of use only while there are two; a single tab
  // keeps the normal text colour.
  const bool both = TabSheet2.TabVisible;
  for (int i = 0; i < PageControl_ExcelSetting.PageCount(); ++i)
    PageControl_ExcelSetting.SetTabFontColor(i, both && i == active ? kBlue : kWindowText);
  // The button clears the item grid and is offered on the layout page alone.
  Button_Delete_All.SetVisible(PageControl_ExcelSetting.ActivePage() == &TabSheet1);
}

// ---- pivot grid

void TExcelSettingForm::StringGrid_PivotSet_ColClick(TObject*) {
  State().PivotGridRow = PivotGridRows.Row();
  State().PivotGridCol = PivotGridRows.Col();
  NumberPivotGridRows();
}

void TExcelSettingForm::StringGrid_PivotSet_ColDblClick(TObject*) {
  State().PivotGridRow = PivotGridRows.Row();
  State().PivotGridCol = PivotGridRows.Col();
  // The pivot dialog belongs to the window behind the global pointer, so another instance does not
  // open it. The row and column must be in the state before it does.
  if (ExcelSettingForm == this && PivotTableSettingForm) PivotTableSettingForm->ShowModal();
}

void TExcelSettingForm::StringGrid_PivotSet_ColMouseUp(TObject*, TMouseButton, unsigned, int, int) {
  CenterPivotGridTitles();
}

void TExcelSettingForm::StringGrid_PivotSet_ColMouseMove(TObject*, unsigned, int X, int Y) {
  int col = -1, row = -1;
  StringGrid_PivotSet_Col.MouseToCell(X, Y, col, row);
  // Kept apart from the item grid's mouse cell, so that moving over one grid does not disturb the
  // popup position of the other.
  State().PivotMouseCol = col;
  State().PivotMouseRow = row;
}

void TExcelSettingForm::StringGrid_PivotSet_ColKeyDown(TObject*, unsigned short&, unsigned) {
  // Two notes of where the key was pressed: this one from the cell recorded in the state, the next
  // from the grid itself. KeyUp accepts either as a sign that the right arrow left the last
  // column.
  PivotKeyDownAtCol4 = State().PivotGridCol == 4;
  PivotKeyDownCol = PivotGridRows.Col();
}

void TExcelSettingForm::StringGrid_PivotSet_ColKeyUp(TObject*, unsigned short& Key, unsigned) {
  TSettingGrid& g = StringGrid_PivotSet_Col;
  const int last = g.RowCount() - 1;
  // Wraps like the item grid, with column 4 as the last: right from it goes to column 1 of the
  // next row, left from column 1 to column 4 of the row before. With 6 rows, right in row 5 leads
  // to row 1.
  if (Key == kKeyRight && (PivotKeyDownAtCol4 || PivotKeyDownCol == 4)) {
    g.SetRow(g.Row() >= last ? 1 : g.Row() + 1);
    g.SetCol(1);
  } else if (Key == kKeyLeft && PivotKeyDownCol == 1) {
    g.SetRow(g.Row() <= 1 ? last : g.Row() - 1);
    g.SetCol(4);
  }
  // Written after the wrap, so the state holds the cell where the cursor ended.
  State().PivotGridRow = g.Row();
  State().PivotGridCol = g.Col();
}

void TExcelSettingForm::RadioButtonsEnabled(bool on) {
  RadioButtonHorizonPrint.SetEnabled(on);
  RadioButtonVerticalPrint.SetEnabled(on);
}
