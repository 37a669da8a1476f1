// Adding jobs from session files, inserting and deleting rows, and the login of a row.
#include <exception>

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/PathHelpers.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "scheduler/UScheduleForm.h"
#include "session/SessionFileLines.h"
#include "session/SessionReader.h"

using namespace qm::scheduler;

namespace {

// The job kinds of a session file's PROCFLG.
constexpr const char* kStatementJob = "0";
constexpr const char* kExcelJob = "1";
constexpr const char* kCsvExportJob = "2";
constexpr const char* kCsvImportJob = "3";

bool LastRowFilled(const JobGrid& g) { return !g.Cell(kJobFile, g.RowCount() - 1).empty(); }

void AddRow(JobGrid& g) { g.SetRowCount(g.RowCount() + 1); }

// The start of a command that adds or removes rows: none while a run is active; an
// armed list is disarmed; the step code and status of the last job are forgotten.
bool BeginRowChange(TScheduleForm& f) {
  if (f.RunActive == 1) return false;
  f.BeforeRowsChange();
  f.RunStepCode = "";
  f.JobStatusText = "";
  return true;
}

// The file kind test of the data module, on a name as typed.
AnsiString FileKind(const char* kind, const AnsiString& path) {
  return TDataModule_Quarrymind::CheckFileExt(kind, path);
}

// The alias a session file's DBNAME names; empty when the file has none or cannot be read.
AnsiString SessionFileAlias(const AnsiString& path) {
  try {
    const qm::session::SessionFileLines file = qm::session::SessionFileLines::Load(path);
    int begin = 0, end = 0;
    if (!file.FindFormatSection(begin, end)) return {};
    for (int i = begin + 1; i < end; ++i) {
      AnsiString key, value;
      const AnsiString line = " " + Trim(file.text[static_cast<size_t>(i)]) + " ";
      if (qm::session::SplitSettingLine(line, key, value) && Trim(key) == "DBNAME") return Trim(value);
    }
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

void TScheduleForm::StringGridScheduleDblClick(TObject*) { AddJobFromSessionFile(); }

void TScheduleForm::AppendJobRow(const AnsiString& path) {
  ParamSetResult = 0;
  const qm::excel::PathParts parts = qm::excel::SplitPathToFolderAndName(path);
  JobGrid& g = JobRows;
  g.SetRowCount(g.RowCount() + (LastRowFilled(g) ? 2 : 1));
  const int row = g.RowCount() - 2;
  g.SetCell(kJobFile, row, parts.SplitFileName);
  g.SetCell(kJobFolder, row, parts.SplitFolderPath);
  StringGridSchedule.SetRow(row);
  StringGridSchedule.SetCol(kJobFile);
}

void TScheduleForm::AddJobFromSessionFile() {
  if (RunActive == 1) return;
  OwnDialog dialogs(*this);
  BeforeRowsChange();
  RemoveBlankScheduleRows();
  JobStatusText = SJ("正常終了");
  ForgetJobConnection();
  ParamSetResult = 0;

  // The session file; a name that is not one shows the dialog again.
  TOpenDialog& od = OpenDialog1;
  od.Filter = SessionFileFilter;
  od.DefaultExt = "QMF";
  AnsiString path;
  for (;;) {
    if (!od.Execute()) {
      JobGrid& g = JobRows;
      if (LastRowFilled(g) || g.RowCount() > 2) AddRow(g);
      NumberScheduleRows();
      RepaintScheduleGrid();
      return;
    }
    path = od.FileName;
    if (FileKind("QMF", path) == "?") path += ".qmf";
    if (FileKind("QMF", Trim(path)) == "Y") break;
  }
  AppendJobRow(path);
  ResetJobLayout();
  JobRecordCount = 0;
  JobFileLines.Clear();
  RunRow = StringGridSchedule.Row();

  auto markFailed = [this] { RecordScheduleError(1); };
  const AnsiString file = JobFilePath(JobRows, RunRow);
  if (!PathFolderExists(file) || !FileExistsCheck(file) || !ReadJobFile(file)) {
    markFailed();
  } else {
    AnsiString error;
    try {
      LoadSessionText(error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!error.empty()) {
      Notify(SJ("ロードファイル解析中にエラーが発生しました。 ") + error, mtInformation);
      markFailed();
      N6Click(nullptr);
    } else {
      bool ready = true;
      try {
        SetJobDatabaseParams();
      } catch (const std::exception&) {
        ready = false;
      }
      if (ready) {
        try {
          AnalyzeSelect();
        } catch (const std::exception&) {
          ready = false;
        }
      }
      if (!ready) {
        markFailed();
      } else {
        const int result = AskJobDatabaseAndOutput();
        if (result == 1) markFailed();
        else if (result >= 2) N6Click(nullptr);
      }
    }
  }
  // The folders the next dialogs start in.
  ExcelSettingDataDir = path;
  ScheduleDataDir = path;
  if (!SaveDialog1.FileName.empty()) ExcelDataDir = SaveDialog1.FileName;
  NumberScheduleRows();
  RepaintScheduleGrid();
}

void TScheduleForm::ForgetJobConnection() {
  RunErrorCount = 0;
  OpenAlias.clear();
  OpenUserName.clear();
  OpenPassword.clear();
}

bool TScheduleForm::ReadJobFile(const AnsiString& path) {
  try {
    if (!qm::session::SessionFileRefusal(path).empty()) return false;
    JobFileLines.LoadFromFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {
// A CSV job's dialog starts as it was left, but a name of another kind (the workbook or the
// session file chosen last) only as its folder: accepted, it would name the wrong file.
void OfferOnlyCsvName(TOpenDialog& d) {
  if (d.FileName.empty() || FileKind("CSV", d.FileName) == "Y") return;
  d.InitialDir = ExtractFilePath(d.FileName);
  d.FileName = "";
}
}  // namespace

bool TScheduleForm::ChooseJobFile(int row, int& result) {
  if (JobSettings.PROCFLG == kExcelJob) {
    TSaveDialog& d = SaveDialog1;
    d.Filter = "Excel files (*.xlsx)|*.xlsx";
    d.DefaultExt = "xlsx";
    d.FileName = "";
    d.InitialDir = "";
    if (!qm::excel::SplitPathToFolderAndName(ExcelDataDir).SplitFileName.empty()) d.FileName = ExcelDataDir;
    else d.InitialDir = ExcelDataDir;
    if (!d.Execute()) {
      result = 2;
      return false;
    }
    // The interactive output's rule: a name without an Excel extension gets ".xlsx".
    const AnsiString kind = FileKind("XLS", d.FileName);
    if (kind == "N" || kind == "?") d.FileName += ".xlsx";
    JobRows.SetCell(kJobOutput, row, d.FileName);
  } else if (JobSettings.PROCFLG == kCsvExportJob) {
    TSaveDialog& d = SaveDialog1;
    OfferOnlyCsvName(d);
    d.Filter = CsvFilter;
    d.DefaultExt = "CSV";
    if (!d.Execute()) {
      result = 3;
      return false;
    }
    // The dialog's default extension for a bare name, then ".csv" for any other one.
    if (FileKind("CSV", d.FileName) == "?") d.FileName += ".CSV";
    const AnsiString kind = FileKind("CSV", d.FileName);
    if (kind == "N" || kind == "?") d.FileName += ".csv";
    JobRows.SetCell(kJobOutput, row, d.FileName);
  } else if (JobSettings.PROCFLG == kCsvImportJob) {
    TOpenDialog& d = OpenDialog1;
    OfferOnlyCsvName(d);
    const AnsiString title = d.Title;
    d.Title = SJ("Importファイルの選択");
    d.Filter = CsvFilter;
    d.DefaultExt = "CSV";
    d.Options = ofHideReadOnly | ofPathMustExist | ofEnableSizing;  // the file need not exist yet
    bool chosen = false;
    AnsiString name;
    while ((chosen = d.Execute())) {
      name = d.FileName;
      if (FileKind("CSV", name) == "?") name += ".CSV";
      if (PathFolderExists(name)) break;
    }
    d.Title = title;
    d.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
    if (!chosen) {
      result = 4;
      return false;
    }
    JobRows.SetCell(kJobOutput, row, name);
  }
  return true;
}

int TScheduleForm::StoreAndTestRowLogin(int row) {
  JobGrid& g = JobRows;
  // The alias the test connects with is the one the row keeps.
  g.SetCell(kJobUser, row, ParamUserName);
  g.SetCell(kJobPassword, row, ParamPassword.str());
  g.SetCell(kJobAlias, row, JobAlias);
  JobUserName = ParamUserName;
  JobPassword = ParamPassword.Copy();
  int result = 0;
  JobStatusText =
      SJ("データベースに接続できないかデータベース名・ユーザー名・パスワード情報にエラーがあります。確認してください。　") +
      RunStepCode;
  try {
    SetJobDatabaseParams();
    Database1.Open();
    g.SetCell(kJobStatus, row, "");
    g.SetCell(kJobState, row, "");
  } catch (const std::exception&) {
    result = 1;
    g.SetCell(kJobStatus, row, JobStatusText);
    g.SetCell(kJobState, row, kStateFailed);
  }
  // The typed password lives on in the row only; the run logs in anew from it.
  ParamPassword.clear();
  ForgetJobPassword();
  JobPassword.clear();
  return result;
}

void TScheduleForm::StepScheduleColumns() {
  TSettingGrid& g = StringGridSchedule;
  const int col = g.Col(), row = g.Row();
  for (int c = 0; c < kJobVisibleCols; ++c) g.SetCol(c);
  g.SetCol(col);
  g.SetRow(row);
  NumberScheduleRows();
}

int TScheduleForm::AskJobDatabaseAndOutput() {
  OwnDialog dialogs(*this);
  // The row the dialogs are for, whatever they let happen meanwhile.
  const int row = StringGridSchedule.Row();
  ParamSetResult = 0;
  SaveDBParamSetForm->EditDBName.SetText(JobAlias);
  SaveDBParamSetForm->ShowModal();
  if (ParamSetResult == 2) return 2;
  int result = 0;
  if (ParamSetResult == 1 && JobSettings.PROCFLG != kStatementJob && !ChooseJobFile(row, result)) return result;

  JobGrid& g = JobRows;
  bool blank = false;
  for (int r = 1; r < g.RowCount() && !blank; ++r) blank = g.Cell(kJobFile, r).empty();
  if (!blank) AddRow(g);
  if (g.DataRows() >= StringGridSchedule.VisibleRowCount()) StringGridSchedule.ScrollToRow(g.RowCount() - 1, true);
  StatusBar1.SetSimpleText("");
  RunRow = row;

  if (ParamSetResult == 1) result = StoreAndTestRowLogin(row);
  else g.SetCell(kJobState, row, kStateLoginUnchecked);  // closed by its frame: no login yet
  StepScheduleColumns();
  return result;
}

void TScheduleForm::N10Click(TObject*) {
  if (RunActive == 1) return;
  OwnDialog dialogs(*this);
  RunStepCode = "";
  JobStatusText = "";
  JobGrid& g = JobRows;
  const int row = StringGridSchedule.Row();
  if (g.Cell(kJobFile, row).empty()) {
    RepaintScheduleGrid();
    return;
  }
  JobStatementLines.Clear();
  JobFileLines.Clear();
  JobSettingLines.Clear();
  ParamSetResult = 0;
  // The dialog offers the row's own database: its alias, else the one its session file
  // names; never the alias of the row handled before.
  JobAlias = g.Cell(kJobAlias, row);
  if (JobAlias.empty()) JobAlias = SessionFileAlias(g.Cell(kJobFolder, row) + g.Cell(kJobFile, row));
  SaveDBParamSetForm->EditDBName.SetText(JobAlias);
  SaveDBParamSetForm->ShowModal();
  RunRow = row;
  if (ParamSetResult == 1) {
    StoreAndTestRowLogin(row);
  } else if (ParamSetResult == 2) {
    // The row must get a login again before it runs.
    g.SetCell(kJobState, row, kStateLoginUnchecked);
    g.ClearRow(row, kJobUser, kJobAlias);
  }
  StepScheduleColumns();
  RepaintScheduleGrid();
}

void TScheduleForm::N5Click(TObject*) {
  if (!BeginRowChange(*this)) return;
  JobGrid& g = JobRows;
  const int row = StringGridSchedule.Row();
  const int last = g.RowCount() - 1;
  AddRow(g);
  if (row < last) {
    for (int r = last; r >= row; --r) g.CopyRow(r, r + 1, 1, kJobColumnCount);
    g.ClearRow(row, 1, kJobColumnCount);
  }
  NumberScheduleRows();
  RepaintScheduleGrid();
}

void TScheduleForm::N6Click(TObject*) {
  if (!BeginRowChange(*this)) return;
  JobGrid& g = JobRows;
  const int row = StringGridSchedule.Row();
  const int last = g.RowCount() - 1;
  for (int r = row; r < last; ++r) g.CopyRow(r + 1, r, 1, kJobColumnCount);
  g.ClearRow(last, 1, kJobColumnCount);
  if (g.DataRows() > 1) g.SetRowCount(g.RowCount() - 1);
  NumberScheduleRows();
  RepaintScheduleGrid();
}
