// The settings window's side of the Excel output: the snapshot of its layout, its
// prompter (the boxes, the save dialog, the shell opening the file, the status bar), and
// the hand-over of the data module's engine state, output query and counting to the run,
// and the program's context the settings window and its dialogs are given.
#include <memory>

#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/NumberedMessages.h"
#include "core/RecordCount.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEditSub.h"
#include "excel/PathHelpers.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/Shell.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;
using qm::excel::OutputPrompter;

namespace {

// Reads the global pointer afresh on each call, so every test of Dm() sees whether the data module
// exists at that moment. A caller tests it before using it, because it is null without the module.
TDataModule_Quarrymind* Dm() { return DataModule_Quarrymind; }

// One prompter serves all outputs of its window, since Prompter() keeps it. State kept here
// therefore carries over from one output to the next unless RunExcelOutput resets it.
class WindowPrompter : public OutputPrompter {
 public:
  explicit WindowPrompter(TExcelSettingForm& form) : form_(form) {}
  // Only the Yes button gives true; Cancel, or closing the box, counts as a refusal.
  bool Confirm(const AnsiString& text) override { return MessageDlg(text, mtConfirmation, mbYes | mbCancel) == mrYes; }
  void Tell(const AnsiString& text, Notice kind) override {
    MessageDlg(text, kind == Notice::Warning ? mtWarning : mtConfirmation, mbOK);
  }
  void Numbered(int group, int number) override {
    if (Dm()) Dm()->ShowNumberedMessage(group, number);
    else qm::core::ShowNumberedMessage(group, number);
  }
  // The item grid is no TEdit, so it is taken before EditOf is asked. When EditOf gives nullptr
  // the focus stays where it is.
  void Focus(LayoutEdit e) override {
    if (e == LayoutEdit::ItemGrid) form_.StringGrid_ExcelSet_Col.SetFocus();
    else if (TEdit* edit = form_.EditOf(e)) edit->SetFocus();
  }
  // The save dialog, opened on the file (or folder) written last; a name without an
  // Excel extension gets ".xlsx".
  bool ChooseFile(AnsiString& path) override {
    // Every false return leaves path and the remembered folder untouched.
    if (!Dm()) return false;
    TSaveDialog& dlg = Dm()->SaveDialog1;
    // The dialog belongs to the data module and keeps its last values, so both fields are cleared
    // before one of them is set.
    dlg.InitialDir.clear();
    dlg.FileName.clear();
    const AnsiString remembered = ScheduleForm ? ScheduleForm->ExcelDataDir : AnsiString();
    // A remembered text with a name part preselects that file, while one without a name part only
    // sets the starting folder. After a first save the text is a full path, so the next dialog
    // offers the same file again.
    if (!qm::excel::SplitPathToFolderAndName(remembered).SplitFileName.empty()) dlg.FileName = remembered;
    else dlg.InitialDir = remembered;
    dlg.Filter = "Excel files (*.xlsx)|*.xlsx";
    dlg.Options |= ofOverwritePrompt;
    if (!dlg.Execute()) return false;
    path = qm::excel::WithExcelExtension(dlg.FileName);
    if (ScheduleForm) ScheduleForm->ExcelDataDir = path;
    return true;
  }
  void Saved(const AnsiString& path) override {
    // Set before the workbook is opened, so an output whose file cannot be opened still counts as
    // saved in RunExcelOutput.
    saved = true;
    form_.StatusBar1.SetSimpleText(SJ("Excel出力が完了しました：") + path);
    form_.OpenSavedWorkbook(path);
  }

  bool saved = false;  // this output saved its workbook

 private:
  TExcelSettingForm& form_;
};

// The data module's values while it exists, else the defaults of the base.
class DataModuleContext : public qm::excel::ExcelContext {
 public:
  using Base = qm::excel::ExcelContext;
  // Gives a reference into the data module, or into the base's own state without it. The two are
  // separate objects: what was written to the defaults is not carried over once the module exists,
  // so ask again instead of keeping the reference.
  qm::excel::ExcelEngineState& State() override { return Dm() ? Dm()->ExcelState : Base::State(); }
  AnsiString& StepCode() override { return Dm() ? Dm()->TraceCode : Base::StepCode(); }
  SessionSettings& Settings() override { return Dm() ? Dm()->Settings : Base::Settings(); }
  int& TitleBackColorIndex() override { return Dm() ? Dm()->TitleBackColorIndex : Base::TitleBackColorIndex(); }
  int& TitleFontColorIndex() override { return Dm() ? Dm()->TitleFontColorIndex : Base::TitleFontColorIndex(); }
  int& GroupColor(bool average) override {
    if (!Dm()) return Base::GroupColor(average);
    return average ? Dm()->GpAvgColor : Dm()->GpSumColor;
  }
  AnsiString& TitleFormatCode() override { return Dm() ? Dm()->TitleFormatCode : Base::TitleFormatCode(); }
  AnsiString& RowFormatCode() override { return Dm() ? Dm()->RowFormatCode : Base::RowFormatCode(); }
  qm::excel::QueryFieldInfo Fields() override {
    return Dm() ? qm::excel::QueryFieldInfo::Of(Dm()->Query_Excel_Out, Dm()->Query_Main) : Base::Fields();
  }
  int ItemGridDataCols() override { return Dm() ? Dm()->ExcelGridDataCols : 0; }
  int PivotGridDataCols() override { return Dm() ? Dm()->PivotGridDataCols : 0; }
  int StatementKind() override { return Dm() ? Dm()->StatementKind : 0; }
  // Depends on the main window rather than on the data module, hence the test of Quarrymind
  // instead of Dm().
  qm::core::AnalyzeGridPort* AnalysisGrid() override {
    return Quarrymind ? &TDataModule_Quarrymind::AnalyzeGrid() : nullptr;
  }
  // Hands out pointers to the module's own text and lists, so a change made through them changes
  // the main window's statement itself.
  qm::excel::StatementLines Statement() override {
    if (!Dm()) return {};
    return {&Dm()->SelectText, Dm()->SelectListLines, Dm()->FromLines, Dm()->WhereLines};
  }
  int SqlTextState() override { return Dm() ? Dm()->SqlTextState : 0; }
  // The SQL name is asked for only with a node selected in the tree; otherwise the result is
  // empty.
  AnsiString SelectedTableSql() override {
    return Dm() && Dm()->SelectedObjectNode ? Dm()->SelectedTableSql() : AnsiString();
  }
  AnsiString DriverName() override { return Dm() ? Dm()->DriverName : AnsiString(); }
  std::optional<std::vector<AnsiString>> TableColumns() override {
    return Dm() ? Dm()->SelectedTableColumns() : std::nullopt;
  }
  TOpenDialog* OpenDialog() override { return Dm() ? &Dm()->OpenDialog1 : nullptr; }
  int SaveSessionFile(const AnsiString& mode) override { return Dm() ? Dm()->SaveSessionFile(mode) : 0; }
  AnsiString SaveFailureMessage() override { return Dm() ? Dm()->SaveFailureMessage() : AnsiString(); }
  AnsiString OpenSessionFile(TObject* sender, const AnsiString& mode) override {
    AnsiString opened;
    if (Dm()) Dm()->OpenSessionFile(sender, mode, opened);
    return opened;
  }
  void LayoutSettingWindow() override {
    if (Dm()) Dm()->LayoutExcelSettingForm();
  }
  void LayoutConditionEditor() override {
    if (Dm()) Dm()->LayoutSQLConditionEditForm();
  }
  void StatementReplaced() override {
    if (!Dm()) return;
    Dm()->AnalyzeSelect();
    // Set after the analysis, so that the state ends as kSqlTextSelect whatever it was before.
    Dm()->SqlTextState = qm::core::kSqlTextSelect;
  }
};

}  // namespace

qm::excel::ExcelContext& qm::excel::ProgramContext() {
  // Made on the first call and kept until the program ends. It may be made before the data module,
  // because its methods look the module up when they are called.
  static DataModuleContext context;
  return context;
}

uint32_t qm::excel::PaletteColor(int index) { return TDataModule_Quarrymind::ExcelColorIndexToColor(index); }

AnsiString qm::excel::FileKindOf(const AnsiString& kind, const AnsiString& path) {
  return TDataModule_Quarrymind::CheckFileExt(kind, path);
}

// The suffix is appended and never replaces an extension: a name such as "list.txt" that the kind
// test answers with "N" becomes "list.txt.xlsx". Any answer but "N" and "?" leaves the path as it
// is.
AnsiString qm::excel::WithExcelExtension(const AnsiString& path) {
  const AnsiString kind = FileKindOf("XLS", path);
  return kind == "N" || kind == "?" ? path + ".xlsx" : path;
}

void qm::excel::DigitKeyFilter(char& key) { TDataModule_Quarrymind::DigitKeyFilter(key); }

qm::excel::ExcelEngineState& TExcelSettingForm::State() { return context_.State(); }

AnsiString& TExcelSettingForm::StepCode() { return context_.StepCode(); }

// Made on first use from the state and step code of that moment; later calls give the same object.
qm::excel::SheetHelpers& TExcelSettingForm::Sheets() {
  if (!sheets_) sheets_ = std::make_unique<qm::excel::SheetHelpers>(State(), StepCode(), 'P');
  return *sheets_;
}

qm::excel::WorkbookSource TExcelSettingForm::WorkbookSettings() const {
  // Filled by position. All four are texts, so a swapped pair would still compile and would hand a
  // password to the wrong place.
  return {EditHinaFileName.Text(), EditReadHinaPassWord.Text(), EditReadPassWord.Text(), EditWritePassWord.Text()};
}

OutputPrompter& TExcelSettingForm::Prompter() {
  if (!prompter_) prompter_ = std::make_unique<WindowPrompter>(*this);
  return *prompter_;
}

// Copies the window's layout and the analysed statement into plain values, so later edits in the
// window do not reach a run already made. Without the schedule window or the data module the parts
// they supply keep their defaults.
qm::excel::OutputSnapshot TExcelSettingForm::TakeSnapshot() const {
  qm::excel::OutputSnapshot snap;
  qm::excel::LayoutValues& v = snap.layout;
  // The enum values serve as array indexes, so the enumerators must run from 0 to kEditCount - 1
  // without gaps. The switches and combos below rely on the same rule.
  for (int i = 0; i < qm::excel::kEditCount; ++i) v.Texts[static_cast<size_t>(i)] = Text(static_cast<LayoutEdit>(i));
  for (int i = 0; i < qm::excel::kSwitchCount; ++i)
    v.Switches[static_cast<size_t>(i)] = Checked(static_cast<LayoutSwitch>(i));
  for (int i = 0; i < qm::excel::kComboCount; ++i)
    v.Indexes[static_cast<size_t>(i)] = ItemIndex(static_cast<LayoutCombo>(i));
  v.Items = ExcelGridRows;
  v.TitleCodes = TitleFormatCodes();
  v.RowSummaryCodes = RowSummaryFormatCodes();
  snap.pivotItems = PivotGridRows;
  for (int i = 0; i < ComboBoxKaiPageSQL.Items.Count(); ++i) snap.pageBreakItems.push_back(ComboBoxKaiPageSQL.Items[i]);
  snap.horizontalPrint = RadioButtonHorizonPrint.Checked();
  snap.verticalPrint = RadioButtonVerticalPrint.Checked();
  if (ScheduleForm) {
    // The order date, currency, percent, number, position must match the pointers set in
    // InteractiveRun.
    snap.patternKeys = {ScheduleForm->DatePatternKey, ScheduleForm->CurrencyPatternKey, ScheduleForm->PercentPatternKey,
                        ScheduleForm->NumberPatternKey, ScheduleForm->PositionPatternKey};
    snap.outputSheetName = ScheduleForm->OutputSheetName;
  }
  if (!DataModule_Quarrymind) return snap;
  const TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  snap.titleBackColorIndex = dm.TitleBackColorIndex;
  snap.titleFontColorIndex = dm.TitleFontColorIndex;
  snap.groupSumColor = dm.GpSumColor;
  snap.groupAverageColor = dm.GpAvgColor;
  snap.settings = dm.Settings.Copy();
  qm::excel::OutputStatement& st = snap.statement;
  st.sqlTextState = dm.SqlTextState;
  if (dm.SelectedObjectNode) st.tableName = dm.SelectedTableSql();
  // The column names are fetched only when the statement came from the table chosen in the tree.
  if (dm.SqlTextState == qm::core::kSqlTextTable) st.tableColumns = DataModule_Quarrymind->SelectedTableColumns();
  st.statementKind = dm.StatementKind;
  // A statement the SQL tab ran whole is output whole, as it ran.
  st.statementLines = dm.WholeStatement();
  // True only when there are whole-statement lines and the kind is not kShowStatement. A statement
  // of that kind is passed as the text of the SQL pane instead, by the next line.
  st.unsplitQuery = !st.statementLines.empty() && dm.StatementKind != qm::core::kShowStatement;
  if (dm.StatementKind == qm::core::kShowStatement && Quarrymind) st.statementText = Quarrymind->Memo_SQL->GetText();
  st.selectText = dm.SelectText;
  st.writtenItems = dm.WrittenItems;
  st.fromMark = dm.FromMark;
  if (dm.SelectListLines) st.selectListLines = dm.SelectListLines->Items();
  for (int k = 0; k < dm.FromLines->Count(); ++k) st.fromLines.push_back((*dm.FromLines)[k]);
  for (int k = 0; k < dm.WhereLines->Count(); ++k) st.whereLines.push_back((*dm.WhereLines)[k]);
  st.sessionName = dm.Query_Excel_Out.SessionName();
  if (dm.CurrentDatabaseNode) st.databaseName = dm.CurrentDatabaseNode->Text();
  st.driverName = dm.DriverName;
  st.mainFieldCount = dm.Query_Main.FieldCount();
  return snap;
}

// Joins two views of the same data: the snapshot holds copies, the workspace holds pointers to the
// live values. The run's callbacks use this window and the data module, so it must not outlive
// either.
std::unique_ptr<qm::excel::OutputRun> TExcelSettingForm::InteractiveRun() {
  qm::excel::OutputWorkspace ws;
  ws.state = &State();
  ws.stepCode = &StepCode();
  if (ScheduleForm) {
    ws.outputSheetName = &ScheduleForm->OutputSheetName;
    ws.patternKeys = {&ScheduleForm->DatePatternKey, &ScheduleForm->CurrencyPatternKey, &ScheduleForm->PercentPatternKey,
                      &ScheduleForm->NumberPatternKey, &ScheduleForm->PositionPatternKey};
  }
  if (TDataModule_Quarrymind* dm = DataModule_Quarrymind) {
    ws.query = &dm->Query_Excel_Out;
    ws.resultRowCount = &dm->ResultRowCount;
    ws.settings = &dm->Settings;
    // Turns a count into one number for the run: kCountAsRead is tested first and wins over a
    // failure, a failure gives -1, and any other count goes through CountForSheet. CountSqlText is
    // 1 only around the CountRows call.
    ws.countRows = [dm](const TStringList& lines) {
      dm->CountSqlText = 1;
      const int64_t rows = dm->CountRows(dm->CurrentDatabaseNode, lines);
      dm->CountSqlText = 0;
      if (dm->CountAsRead) return qm::excel::kCountAsRead;
      return dm->CountFailure ? -1 : qm::core::CountForSheet(rows);
    };
    // What building the statement left in the data module before: the table's FROM line
    // and the analysed aliases without their quotes.
    ws.linesBuilt = [dm] {
      // Adds to the module's live FromLines, not to the snapshot, which was taken before. Without
      // a chosen table only the aliases are changed.
      if (dm->SqlTextState == qm::core::kSqlTextTable && dm->SelectedObjectNode) dm->FromLines->Add(" FROM " + dm->SelectedTableSql() + " ");
      dm->UnquoteAliases();
    };
  }
  auto run = std::make_unique<qm::excel::OutputRun>(TakeSnapshot(), Prompter(), ws, 'P');
  run->OnProgress = [this](int, int, const AnsiString& text, bool repaint) {
    StatusBar1.SetSimpleText(text);
    // Repaint draws the bar at once instead of waiting for the next paint message, which a running
    // output may hold up.
    if (repaint) StatusBar1.Repaint();
  };
  return run;
}

void TExcelSettingForm::RunExcelOutput() {
  if (!DataModule_Quarrymind) return;
  // Both grids are compacted before InteractiveRun, because TakeSnapshot copies their rows there.
  CompactExcelGrid();
  CompactPivotGrid();
  // The status line tells of this output only: a done one names its workbook, any other
  // leaves the line empty (no progress text of an output that stopped).
  StatusBar1.SetSimpleText("");
  // The cast gives nullptr for a prompter of another kind; the saved flag is then not consulted
  // and the last status text stays.
  auto* window = dynamic_cast<WindowPrompter*>(&Prompter());
  if (window) window->saved = false;
  InteractiveRun()->Run();
  if (window && !window->saved) StatusBar1.SetSimpleText("");
}

AnsiString TExcelSettingForm::BuildOutputQuery() { return InteractiveRun()->BuildOutputQuery(); }

// Each call builds a run of its own with a fresh snapshot. Successive calls share only what lies
// behind the workspace pointers, such as the engine state with its current pass and row.
void TExcelSettingForm::ApplyColumnFormats(const qm::spreadsheet::Range& range, const AnsiString& codes, int itemNo,
                                           const AnsiString& rangeText) {
  InteractiveRun()->ApplyColumnFormats(range, codes, itemNo, rangeText);
}

void TExcelSettingForm::ApplyColumnFormat(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                                          const AnsiString& rangeText) {
  InteractiveRun()->ApplyColumnFormat(range, code, itemNo, rangeText);
}

void TExcelSettingForm::CreatePivotTable(const qm::spreadsheet::Range& source) { InteractiveRun()->CreatePivotTable(source); }

// ShellExecute reports success with a value above 32. A result of 31, for a file type without an
// application, therefore brings up the box with the path.
void TExcelSettingForm::OpenSavedWorkbook(const AnsiString& path) {
  // Saved whatever happens next: when nothing opens it, the user is told where.
  if (ShellExecuteA(nullptr, "OPEN", path.c_str(), "", "", SW_SHOWMAXIMIZED) <= 32)
    MessageDlg(SJ("ブックは保存しましたが、開くアプリケーションを起動できませんでした。保存先：") + path, mtWarning, mbOK);
}
