// Adding jobs from session files, inserting and deleting rows, and the login of a row.
#include "scheduler/UScheduleForm.h"

void TScheduleForm::StringGridScheduleDblClick(TObject*) { AddJobFromSessionFile(); }
void TScheduleForm::AddJobFromSessionFile() {}
void TScheduleForm::AppendJobRow(const AnsiString&) {}
int TScheduleForm::AskJobDatabaseAndOutput() { return 2; }
void TScheduleForm::N5Click(TObject*) {}
void TScheduleForm::N6Click(TObject*) {}
void TScheduleForm::N10Click(TObject*) {}
void TScheduleForm::ForgetJobConnection() {}
void TScheduleForm::ResetJobLayoutDefaults() {}
bool TScheduleForm::ReadJobFile(const AnsiString&) { return false; }
bool TScheduleForm::ChooseJobFile(int& result) { result = 2; return false; }
int TScheduleForm::StoreAndTestRowLogin() { return 1; }
void TScheduleForm::StepScheduleColumns() {}
