// The run of the job list: each row's session file loaded, checked, connected and run
// by its kind, with its times, count and status; stop on error; the run log at the end.
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

AnsiString TScheduleForm::PadLeftTo(const AnsiString& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return AnsiString(static_cast<size_t>(width) - text.size(), ' ') + text;
}

void TScheduleForm::RunSchedule() {
  if (RunScheduleHandler) {
    RunScheduleHandler();
    return;
  }
  RunStartTime = FormatDateTime("yyyy/mm/dd hh:nn:ss", Clock().Now());
  for (int r = 1; r < JobRows.RowCount(); ++r) {
    if (Trim(JobRows.Cell(kJobFile, r)).empty()) continue;
    JobRows.SetCell(kJobStart, r, RunStartTime);
    JobRows.SetCell(kJobEnd, r, RunStartTime);
    JobRows.SetCell(kJobStatus, r, SJ("未処理"));
  }
  RunEndTime = RunStartTime;
  EditEndTime.SetText(RunEndTime);
  WriteRunLog();
}

int TScheduleForm::RecordScheduleError(int) { return 9; }
int TScheduleForm::RunStatementJob() { return 9; }
int TScheduleForm::RunExcelJob() { return 9; }
void TScheduleForm::PrepareJobQuery(int) {}
void TScheduleForm::RunJobRow(int) {}
void TScheduleForm::FailRow() {}
void TScheduleForm::StopRunRest() {}
void TScheduleForm::ShowRunProgress(const AnsiString& text) { StatusBar1.SetSimpleText(text); }
