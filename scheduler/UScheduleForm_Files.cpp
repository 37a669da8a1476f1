// Schedule files: "スケジュールの保存(&S)", "スケジュールの読み込み(&O)" (also in its hand-off
// form) and the reader the session-file code calls.
#include "app/TestEventLog.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/ScheduleFile.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

void TScheduleForm::PrepareScheduleDialog(TOpenDialog& dialog) {
  dialog.InitialDir = "";
  dialog.FileName = "";
  dialog.Filter = ScheduleFileFilter;
  dialog.DefaultExt = "qms";
  const AnsiString last = Trim(ScheduleDataDir);
  if (!ExtractFileName(last).empty() && TDataModule_Quarrymind::CheckFileExt("QMS", last) == "Y" &&
      FileExistsCheck(last) && PathFolderExists(last))
    dialog.FileName = last;
}

void TScheduleForm::N3Click(TObject*) {
  OwnDialog dialogs(*this);
  RunStepCode = "";
  JobStatusText = "";
  PrepareScheduleDialog(SaveDialog1);
  RemoveBlankScheduleRows();
  if (JobRows.Cell(kJobFile, 1).empty()) return;
  // A cell with a comma or a line break would read back as other cells or other rows.
  int badRow = 0, badCol = 0;
  if (FindUnsavableCell(JobRows, badRow, badCol)) {
    Notify(SJ("スケジュール番号「") + IntToStr(badRow) + SJ("」の") + JobCaptions()[badCol] +
               SJ("に「,」または改行が含まれているため、スケジュールを保存できません。確認してください。"),
           mtWarning);
    return;
  }
  ScheduleFileLines(JobRows, CheckBoxErrStopFlg.Checked(), ScheduleLines);
  // A file past the bounds of the reader could not be opened again.
  const AnsiString tooLarge = ScheduleFileBoundsError(ScheduleLines);
  if (!tooLarge.empty()) {
    ScheduleLines.Clear();
    Notify(SJ("スケジュールの保存に失敗しました。") + "\r\n" + tooLarge, mtError);
    return;
  }
  AnsiString written;
  if (!SaveDialog1.Execute()) {
    ScheduleLines.Clear();
  } else {
    AnsiString name = SaveDialog1.FileName;
    if (name.find(".qms") == AnsiString::npos && name.find(".QMS") == AnsiString::npos) name += ".qms";
    try {
      SaveLinesReplacing(ScheduleLines, name);
      written = name;
    } catch (const std::exception& e) {
      Notify(SJ("スケジュールの保存に失敗しました。") + "\r\n" + e.what(), mtError);
    }
  }
  // The file written is the one offered next time.
  if (!written.empty()) ScheduleDataDir = written;
  else if (!SaveDialog1.FileName.empty()) ScheduleDataDir = SaveDialog1.FileName;
}

void TScheduleForm::ApplyStopOnError(bool on) {
  CheckBoxErrStopFlg.SetChecked(on);
  StopOnError = on ? 1 : 0;
}

void TScheduleForm::ReadScheduleIntoGrid(const AnsiString& path, bool keepBlankRows) {
  ScheduleLines.Clear();
  // Read whole before the grid changes: a file refused leaves the rows as they were.
  LoadBoundedLines(path, SJ("スケジュールファイル"), ScheduleLines);
  qm::app::LogTestEvent("schedule-loaded " + path);
  BeforeRowsChange();
  ClearScheduleCells();
  const ScheduleFileContent content = ReadScheduleFile(ScheduleLines, JobRows, keepBlankRows);
  if (content.rows > 0) LoadingSchedule = 1;
  if (content.hasErrCheck) ApplyStopOnError(content.errCheck);
}

void TScheduleForm::ScrollToLastRow() {
  const int last = JobRows.RowCount() - 1;
  if (last >= StringGridSchedule.VisibleRowCount()) StringGridSchedule.ScrollToRow(last, true);
}

bool TScheduleForm::LoadScheduleFile(const AnsiString& path) {
  try {
    ReadScheduleIntoGrid(path, false);
    RemoveBlankScheduleRows();  // the run columns emptied, the rows numbered
    if (!JobRows.Cell(kJobFile, 1).empty()) {
      JobRows.SetRowCount(JobRows.RowCount() + 1);
    } else {
      Notify(SJ("設定が記述されていません。確認してください。"), mtInformation);
    }
    ScrollToLastRow();
    NumberScheduleRows();
    LoadingSchedule = 0;
    RepaintScheduleGrid();
    if (!path.empty()) ScheduleDataDir = path;
    StatusBar1.SetSimpleText("");
    return false;
  } catch (const std::exception& e) {
    NumberScheduleRows();
    LoadingSchedule = 0;
    RepaintScheduleGrid();
    StatusBar1.SetSimpleText("");
    // A box, but in the status bar while a run is active.
    Notify(SJ("スケジュールの読み込みに失敗しました。") + "\r\n" + e.what(), mtError);
    return true;
  }
}

void TScheduleForm::N4Click(TObject*) {
  OwnDialog dialogs(*this);
  RunStepCode = "";
  JobStatusText = "";
  LoadingSchedule = 0;
  PrepareScheduleDialog(OpenDialog1);
  ScheduleLines.Clear();
  if (OpenedByHandOff == 1) {
    // The handed-over file, without a dialog; a failure goes to the caller.
    struct Done {
      TScheduleForm& f;
      ~Done() { f.LoadingSchedule = 0; }
    } done{*this};
    ReadScheduleIntoGrid(OpenDialog1.FileName, true);
    JobRows.SetRowCount(JobRows.RowCount() + 1);
    ScrollToLastRow();
    StatusBar1.SetSimpleText("");
  } else {
    while (OpenDialog1.Execute()) {
      if (TDataModule_Quarrymind::CheckFileExt("QMS", Trim(OpenDialog1.FileName)) != "Y") continue;
      LoadScheduleFile(OpenDialog1.FileName);
      break;
    }
  }
  if (!OpenDialog1.FileName.empty()) ScheduleDataDir = OpenDialog1.FileName;
  WriteCaptions(JobRows);
  NumberScheduleRows();
  LoadingSchedule = 0;
  RepaintScheduleGrid();
  StringGridSchedule.SetRow(1);
  SelectionStartRow = SelectionEndRow = 1;
}
