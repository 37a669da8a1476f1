// Output workbooks of rows, the workbook passwords of a row's session file, and the
// check the scheduled Excel output makes before it writes a row.
#include "scheduler/UScheduleForm.h"

void TScheduleForm::N17Click(TObject*) {}
void TScheduleForm::N20Click(TObject* Sender) { N17Click(Sender); }
bool TScheduleForm::CheckRowsForSaveLocation(int, int) {
  RowErrors.clear();
  return false;
}
void TScheduleForm::ExcelPassWordReSetClick(TObject*) {}
void TScheduleForm::ChangeRowExcelPasswords(int) {}
int TScheduleForm::CheckRowFiles(int) { return 1; }
