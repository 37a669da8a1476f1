#pragma once
// The schedule window: a list of jobs (saved session files) run once, in list order, at
// one start time. The job rows live in a plain model (JobRows, twelve cells a row) that
// the grid control shows; the timer reads the time through a clock seam; notices go
// through a notifier, so that no box opens during a run.
//
// Implementation by concern: UScheduleForm.cpp (controls, creation, showing, layout,
// menus), UScheduleForm_Grid.cpp (job grid), UScheduleForm_Timer.cpp (start time and
// timer), UScheduleForm_Files.cpp (schedule files), UScheduleForm_RunLog.cpp (run log),
// UScheduleForm_JobSettings.cpp (job settings reader), UScheduleForm_JobAnalysis.cpp
// (job statement analysis), UScheduleForm_JobDatabase.cpp (job database connection),
// UScheduleForm_RunEngine.cpp (the run), UScheduleForm_CsvJobs.cpp (CSV jobs),
// UScheduleForm_Excel.cpp (scheduled Excel output).
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "core/SessionSettings.h"
#include "core/StatementAnalyzer.h"
#include "excel/LayoutGrids.h"
#include "excel/LayoutSettings.h"
#include "excel/OutputRun.h"
#include "excel/SettingGridView.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "scheduler/JobGrid.h"
#include "scheduler/RunEngine.h"
#include "scheduler/ScheduleNotifier.h"
#include "scheduler/StartTime.h"

namespace qm::session {
struct SessionContent;
struct SessionReadEnv;
}  // namespace qm::session

// The Excel output defaults of the registry subkey ExcelSetting, one text per value.
struct TExcelDefaults {
  AnsiString DataFastCol, DataFastRow, Title, TitleCol, TitleRow, MakeDateFlg, MakeDateCol, MakeDataRow, KoumokuName,
      TitleBackColor, TitleFontColor, TitleItalic, TitleBold, TitleHold, SheetName, Sheet, TitleName;
};

class TScheduleForm : public TForm {
 public:
  explicit TScheduleForm(TComponent* owner);
  ~TScheduleForm() override;

  TSession Session_Quarrymind;  // named "SessionDB"

  // ---- menus
  TMainMenu MainMenu1{this};
  TMenuItem N1{this};   // "ファイル(&F)"
  TMenuItem N4{this};   // "スケジュールの読み込み(&O)", Ctrl+O
  TMenuItem N3{this};   // "スケジュールの保存(&S)", Ctrl+S
  TMenuItem N2{this};   // "編集(&E)"
  TMenuItem N5{this};   // "行追加(&A)", F7
  TMenuItem N6{this};   // "行削除(&D)", F8
  TMenuItem N10{this};  // "DBパスワード等変更(&E)", F9
  TMenuItem ExcelPassWordReSet{this};  // "Excelパスワード設定・変更", F11
  TMenuItem N17{this};  // "保存場所編集", hidden at first
  TMenuItem N20{this};  // "保存場所編集(グループ)", hidden at first
  TMenuItem N11{this};  // "その他" (hidden by the main window)
  TPopupMenu PopupMenu1{this};
  TMenuItem N7{this};   // "行追加"
  TMenuItem N8{this};   // "行削除"
  TMenuItem N9{this};   // "DBパスワード等変更"
  TMenuItem ExcelPassWordReSetPop{this};  // "Excelパスワード設定・変更"
  TMenuItem N18{this};  // "保存場所編集", hidden at first
  TMenuItem N19{this};  // "保存場所変更(グループ)", hidden at first

  // ---- header
  TPanel Panel_Header{this};
  TLabel Label1{this};  // "開始時間"
  TEdit EditFirstYear{this}, EditFirstMonth{this}, EditFirstDay{this}, EditFirstHour{this}, EditFirstMinute{this};
  TLabel Label2{this}, Label3{this}, Label4{this}, Label5{this}, Label6{this};  // "年" "月" "日" "時" "分"
  TLabel Label7{this};  // "終了時間"
  TEdit EditEndTime{this};
  TLabel Label8{this};  // "スケジュール数"
  TMemo Memo1{this};    // rows of the run
  TLabel Label9{this};  // "実行スケジュール番号"
  TMemo Memo2{this};    // row being run
  TCheckBox CheckBoxErrStopFlg{this};  // "エラーで中断"

  // ---- job grid
  TPanel Panel_Main{this};
  qm::scheduler::JobGrid JobRows;
  TSettingGrid StringGridSchedule{this, JobRows};

  // ---- footer and status
  TPanel Panel_Footer{this};
  TButton Button_Exec{this};        // "実行" / "中止"
  TButton Button_Delete_All{this};  // "全削除"
  TButton Button_Cancel{this};      // "キャンセル", "閉じる" once shown
  TStatusBar StatusBar1{this};

  // ---- hidden settings of the job being run (never shown): the layout values of the
  // Excel settings window as plain values, with its item grid, and the pivot grid.
  qm::excel::LayoutValues JobLayout;
  qm::excel::SettingGrid JobPivotRows{qm::excel::kPivotGridCols, qm::excel::kPivotVisibleCols};
  // A setting of the hidden layout set from code, with the side effects the settings
  // window's switch handlers have (CheckBoxKoumokuNameClick, CheckBoxPivotTableClick).
  void SetJobSwitch(qm::excel::LayoutSwitch s, bool on);

  // ---- non-visual components
  TTimer Timer1{this};  // interval 0: stopped
  TDatabase Database1;  // the jobs' own connection, in the default session
  TQuery Query1, Query_DataCnt, Query_ExecSQL, Query_Excel_Out;
  TOpenDialog OpenDialog1{this};
  TSaveDialog SaveDialog1{this};

  // ---- fields other windows use
  AnsiString HostProgram, WindowMode;
  int ScreenMode = 0;  // 0 XGA, 1 SVGA
  AnsiString OpenedFilePath;
  int OpenedByHandOff = 0;
  AnsiString ExcelSettingDataDir, ExcelDataDir, ScheduleDataDir, LogFileDir, InstallDir;
  TExcelDefaults ExcelDefaults;
  AnsiString ProgramVersion;
  AnsiString OpenFileFilter, SessionFileFilter, ScheduleFileFilter, LogFileFilter, SqlTextFilter, TextFilter,
      TextSqlFilter, CsvFilter;
  int ExcelGridColCount = 7;
  int PivotGridColCount = 6;
  int JobColumnCount = qm::scheduler::kJobColumnCount;
  AnsiString RunStepCode;
  // Name of the data sheet of an Excel output (both the window and the scheduler set it).
  AnsiString OutputSheetName;
  // Pattern keys of the format items 007 to 011, shared by the format dialog and the
  // column formats of both outputs.
  AnsiString DatePatternKey, CurrencyPatternKey, PercentPatternKey, NumberPatternKey, PositionPatternKey;
  AnsiString CSVSEPCHAR, CSVCOLNAME, CSVTREAT, CSVTABLENAME, CSVFILENAME;
  int CsvSettingResult = 0;
  AnsiString JobAlias, ParamUserName, ParamDatabaseName, ParamDatabaseDriver;
  qm::rtl::Secret ParamPassword;
  int ParamSetResult = 0;
  // Scratch of the session-file reader: the line after which the column lines start and
  // the column lines of a SHOW statement read.
  int SettingLineNumber = 0, ColumnSettingCount = 0;
  // One MySQL index clause per line while the Source text of a table is built.
  TStringList* IndexClauseLines = nullptr;
  // Steps the stored-password block adds to the seconds of its making time.
  int PasswordRoundSteps[3] = {0, 0, 0};

  // ---- state of the list and the run
  int ScheduleArmed = 0;  // 1 while the list waits for its start time
  int RunActive = 0;      // 1 while a run started by the timer is in progress
  int RunRow = 1;         // grid row of the job being run
  int StopOnError = 1;    // mirror of CheckBoxErrStopFlg
  int SelectionStartRow = 1, SelectionEndRow = 1;
  int ScheduleMouseCol = -1, ScheduleMouseRow = -1;
  int LoadingSchedule = 0;  // 1 while a schedule file is read
  AnsiString ItemNameRow = "TRUE";  // mirror of the hidden KoumokuName switch
  int ItemRowBackColor = 15, ItemRowFontColor = 1;
  // Scheduled Excel output: group-summary count and its three constants.
  int GroupSummaryCount = 0;
  int GroupSummaryConstants[3] = {40, 36, 1};
  AnsiString RunStartTime, RunEndTime;  // "yyyy/mm/dd HH:NN:SS" of the run
  AnsiString JobStatusText, JobExceptionText;
  AnsiString LastRunLogPath;  // the log file WriteRunLog wrote last (empty when none)
  AnsiString RunLogError;     // why WriteRunLog wrote no log: the last place and its cause

  // ---- string lists owned by the window
  TStringList ScheduleLines;  // the schedule file read or written last
  TStringList JobFileLines, JobSettingLines, JobStatementLines, JobSessionLines;
  TStringList SelectItemLines, FromLines, ClauseLines;
  TStringList OutputItemCaptions;
  TStringList RunLogLines;
  TStringList CountStatementLines;

  // ---- seams
  // The clock the timer and the run log read; the system clock unless set.
  void SetClock(const qm::scheduler::ScheduleClock* clock);
  const qm::scheduler::ScheduleClock& Clock() const { return *clock_; }
  // Where notices go; the window's own (a box, the status bar during a run) unless set.
  void SetNotifier(qm::scheduler::ScheduleNotifier* notifier);
  qm::scheduler::ScheduleNotifier& Notifier() const { return *notifier_; }
  void Notify(const AnsiString& text, TMsgDlgType type) { notifier_->Notify(text, type); }
  // Replaces the run of the whole list when set (tests of the timer alone).
  std::function<void()> RunScheduleHandler;

  // ---- run engine (UScheduleForm_RunEngine.cpp)
  // The run of the whole list, row by row, called by the due tick; the run log at the end.
  void RunSchedule();
  // Records a failure of row RunRow: form 2 in a run (count, end time, status, stop on
  // error), any other form the row state only. 0 go on, 1 run stopped and log written,
  // 2 run stopped and the log failed, 9 recording failed.
  int RecordScheduleError(int form);
  // Job routines by kind ("0" statement, "1" Excel); 0 success, else recorded already.
  int RunStatementJob();
  int RunExcelJob();
  // Form 1: the job statement only; form 0: also the Excel output query.
  void PrepareJobQuery(int form);
  // Blanks in front of text up to width bytes; a longer text unchanged.
  static AnsiString PadLeftTo(const AnsiString& text, int width);
  int RunErrorCount = 0;  // failed jobs of the run
  int ExcelItemCount = 0;
  // The output passwords of the previous job row, for a workbook group's check.
  qm::scheduler::RememberedPasswords PreviousJobPasswords;
  // True when the row being run has failed (its remaining steps are skipped).
  bool RowFailed() const { return rowFailed_; }

  // ---- scheduled Excel output (fields and routines the run engine calls)
  int64_t JobRecordCount = 0;  // records (a CSV job's lines) of the job; -1 when not counted
  int ExcelRecordCount = 0;    // the Excel output's count, given back to JobRecordCount
  int ExcelJobFailed = 0;    // 1: the writer ended the job with its own text
  int SheetNo = 0;           // worksheet the Excel job writes into
  int ExcelSheetCount = 0;   // worksheets in the group's workbook so far
  int LastOfGroup = 0;       // 1: the job is the last of its workbook group
  int ExcelSessionOpen = 0;  // 1: the group's workbook is open
  // The scheduled output run of an Excel job into the file of column 3 of RunRow.
  void RunExcelOutput();
  // The hidden item grid from the analysis; the group-summary items of its column 5;
  // the SQL of Query_Excel_Out (empty, or the step code at which it stopped); the
  // hidden page-break item list.
  void LoadItemsFromAnalysis();
  void CollectJobGroupItems();
  AnsiString BuildOutputQuery();
  void FillPageBreakItems();
  // An open workbook of a group given up unsaved after a failure.
  void DiscardGroupWorkbook();

  // ---- CSV export and import jobs (UScheduleForm_CsvJobs.cpp)
  // Job kind "2": the rows of Query1 into the file of column 3; "3": the lines of a
  // file into CSVTABLENAME. 0 success, else the failure is recorded on the row.
  int RunCsvExportJob();
  int WriteCsvExport();
  int RunCsvImportJob();
  int ImportCsvFile();

  // ---- creation and showing
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void ApplyScreenLayout();

  // ---- job grid (UScheduleForm_Grid.cpp)
  void NumberScheduleRows();
  void RemoveBlankScheduleRows();
  void ClearScheduleGrid();
  void ClearScheduleCells();
  AnsiString CenterHeaderText(const AnsiString& text, int col) const;
  void CenterScheduleCaptions();
  // The view redrawn from the rows (after the run columns or row states changed).
  void RepaintScheduleGrid();
  void StringGridScheduleKeyDown(TObject* Sender, unsigned short& Key, unsigned Shift);
  void StringGridScheduleMouseDown(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void StringGridScheduleMouseMove(TObject* Sender, unsigned Shift, int X, int Y);
  void StringGridScheduleMouseUp(TObject* Sender, TMouseButton Button, unsigned Shift, int X, int Y);
  void StringGridScheduleRowMoved(TObject* Sender, int FromIndex, int ToIndex);
  void PopupMenu1Popup(TObject* Sender);
  void N2Click(TObject* Sender);
  void Button_Delete_AllClick(TObject* Sender);
  void CheckBoxErrStopFlgClick(TObject* Sender);
  // Mouse buttons held, as the class library adds them to a mouse event's shift state.
  static constexpr unsigned ssLeft = 0x100, ssRight = 0x200;
  // Rows are about to change (add, delete, move, clear, load): an armed list is
  // disarmed first, so that it never runs a list the user did not arm.
  void BeforeRowsChange();

  // ---- start time and timer (UScheduleForm_Timer.cpp)
  AnsiString CheckStartTimeEntered();
  AnsiString ValidateStartTimeField(const AnsiString& text, const AnsiString& kind, int width);
  void Button_ExecClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  AnsiString IsStartTimeDue();
  void Button_CancelClick(TObject* Sender);
  // The start field's key filter and exit check (Year, Month, Day, Hour, Minute).
  void StartFieldKeyPress(qm::scheduler::StartField f, char& Key);
  void StartFieldExit(qm::scheduler::StartField f);
  TEdit& StartFieldEdit(qm::scheduler::StartField f);
  // The field's warning, the focus on it, and the clock's value of that part.
  AnsiString RefuseStartField(qm::scheduler::StartField f);
  // ScheduleArmed := 0, caption "実行", timer stopped.
  void Disarm();
  // The start time the list was armed for (the fields as they were at "実行").
  const qm::scheduler::StartTime& ArmedStart() const { return armedStart_; }
  // A command of the window that opens a dialog or a box (a nested message loop): no
  // run starts while one is open; a run that fell due meanwhile starts from the timer
  // once the last has ended.
  class OwnDialog {
   public:
    explicit OwnDialog(TScheduleForm& form) : form_(form) { ++form_.ownDialogs_; }
    ~OwnDialog() { form_.EndOwnDialog(); }
    OwnDialog(const OwnDialog&) = delete;
    OwnDialog& operator=(const OwnDialog&) = delete;

   private:
    TScheduleForm& form_;
  };
  bool OwnDialogOpen() const { return ownDialogs_ > 0; }
  // Closes the jobs' connection and datasets.
  void CloseJobDatasets();

  // ---- schedule files (UScheduleForm_Files.cpp)
  void N3Click(TObject* Sender);
  void N4Click(TObject* Sender);
  // Replaces the grid by the file's jobs and sets "エラーで中断" from its ERRCHECK line;
  // false on success, true when reading failed: the grid is then as it was and a notice
  // says why.
  bool LoadScheduleFile(const AnsiString& path);

  // ---- run log (UScheduleForm_RunLog.cpp)
  // 0 when the log was written (LastRunLogPath names it), 1 when every place failed.
  int WriteRunLog();
  // The run's summary in the status bar, with the log's failure when it was not written;
  // the log's result passed through.
  int ShowRunSummary(int logResult);

  // ---- adding jobs and logins of rows (UScheduleForm_AddJob.cpp)
  // The grid's double click: AddJobFromSessionFile.
  void StringGridScheduleDblClick(TObject* Sender);
  // Asks for a session file and adds it as a job row with its login and output file.
  void AddJobFromSessionFile();
  // The session file at path as a new row before the one blank row that ends the jobs.
  void AppendJobRow(const AnsiString& path);
  // Login dialog, output or input file and connection test for the current row:
  // 0 done, 1 connection failed, 2 cancelled in the dialog or the Excel file dialog,
  // 3 cancelled in the CSV export file dialog, 4 cancelled in the import file dialog.
  int AskJobDatabaseAndOutput();
  void N5Click(TObject* Sender);   // insert a row
  void N6Click(TObject* Sender);   // delete the current row
  void N10Click(TObject* Sender);  // a new login for the current row

  // ---- output locations and workbook passwords of rows (UScheduleForm_RowOutput.cpp)
  struct RowError {
    AnsiString Label;    // "スケジュール番号「n」："
    AnsiString Message;
  };
  std::vector<RowError> RowErrors;
  void N17Click(TObject* Sender);  // output workbook of the selected rows
  void N20Click(TObject* Sender);  // the same, from the group entries
  // Fills RowErrors for rows first to last; true when it holds a record.
  bool CheckRowsForSaveLocation(int first, int last);
  void ExcelPassWordReSetClick(TObject* Sender);
  // The workbook-password dialog for the session file of row.
  void ChangeRowExcelPasswords(int row);
  // 0 the row may be written, 1 its session file is missing, 2 its output file is blank.
  int CheckRowFiles(int row);

  // ---- job settings reader (UScheduleForm_JobSettings.cpp)
  // The job at hand, read from its session file: one member per format-section key,
  // named as the key (PROCFLG, the Excel layout keys, MAKEDATE; QWORD, KWORD and TWORD
  // plain once decoded). USER_NAME and PASSWORD stay empty: the login is in the Job*
  // fields below.
  SessionSettings JobSettings;
  AnsiString JobDriverName, JobUserName;  // with JobAlias and JobPassword: the job's login
  qm::rtl::Secret JobPassword;
  qm::rtl::Secret StoredPassword;  // PASSWORD as stored in the file (scrambled)
  AnsiString PasswordFormat;  // "1.0.0.0", "2.0.0.0" or "2.1.0.0"
  int PasswordFormatNumber = 0;  // 1000, 2000 or 2100
  // Year, month, day, hour, minute and second of MAKEDATE, and their sum.
  std::array<int, 7> MakeDateParts{};
  AnsiString SettingSeen = "0";  // "1" once TITLEBOLD or SETTING was read
  int ItemRowItalic = 0, ItemRowBold = 0, FreezeItemRow = 0;
  // Colour and font colour of the item-name row's sample edit (screen colours).
  TColor TitleRowColor = 0, TitleRowFontColor = 0;
  // Why a session file is read: for a job (the row takes the file's alias outside a
  // run), or only to check or change its workbook passwords (the row is left alone).
  enum class JobRead { Job, Passwords };
  // Splits JobFileLines into JobSettingLines and JobStatementLines and parses the
  // section; error is empty on success, else the "CST_"/"CDD_" code. RunRow names the
  // job's grid row. Conversion errors of the values raise.
  void LoadSessionText(AnsiString& error, JobRead purpose = JobRead::Job);
  void ParseSessionSettings(AnsiString& error, JobRead purpose = JobRead::Job);
  // One setting line the session reader read, by the job's rules (failedHere: the line
  // the read stopped at).
  void ApplySessionKey(const AnsiString& key, const AnsiString& rawValue, const qm::session::SessionContent& read,
                       bool failedHere, JobRead purpose = JobRead::Job);
  // Clears the job fields, the login and the stored password included.
  void ResetJobSettings();
  // The session reader's environment and rules for a job of row RunRow.
  qm::session::SessionReadEnv JobReadEnv();
  // Reads lines (a whole file when statement, else the format section) with the session
  // reader and takes what it read into the job fields and the hidden layout.
  void ReadJobSettings(const std::vector<AnsiString>& lines, AnsiString& error, JobRead purpose, bool statement);
  void TakeJobSettings(const qm::session::SessionContent& read, bool lastFailed, JobRead purpose);
  // An Excel job's fields into the hidden controls.
  void ApplyJobLayout();
  // The column lines of JobSettingLines into the hidden item and pivot grids (JobLayout.Items
  // and JobPivotRows, which hold one row per analysed item). Raises on a failure.
  void ParseColumnSettings();
  // The password format of a file version; format is left as it is for an unknown version.
  static void PasswordFormatVersion(const AnsiString& version, AnsiString& format);

  // ---- job statement analysis (UScheduleForm_JobAnalysis.cpp)
  // The analysis grid of the job (never shown): column 0 the row number, 1 the physical
  // item, 2 its alias; row 0 the captions.
  qm::excel::SettingGrid StringGrid_AnalyzeSQL{3, 3};
  // The grid as the statement analyser and the layout-grid routines read it.
  qm::core::AnalyzeGridPort& JobAnalyzeGrid();
  int StatementKind = 0;  // qm::core::kOtherStatement, kSelectStatement, kProcedureCall, kShowStatement
  AnsiString SelectText;
  int FirstWordLine = 0, FirstWordColumn = 0;
  int SelectLine = -1, SelectColumn = -1, FromLine = -1, FromColumn = -1, WhereLine = -1, WhereColumn = -1;
  int AnalyzedItemCount = 0;
  bool MoreStatements = false;  // the job's lines hold more than one statement
  // A query of kind 0 that reads rows as written (qm::core::IsUnsplitQuery): no FROM,
  // WITH, a parenthesised first SELECT.
  bool UnsplitQuery = false;
  // The analysed SELECT's items as the user wrote them, by which its aliases are read.
  std::vector<qm::core::WrittenItem> JobWrittenItems;
  // Analyses JobStatementLines on the driver of JobAlias into the fields above, the
  // lists SelectItemLines, FromLines and ClauseLines and StringGrid_AnalyzeSQL.
  void AnalyzeSelect();
  // The driver name of an alias of "SessionDB"; empty when the lookup fails.
  AnsiString ReadAliasDriver(const AnsiString& alias);
  // Writes one analysis cell (the row count grows to row + 1) and numbers its row.
  void SetAnalysisCell(const AnsiString& text, int col, int row);

  // ---- job database connection (UScheduleForm_JobDatabase.cpp)
  TStoredProc StoredProc_Procedure;
  TTable Table_Schedule;
  // The login Database1 was last opened with; emptied at the start of a run and when an
  // open fails (the password also at the end of a run).
  AnsiString OpenAlias, OpenUserName;
  qm::rtl::Secret OpenPassword;
  // Database1 closed, its datasets closed, alias and login of the job set.
  void SetJobDatabaseParams();
  // Wipes the password line of Database1's parameters (the open connection stays; the
  // layer would reconnect a lost one from them).
  void ForgetJobPassword();
  // Opens Database1 again when the job's login differs from the open one; raises when
  // the open fails.
  void ReconnectJobDatabase();
  // Reconnects if needed and runs the job statement by its kind; JobStatusText names
  // the step when it raises.
  // Connects and runs the job's statement by its kind: a query is only built into Query1
  // for its output, or, asWritten (a statement job), run as the file holds it like any
  // other statement, its rows read to the end and counted into JobStatementRows.
  void ExecuteJobStatement(bool asWritten = false);
  // Query1 of the job's query, not opened: the statement as the user wrote it, as the main
  // window sends it (the analysed select list, FROM and clauses, or an unsplit query whole).
  void OpenAnalyzedSelect();
  // The job's statement lines as one text, each line ended by CR LF.
  AnsiString JobStatementText() const;
  // The job's statement as the file holds it; the rows it gives, read to their end (0
  // when it gives none).
  int64_t ExecSqlText();
  int64_t JobStatementRows = 0;
  void ExecStoredProc();
  // Records of a query (first line a SELECT or SHOW) or of a table (first line its
  // name) by the program's one count (core/RecordCount.h) under the job's rules; -1
  // when counting failed.
  int64_t CountJobRecords(const TStringList& lines);
  AnsiString IsMySqlDriver() const;  // "Y" or "N", as the count decides it

  // ---- scheduled Excel output (UScheduleForm_Excel.cpp)
  // The window's own Excel engine state: a job never reads or changes the data module's
  // or the settings window's. The workbook of a group stays open in it from the group's
  // first job to its last.
  qm::excel::ExcelEngineState ExcelState;
  // True while an output of the settings window runs, on the data module's engine state:
  // it writes with OutputSheetName and the pattern keys, which a job then leaves alone.
  bool WindowOutputRunning() const;
  // Hidden: line 0 the number of named items of the job's item grid.
  TStringList MemoDataCnt;
  // The layout checks on the hidden settings; "OK" or "NG" (the message is the status).
  AnsiString CheckTableLayout();
  AnsiString CheckPivotLayout();
  AnsiString CheckReportLayout();
  void NumberExcelGridRows();
  void ClearPivotGrid();
  void SyncPivotGrid();
  // The writer of the open output query (the job's sheets; saved on the group's last).
  void WriteExcelWorkbook();
  void StartExcel();
  void OpenOutputWorkbook();
  void ActivateSheet(int index, const AnsiString& sheetName = AnsiString());
  // Text without one pair of enclosing double quotes, or else single quotes.
  static AnsiString StripQuotes(const AnsiString& text);
  void WriteFixedFormReport();
  void WriteExtendedListReport();
  void CreatePivotTable(const qm::spreadsheet::Range& source);
  // The open workbook of a group whose last job was followed by a row of another kind:
  // saved with the passwords of the group's last job (its rows failed when that fails).
  void FinishGroupWorkbook();

  // ---- path helpers: true when the file exists / when the folder part of the path
  // exists; no message.
  static bool FileExistsCheck(const AnsiString& path);
  static bool PathFolderExists(const AnsiString& path);

 private:
  // The output run of the job being run, on the hidden settings and the job's connection.
  std::unique_ptr<qm::excel::OutputRun> ScheduledRun(qm::excel::OutputPrompter& prompter, qm::excel::ScheduledJob* job);
  qm::excel::OutputSnapshot JobSnapshot() const;
  // The job fields of row RunRow as the output run fills them, and its output path.
  qm::excel::ScheduledJob JobFields();
  AnsiString JobOutputPath();
  template <class F>
  auto JobStep(F&& step);
  // Rows whose sheets wait in the open group workbook: failed with it when it is given up.
  void FailPendingGroupRows();
  std::vector<int> pendingGroupRows_;
  AnsiString pendingGroupPath_;
  qm::rtl::Secret16 pendingOpenPassword_, pendingWritePassword_;
  void BuildControls();
  void BuildMenus();
  void BuildHiddenSettings();
  void SetFilters();
  void StartFieldsNow();
  // The dialog's starting file: the last schedule file when it still exists.
  void PrepareScheduleDialog(TOpenDialog& dialog);
  // Reads path into the grid; a file refused (unreadable, not a file, too large) raises and
  // leaves the grid as it was. Lines with an empty column 1 become rows only with
  // keepBlankRows (the hand-off form), empty lines never.
  void ReadScheduleIntoGrid(const AnsiString& path, bool keepBlankRows);
  void ScrollToLastRow();
  void ApplyStopOnError(bool on);
  // Adding jobs and logins of rows (UScheduleForm_AddJob.cpp).
  void ForgetJobConnection();      // the next job connection is made anew
  bool ReadJobFile(const AnsiString& path);  // into JobFileLines; false on failure
  // The output or input file of the current row by PROCFLG; false with result when
  // its dialog was cancelled.
  bool ChooseJobFile(int row, int& result);
  // The dialog's login into row, then the connection test: 0 or 1.
  int StoreAndTestRowLogin(int row);
  // Each column made current once (so each scrolls into view), then renumbering.
  void StepScheduleColumns();
  // The run engine's own steps.
  void RunJobRow(int row);
  void RunRowSteps(int row);
  // Records the failure of the current step, then leaves the row's steps (throws).
  [[noreturn]] void FailRow();
  void ResetJobLayout();
  void EndRun();
  // The run's passwords wiped once it has ended.
  void ForgetRunSecrets();
  void RepaintRunRow();  // the grid and the window painted now, inside the run
  void ShowRunProgress(const AnsiString& text);
  // "閉じる" (or the window's close) during a run: the running job ends, the rows after
  // it are not run, the run ends as usual and the window closes; the status line says so.
  void CloseAfterRunningJob();
  // A progress text, behind the note of a close that waits for the running job.
  AnsiString RunProgressText(const AnsiString& text) const;
  // The progress text kept without being painted (the records of an output as they are
  // written); the status line takes it when the row is drawn again.
  void HoldRunProgress(const AnsiString& text);
  // While a statement of the run waits on the server: the progress text with the seconds
  // it has run, once a second; the text alone again once it has ended.
  void ShowStatementWait(int seconds);
  void EndStatementWait();
  void ShowRunStatus();
  // Rows from..last: not run, with the start and end time now.
  void MarkRowsNotRun(int from);
  // The tail of a job's progress text: the running row's number and session file.
  AnsiString RunRowTail() const;
  // The running row done: its end time, "正常終了", its count, its state cleared.
  void MarkRunRowDone();
  void EndOwnDialog();
  // Armed or disarmed: the flag, the button's caption and the start fields' lock.
  void SetArmed(bool armed);
  int ownDialogs_ = 0;
  bool runDeferred_ = false;  // the start fell due while a dialog was open
  qm::scheduler::StartTime armedStart_;
  bool rowFailed_ = false;
  bool runStopped_ = false;
  bool rowRunning_ = false;  // the steps of row RunRow are under way (it is drawn lime)
  bool closeAfterRun_ = false;                    // closed while a job ran
  AnsiString runProgress_;  // the progress text last given, without the note
  bool progressHeld_ = false;  // runProgress_ is not on the status line yet
  int waitSeconds_ = 0;     // seconds shown of the statement that waits; 0: none
  TaskInputWatch* runInput_ = nullptr;  // the running list's look at the input
  unsigned mouseButtons_ = 0;
  bool colSizing_ = true;  // column borders draggable (the mouse was last over columns 2 to 7)  // ssLeft / ssRight while held over the grid
  qm::scheduler::SystemClock systemClock_;
  const qm::scheduler::ScheduleClock* clock_ = &systemClock_;
  std::unique_ptr<qm::scheduler::ScheduleNotifier> ownNotifier_;
  std::unique_ptr<qm::core::AnalyzeGridPort> analyzeGridPort_;  // over StringGrid_AnalyzeSQL
  qm::scheduler::ScheduleNotifier* notifier_ = nullptr;
};
