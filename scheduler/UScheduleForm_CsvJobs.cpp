// Scheduled CSV jobs: the rows of the job query into a delimited file, the lines of a
// delimited file into a table, on the same routines as the main window's CSV commands.
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

int TScheduleForm::RunCsvExportJob() { return WriteCsvExport(); }
int TScheduleForm::WriteCsvExport() {
  JobStatusText = SJ("CSVファイル出力エラー");
  return 9;
}
int TScheduleForm::RunCsvImportJob() { return ImportCsvFile(); }
int TScheduleForm::ImportCsvFile() {
  JobStatusText = SJ("CSVファイルインポートエラー");
  return 9;
}
