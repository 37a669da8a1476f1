// Output workbooks of rows, the workbook passwords of a row's session file, and the
// check the scheduled Excel output makes before it writes a row.
#include <algorithm>
#include <exception>

#include "app/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"
#include "session/UPassWordSetForm.h"

using namespace qm::scheduler;

namespace {

// The PROCFLG value for which ApplyJobLayout fills the layout; the two must stay equal.
constexpr const char* kExcelJob = "1";
constexpr const char* kCsvImportJob = "3";

AnsiString RowPath(const JobGrid& g, int row) { return JobFilePath(g, row); }

}  // namespace

// Refused during a run, because the check below moves RunRow and reloads the job fields that the
// run works with.
void TScheduleForm::N17Click(TObject*) {
  if (RunActive == 1) return;
  OwnDialog dialogs(*this);
  RunStepCode = "";
  JobStatusText = "";
  JobGrid& g = JobRows;
  const int row = StringGridSchedule.Row();
  if (g.Cell(kJobFile, row).empty()) return;
  // The range in either direction, kept inside the data rows.
  const int end = std::clamp(SelectionEndRow, 1, g.DataRows());
  // With the current row 7 and the selection ending at 3, the range becomes 3 to 7.
  const int first = std::min(row, end), last = std::max(row, end);
  // One bad row stops the change for the whole range, before the dialog opens, so no row is set by
  // halves.
  if (CheckRowsForSaveLocation(first, last)) {
    AnsiString text = SJ("下記のエラーがあるため設定できません。確認してください。") + "\r\n\r\n";
    for (const RowError& e : RowErrors) text += "[" + e.Label + " " + e.Message + "]\r\n";
    Notify(text, mtCustom);
    return;
  }
  TSaveDialog& d = SaveDialog1;
  d.Filter = "Excel files (*.xlsx)|*.xlsx";
  d.DefaultExt = "xlsx";
  d.InitialDir = "";
  d.FileName = g.Cell(kJobOutput, row);
  if (!d.Execute()) return;
  for (int r = first; r <= last; ++r) g.SetCell(kJobOutput, r, d.FileName);
  RepaintScheduleGrid();
}

void TScheduleForm::N20Click(TObject* Sender) { N17Click(Sender); }

// Records the first problem found for each row. RunRow and the job fields are left at the rows it
// read, not restored.
bool TScheduleForm::CheckRowsForSaveLocation(int first, int last) {
  RowErrors.clear();
  const JobGrid& g = JobRows;
  for (int r = first; r <= last; ++r) {
    // Must precede the read: JobReadEnv and ApplySessionKey take the alias, user and password from
    // this row.
    RunRow = r;
    const AnsiString path = RowPath(g, r);
    AnsiString message;
    if (!PathFolderExists(path)) {
      message = SJ("パスが存在しません。確認してください。");
    } else if (!FileExistsCheck(path)) {
      message = SJ("設定ファイルが存在しません。確認してください。");
    } else if (!ReadJobFile(path)) {
      message = SJ("データロードエラー");
    } else {
      AnsiString error;
      try {
        // The Passwords purpose keeps a DBNAME line from overwriting the row's alias, so checking
        // does not change the grid's login.
        LoadSessionText(error, JobRead::Passwords);
      } catch (const std::exception& e) {
        error = e.what();
      }
      // PROCFLG is looked at after a read without error, since a failed one may have left it
      // reset.
      if (!error.empty()) message = SJ("データ解析エラー ") + error;
      else if (JobSettings.PROCFLG != kExcelJob) message = SJ("Excel出力ファイル以外の設定ファイルエラー。");
    }
    if (!message.empty()) RowErrors.push_back({SJ("スケジュール番号「") + g.Cell(kJobNumber, r) + SJ("」："), message});
  }
  return !RowErrors.empty();
}

void TScheduleForm::ExcelPassWordReSetClick(TObject*) {
  if (RunActive == 1) return;
  OwnDialog dialogs(*this);
  RunStepCode = "";
  JobStatusText = "";
  const int row = StringGridSchedule.Row();
  if (!JobRows.Cell(kJobFile, row).empty()) ChangeRowExcelPasswords(row);
  RepaintScheduleGrid();
}

// Reads the row's file with its passwords decoded, then hands them to the modal password dialog. A
// file that does not read, or is no Excel job, ends with a message and no dialog.
void TScheduleForm::ChangeRowExcelPasswords(int row) {
  const JobGrid& g = JobRows;
  const AnsiString number = g.Cell(kJobNumber, row);
  const AnsiString failed =
      SJ("Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。確認してください。 スケジュール番号「") +
      number + SJ("」");
  RunRow = row;
  const AnsiString path = RowPath(g, row);
  if (!ReadJobFile(path)) {
    Notify(failed, mtCustom);
    return;
  }
  // The reader decodes the stored passwords unless the last login dialog ended with
  // "決定"; for this read they are always decoded.
  const int lastDialog = ParamSetResult;
  ParamSetResult = 0;
  AnsiString error;
  try {
    LoadSessionText(error, JobRead::Passwords);
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Placed after the handler, so the dialog's result is back in force whether the read succeeded
  // or raised a standard exception.
  ParamSetResult = lastDialog;
  if (!error.empty()) {
    // A decoder failure names its step when the reader would not have decoded.
    const bool decoder = error.compare(0, 4, "CDD_") == 0 && lastDialog == 1;
    // The step is added for an error starting "CDD_" when the last dialog result was 1, the case
    // where JobReadEnv would have chosen no decoding.
    Notify(decoder ? failed + " " + error : failed, mtCustom);
    return;
  }
  if (JobSettings.PROCFLG != kExcelJob) {
    Notify(SJ("Message     :Excel出力設定ﾌｧｲﾙではありません。確認してください。 スケジュール番号「") + number + SJ("」"),
           mtCustom);
    return;
  }
  TPassWordSetForm& dialog = *PassWordSetForm;
  TPasswordChangeJob& job = dialog.Job;
  job.SessionFilePath = path;
  // The job takes plain text copies, so it needs its own wipe below; the swallowed exception lets
  // that wipe run after a failed dialog too.
  job.JobPassword = JobPassword.str();
  job.JobTemplateReadPassword = JobSettings.KWORD.str();
  job.JobOutputReadPassword = JobSettings.QWORD.str();
  job.JobOutputWritePassword = JobSettings.TWORD.str();
  job.ProgramVersion = ProgramVersion;
  try {
    dialog.ShowModal();
  } catch (const std::exception&) {
  }
  job.Wipe();
}

// Returns 0 when the row can go on, 1 when its session file is missing and 2 when it names no
// output. PROCFLG belongs to the job read last, so the row's settings must be loaded before the
// call.
int TScheduleForm::CheckRowFiles(int row) {
  const JobGrid& g = JobRows;
  if (!FileExistsCheck(RowPath(g, row))) return 1;
  // This kind of job passes without an output name, so the test has to stand before the one on the
  // output cell.
  if (JobSettings.PROCFLG == kCsvImportJob) return 0;
  if (Trim(g.Cell(kJobOutput, row)).empty()) return 2;
  return 0;
}
