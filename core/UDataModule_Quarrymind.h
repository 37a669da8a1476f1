#pragma once
// The shared service object of the main program: datasets on the session "SessionDB",
// common dialogs, the tree's image list, the state the windows share, and the shared
// routines of the database core. One instance, DataModule_Quarrymind (app/Forms.h).
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/DatabaseKind.h"
#include "core/SelectItems.h"
#include "core/SessionSettings.h"
#include "excel/ExcelEngineState.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FindDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/StdCtrls.h"

class TTreeNode;
class TVekStrings;

namespace qm::core {
class AnalyzeGridPort;
struct AnalyzedStatement;
}
namespace qm::session {
struct SessionContent;
}

class TDataModule_Quarrymind : public TDataModule {
 public:
  explicit TDataModule_Quarrymind(TComponent* owner);
  ~TDataModule_Quarrymind() override;

  // Components, in creation order.
  TImageList ImageList_Quarrymind{this};
  TQuery Query_DataCnt;
  TTable Table_Quarrymind;
  TDataSource DataSource_Quarrymind;
  TQuery Query_GetDefinition;
  TQuery Query_GetErrLine;
  TQuery Query_Main;
  TStoredProc StoredProc_Procedure;
  TPrintDialog PrintDialog_Quarrymind{this};
  TQuery Query_Excel_Out;
  TOpenDialog OpenDialog1{this};
  TSaveDialog SaveDialog1{this};
  TFindDialog FindDialog1{this};
  TReplaceDialog ReplaceDialog1{this};
  TQuery Query_ExecSQL;

  // The Excel engine state of the interactive output (the settings window's).
  qm::excel::ExcelEngineState ExcelState;

  // Shared state (see the owners of each field for its meaning).
  AnsiString TraceCode;
  AnsiString LastClickedNodeText;
  TTreeNode* CurrentDatabaseNode = nullptr;
  TTreeNode* SelectedNode = nullptr;
  TTreeNode* SelectedParentNode = nullptr;
  TTreeNode* SelectedObjectNode = nullptr;
  AnsiString DriverName;
  int SqlTextState = 0;  // qm::core::kSqlTextNone ... kSqlTextWhole
  // The SQL tab's statement as its lines stood when it ran whole (SqlTextState
  // kSqlTextWhole): the statement the Excel output and the saves take then.
  std::vector<AnsiString> WholeStatementLines;
  int ResultRowCount = 0;
  int CountSqlText = 0, CountFailure = 0;
  bool CountErrorShown = false;  // the last count's failure was shown in a box
  // The last count counted nothing: a statement on a database whose driver reads a
  // result whole, or a count refused as a read-only run. The rows are counted as the
  // statement's own run reads them.
  bool CountAsRead = false;
  TStringList* QueryLines = nullptr;
  TStringList* NameList = nullptr;
  TStringList* SelectListLines = nullptr;
  TStringList* FromLines = nullptr;
  TStringList* WhereLines = nullptr;
  int SelectLine = 0, SelectColumn = 0, FromLine = 0, FromColumn = 0, WhereLine = 0, WhereColumn = 0;
  int FirstWordLine = 0, FirstWordColumn = 0, AnalyzeItemCount = 0;
  int StatementKind = 0;
  bool MoreStatements = false;  // the SQL pane holds more than one statement
  AnsiString SelectText;
  // The analysed SELECT's items as the user wrote them (qm::core::AnalyzeSelect).
  std::vector<qm::core::WrittenItem> WrittenItems;
  // The opening mark of the versioned comment its FROM stands in (AnalyzedStatement::FromMark).
  AnsiString FromMark;
  int ErrorRow = 0;
  SessionSettings Settings;
  std::array<TStringList*, 20> SqlHistorySlots{};
  TStringList* SqlHistoryBuffer = nullptr;
  int SqlHistoryIndex = 0, SqlHistoryFull = 0, SqlHistoryTop = 0;
  int FindMode = 0, FindLine = 0, FindHitCol = 0, FindHitCount = 0, FindStartLine = 0, FindStartCol = 0;
  bool SqlRedoEnabled = false, SqlModified = false;
  AnsiString ProcRunResult;
  AnsiString CsvDialogMode;
  int LogViewMode = 0;
  AnsiString PasswordFormatVersion, SettingSeen;
  AnsiString SessionFileDir;
  int FormTop = 0, FormLeft = 0, FormHeight = 0, FormWidth = 0;
  TColor DefinitionBackColor = 0, DefinitionFontColor = 0, SourceBackColor = 0, SourceFontColor = 0,
         SQLBackColor = 0, SQLFontColor = 0, ErrSourceFormBackColor = 0, ErrSourceFormFontColor = 0,
         SQLConditionEditFormBackColor = 0xFFFFFF, SQLConditionEditFormFontColor = 0;  // the pane's own
  int DataCount_Flg = 0, SQLTabCnt = 0, SQLConditionTabCnt = 0, ScreenMode = 0;
  bool SQLEnterMark = false, SQLEofMark = false, SQLLineNumber = false;
  bool SQLConditionEnterMark = false, SQLConditionEofMark = false, SQLConditionLineNumber = false;
  int LayoutInProgress = 0;
  AnsiString LineBreak;
  int RepaintInterval = 0;
  int TitleBackColorIndex = 15, TitleFontColorIndex = 1;  // item-name row colours
  AnsiString TitleFormatCode, RowFormatCode;
  int GpSumColor = 0, GpAvgColor = 0;
  int AutoIndentLine = 0, AutoIndentWidth = 0;
  TStringList* LoadedFileLines = nullptr;
  TStringList* WorkLines = nullptr;
  bool SettingsLoaded = false;
  int ExcelGridDataCols = 0, PivotGridDataCols = 0;
  int ExcelGridKeyState = 0;
  std::array<int, 3> PasswordSeedOffsets{};
  TStringList* ExcelScratchLines = nullptr;

  // OnCreate: sets up the state in its fixed order.
  void DataModuleCreate(TObject* Sender);
  // The application's exception handler: shows the tree again; an engine error shows
  // one plain box per entry; anything else is dropped (and written to standard error).
  void AppException(TObject* Sender, const std::exception& E);
  // Removes one pair of enclosing double or single quotes.
  static AnsiString StripQuotes(const AnsiString& text);

  // "Y" when path carries the extension of kind ("SQL", "TXT", "XLS", "QMF", "QMS",
  // "CSV", "LOG"), "N" for another extension, "?" for none or for another kind.
  static AnsiString CheckFileExt(const AnsiString& kind, const AnsiString& path);
  static AnsiString IsSqlExt(const AnsiString& ext);
  static AnsiString IsTxtExt(const AnsiString& ext);
  static AnsiString IsXlsExt(const AnsiString& ext);
  static AnsiString IsQmfExt(const AnsiString& ext);
  static AnsiString IsQmsExt(const AnsiString& ext);
  static AnsiString IsCsvExt(const AnsiString& ext);
  static AnsiString IsLogExt(const AnsiString& ext);

  // Object tree (the main window's tree, grids and panes).
  // The kind of a driver name (qm::core::DatabaseKind).
  static qm::core::DbKind DatabaseKind(const AnsiString& driverName);
  void AddTreeImages();       // the pictures of the thirteen image indexes
  void LoadAliasTree();       // one node per alias of "SessionDB"
  void ReadAliasDriverName(TTreeNode* alias);
  // The selected table node's name as SQL, quoted for the alias's kind (empty without one).
  AnsiString SelectedTableSql() const;
  // The field names of the table shown from the tree (Table_Quarrymind); none while it
  // is not open.
  std::optional<std::vector<AnsiString>> SelectedTableColumns();
  void AddObjectKindNodes();  // under the tree's selected alias node
  void TreeNodeSelected();    // records and shows the tree's selected node
  void ShowTreeNodeObject();
  // The status line's word after a tree read while the user's transaction is open.
  static AnsiString CommittedCatalogNote();
  // The box after a tree pick could not read a table's rows: the server's words, and
  // the state of the session's transaction where it is the cause.
  AnsiString TableRowsFailureText(const AnsiString& table, const std::exception& failure);
  void FillKindNode(const AnsiString& objectType);
  void ShowTableRows(TTreeNode* database, const AnsiString& name);
  void ClearAnalyzeGrid();
  void BuildSelectFromGrid();
  void ClearErrPositionGrid();
  void ShowErrorLines();  // reads Query_GetErrLine
  // An error message's lines: split at line feeds, no empty line for a final one.
  static std::vector<AnsiString> SplitErrorText(const AnsiString& text);
  // StringGrid_AnalyzeSQL as the statement analyser sees it; Clear is ClearAnalyzeGrid.
  static qm::core::AnalyzeGridPort& AnalyzeGrid();

  // Registry settings. A value that cannot be read is reported once and replaced by
  // its first-run default; the load still answers "OK" then.
  AnsiString LoadSettings();  // "OK" or "ERR"
  void ApplySettings();
  void ApplyRowCountBoxAndRefreshPanes();
  void SaveSettings();
  // The screen colour of a spreadsheet palette index (black outside the 40 offered).
  static TColor ExcelColorIndexToColor(int index);
  // Screen modes (0 XGA, 1 SVGA): the defaults of a mode in memory, its four data
  // folders in the registry at once, and the schedule window's and run-log viewer's
  // layouts; the caller applies the rest with ApplySettings.
  void ResetSettings(int mode);
  // A default data folder (name ends with "/") under the user's data folder, created
  // when missing.
  static AnsiString CreateDefaultDataFolder(const char* name);
  // Position, size, columns and buttons of one window for ScreenMode.
  void LayoutExcelSettingForm();
  void LayoutErrSourceForm();
  void LayoutSQLConditionEditForm();
  // Lets "0" to "9" and Backspace through; any other key becomes 0 (cancelled).
  static char DigitKeyFilter(char& key);
  void CloseOpenDialogs();
  // Closes the current alias's connection (after EndUserTransaction, "切断" or ending);
  // false, and nothing closed, when the user kept the transaction.
  bool Disconnect(const AnsiString& ending = AnsiString());
  // Before a session of "SessionDB" ends: where it holds an open transaction, asks COMMIT,
  // ROLLBACK or cancel and sends the one chosen. True when the session may end; false
  // when the user cancelled or the COMMIT or ROLLBACK failed (the box gives the server's
  // words) and the session stays as it is. ending names the command ("切断", "終了").
  bool EndUserTransaction(TDatabase& db, const AnsiString& ending);
  // The same for every database of "SessionDB", in turn, until one stays.
  bool EndUserTransactions(const AnsiString& ending);
  // Session files. Save: mode "1" statement and Excel settings, "2"/"3" CSV export,
  // "4" CSV import, "5" the statement alone; 0, or 9 when writing failed. Open: mode "0"
  // from the main window, "1" from the Excel settings window; path is the file opened,
  // unchanged when nothing was opened.
  int SaveSessionFile(const AnsiString& mode);
  // Why the last save failed (the file and the cause), and the message that says so.
  AnsiString SaveSessionFailure;
  AnsiString SaveFailureMessage() const;
  void OpenSessionFile(TObject* Sender, const AnsiString& mode, AnsiString& path);
  // The reader's steps (session/SessionFiles.cpp). LoadSessionText splits LoadedFileLines
  // and applies them; failure is empty when it loaded. A file that fails to read
  // changes nothing: it is read whole first and applied only then.
  void LoadSessionText(TObject* Sender, AnsiString& failure);
  void ParseSessionSettings(AnsiString& failure);
  void ApplySessionKey(const AnsiString& key, const AnsiString& value, AnsiString& failure);
  void ResetSessionSettings();
  void ParseColumnSettings(AnsiString& failure);
  void FillAnalyzeGridFromExcel();
  // The SQL, Definition and Source tab saves.
  void SaveSqlText();
  void SaveDefinitionText();
  void SaveSourceText();
  // The pivot part of a column line for the item whose link number is link.
  AnsiString BuildPivotSetting(const AnsiString& link);
  int MaxItemNameLength();
  int MakeDateSeed = 0;
  int PasswordVersionNumber = 0;

  // Catalog queries and object texts
  // Catalog statements on Query_GetDefinition (Query_GetErrLine for the error ones),
  // built in QueryLines; the alias node's text names the database.
  void QueryObjectInfo(const AnsiString& kind, TTreeNode* alias, const AnsiString& select, const AnsiString& value,
                       const AnsiString& order = AnsiString());
  void OpenCatalogText(TTreeNode* alias, const AnsiString& line);
  void QueryMySqlTableStatus(const AnsiString& mode, TTreeNode* alias, const AnsiString& start,
                             const AnsiString& table);
  void QueryObjectSource(const AnsiString& kind, TTreeNode* alias, const AnsiString& select, const AnsiString& name,
                         const AnsiString& order = AnsiString());
  void QueryObjectDetails(const AnsiString& block, TTreeNode* alias, const AnsiString& select,
                          const AnsiString& name);
  void QueryPrimaryKey(const AnsiString& mode, TTreeNode* alias, const AnsiString& select, const AnsiString& table,
                       const AnsiString& order);
  void QueryForeignKeys(const AnsiString& mode, TTreeNode* alias, const AnsiString& select, const AnsiString& table,
                        const AnsiString& order);
  void QueryTableConstraints(const AnsiString& mode, TTreeNode* alias, const AnsiString& select,
                             const AnsiString& table, const AnsiString& order);
  void QueryViewText(const AnsiString& mode, TTreeNode* alias, const AnsiString& select, const AnsiString& view);
  void QueryErrors(const AnsiString& kind, TTreeNode* alias, const AnsiString& table, const AnsiString& select,
                   const AnsiString& name);
  void QueryErrorPositions(const AnsiString& kind, TTreeNode* alias, const AnsiString& table,
                           const AnsiString& select, const AnsiString& name, const AnsiString& order = AnsiString());
  int CountErrors(TTreeNode* alias, const AnsiString& table, const AnsiString& name, const AnsiString& kind);
  // Builds the named text block from the rows of Query_GetDefinition into the Source or
  // Definition pane or the compile-error viewer; the object is SelectedObjectNode.
  void BuildObjectText(const AnsiString& block);
  // Adds the TEXT of every row of Query_GetDefinition to the Source pane.
  void AddViewTextLines();
  // The catalog steps and text blocks of the selected object, after the panes were
  // cleared: kind is the text of its kind node, the database CurrentDatabaseNode.
  void ShowObjectTexts(const AnsiString& kind);
  // The line stores of the main window's Source and Definition panes (set by the main
  // window); a block for a pane not set writes nothing.
  TVekStrings* SourcePaneLines = nullptr;
  TVekStrings* DefinitionPaneLines = nullptr;

  // Statement analysis and running
  // The SQL pane's lines as the analyser and the runner read them: word-wrap pieces are
  // joined into their logical line, each line keeping its terminator.
  std::vector<AnsiString> SqlPaneLines() const;
  // Analyses Memo_SQL into StatementKind, SelectText, the positions, the line lists and
  // the column-analysis grid, versioned comments as the current database's server reads
  // them (connect: on MySQL kinds its connection is opened for that when it is not yet).
  void AnalyzeSelect(bool connect = false);
  // Whole-word keyword tests ("Y"/"N"); the first three also set StatementKind on "Y".
  AnsiString IsSelectWord(const AnsiString& word);
  AnsiString IsShowWord(const AnsiString& word);
  AnsiString IsExecuteWord(const AnsiString& word);
  static AnsiString IsFromWord(const AnsiString& word);
  static AnsiString IsWhereWord(const AnsiString& word);
  static AnsiString IsDistinctWord(const AnsiString& word);
  static AnsiString IsAllWord(const AnsiString& word);
  static AnsiString IsUnionWord(const AnsiString& word);
  static AnsiString IsExceptWord(const AnsiString& word);
  static AnsiString IsMinusWord(const AnsiString& word);
  static AnsiString IsIntersectWord(const AnsiString& word);
  static AnsiString IsCaseWord(const AnsiString& word);
  void AppendAnalyzeCell(const AnsiString& text, int col, int row);
  static AnsiString Spaces(int n);
  // Drops one enclosing double quote at each end of every alias; true when it failed.
  bool UnquoteAliases();
  int ShowNumberedMessage(int group, int number);
  // What became of the current database's transaction after failure, as the server tells
  // it (TransactionAfterFailureText); empty when nothing is to be said.
  AnsiString TransactionNoteAfter(const std::exception& failure);
  // The analysed SELECT rebuilt and opened on Query_Main (counted first with
  // DataCount_Flg 1); CountFailure tells how it ended.
  // The analysed SELECT's lines as they are sent: its select list, FROM part and
  // clauses as the user wrote them (WrittenLines).
  std::vector<AnsiString> AnalysedSelectLines() const;
  // The SQL tab ran its statement whole and shows its rows: its lines are kept as they
  // ran and SqlTextState is kSqlTextWhole.
  void RanWhole();
  // The statement the Excel output and the saves take whole, as its lines stand: the one
  // the SQL tab ran whole, or after another node or a file was picked (kSqlTextNode) a
  // pane statement the analysis gives no select list of. Empty for any other.
  std::vector<AnsiString> WholeStatement() const;
  void OpenAnalyzedSelect();
  // The count box and ResultRowCount: the rows of Query_Main's open result as its one run
  // read them.
  void ShowRowsAsRead();
  void SetResultColumnTitles();
  void ExecSqlText();  // the pane's text as one statement on Query_ExecSQL
  void OpenSqlText();  // the pane's text as one statement opened on Query_Main
  // The pane's text as one statement on Query_Main, run once: true when it returned a
  // result set (Query_Main open on it), false when it returned none.
  bool RunSqlText();
  void ParseProcCall();   // ProcName and QueryLines (the argument values) from the pane
  void ExecStoredProc();  // ProcRunResult "Y" when the call ran
  // Rows of a statement (CountSqlText 1, or lines beginning with the word SELECT) or of
  // the table named by line 0; -1 and CountFailure 1 when counting failed, -1 and
  // CountAsRead when nothing was counted (a statement on PostgreSQL or MySQL: the caller
  // counts its own run's rows). The program's one count (core/RecordCount.h) under the
  // main window's rules.
  int64_t CountRows(TTreeNode* database, const TStringList& lines);
  AnsiString IsMySqlDriver() const;
  // True when "SessionDB" holds an open database for the current alias.
  bool IsConnected() const;
  AnsiString ProcName;
  bool ProcNameValid = false;  // the parsed name is an identifier, optionally qualified
  // SQL history and the SQL page's buttons.
  void UpdateSqlButtons();
  void PushSqlHistory();
  void StoreSqlHistory();
  void RestoreSqlHistory();
  // End of statement analysis and running

  // Edit commands and find on the main window's panes
  // "CUT", "COPY", "PASTE", "CLEAR", "SELECTALL", "UNDO", "REDO" on the active page's pane.
  void EditCommand(const AnsiString& command);
  // Auto-indent of the SQL pane: after Enter the new line gets AutoIndentWidth blanks;
  // any other key takes the width from the caret line.
  void SqlEditorKeyPress(char& key);
  // The blanks at the start of the SQL pane's caret line.
  int LeadingBlankCount();
  // The active page's pane through PrintDialog_Quarrymind, line by line in its font;
  // a failing printer output raises EInOutError.
  void PrintActiveTab();
  // The find-next button of both dialogs: one search step in the active page's pane.
  void FindDialog1Find(TObject* Sender);
  // The replace buttons: replace all in the SQL pane, asking before each replacement.
  void ReplaceDialog1Find(TObject* Sender);

 private:
  AnsiString KindTest(AnsiString (*test)(const AnsiString&, qm::core::AnalyzedStatement&), const AnsiString& word);
  std::vector<std::unique_ptr<TStringList>> lists_;
  TStringList* NewList();
  // The reader: prepare runs once the file has read whole, before anything is applied.
  void LoadSessionTextThen(TObject* Sender, AnsiString& failure, const std::function<void()>& prepare);
  void SaveTabText(TVekStrings& lines, const AnsiString& filter);
  std::shared_ptr<qm::session::SessionContent> readSession_;  // the file being applied
};
