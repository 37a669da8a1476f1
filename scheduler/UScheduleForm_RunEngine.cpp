// The run of the job list: each row's session file loaded, checked, connected and run
// by its kind, with its times, count and status; stop on error; the run log at the end.
// Nothing opens a box here: every outcome goes into the row, the status bar and the log.

#include "platform/db/Waiting.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/RunEngine.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

namespace {

AnsiString NowText(const ScheduleClock& clock) { return FormatDateTime("yyyy/mm/dd hh:nn:ss", clock.Now()); }

// A failure of the current step, recorded by FailRow: the row's remaining steps are
// skipped and the run goes on to the row's end (or has been stopped).
struct RowFailure {};

}  // namespace

AnsiString TScheduleForm::PadLeftTo(const AnsiString& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return AnsiString(static_cast<size_t>(width) - text.size(), ' ') + text;
}

void TScheduleForm::ShowRunProgress(const AnsiString& text) {
  runProgress_ = text;
  progressHeld_ = false;
  waitSeconds_ = 0;
  ShowRunStatus();
  if (runInput_) runInput_->Poll();
}

void TScheduleForm::ShowRunStatus() {
  AnsiString text = RunProgressText(runProgress_);
  if (waitSeconds_ > 0) text += SJ("（") + IntToStr(waitSeconds_) + SJ("秒経過）");
  StatusBar1.SetSimpleText(text);
  // Painted now: a run does not return to the event loop until it ends.
  StatusBar1.Repaint();
}

void TScheduleForm::HoldRunProgress(const AnsiString& text) {
  runProgress_ = text;
  progressHeld_ = true;
}

void TScheduleForm::ShowStatementWait(int seconds) {
  if (seconds < 1 || seconds == waitSeconds_) return;
  waitSeconds_ = seconds;
  progressHeld_ = false;
  ShowRunStatus();
}

void TScheduleForm::EndStatementWait() {
  if (waitSeconds_ == 0) return;
  waitSeconds_ = 0;
  ShowRunStatus();
}

AnsiString TScheduleForm::RunProgressText(const AnsiString& text) const {
  return closeAfterRun_ ? SJ("〔閉じる：実行中のジョブの終了後に中止して閉じます〕") + text : text;
}

void TScheduleForm::CloseAfterRunningJob() {
  if (closeAfterRun_) return;
  closeAfterRun_ = true;
  // Said at once, also while a statement waits on the server (this runs inside the
  // input watch's look at the input: no other look from here).
  progressHeld_ = false;
  ShowRunStatus();
}

void TScheduleForm::MarkRowsNotRun(int from) {
  const AnsiString now = NowText(Clock());
  for (int r = from; r < JobRows.RowCount(); ++r) {
    JobRows.SetCell(kJobStart, r, now);
    JobRows.SetCell(kJobEnd, r, now);
    JobRows.SetCell(kJobStatus, r, SJ("未処理"));
  }
}

void TScheduleForm::RepaintRunRow() {
  if (progressHeld_) {
    progressHeld_ = false;
    StatusBar1.SetSimpleText(RunProgressText(runProgress_));
  }
  RepaintScheduleGrid();
  Repaint();
}

void TScheduleForm::RunSchedule() {
  if (RunScheduleHandler) {
    RunScheduleHandler();
    return;
  }
  RunActive = 1;
  RemoveBlankScheduleRows();
  JobStatusText = SJ("正常終了");
  ForgetJobConnection();  // the error count from 0; the first job connects anew
  StringGridSchedule.SetRow(1);
  ParamSetResult = 0;
  RunStartTime = NowText(Clock());
  RunStepCode = "";
  PreviousJobPasswords = {};
  SheetNo = 0;
  LastOfGroup = 0;
  RunStepCode = "CES_270001";
  runStopped_ = false;
  rowRunning_ = false;
  // The rows are fixed for the run: no input is handled until it ends, but for a close.
  TaskInputWatch input(*this, Button_Cancel, [this] { CloseAfterRunningJob(); });
  struct Watching {
    TScheduleForm& f;
    ~Watching() { f.runInput_ = nullptr; }
  } watching{*this};
  runInput_ = &input;
  // A statement of a job runs on the database layer's worker while this thread paints,
  // shows how long it has run and reads the close (platform/db/Waiting.h): the run is
  // not stopped by it, as the close waits for the running job's end.
  class StatementWait final : public qm::db::Waiter {
   public:
    StatementWait(TScheduleForm& f, TaskInputWatch& input) : f_(f), input_(input) {}
    void Waiting(std::chrono::milliseconds elapsed) override {
      f_.ShowStatementWait(static_cast<int>(elapsed.count() / 1000));
      input_.Poll();
    }
    void WaitEnded() override { f_.EndStatementWait(); }

   private:
    TScheduleForm& f_;
    TaskInputWatch& input_;
  } statementWait(*this, input);
  qm::db::WaitScope waitScope(statementWait);
  const int rows = JobRows.RowCount();
  for (int r = 1; r < rows && !runStopped_; ++r) {
    RunJobRow(r);
    input.Poll();
    if (closeAfterRun_ && !runStopped_) {
      MarkRowsNotRun(r + 1);
      break;
    }
  }
  // A stop has written the end time, the summary and the log.
  if (!runStopped_) EndRun();
  ForgetRunSecrets();
}

void TScheduleForm::ForgetRunSecrets() {
  // The connection stays open; the next run logs in anew from the rows (ForgetJobConnection).
  ForgetJobPassword();
  OpenPassword.clear();
  JobPassword.clear();
  StoredPassword.clear();
  JobSettings.PASSWORD.clear();
  JobSettings.KWORD.clear();
  JobSettings.QWORD.clear();
  JobSettings.TWORD.clear();
  PreviousJobPasswords = {};
  pendingOpenPassword_.clear();
  pendingWritePassword_.clear();
}

void TScheduleForm::EndRun() {
  if (ExcelSessionOpen == 1) FinishGroupWorkbook();  // no workbook outlives its run
  EditEndTime.SetText(NowText(Clock()));
  RunEndTime = EditEndTime.Text();
  ShowRunSummary(WriteRunLog());
  RepaintRunRow();
}

void TScheduleForm::RunJobRow(int r) {
  RunStepCode = "CES_270002";
  Memo1.SetText(IntToStr(JobRows.RowCount() - 1));
  JobExceptionText = "";
  rowFailed_ = false;
  try {
    try {
      RunRowSteps(r);
    } catch (const RowFailure&) {
      throw;
    } catch (...) {
      RepaintRunRow();
      JobStatusText = SJ("エラーが発生しました。");
      FailRow();
    }
  } catch (const RowFailure&) {
    // recorded; on to the row's end
  }
  if (runStopped_) {
    rowRunning_ = false;
    return;
  }
  if (!rowFailed_) JobRows.SetCell(kJobCount, RunRow, PadLeftTo(IntToStr(JobRecordCount), 7));
  JobRows.SetCell(kJobEnd, RunRow, NowText(Clock()));
  if (!rowFailed_ && JobRows.Cell(kJobStatus, RunRow).empty()) {
    JobRows.SetCell(kJobStatus, RunRow, SJ("正常終了"));
    JobRows.SetCell(kJobState, RunRow, "");
  }
  rowRunning_ = false;  // the next row is drawn as about to run
  RepaintRunRow();
}

void TScheduleForm::FailRow() {
  const int result = RecordScheduleError(2);
  rowFailed_ = true;
  if (StopOnError == 1 && (result == 1 || result == 2)) runStopped_ = true;
  throw RowFailure{};
}

void TScheduleForm::ResetJobLayout() {
  using qm::excel::LayoutEdit;
  using qm::excel::LayoutSwitch;
  JobLayout[LayoutEdit::DataCnt] = "";
  JobLayout[LayoutEdit::FastCol] = "2";
  JobLayout[LayoutEdit::FastRow] = "4";
  SetJobSwitch(LayoutSwitch::Title, false);
  JobLayout[LayoutEdit::Title] = "";
  JobLayout[LayoutEdit::TitleFastCol] = "1";
  JobLayout[LayoutEdit::TitleFastRow] = "2";
  SetJobSwitch(LayoutSwitch::Date, false);
  JobLayout[LayoutEdit::DateFastCol] = "5";
  JobLayout[LayoutEdit::DateFastRow] = "2";
  SetJobSwitch(LayoutSwitch::KoumokuName, true);
  SetJobSwitch(LayoutSwitch::SheetName, false);
  JobLayout[LayoutEdit::SheetName] = "";
}

void TScheduleForm::RunRowSteps(int r) {
  RunStepCode = "CES_270003";
  if (StringGridSchedule.VisibleRowCount() > 0) StringGridSchedule.ScrollToRow(r, true);

  JobRecordCount = 0;
  JobFileLines.Clear();
  ResetJobLayout();
  // Nothing of the previous job's query may reach this one.
  Query1.Close();
  Query1.SQL.Clear();

  RunRow = r;
  rowRunning_ = true;
  Memo2.SetText(IntToStr(r));
  JobRows.SetCell(kJobStart, r, NowText(Clock()));
  // Drawn as running from its first moment: the steps below may hold the loop for long.
  ShowRunProgress(SJ("スケジュール準備中…") + RunRowTail());
  RepaintRunRow();
  auto fail = [this](const char* text) {
    JobStatusText = qm::rtl::Utf8ToCp932(text);
    FailRow();
  };

  RunStepCode = "CES_270004";
  if (JobRows.Cell(kJobState, r) == kStateLoginUnchecked) fail("ユーザー名・パスワード未チェックのため実行できません");

  RunStepCode = "CES_270005";
  const AnsiString path = JobFilePath(JobRows, r);
  if (!PathFolderExists(path)) fail("パスが存在しません。確認してください。");
  RunStepCode = "CES_270006";
  if (!FileExistsCheck(path)) fail("ファイルが存在しません。確認してください。");

  RunStepCode = "CES_270007";
  // Refused as when the job was added: no file of another kind, no oversized one.
  if (!ReadJobFile(path)) fail("データロードエラー");

  RunStepCode = "CES_270008";
  JobStatusText = SJ("データ解析エラー");
  AnsiString parseError;
  try {
    LoadSessionText(parseError);
  } catch (const RowFailure&) {
    throw;
  } catch (const std::exception& e) {
    JobStatusText = SJ("データ解析エラー") + OneLine(e.what());
    FailRow();
  }
  if (!parseError.empty()) {
    JobStatusText = SJ("データ解析エラー ") + parseError;
    FailRow();
  }
  // A job of a kind this program does not know runs nothing: it is no success either.
  RunStepCode = "CES_270008";
  const AnsiString& kind = JobSettings.PROCFLG;
  if (kind != "0" && kind != "1" && kind != "2" && kind != "3") {
    // Not a workbook job: the group before it ends, saved, as for any other kind.
    if (ExcelSessionOpen == 1) FinishGroupWorkbook();
    fail("設定ファイルの処理区分（PROCFLG）が不正なため実行できません");
  }

  // Output passwords of a workbook group (the step code stays CES_270008).
  const AnsiString output = JobRows.Cell(kJobOutput, r);
  if (GroupPasswordsDiffer(PreviousJobPasswords, JobSettings.QWORD, JobSettings.TWORD, output, JobRows.Cell(kJobOutput, r - 1))) {
    RunStepCode = "CES_270016";
    JobStatusText = SJ("Excelﾊﾟｽﾜｰﾄﾞが前ｽｹｼﾞｭｰﾙのﾊﾟｽﾜｰﾄﾞと異なるため処理を中止しました。 ");
    const int result = RecordScheduleError(2);
    rowFailed_ = true;
    if (StopOnError == 1 && (result == 1 || result == 2)) runStopped_ = true;
    // Not compared with the next row: this row's workbook was given up.
    PreviousJobPasswords = {false, JobSettings.QWORD.Copy(), JobSettings.TWORD.Copy()};
    throw RowFailure{};
  }
  PreviousJobPasswords = {true, JobSettings.QWORD.Copy(), JobSettings.TWORD.Copy()};

  const bool otherLogin = OpenAlias != JobAlias || OpenUserName != JobUserName || OpenPassword != JobPassword;
  RunStepCode = "CES_270009";
  if (otherLogin) {
    try {
      SetJobDatabaseParams();
    } catch (...) {
      fail("設定情報解析エラー");
    }
  }
  RunStepCode = "CES_270010";
  if (otherLogin) {
    try {
      OpenAlias = JobAlias;
      OpenUserName = JobUserName;
      OpenPassword = JobPassword.Copy();
      Database1.Open();
    } catch (...) {
      OpenAlias.clear();
      OpenUserName.clear();
      OpenPassword.clear();
      fail("データベースに接続できないかデータベース名・ユーザー名・パスワード情報にエラーがあります。確認してください。");
    }
  }

  RunStepCode = "CES_270011";
  try {
    AnalyzeSelect();
  } catch (...) {
    fail("SQL解析エラー");
  }

  // Workbook group: the sheet of this job and whether it closes the workbook.
  const bool excel = kind == "1";
  // A row of another kind ends the group before it, whatever its output path.
  if (!excel && ExcelSessionOpen == 1) FinishGroupWorkbook();
  SheetNo = excel && output == JobRows.Cell(kJobOutput, r - 1) ? ExcelSheetCount + 1 : 1;
  LastOfGroup = excel && r + 1 < JobRows.RowCount() && output == JobRows.Cell(kJobOutput, r + 1) ? 0 : 1;

  // Only a query gives rows to write (a SHOW statement too, for a workbook): anything
  // else is refused before it can run, and so is text holding more than one statement,
  // whose others would run with it. An export refuses it among its own checks.
  const bool query = !MoreStatements && (StatementKind == qm::core::kSelectStatement || UnsplitQuery ||
                                         (excel && StatementKind == qm::core::kShowStatement));
  if (excel && !query) {
    // As the output run ends for a statement without a query head.
    RunStepCode = "CSS_110005";
    JobStatusText = ExcelFailureStatus(SJ("Excel作成エラー"), "");
    FailRow();
  }
  if ((excel || kind == "2") && query) {
    try {
      PrepareJobQuery(0);
      FillPageBreakItems();
    } catch (...) {
      FailRow();  // with the text of the step that failed
    }
  }

  int result = 0;
  if (kind == "0") {
    RunStepCode = "CES_270012";
    result = RunStatementJob();
  } else if (kind == "1") {
    RunStepCode = "CES_270013";
    result = RunExcelJob();
  } else if (kind == "2") {
    RunStepCode = "CES_270014";
    result = RunCsvExportJob();
  } else if (kind == "3") {
    RunStepCode = "CES_270015";
    result = RunCsvImportJob();
  }
  if (result != 0) {
    // The job has recorded its failure; a stop has ended the run.
    rowFailed_ = true;
    if (StopOnError == 1) runStopped_ = true;
  }
}

int TScheduleForm::RecordScheduleError(int form) {
  try {
    if (JobRows.Cell(kJobState, RunRow) != kStateLoginUnchecked) JobRows.SetCell(kJobState, RunRow, kStateFailed);
    PreviousJobPasswords = {};
    RepaintRunRow();
    int result = 0;
    if (form == 2) {
      ++RunErrorCount;
      JobRows.SetCell(kJobEnd, RunRow, NowText(Clock()));
      // A failed row never reads as done, whatever text the failing step left.
      const AnsiString text = Trim(JobStatusText).empty() ? SJ("エラーが発生しました。") : JobStatusText;
      JobRows.SetCell(kJobStatus, RunRow, RunStepCode.empty() ? text : text + " " + RunStepCode);
      if (ExcelSessionOpen == 1) DiscardGroupWorkbook();
      if (StopOnError == 1) {
        const AnsiString now = NowText(Clock());
        MarkRowsNotRun(RunRow + 1);
        RunRow = JobRows.RowCount();
        EditEndTime.SetText(now);
        RunEndTime = now;
        result = ShowRunSummary(WriteRunLog()) == 0 ? 1 : 2;
      }
    }
    RepaintRunRow();
    return result;
  } catch (...) {
    return 9;
  }
}

int TScheduleForm::RunStatementJob() {
  if (MoreStatements) {
    // One statement a job, on every server alike: nothing runs, as one server would refuse
    // the text and another would run the other statements with it.
    JobStatusText = SJ("SQL実行時エラー：設定ファイルのSQLが複数あるため実行しませんでした。SQLは1つだけ書いてください。");
    RecordScheduleError(2);
    return 1;
  }
  AnsiString cause;
  try {
    ShowRunProgress(SJ("SQL実行中…") + RunRowTail());
    PrepareJobQuery(1);
    JobRecordCount = JobStatementRows;
    return 0;
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
  }
  // The server's message with it, as the CSV jobs keep theirs.
  JobStatusText = StatusWithCause(SJ("SQL実行時エラー"), cause);
  RecordScheduleError(2);
  return 9;
}

AnsiString TScheduleForm::RunRowTail() const {
  return SJ("  実行スケジュール：「") + JobRows.Cell(kJobNumber, RunRow) + SJ("」：<") + JobRows.Cell(kJobFile, RunRow) +
         ">";
}

void TScheduleForm::MarkRunRowDone() {
  JobRows.SetCell(kJobEnd, RunRow, NowText(Clock()));
  JobStatusText = SJ("正常終了");
  JobRows.SetCell(kJobStatus, RunRow, JobStatusText);
  JobRows.SetCell(kJobCount, RunRow, PadLeftTo(IntToStr(JobRecordCount), 7));
  JobRows.SetCell(kJobState, RunRow, "");
}

int TScheduleForm::RunExcelJob() {
  try {
    ExcelItemCount = JobLayout.Items.RowCount() - 1;
    JobStatusText = SJ("Excel作成エラー");
    JobRows.SetCell(kJobStart, RunRow, NowText(Clock()));
    ExcelJobFailed = 0;
    RunExcelOutput();
    RepaintRunRow();
    if (JobRecordCount == -1 || !RunStepCode.empty()) {
      JobStatusText = ExcelFailureStatus(JobStatusText, JobExceptionText);
      RecordScheduleError(2);
      return 3;
    }
    if (ExcelJobFailed == 0) {
      MarkRunRowDone();
      return 0;
    }
    RecordScheduleError(2);
    return 4;
  } catch (...) {
  }
  RecordScheduleError(2);
  return 9;
}

void TScheduleForm::PrepareJobQuery(int form) {
  ExecuteJobStatement(form == 1);
  if (form == 1) return;
  JobStatusText = SJ("SQL項目設定エラー");
  LoadItemsFromAnalysis();
  JobStatusText = SJ("SQL項目設定エラー(PGP)");
  CollectJobGroupItems();
  JobStatusText = SJ("SQL作成エラー");
  // Where it stopped is for the output run, which builds the query again.
  BuildOutputQuery();
  JobStatusText = SJ("ExcelFormatエラー");
  ParseColumnSettings();
}
