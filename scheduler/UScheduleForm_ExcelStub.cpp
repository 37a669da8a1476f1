// The scheduled Excel output as far as the run engine needs it, until the output itself
// is built: an Excel job fails with a clear status, the preparation steps do nothing.
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

void TScheduleForm::RunExcelOutput() {
  JobRecordCount = -1;
  JobExceptionText = SJ("Excel出力はこのバージョンでは使用できません。");
}

void TScheduleForm::LoadItemsFromAnalysis() {}

void TScheduleForm::CollectJobGroupItems() { GroupSummaryCount = 0; }

AnsiString TScheduleForm::BuildOutputQuery() { return ""; }

void TScheduleForm::FillPageBreakItems() {}

void TScheduleForm::DiscardGroupWorkbook() {
  ExcelSheetCount = 0;
  SheetNo = 0;
  RunStepCode = "";
  ExcelSessionOpen = 0;
}
