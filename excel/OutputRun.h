#pragma once
// One Excel output as an object: the layout it was given (a snapshot of the settings
// window, or of a job's session file), the engine state, the output query, the step code,
// the passwords and the warnings of that output. It talks to the user only through an
// OutputPrompter and reports progress through a callback; it never reads a window.
//
//   qm::excel::OutputSnapshot snap = ...;             // layout, statement, database
//   qm::excel::UnattendedPrompter prompter("/data/monthly.xlsx");
//   qm::excel::OutputRun run(std::move(snap), prompter);
//   run.OnProgress = [](int n, int total) { ... };
//   const qm::excel::OutputResult r = run.Run();       // r.written, r.stepCode, r.path
//
// Only one output runs at a time on one engine state: Run answers OutputResult::Busy
// while another one runs on the same state (OutputRun::Running(state), the state's own
// flag). Outputs on states of their own (the settings window's and a scheduled job's)
// never wait for each other.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/SelectItems.h"
#include "core/SessionSettings.h"
#include "excel/ExcelEngineState.h"
#include "excel/LayoutChecks.h"
#include "excel/LayoutGrids.h"
#include "excel/LayoutSettings.h"
#include "excel/SettingGrid.h"
#include "excel/SheetHelpers.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"

class TField;
class TQuery;

namespace qm::excel {

// The statement the output query is built from.
struct OutputStatement {
  // qm::core::kSqlTextTable a table of the tree (tableName, quoted as SQL for the alias's
  // kind), kSqlTextNode or kSqlTextSelect an analysed statement, kSqlTextWhole a
  // statement run whole (unsplitQuery).
  int sqlTextState = 0;
  AnsiString tableName;
  // State 1: the table's field names, when it is open (its items that name one are quoted).
  std::optional<std::vector<AnsiString>> tableColumns;
  // qm::core::kShowStatement: the statement is not a SELECT; it runs as written
  // (statementLines, or statementText).
  int statementKind = 0;
  AnsiString statementText;
  // The analysed SELECT: its leading words, FROM and WHERE lines.
  AnsiString selectText;
  std::vector<AnsiString> fromLines, whereLines;
  // A job's SELECT as the user wrote it, from its first word to FROM; it is sent so, the
  // items giving the captions only.
  std::vector<AnsiString> selectListLines;
  // The analysed SELECT's items as the user wrote them: an item row that shows one is
  // sent as written.
  std::vector<qm::core::WrittenItem> writtenItems;
  // The opening mark of the versioned comment its FROM stands in, written before the
  // FROM lines of a query built from the items (AnalyzedStatement::FromMark).
  AnsiString fromMark;
  // A query that the analysis gives no select list of (no FROM, WITH, a parenthesised
  // first SELECT, VALUES), a job's or the one the SQL tab ran: it runs as written
  // (statementLines).
  bool unsplitQuery = false;
  // Where it runs: the session and database (or alias) names of the output query, and
  // the driver name (Oracle names the group key columns).
  AnsiString sessionName = "SessionDB";
  AnsiString databaseName;
  AnsiString driverName;
  // Fields of the main window's result (the item numbering compares against it).
  int mainFieldCount = 0;
  // A statement run whole, line by line (a job's statement, the SQL tab's as it ran);
  // used instead of statementText when not empty.
  std::vector<AnsiString> statementLines;
};

// Everything the output reads of its layout, as plain values.
struct OutputSnapshot {
  LayoutValues layout;  // edits, switches, lists, item grid, item-name row and row-summary codes
  SettingGrid pivotItems{kPivotGridCols, kPivotVisibleCols};
  std::vector<AnsiString> pageBreakItems;  // entries of the page-break list
  bool horizontalPrint = true, verticalPrint = false;
  int titleBackColorIndex = 15, titleFontColorIndex = 1;  // item-name row
  int groupSumColor = 0, groupAverageColor = 0;
  // Pattern keys of the format items 007 to 011 at the start.
  std::array<AnsiString, 5> patternKeys;
  AnsiString outputSheetName;
  SessionSettings settings;
  OutputStatement statement;
};

// The user's side of an output. The settings window shows the boxes and the save dialog;
// a scheduled run answers without asking and keeps every box as its status text.
class OutputPrompter {
 public:
  enum class Notice { Warning, Confirmation };
  virtual ~OutputPrompter() = default;
  // A question answered Yes or Cancel; true for Yes.
  virtual bool Confirm(const AnsiString& text) = 0;
  // A box with an OK button.
  virtual void Tell(const AnsiString& text, Notice kind) = 0;
  // A numbered message of the message table (group, number).
  virtual void Numbered(int group, int number) = 0;
  // Where a failed layout check points (the window focuses the edit).
  virtual void Focus(LayoutEdit edit) = 0;
  // The file to write; false when the user cancelled. The output appends ".xlsx" to a
  // name without an Excel extension and then calls Chosen with the final path.
  virtual bool ChooseFile(AnsiString& path) = 0;
  virtual void Chosen(const AnsiString&) {}
  // The saved workbook, to be opened for the user (the window opens it).
  virtual void Saved(const AnsiString& path) = 0;
};

// Answers every question with Yes, writes to a fixed file, opens nothing, and keeps each
// box as a status text with the step code current at it.
class UnattendedPrompter : public OutputPrompter {
 public:
  struct Entry {
    AnsiString text;
    AnsiString stepCode;
  };
  explicit UnattendedPrompter(AnsiString path) : path_(std::move(path)) {}
  // The run's step code, read when a box is kept (set by OutputRun).
  const AnsiString* StepCode = nullptr;
  bool Confirm(const AnsiString& text) override;
  void Tell(const AnsiString& text, Notice kind) override;
  void Numbered(int group, int number) override;
  void Focus(LayoutEdit) override {}
  bool ChooseFile(AnsiString& path) override;
  void Saved(const AnsiString& path) override { saved_ = path; }

  const std::vector<Entry>& Entries() const { return entries_; }
  // The last box's text, empty when there was none.
  AnsiString StatusText() const { return entries_.empty() ? AnsiString() : entries_.back().text; }
  const AnsiString& SavedPath() const { return saved_; }

 private:
  void Keep(const AnsiString& text);
  AnsiString path_, saved_;
  std::vector<Entry> entries_;
};

// A job of a scheduled run: where the output leaves what the window would have shown,
// and the workbook group the job belongs to. The group's workbook lives in the borrowed
// engine state from the first job of the group to the last, which saves it; SheetNo is
// set by the run loop before each job.
struct ScheduledJob {
  AnsiString* statusText = nullptr;     // the job's status text
  AnsiString* exceptionText = nullptr;  // the database's message when the query failed
  int* failed = nullptr;                // 1: the writer ended the job with its own status
  int* sessionOpen = nullptr;           // 1 while the group's workbook is open
  bool lastOfGroup = true;              // the job saves the group's workbook
  // Checked when the job's sheets are written: false gives up the group's workbook.
  std::function<bool()> endCheck;
  // Added to each record's progress text (which row of the schedule runs).
  AnsiString progressTail;
};

struct OutputResult {
  enum Outcome { Written, Stopped, Failed, Busy };
  Outcome outcome = Stopped;  // Stopped: a check, a question or the file choice ended it
  AnsiString path;            // the workbook written
  AnsiString stepCode;        // where it stopped or failed
  std::vector<AnsiString> warnings;
  bool written() const { return outcome == Written; }
};

// What a run borrows instead of holding its own: the settings window hands over the data
// module's, so that its grids and saved settings see what the output left (positions,
// captions, counts). Every pointer left null is the run's own.
constexpr int kCountAsRead = -2;

struct OutputWorkspace {
  ExcelEngineState* state = nullptr;
  TQuery* query = nullptr;
  AnsiString* stepCode = nullptr;
  int* resultRowCount = nullptr;
  SessionSettings* settings = nullptr;
  AnsiString* outputSheetName = nullptr;
  std::array<AnsiString*, 5> patternKeys{};  // 007, 008, 009, 010, 011
  // Counts the rows of the output statement (the interactive count shows its own
  // failures): the count, -1 after a failure it reported itself, or kCountAsRead when
  // the statement cannot be counted without its own run (it would write). Unset, or
  // kCountAsRead: the output query is opened and its records counted as it reads them.
  std::function<int(const TStringList& lines)> countRows;
  // Told once the statement's lines are built, before the query gets them (the window
  // records the table's FROM line and unquotes the analysed aliases).
  std::function<void()> linesBuilt;
  // Set for a job of a scheduled run (with mode 'C'): no question is asked, failures go
  // into the job's status, and the workbook is kept open across its group.
  ScheduledJob* job = nullptr;
  // The clock the output's start time (the data-as-of cell) is read from: a scheduled
  // run's own clock; unset, the system clock.
  std::function<TDateTime()> now;
};

class OutputRun {
 public:
  // mode 'P' in the window, 'C' in a scheduled run: the first letter of the helpers' step
  // codes.
  OutputRun(OutputSnapshot snapshot, OutputPrompter& prompter, const OutputWorkspace& borrowed = {},
            char mode = 'P');
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Progress of the records: record n of total (n from 1). Called with repaint true once
  // every RepaintPeriod records of the engine state, when the caller should repaint what shows it.
  std::function<void(int n, int total, const AnsiString& text, bool repaint)> OnProgress;

  // The whole output: layout checks, output query, count, workbook, save.
  OutputResult Run();
  // True while an output runs on state; what a refused one is told.
  static bool Running(const ExcelEngineState& state);
  static const AnsiString& BusyText();

  // The steps, for callers that run them one by one.
  AnsiString CheckTableLayout();
  AnsiString CheckPivotLayout();
  AnsiString CheckReportLayout();
  // Builds the output query's statement; empty, or the step code where it stopped.
  AnsiString BuildOutputQuery();
  // Writes the open output query into a workbook and saves it; reports its own failures.
  void WriteExcelWorkbook();

  // Column formats: every item of codes (format items end to end) on range; itemNo is the
  // output item (0 for the item-name row and the row-summary column), rangeText the
  // column's data range in A1 form for the embedded formulas.
  void ApplyColumnFormats(const qm::spreadsheet::Range& range, const AnsiString& codes, int itemNo,
                          const AnsiString& rangeText);
  void ApplyColumnFormat(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                         const AnsiString& rangeText);
  // Reports: the record current in the output query written into its template block
  // (fixed form) or into its slot of a template page (extended list).
  void WriteFixedFormReport();
  void WriteExtendedListReport();
  // While further records follow, copies the entire rows of sourceAddress on source onto
  // ExcelSheet at destAddress; breakKind 2 then adds a page break before destAddress.
  void CopyRowsAndBreak(const qm::spreadsheet::Worksheet& source, const AnsiString& sourceAddress,
                        const AnsiString& destAddress, int breakKind);
  // One sheet row from firstCol to lastCol (either order) as a summary row.
  void FormatSummaryRange(int row, int firstCol, int lastCol, int colorIndex);
  // Pivot table of the written table (item-name row to the last record row).
  void CreatePivotTable(const qm::spreadsheet::Range& source);
  void SetPivotFields(const qm::spreadsheet::Range& range, const AnsiString& codes, const AnsiString& fieldName);
  void SetPivotField(const AnsiString& kind, const AnsiString& fieldName, const AnsiString& tableName,
                     const AnsiString& function);
  // The pivot table's name: the name box when its switch is on and it is not empty.
  AnsiString PivotTableNameText() const;

  ExcelEngineState& State() { return state_; }
  TQuery& Query() { return query_; }
  const AnsiString& StepCode() const { return trace_; }
  const OutputSnapshot& Snapshot() const { return snap_; }
  SheetHelpers& Sheets() { return sheets_; }

  // Gives up the workbook a scheduled group left open in state (template and output
  // closed unsaved, objects released, counts reset); quit also ends the application.
  static void DiscardWorkbook(ExcelEngineState& state, bool quit = false);

  // The AutoFormat constant of an entry of the AutoFormat lists; kNoAutoFormat for none.
  static constexpr int kNoAutoFormat = -999999999;
  static int AutoFormatOfIndex(int index);

 private:
  struct Owned;
  class Reporter;
  // A step code of the window ("P...") in this run's mode.
  AnsiString Code(const char* windowCode) const;
  // The writer's own failure: a box in the window, the job's status in a scheduled run.
  void FailJob(const AnsiString& text, OutputPrompter::Notice kind);
  // The end of a scheduled job's writer: end check, then save or keep the workbook.
  void EndScheduledJob(const AnsiString& path);
  void CountScheduled(const TStringList& counted);
  // The records of the opened query, counted as they are read to its end.
  int RecordsAsRead();
  AnsiString Text(LayoutEdit e) const { return snap_.layout.Text(e); }
  bool On(LayoutSwitch s) const { return snap_.layout.Checked(s); }
  int Index(LayoutCombo c) const { return snap_.layout.ItemIndex(c); }
  const SettingGrid& Items() const { return snap_.layout.Items; }
  CheckTargets Targets();
  AnsiString& PatternKey(const AnsiString& code);
  OutputResult Finish(OutputResult::Outcome outcome);
  bool CountAndOpen();
  void Progress(int n, int total, bool repaint, bool scheduleTail = true);
  // Table rows (TableRows.cpp).
  void WriteTableRecord(int& row, int recordNo, std::vector<AnsiString>& lastKeys);
  void WriteClosingGroupRows(int& row, const std::vector<AnsiString>& lastKeys);
  void WriteGroupRowAt(int groupIndex, int lastRow);
  void WriteRowSummary(int row);
  // Column formats (ColumnFormats.cpp).
  void WriteTotalCell(const qm::spreadsheet::Range& range, const AnsiString& code, int itemNo,
                      const AnsiString& rangeText);
  void WriteGroupSummaryRow(const qm::spreadsheet::Range& range, bool average);
  const ExcelGroupItem* GroupItemOfColumn(int col) const;
  // Column passes (ColumnPasses.cpp).
  void WriteColumnPasses(int& row);
  void WriteCell(int row, int col, const TField& field);  // the value as the server sent it
  static void PutFieldValue(qm::spreadsheet::Range& cell, const TField& field);
  void MoveCell(int row, int col);
  int FieldCountOfOutput() const;
  int LastOutputColumn() const;
  // Report cells (ReportLayouts.cpp).
  void WriteReportValues(int rowOffset, bool repeatOnly, const char* stepCode);
  void WriteReportTitleAndDate(int rowOffset);

  OutputSnapshot snap_;
  OutputPrompter& prompter_;
  std::unique_ptr<Owned> own_;
  ExcelEngineState& state_;
  TQuery& query_;
  AnsiString& trace_;
  int& resultRows_;
  SessionSettings& settings_;
  AnsiString& outputSheetName_;
  std::array<AnsiString*, 5> patternKeys_;
  std::function<int(const TStringList&)> countRows_;
  std::function<void()> linesBuilt_;
  std::function<TDateTime()> now_;
  bool ownState_;
  char mode_;
  ScheduledJob* job_ = nullptr;
  SheetHelpers sheets_;
  std::unique_ptr<LayoutGrids> grids_;
  int groupSumColor_ = 0, groupAverageColor_ = 0;
  int countFailed_ = 0;
  // How BuildOutputQuery made the query: what heads its items (BuildItemCaptions).
  LayoutGrids::QueryText sent_ = LayoutGrids::QueryText::kFromItems;
  // By item row: the server's name of the alias a row is sent with as written.
  std::vector<AnsiString> aliasNames_;
  AnsiString path_, failure_;
};

}  // namespace qm::excel
