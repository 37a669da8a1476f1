// The scheduled Excel output: one output run per Excel job, made from the hidden settings
// the job's session file filled, on the job's own connection and the window's own engine
// state, with nothing asked or shown; the job's status and the workbook group come back
// through the job fields.
#include "app/Forms.h"
#include "core/RecordCount.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/ExcelContext.h"
#include "excel/SheetHelpers.h"
#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::LayoutEdit;
using qm::scheduler::kJobOutput;
using qm::scheduler::kJobState;
using qm::scheduler::kJobStatus;

namespace {

// The job's hidden grids as the item-grid routines work on them; the output query is
// the only query they compare with.
std::unique_ptr<qm::excel::LayoutGrids> JobGrids(TScheduleForm& f, bool showCount = true) {
  auto g = std::make_unique<qm::excel::LayoutGrids>(f.JobLayout.Items, f.JobPivotRows, f.ExcelState, f.JobAnalyzeGrid());
  g->ItemDataCols = f.ExcelGridColCount;
  g->PivotDataCols = f.PivotGridColCount;
  g->Queries = [&f] {
    qm::excel::QueryFieldInfo info;
    info.outputOpen = f.Query_Excel_Out.Active();
    if (info.outputOpen)
      for (int i = 0; i < f.Query_Excel_Out.FieldCount(); ++i)
        info.outputFieldNames.push_back(f.Query_Excel_Out.Fields[i].FieldName());
    info.mainFieldCount = info.OutputFieldCount();
    return info;
  };
  if (showCount) g->ShowCount = [&f](const AnsiString& text) { f.JobLayout[LayoutEdit::DataCnt] = text; };
  return g;
}

}  // namespace

bool TScheduleForm::WindowOutputRunning() const {
  return DataModule_Quarrymind && qm::excel::OutputRun::Running(DataModule_Quarrymind->ExcelState);
}

qm::excel::OutputSnapshot TScheduleForm::JobSnapshot() const {
  qm::excel::OutputSnapshot snap;
  snap.layout = JobLayout;
  // The workbook passwords are the job's, decoded from its session file.
  snap.layout[LayoutEdit::ReadHinaPassWord] = JobSettings.KWORD.str();
  snap.layout[LayoutEdit::ReadPassWord] = JobSettings.QWORD.str();
  snap.layout[LayoutEdit::WritePassWord] = JobSettings.TWORD.str();
  snap.pivotItems = JobPivotRows;
  // The page-break list as the hidden list holds it: a blank entry, then the item rows.
  snap.pageBreakItems.push_back(AnsiString());
  for (int r = 1; r < JobLayout.Items.RowCount(); ++r) snap.pageBreakItems.push_back(IntToStr(r));
  snap.titleBackColorIndex = ItemRowBackColor;
  snap.titleFontColorIndex = ItemRowFontColor;
  snap.groupSumColor = GroupSummaryConstants[0];
  snap.groupAverageColor = GroupSummaryConstants[1];
  snap.patternKeys = {DatePatternKey, CurrencyPatternKey, PercentPatternKey, NumberPatternKey, PositionPatternKey};
  // A job's sheet name starts empty (ResetJobSettings) while the window's output keeps its own.
  snap.outputSheetName = WindowOutputRunning() ? AnsiString() : OutputSheetName;
  snap.settings = JobSettings.Copy();
  qm::excel::OutputStatement& st = snap.statement;
  st.sqlTextState = 2;
  st.statementKind = StatementKind;
  st.selectText = SelectText;
  st.selectListLines = SelectItemLines.Items();
  st.unsplitQuery = UnsplitQuery;
  for (int k = 0; k < FromLines.Count(); ++k) st.fromLines.push_back(FromLines[k]);
  for (int k = 0; k < ClauseLines.Count(); ++k) st.whereLines.push_back(ClauseLines[k]);
  for (int k = 0; k < JobStatementLines.Count(); ++k) st.statementLines.push_back(JobStatementLines[k]);
  st.sessionName = Query_Excel_Out.SessionName();
  st.databaseName = Query_Excel_Out.DatabaseName();
  if (st.databaseName.empty()) st.databaseName = Database1.DatabaseName();
  st.driverName = JobDriverName;
  return snap;
}

std::unique_ptr<qm::excel::OutputRun> TScheduleForm::ScheduledRun(qm::excel::OutputPrompter& prompter,
                                                                  qm::excel::ScheduledJob* job) {
  qm::excel::OutputWorkspace ws;
  ws.state = &ExcelState;
  ws.query = &Query_Excel_Out;
  ws.stepCode = &RunStepCode;
  // The output counts in an int; a job's count does not fit one only past the sheets' rows.
  ExcelRecordCount = qm::core::CountForSheet(JobRecordCount);
  ws.resultRowCount = &ExcelRecordCount;
  ws.settings = &JobSettings;
  // The sheet name and the pattern keys both outputs use: an output of the settings
  // window waiting on its user keeps them, and the job works on copies of its own.
  if (!WindowOutputRunning()) {
    ws.outputSheetName = &OutputSheetName;
    ws.patternKeys = {&DatePatternKey, &CurrencyPatternKey, &PercentPatternKey, &NumberPatternKey, &PositionPatternKey};
  }
  ws.countRows = [this](const TStringList& lines) {
    // The count and the query's open may take long: each step is shown first.
    const AnsiString where = RunRowTail();
    if (qm::core::CountsByItsOwnRun(JobDriverName)) {
      // The driver reads a result whole: the output counts the rows its own run reads.
      ShowRunProgress(SJ("Excelﾃﾞｰﾀ抽出中…") + where);
      return qm::excel::kCountAsRead;
    }
    ShowRunProgress(SJ("Excelﾃﾞｰﾀ件数取得中…") + where);
    const int count = qm::core::CountForSheet(CountJobRecords(lines));
    ShowRunProgress(SJ("Excelﾃﾞｰﾀ抽出中…") + (count >= 0 ? " [" + IntToStr(count) + SJ("件]") : AnsiString()) + where);
    return count;
  };
  // The analysed aliases lose their quotes once the statement is built.
  ws.linesBuilt = [this] { qm::core::UnquoteAliases(JobAnalyzeGrid(), &JobWrittenItems); };
  ws.job = job;
  ws.now = [this] { return Clock().Now(); };
  auto run = std::make_unique<qm::excel::OutputRun>(JobSnapshot(), prompter, ws, 'C');
  // The writing is painted as it begins (the run holds the loop); after that the text
  // follows the records unpainted until the job's row is drawn again: a repaint every
  // few records costs more than writing them.
  run->OnProgress = [this, painted = false](int, int, const AnsiString& text, bool) mutable {
    if (painted) {
      HoldRunProgress(text);
      if (runInput_) runInput_->Poll();
      return;
    }
    painted = true;
    ShowRunProgress(text);
  };
  return run;
}

// ---------------------------------------------------------------- the job's output

qm::excel::ScheduledJob TScheduleForm::JobFields() {
  qm::excel::ScheduledJob job;
  job.statusText = &JobStatusText;
  job.exceptionText = &JobExceptionText;
  job.failed = &ExcelJobFailed;
  job.sessionOpen = &ExcelSessionOpen;
  job.lastOfGroup = LastOfGroup == 1;
  const int row = RunRow;
  job.endCheck = [this, row] { return CheckRowFiles(row) == 0; };
  job.progressTail = RunRowTail();
  return job;
}

AnsiString TScheduleForm::JobOutputPath() {
  AnsiString path = JobRows.Cell(kJobOutput, RunRow);
  if (Trim(path).empty()) return AnsiString();
  // As the window's output.
  return qm::excel::WithExcelExtension(path);
}

void TScheduleForm::RunExcelOutput() {
  // The hidden grids without blank rows; the item count stays as the reader left it.
  {
    auto grids = JobGrids(*this, false);
    grids->CompactExcelGrid();
    grids->CompactPivotGrid();
  }
  ExcelState.SheetNo = SheetNo;
  ExcelState.ExcelSheetCount = ExcelSheetCount;
  const AnsiString path = JobOutputPath();
  SaveDialog1.FileName = path;
  qm::excel::UnattendedPrompter prompter(path);
  qm::excel::ScheduledJob job = JobFields();
  const bool groupWasOpen = ExcelSessionOpen == 1;
  ScheduledRun(prompter, &job)->Run();
  JobRecordCount = ExcelRecordCount;
  SheetNo = ExcelState.SheetNo;
  ExcelSheetCount = ExcelState.ExcelSheetCount;
  if (ExcelSessionOpen == 1) {
    // Written, and the group goes on: the sheets are saved by a later job.
    if (ExcelJobFailed == 0) pendingGroupRows_.push_back(RunRow);
    pendingGroupPath_ = path;
    pendingOpenPassword_ = qm::rtl::SecretCp932ToUtf16(JobSettings.QWORD.str());
    pendingWritePassword_ = qm::rtl::SecretCp932ToUtf16(JobSettings.TWORD.str());
  } else if (groupWasOpen && ExcelJobFailed == 1) {
    // The writer gave the group's workbook up itself.
    FailPendingGroupRows();
  } else {
    pendingGroupRows_.clear();
  }
  if (ExcelSessionOpen == 0) {
    pendingOpenPassword_.clear();
    pendingWritePassword_.clear();
  }
}

void TScheduleForm::FailPendingGroupRows() {
  for (int r : pendingGroupRows_) {
    if (r == RunRow || r >= JobRows.RowCount()) continue;
    JobRows.SetCell(kJobStatus, r, SJ("Excel作成エラー <<同じ出力ファイルの後のスケジュールが失敗したため保存されませんでした>>"));
    JobRows.SetCell(kJobState, r, "1");
    ++RunErrorCount;
  }
  pendingGroupRows_.clear();
  RepaintScheduleGrid();
}

void TScheduleForm::DiscardGroupWorkbook() {
  qm::excel::OutputRun::DiscardWorkbook(ExcelState);
  ExcelSheetCount = 0;
  SheetNo = 0;
  RunStepCode = "";
  ExcelSessionOpen = 0;
  pendingOpenPassword_.clear();
  pendingWritePassword_.clear();
  FailPendingGroupRows();
}

void TScheduleForm::FinishGroupWorkbook() {
  if (ExcelSessionOpen != 1) return;
  try {
    // Saved with the passwords of the group's last job; the file replaces an old one only
    // once it is complete.
    ExcelState.ExcelApplication.ActiveWorkbook().WorkSheets()(1).Activate();
    qm::excel::CloseTemplateBook(ExcelState);
    ExcelState.ExcelApplication.ActiveWorkbook().SaveAs(pendingGroupPath_, pendingOpenPassword_.str(), pendingWritePassword_.str());
    ExcelState.ExcelApplication.ActiveWorkbook().Close();
    pendingGroupRows_.clear();
  } catch (const std::exception& e) {
    const AnsiString status = SJ("エクセル作成中にエラーが発生しました。：") + AnsiString(e.what());
    for (int r : pendingGroupRows_) {
      if (r >= JobRows.RowCount()) continue;
      JobRows.SetCell(kJobStatus, r, status);
      JobRows.SetCell(kJobState, r, "1");
      ++RunErrorCount;
    }
    pendingGroupRows_.clear();
  }
  pendingOpenPassword_.clear();
  pendingWritePassword_.clear();
  qm::excel::OutputRun::DiscardWorkbook(ExcelState);
  ExcelSheetCount = 0;
  SheetNo = 0;
  ExcelSessionOpen = 0;
  RepaintScheduleGrid();
}

// ---------------------------------------------------------------- the single steps

// One step of the job's output run, on the job's fields: nothing is asked or shown.
template <class F>
auto TScheduleForm::JobStep(F&& step) {
  qm::excel::UnattendedPrompter prompter(JobOutputPath());
  qm::excel::ScheduledJob job = JobFields();
  struct CountBack {
    TScheduleForm& f;
    ~CountBack() { f.JobRecordCount = f.ExcelRecordCount; }
  } back{*this};
  return step(*ScheduledRun(prompter, &job));
}

AnsiString TScheduleForm::CheckTableLayout() {
  return JobStep([](qm::excel::OutputRun& run) { return run.CheckTableLayout(); });
}

AnsiString TScheduleForm::CheckPivotLayout() {
  return JobStep([](qm::excel::OutputRun& run) { return run.CheckPivotLayout(); });
}

AnsiString TScheduleForm::CheckReportLayout() {
  return JobStep([](qm::excel::OutputRun& run) { return run.CheckReportLayout(); });
}

AnsiString TScheduleForm::BuildOutputQuery() {
  return JobStep([](qm::excel::OutputRun& run) { return run.BuildOutputQuery(); });
}

void TScheduleForm::LoadItemsFromAnalysis() {
  auto grids = JobGrids(*this);
  grids->LoadItemsFromAnalysis();
  NumberExcelGridRows();
  grids->ClearPivotGrid();
  grids->SyncPivotGrid();
  grids->NumberPivotGridRows();
}

void TScheduleForm::NumberExcelGridRows() {
  JobGrids(*this)->NumberExcelGridRows();
  int named = 0;
  for (int r = 1; r < JobLayout.Items.RowCount(); ++r)
    if (!Trim(JobLayout.Items.Cell(qm::excel::kItemName, r)).empty()) ++named;
  MemoDataCnt.Clear();
  MemoDataCnt.Add(IntToStr(named));
}

void TScheduleForm::ClearPivotGrid() {
  for (int r = 1; r < JobPivotRows.RowCount(); ++r) JobPivotRows.ClearRow(r, 1, PivotGridColCount);
  JobPivotRows.SetRowCount(2);
  JobPivotRows.SetFixedRows(1);
}

void TScheduleForm::SyncPivotGrid() { JobGrids(*this)->SyncPivotGrid(); }

void TScheduleForm::CollectJobGroupItems() {
  ExcelState.ExcelGroupCount = 0;
  auto grids = JobGrids(*this);
  for (int r = 1; r < JobLayout.Items.RowCount(); ++r) grids->CountGroupRecords(JobLayout.Items.Cell(qm::excel::kItemFormats, r));
  GroupSummaryCount = ExcelState.ExcelGroupCount;
  ExcelState.ExcelGroups.assign(static_cast<size_t>(ExcelState.ExcelGroupCount), {});
}

// The page-break list is the blank entry and the item numbers (JobSnapshot); the job's
// KCBKEY chooses its entry, the blank one when it names no item.
void TScheduleForm::FillPageBreakItems() {
  RunStepCode = "CPS_310001";
  const int key = StrToIntDef(Trim(JobSettings.KCBKEY), 0);
  RunStepCode = "CPS_310006";
  JobLayout[qm::excel::LayoutCombo::KaiPageSQL] = key > 0 && key < JobLayout.Items.RowCount() ? key : 0;
  RunStepCode = "CPS_310007";
}

void TScheduleForm::WriteExcelWorkbook() {
  JobStep([](qm::excel::OutputRun& run) { run.WriteExcelWorkbook(); });
}

void TScheduleForm::StartExcel() {
  qm::excel::SheetHelpers(ExcelState, RunStepCode, 'C').StartExcel();
  ExcelSessionOpen = 1;
}

void TScheduleForm::OpenOutputWorkbook() {
  qm::excel::SheetHelpers(ExcelState, RunStepCode, 'C')
      .OpenOutputWorkbook({JobLayout.Text(LayoutEdit::HinaFileName), JobSettings.KWORD.str(), JobSettings.QWORD.str(),
                           JobSettings.TWORD.str()});
}

void TScheduleForm::ActivateSheet(int index, const AnsiString& sheetName) {
  qm::excel::SheetHelpers(ExcelState, RunStepCode, 'C').ActivateSheet(index, sheetName);
}

AnsiString TScheduleForm::StripQuotes(const AnsiString& text) { return qm::excel::StripEnclosingQuotes(text); }

void TScheduleForm::WriteFixedFormReport() {
  JobStep([](qm::excel::OutputRun& run) { run.WriteFixedFormReport(); });
}

void TScheduleForm::WriteExtendedListReport() {
  JobStep([](qm::excel::OutputRun& run) { run.WriteExtendedListReport(); });
}

void TScheduleForm::CreatePivotTable(const qm::spreadsheet::Range& source) {
  JobStep([&source](qm::excel::OutputRun& run) { run.CreatePivotTable(source); });
}
