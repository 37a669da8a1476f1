// The scheduled Excel output: one output run per Excel job, made from the hidden settings
// the job's session file filled, on the job's own connection and the window's own engine
// state, with nothing asked or shown; the job's status and the workbook group come back
// through the job fields.
#include "core/StatementAnalyzer.h"
#include "excel/SheetHelpers.h"
#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

using qm::excel::LayoutSwitch;

namespace {

// What the item-grid routines read of an analysis grid while the job has none.
class NoJobAnalysis : public qm::core::AnalyzeGridPort {
 public:
  AnsiString Cell(int, int) const override { return AnsiString(); }
  void SetCell(int, int, const AnsiString&) override {}
  void TakeCell(int, int, AnsiString&&) override {}
  int RowCount() const override { return 0; }
  void SetRowCount(int) override {}
  void Clear() override {}
};

}  // namespace

qm::excel::OutputSnapshot TScheduleForm::JobSnapshot() const {
  qm::excel::OutputSnapshot snap;
  snap.layout = JobLayout;
  snap.pivotItems = JobPivotRows;
  // The page-break list as the hidden list holds it: a blank entry, then the item rows.
  snap.pageBreakItems.push_back(AnsiString());
  for (int r = 1; r < JobLayout.Items.RowCount(); ++r) snap.pageBreakItems.push_back(IntToStr(r));
  snap.titleBackColorIndex = ItemRowBackColor;
  snap.titleFontColorIndex = ItemRowFontColor;
  snap.patternKeys = {DatePatternKey, CurrencyPatternKey, PercentPatternKey, NumberPatternKey, PositionPatternKey};
  snap.outputSheetName = OutputSheetName;
  snap.repaintPeriod = ExcelState.RepaintPeriod;
  qm::excel::OutputStatement& st = snap.statement;
  st.sqlTextState = 2;
  for (int k = 0; k < FromLines.Count(); ++k) st.fromLines.push_back(FromLines[k]);
  for (int k = 0; k < ClauseLines.Count(); ++k) st.whereLines.push_back(ClauseLines[k]);
  for (int k = 0; k < JobStatementLines.Count(); ++k) st.statementLines.push_back(JobStatementLines[k]);
  st.sessionName = Query_Excel_Out.SessionName();
  st.databaseName = Database1.DatabaseName();
  return snap;
}

std::unique_ptr<qm::excel::OutputRun> TScheduleForm::ScheduledRun(qm::excel::OutputPrompter& prompter,
                                                                  qm::excel::ScheduledJob* job) {
  qm::excel::OutputWorkspace ws;
  ws.state = &ExcelState;
  ws.query = &Query_Excel_Out;
  ws.stepCode = &RunStepCode;
  ws.outputSheetName = &OutputSheetName;
  ws.patternKeys = {&DatePatternKey, &CurrencyPatternKey, &PercentPatternKey, &NumberPatternKey, &PositionPatternKey};
  ws.job = job;
  auto run = std::make_unique<qm::excel::OutputRun>(JobSnapshot(), prompter, ws, 'C');
  run->OnProgress = [this](int, int, const AnsiString& text, bool) { StatusBar1.SetSimpleText(text); };
  return run;
}

namespace {

// A prompter for the single steps run outside a job's output: it asks nothing.
qm::excel::UnattendedPrompter& QuietPrompter() {
  static qm::excel::UnattendedPrompter p{AnsiString()};
  return p;
}

}  // namespace

AnsiString TScheduleForm::CheckTableLayout() {
  qm::excel::ScheduledJob job;
  job.statusText = &JobStatusText;
  return ScheduledRun(QuietPrompter(), &job)->CheckTableLayout();
}

AnsiString TScheduleForm::CheckPivotLayout() {
  qm::excel::ScheduledJob job;
  job.statusText = &JobStatusText;
  return ScheduledRun(QuietPrompter(), &job)->CheckPivotLayout();
}

AnsiString TScheduleForm::CheckReportLayout() {
  qm::excel::ScheduledJob job;
  job.statusText = &JobStatusText;
  return ScheduledRun(QuietPrompter(), &job)->CheckReportLayout();
}

void TScheduleForm::NumberExcelGridRows() {}

void TScheduleForm::ClearPivotGrid() {}

void TScheduleForm::SyncPivotGrid() {}

void TScheduleForm::WriteExcelWorkbook() {}

void TScheduleForm::StartExcel() { qm::excel::SheetHelpers(ExcelState, RunStepCode, 'C').StartExcel(); }

void TScheduleForm::OpenOutputWorkbook() {}

void TScheduleForm::ActivateSheet(int index, const AnsiString& sheetName) {
  qm::excel::SheetHelpers(ExcelState, RunStepCode, 'C').ActivateSheet(index, sheetName);
}

AnsiString TScheduleForm::StripQuotes(const AnsiString& text) { return qm::excel::StripEnclosingQuotes(text); }

void TScheduleForm::WriteFixedFormReport() {}

void TScheduleForm::WriteExtendedListReport() {}

void TScheduleForm::CreatePivotTable(const qm::spreadsheet::Range&) {}
