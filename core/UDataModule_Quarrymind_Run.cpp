// Statement analysis and running: the analyser's members over the SQL pane, the
// runner of SELECT, other statements, SHOW and procedure calls, the row count, the
// numbered messages and the disconnect command.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/NumberedMessages.h"
#include "core/CatalogQueries.h"
#include "core/EngineMessages.h"
#include "core/RecordCount.h"
#include "core/StatementAnalyzer.h"
#include "core/StatementRunner.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEditSub.h"
#include "platform/db/DBErrors.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Screen.h"
#include "scheduler/UScheduleForm.h"

namespace {

bool EndsWithTerminator(const AnsiString& line) {
  const size_t n = line.size();
  return n >= 2 && ((line[n - 2] == '\r' && line[n - 1] == '\n') || (line[n - 2] == '\0' && line[n - 1] == '\0'));
}

// The five lines of an engine-error box.
AnsiString EngineErrorText(const TDBError& err) {
  return "Category    :" + IntToStr(err.Category()) + "\r\n" + "ErrorCode   :" + IntToStr(err.ErrorCode()) + "\r\n" +
         "SubCode     :" + IntToStr(err.SubCode()) + "\r\n" + "NativeError :" + IntToStr(err.NativeError()) +
         "\r\n" + "Message     :" + err.Message();
}

// True when the text begins with the word SELECT (after blanks), ignoring case.
bool BeginsWithSelectWord(const AnsiString& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
  if (text.size() - i < 6 || UpperCase(text.substr(i, 6)) != "SELECT") return false;
  if (i + 6 == text.size()) return true;
  const unsigned char next = static_cast<unsigned char>(text[i + 6]);
  return next <= 0x20 || next == '(' || next == '*' || next == '/' || next == '-';
}

void SetFirstLine(TMemo& memo, const AnsiString& line) {
  const AnsiString text = memo.Text();
  const size_t eol = text.find('\n');
  memo.SetText(eol == AnsiString::npos ? line : line + text.substr(eol));
}

}  // namespace

// ---------------------------------------------------------------- analysis

std::vector<AnsiString> TDataModule_Quarrymind::SqlPaneLines() const {
  std::vector<AnsiString> out;
  if (!Quarrymind) return out;
  const TVekStrings& store = Quarrymind->Memo_SQL->Lines();
  AnsiString line;
  bool open = false;
  for (int i = 0; i < store.Count(); ++i) {
    const AnsiString& piece = store.Get(i);
    line += piece;
    open = true;
    if (EndsWithTerminator(piece)) {
      out.push_back(std::move(line));
      line.clear();
      open = false;
    }
  }
  if (open) out.push_back(std::move(line));
  return out;
}

void TDataModule_Quarrymind::AnalyzeSelect(bool connect) {
  long version = 0;
  if (CurrentDatabaseNode && ScheduleForm && DatabaseKind(DriverName) == qm::core::DbKind::kMySql) {
    try {
      TDatabase* db = ScheduleForm->Session_Quarrymind.FindDatabase(CurrentDatabaseNode->Text());
      if (connect && !(db && db->Connected())) db = &ScheduleForm->Session_Quarrymind.OpenDatabase(CurrentDatabaseNode->Text());
      if (db && db->Connected()) version = db->Connection().ServerVersion();
    } catch (const std::exception&) {
      version = 0;  // the run says why it cannot connect
    }
  }
  qm::core::AnalyzedStatement st;
  qm::core::AnalyzeSelect(SqlPaneLines(), DriverName, AnalyzeGrid(), st, version);
  qm::core::HandOverAnalysis(st, {StatementKind, SelectText, FirstWordLine, FirstWordColumn, SelectLine, SelectColumn,
                                  FromLine, FromColumn, WhereLine, WhereColumn, AnalyzeItemCount, MoreStatements,
                                  *SelectListLines, *FromLines, *WhereLines, &WrittenItems, &FromMark});
}

// The keyword tests that set the statement kind work on this module's own kind.
AnsiString TDataModule_Quarrymind::KindTest(AnsiString (*test)(const AnsiString&, qm::core::AnalyzedStatement&),
                                            const AnsiString& word) {
  qm::core::AnalyzedStatement st;
  st.StatementKind = StatementKind;
  const AnsiString r = test(word, st);
  StatementKind = st.StatementKind;
  return r;
}

AnsiString TDataModule_Quarrymind::IsSelectWord(const AnsiString& word) { return KindTest(qm::core::IsSelectWord, word); }

AnsiString TDataModule_Quarrymind::IsShowWord(const AnsiString& word) { return KindTest(qm::core::IsShowWord, word); }

AnsiString TDataModule_Quarrymind::IsExecuteWord(const AnsiString& word) { return KindTest(qm::core::IsExecuteWord, word); }

AnsiString TDataModule_Quarrymind::IsFromWord(const AnsiString& w) { return qm::core::IsFromWord(w); }
AnsiString TDataModule_Quarrymind::IsWhereWord(const AnsiString& w) { return qm::core::IsWhereWord(w); }
AnsiString TDataModule_Quarrymind::IsDistinctWord(const AnsiString& w) { return qm::core::IsDistinctWord(w); }
AnsiString TDataModule_Quarrymind::IsAllWord(const AnsiString& w) { return qm::core::IsAllWord(w); }
AnsiString TDataModule_Quarrymind::IsUnionWord(const AnsiString& w) { return qm::core::IsUnionWord(w); }
AnsiString TDataModule_Quarrymind::IsExceptWord(const AnsiString& w) { return qm::core::IsExceptWord(w); }
AnsiString TDataModule_Quarrymind::IsMinusWord(const AnsiString& w) { return qm::core::IsMinusWord(w); }
AnsiString TDataModule_Quarrymind::IsIntersectWord(const AnsiString& w) { return qm::core::IsIntersectWord(w); }
AnsiString TDataModule_Quarrymind::IsCaseWord(const AnsiString& w) { return qm::core::IsCaseWord(w); }

void TDataModule_Quarrymind::AppendAnalyzeCell(const AnsiString& text, int col, int row) {
  qm::core::AnalyzedStatement st;
  qm::core::AppendAnalyzeCell(AnalyzeGrid(), st, text, col, row);
  AnalyzeItemCount += st.AnalyzeItemCount;
}

AnsiString TDataModule_Quarrymind::Spaces(int n) { return qm::core::Spaces(n); }

bool TDataModule_Quarrymind::UnquoteAliases() {
  if (!Quarrymind) return true;
  return qm::core::UnquoteAliases(AnalyzeGrid(), &WrittenItems);
}

int TDataModule_Quarrymind::ShowNumberedMessage(int group, int number) {
  return qm::core::ShowNumberedMessage(group, number);
}

AnsiString TDataModule_Quarrymind::TransactionNoteAfter(const std::exception& failure) {
  if (!CurrentDatabaseNode) return {};
  return qm::core::TransactionAfterFailureText(ScheduleForm->Session_Quarrymind.FindDatabase(CurrentDatabaseNode->Text()),
                                               failure);
}

// ---------------------------------------------------------------- running

std::vector<AnsiString> TDataModule_Quarrymind::AnalysedSelectLines() const {
  std::vector<AnsiString> lines;
  for (const TStringList* part : {SelectListLines, FromLines, WhereLines})
    for (AnsiString& line : qm::core::WrittenLines(part->Items())) lines.push_back(std::move(line));
  return lines;
}

void TDataModule_Quarrymind::RanWhole() {
  WholeStatementLines.clear();
  for (const AnsiString& l : SqlPaneLines()) WholeStatementLines.push_back(TrimLineTerminator(l));
  SqlTextState = qm::core::kSqlTextWhole;
}

std::vector<AnsiString> TDataModule_Quarrymind::WholeStatement() const {
  if (SqlTextState == qm::core::kSqlTextWhole) return WholeStatementLines;
  std::vector<AnsiString> lines;
  if (SqlTextState != qm::core::kSqlTextNode) return lines;
  const std::vector<AnsiString> pane = SqlPaneLines();
  if (!qm::core::IsUnsplitQuery(pane, DriverName, StatementKind)) return lines;
  for (const AnsiString& l : pane) lines.push_back(TrimLineTerminator(l));
  return lines;
}

void TDataModule_Quarrymind::OpenAnalyzedSelect() {
  TStringList scratch;
  Query_Main.Close();
  Query_Main.SQL.Clear();
  // The select list is sent as the user wrote it, so every item keeps its whole text
  // and its alias (DATE '2024-01-02' d, CAST(x AS INT) AS v) on every database kind;
  // the grid's items give the column titles.
  // A text that ends inside a comment or a quote goes as written, so that the server's
  // error is the user's and nothing runs without the rest.
  const qm::db::SqlDialect dialect = qm::core::SqlDialectOfDriver(DriverName);
  const std::vector<AnsiString> pane = SqlPaneLines();
  Query_Main.SQL.SetStatement(qm::core::SentText(qm::core::EndsOpen(pane, dialect) ? pane : AnalysedSelectLines(),
                                                 dialect));
  if (!CurrentDatabaseNode) return;

  auto clearWhenClosed = [&] {
    if (Query_Main.Active()) return;
    ClearAnalyzeGrid();
    SqlTextState = qm::core::kSqlTextNone;
  };
  try {
    Query_Main.SetDatabaseName(CurrentDatabaseNode->Text());
    SetFirstLine(Quarrymind->MemoDataCnt, "");
    if (DataCount_Flg == 1) {
      scratch.Assign(Query_Main.SQL.Lines());
      const int64_t n = CountRows(CurrentDatabaseNode, scratch);
      ResultRowCount = qm::core::CountForSheet(n);
      // Counted as read: the count comes with the run below.
      if (!CountAsRead) SetFirstLine(Quarrymind->MemoDataCnt, IntToStr(n));
    }
    if (CountFailure == 1 && CountErrorShown) {
      // The count ran the statement and its failure is on the screen: it is not run
      // again to report the same error a second time.
      CountFailure = 2;
    } else {
      // A count that failed without a word leaves the count unknown; the statement
      // still runs and reports its own result or error.
      CountFailure = 0;
    }
    if (CountFailure == 0) {
      try {
        Query_Main.Open();
      } catch (const EDBEngineError& e) {
        SetFirstLine(Quarrymind->MemoDataCnt, "");
        const AnsiString note = TransactionNoteAfter(e);
        for (size_t i = 0; i < e.ErrorList().size(); ++i)
          ShowMessage(EngineErrorText(e.ErrorList()[i]) +
                      (i + 1 == e.ErrorList().size() && !note.empty() ? "\r\n" + note : AnsiString()));
        CountFailure = 2;
      } catch (const EDatabaseError&) {
        CountFailure = 1;
      }
    }
    if (CountFailure == 0) {
      if (DataCount_Flg == 1 && CountAsRead && Query_Main.Active()) ShowRowsAsRead();
      if (DatabaseKind(DriverName) != qm::core::DbKind::kOracle) SetResultColumnTitles();
      SqlTextState = qm::core::kSqlTextSelect;
    }
  } catch (...) {
    clearWhenClosed();
    throw;
  }
  clearWhenClosed();
}

void TDataModule_Quarrymind::ShowRowsAsRead() {
  if (!Query_Main.Active() || !Quarrymind) return;
  // The rows of the statement's one run, as its driver read them.
  const int64_t n = qm::core::RowsAsRead(Query_Main);
  ResultRowCount = qm::core::CountForSheet(n);
  SetFirstLine(Quarrymind->MemoDataCnt, IntToStr(n));
}

void TDataModule_Quarrymind::SetResultColumnTitles() {
  if (!Query_Main.Active()) return;
  qm::core::AnalyzeGridPort& grid = AnalyzeGrid();
  for (int i = 0; i < Query_Main.FieldCount(); ++i) {
    if (i + 1 >= grid.RowCount()) break;
    AnsiString alias = grid.Cell(2, i + 1);
    if (alias.empty()) continue;
    // The title reads as the grid will show the alias: without its enclosing quotes.
    if (alias.size() >= 2 && alias.front() == '"' && alias.back() == '"') alias = alias.substr(1, alias.size() - 2);
    // The select list is sent as written, so the server already names the column by
    // its alias; only the letter case it may have folded is put back. A name that
    // differs otherwise is the server's, and the analyser's split is no better guess.
    TField& field = Query_Main.Fields[i];
    if (field.FieldName() != alias && UpperCase(field.FieldName()) == UpperCase(alias)) field.SetDisplayLabel(alias);
  }
}

namespace {

AnsiString PaneText(const TDataModule_Quarrymind& dm) {
  return qm::core::SentText(dm.SqlPaneLines(), qm::core::SqlDialectOfDriver(dm.DriverName));
}

}  // namespace

void TDataModule_Quarrymind::ExecSqlText() {
  Query_ExecSQL.SQL.Clear();
  // Colons of the user's text are not parameters.
  Query_ExecSQL.ParamCheck = false;
  struct RestoreParamCheck {
    TQuery& q;
    ~RestoreParamCheck() { q.ParamCheck = true; }
  } restore{Query_ExecSQL};
  if (!CurrentDatabaseNode) return;
  Query_ExecSQL.SQL.SetStatement(PaneText(*this));
  Query_ExecSQL.SetDatabaseName(CurrentDatabaseNode->Text());
  Query_ExecSQL.ExecSQL();
}

bool TDataModule_Quarrymind::RunSqlText() {
  Query_Main.SQL.Clear();
  if (!CurrentDatabaseNode) return false;
  Query_Main.SQL.SetStatement(PaneText(*this));
  Query_Main.SetDatabaseName(CurrentDatabaseNode->Text());
  return Query_Main.ExecOrOpen();
}

void TDataModule_Quarrymind::OpenSqlText() {
  Query_Main.SQL.Clear();
  if (!CurrentDatabaseNode) return;
  Query_Main.SQL.SetStatement(PaneText(*this));
  Query_Main.SetDatabaseName(CurrentDatabaseNode->Text());
  Query_Main.Open();
}

void TDataModule_Quarrymind::ParseProcCall() {
  QueryLines->Clear();
  ProcName.clear();
  const qm::core::ProcCall call = qm::core::ParseProcCallText(SqlPaneLines(), FirstWordLine, FirstWordColumn);
  ProcName = call.name;
  ProcNameValid = call.validName;
  for (const AnsiString& arg : call.args) QueryLines->Add(arg);
}

void TDataModule_Quarrymind::ExecStoredProc() {
  ProcRunResult = "N";
  const AnsiString wrongTarget = "Message     :" + SJ("接続DBまたはプロシージャ名が間違っています。確認してください。");
  // Without an alias there is nothing to call: that is a failure, not a run.
  if (!CurrentDatabaseNode) {
    ShowMessage(wrongTarget);
    return;
  }
  try {
    StoredProc_Procedure.Close();
    StoredProc_Procedure.SetDatabaseName(CurrentDatabaseNode->Text());
    StoredProc_Procedure.SetStoredProcName(ProcName);
    try {
      if (!ProcNameValid) throw EDatabaseError("not a procedure name: " + ProcName);
      StoredProc_Procedure.Prepare();
    } catch (const std::exception&) {
      ShowMessage(wrongTarget);
      ProcRunResult = "N";
      StoredProc_Procedure.UnPrepare();
      return;
    }
    // The argument values go to the input parameters in order, bound as values; a
    // function's result and output parameters take none.
    if (QueryLines->Count() > 0) {
      int line = 0;
      for (int i = 0; i < StoredProc_Procedure.ParamCount(); ++i) {
        TParam& p = StoredProc_Procedure.Params[i];
        if (p.ParamType() != TParamType::ptInput && p.ParamType() != TParamType::ptInputOutput &&
            p.ParamType() != TParamType::ptUnknown)
          continue;
        p.SetAsString((*QueryLines)[line++]);
      }
    }
    StoredProc_Procedure.ExecProc();
    ProcRunResult = "Y";
    StoredProc_Procedure.UnPrepare();
  } catch (const Exception& e) {
    const AnsiString note = TransactionNoteAfter(e);
    ShowMessage("Message     :" + e.Message + (note.empty() ? AnsiString() : "\r\n" + note));
    ProcRunResult = "N";
    StoredProc_Procedure.UnPrepare();
  }
}

// ---------------------------------------------------------------- row counts

AnsiString TDataModule_Quarrymind::IsMySqlDriver() const { return qm::core::CountsAsMySql(DriverName) ? "Y" : "N"; }

bool TDataModule_Quarrymind::IsConnected() const {
  if (!CurrentDatabaseNode || !ScheduleForm) return false;
  TDatabase* db = ScheduleForm->Session_Quarrymind.FindDatabase(CurrentDatabaseNode->Text());
  return db && db->Connected();
}

namespace {

// The table name as SQL, quoted with the driver's identifier quote (a schema only
// where the kind's tree names one).
AnsiString QuotedTableName(const AnsiString& database, qm::core::DbKind kind, const AnsiString& name) {
  TDatabase& db = ScheduleForm->Session_Quarrymind.OpenDatabase(database);
  TTable table;
  table.SetSessionName("SessionDB");
  table.SetDatabaseName(database);
  const qm::core::TableName parts = qm::core::SplitTableName(kind, Trim(name));
  table.SetQualifiedName(parts.schema, parts.table);
  return table.QuotedTableName(db);
}

}  // namespace

int64_t TDataModule_Quarrymind::CountRows(TTreeNode* database, const TStringList& lines) {
  const qm::ui::BusyCursor busy;
  CountFailure = 0;
  CountErrorShown = false;
  CountAsRead = false;
  const int savedCountSqlText = CountSqlText;
  Query_DataCnt.Close();
  TraceCode = "PDS_120001";
  struct Finally {
    TDataModule_Quarrymind& dm;
    int saved;
    ~Finally() {
      dm.Query_DataCnt.Close();
      dm.CountSqlText = saved;
      if (ScheduleForm) ScheduleForm->RunStepCode = "";
    }
  } finally{*this, savedCountSqlText};
  if (!database || lines.Count() == 0) {
    CountFailure = 1;
    return -1;
  }
  qm::core::RecordCountRequest request;
  request.lines = lines.Items();
  request.statement = CountSqlText != 0 || BeginsWithSelectWord(lines[0]);
  request.driverName = DriverName;
  const AnsiString databaseName = database->Text();
  const qm::core::DbKind kind = DatabaseKind(DriverName);
  const AnsiString table = lines[0];
  request.quotedTable = [databaseName, kind, table] { return QuotedTableName(databaseName, kind, table); };
  request.prepare = [databaseName](TQuery& q) { q.SetDatabaseName(databaseName); };
  request.built = [this](const TQuery& q) { QueryLines->Assign(q.SQL.Lines()); };
  request.step = [this](const char* code) { TraceCode = code; };
  qm::core::RecordCountRules rules;
  rules.mode = 'P';
  // A second way only on a live connection of another kind than MySQL.
  rules.retry = [this](bool mysqlTable) { return !mysqlTable && IsConnected(); };
  rules.engineFailure = [this](const EDBEngineError& e) {
    if (!IsConnected()) {
      for (const TDBError& err : e.ErrorList()) ShowMessage(EngineErrorText(err) + "\r\n" + TraceCode);
    } else {
      const AnsiString note = TransactionNoteAfter(e);
      ShowMessage("Message     :" + e.Message + " " + TraceCode + (note.empty() ? AnsiString() : "\r\n" + note));
    }
    CountErrorShown = true;
  };
  const qm::core::RecordCountResult r = qm::core::CountRecords(Query_DataCnt, request, rules);
  if (r.failed) CountFailure = 1;
  CountAsRead = r.asRead;
  return r.count;
}

// ---------------------------------------------------------------- disconnect

bool TDataModule_Quarrymind::Disconnect(const AnsiString& ending) {
  if (CurrentDatabaseNode) {
    if (ScheduleForm) {
      if (TDatabase* db = ScheduleForm->Session_Quarrymind.FindDatabase(CurrentDatabaseNode->Text())) {
        if (!EndUserTransaction(*db, ending.empty() ? SJ("切断") : ending)) return false;
        if (db->Connected()) db->Close();
      }
    }
    CurrentDatabaseNode->DeleteChildren();
  }
  if (!Quarrymind) return true;
  ClearAnalyzeGrid();
  Quarrymind->MemoDataCnt.SetText("");
  Quarrymind->EditTblViewName.SetText("");
  return true;
}
