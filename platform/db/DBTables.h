#pragma once
// The class library's database components over our driver interface (ODBC underneath):
// sessions, databases, queries, tables, stored procedures and data sources.
//
// Sessions are found by name: "SessionDB" is a TSession object owned by the schedule
// window; "" and "Default" name the default session (Session()). A dataset's
// DatabaseName names a TDatabase of its session, or else an alias, for which the
// session opens one temporary database on first use and keeps it open.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DBErrors.h"
#include "platform/db/Driver.h"
#include "platform/db/RowBuffer.h"
#include "platform/db/Waiting.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/StringList.h"

class TSession;
class TDatabase;
class TDBDataSet;
class TDataSource;

// ---------------------------------------------------------------- parameters

class TParam {
 public:
  TParam(AnsiString name, TParamType type) : name_(std::move(name)), type_(type) {}
  const AnsiString& Name() const { return name_; }
  TParamType ParamType() const { return type_; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t) { dataType_ = t; }
  bool IsNull() const { return value_.isNull; }
  bool Bound() const { return bound_; }
  AnsiString AsString() const { return value_.text; }
  void SetAsString(const AnsiString& v);
  int AsInteger() const;  // 0 when NULL; EConvertError for other text
  void SetAsInteger(int v);
  void Clear();  // NULL, still bound
  const qm::db::BoundValue& Value() const { return value_; }
  void SetValue(const qm::db::BoundValue& v);

 private:
  AnsiString name_;
  TParamType type_;
  TFieldType dataType_ = TFieldType::ftUnknown;
  bool bound_ = false;
  qm::db::BoundValue value_;
};

class TParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // EDatabaseError "List index out of bounds (i)" outside 0..Count-1.
  TParam& Items(int i);
  const TParam& Items(int i) const;
  TParam& operator[](int i) { return Items(i); }
  const TParam& operator[](int i) const { return Items(i); }
  TParam* FindParam(const AnsiString& name);         // case-insensitive
  TParam& ParamByName(const AnsiString& name);        // EDatabaseError when missing
  TParam& Add(const AnsiString& name, TParamType type);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

// ---------------------------------------------------------------- fields

class TField {
 public:
  TField(TDBDataSet* owner, int index, qm::db::ColumnDesc desc);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const AnsiString& FieldName() const { return desc_.name; }
  // The field name unless a label was set.
  const AnsiString& DisplayLabel() const { return label_.empty() ? desc_.name : label_; }
  void SetDisplayLabel(const AnsiString& label) { label_ = label; }
  TFieldType DataType() const { return desc_.type; }
  int Size() const { return desc_.size; }
  int Index() const { return index_; }

  // Of the current record. Dates read "yyyy/mm/dd hh:nn:ss" (a date column "yyyy/mm/dd",
  // a time "hh:nn:ss"), with the server's fraction of a second when it is not zero, its
  // zone and era, and "infinity" as it is; floating numbers read their shortest exact
  // decimal, other numbers the server's digits; binary values "\x" and hex digits; NULL
  // reads "" (AsInteger 0).
  bool IsNull() const;
  AnsiString AsString() const;  // CP932: characters it cannot hold read "?"
  // The same; *lost is increased by the number of characters that became "?", so a
  // caller that writes the value somewhere can tell the user what was lost.
  AnsiString AsString(size_t* lost) const;
  // The value as the server sent it (UTF-8), for showing it; "" when NULL.
  std::string DisplayText() const;
  // The same text, for writers that keep characters CP932 cannot hold (spreadsheet
  // cells): UTF-8, dates and binaries in the same forms as AsString; "" when NULL.
  std::string AsUtf8() const { return DisplayText(); }
  int AsInteger() const;  // EConvertError when the text is no integer
  int64_t AsLargeInt() const;  // the same for 64-bit integers
  double AsFloat() const;
  // Only while a table appends a record; EDatabaseError otherwise.
  void SetAsString(const AnsiString& v);
  void SetAsInteger(int v);
  void Clear();

 private:
  TDBDataSet* owner_;
  int index_;
  qm::db::ColumnDesc desc_;
  AnsiString label_;
};

class TFields {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // EDatabaseError "List index out of bounds (i)" outside 0..Count-1.
  TField& operator[](int i);
  const TField& operator[](int i) const;
  TField* FindField(const AnsiString& name);  // case-insensitive, nullptr when missing

 private:
  friend class TDBDataSet;
  std::vector<std::unique_ptr<TField>> items_;
};

// ---------------------------------------------------------------- data sources

enum class TDataSetState { dsInactive, dsBrowse, dsInsert };

// Hears of a data source's dataset: opened or closed, its rows changed, the current record moved.
class TDataLink {
 public:
  virtual ~TDataLink() = default;
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled() {}
};

class TDataSource {
 public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDBDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDBDataSet* dataSet);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

 private:
  friend class TDBDataSet;
  enum class Event { Active, Changed, Scrolled };
  void Notify(Event e);
  TDBDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
};

// ---------------------------------------------------------------- datasets

// Base of TQuery and TTable: a result read into a compact row buffer.
class TDBDataSet {
 public:
  TDBDataSet();
  virtual ~TDBDataSet();
  TDBDataSet(const TDBDataSet&) = delete;
  TDBDataSet& operator=(const TDBDataSet&) = delete;

  const AnsiString& SessionName() const { return sessionName_; }
  void SetSessionName(const AnsiString& name);    // closes the dataset first
  const AnsiString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const AnsiString& name);   // closes the dataset first

  void Open();
  void Close();  // discards a record being appended
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  // Navigation. Eof is true on an empty result and after Next on the last record;
  // Bof after First and after Prior on the first record.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty();
  // Fetches every row to count them (EDatabaseError when closed).
  int RecordCount();
  // Ends the read of an output that has what it needs: the rows not fetched yet are
  // computed without being kept, so the statement runs to its end, and an error at any of
  // them is raised here; the dataset then ends where the rows it holds end. Closed without
  // it, a dataset read in blocks drops them as a read that failed (qm::db::ReadOptions).
  void FinishRead();
  int RecNo() const { return Active() && !rows_.RowCount() ? 0 : current_ + 1; }  // 1-based
  void SetRecNo(int recNo);

  TFields Fields;
  int FieldCount() const { return Fields.Count(); }
  TField& FieldByName(const AnsiString& name);  // EDatabaseError when missing
  TField* FindField(const AnsiString& name) { return Fields.FindField(name); }
  // A record being appended holds changes (TTable).
  bool Modified() const { return state_ == TDataSetState::dsInsert && pendingModified_; }

  // Row access for a grid, without moving the current record. Row indexes from 0.
  int FetchedRowCount() const { return rows_.RowCount(); }
  bool AllRowsFetched() const { return !cursor_; }
  // Fetches until row index `row` is held or the result ends; true when it exists.
  bool FetchTo(int row);
  // Hands every row not fetched yet to out, in order and without keeping it, calling
  // rowEnd after each; the rows held stay as they are. For an output that reads the
  // rest of a result once; the dataset then ends where the rows it holds end.
  int64_t ReadRemaining(qm::db::RowWriter& out, const std::function<void()>& rowEnd);
  // The number of rows of the whole result when it is known: the driver's count where it
  // read the result whole, else once the result has ended, the rows held and those
  // ReadRemaining handed on; -1 otherwise (also when closed).
  int64_t KnownRecordCount() const;
  bool CellIsNull(int row, int col) const;
  AnsiString CellText(int row, int col) const;  // CP932
  // The server's text of a cell (UTF-8), valid until the rows change; "" when NULL.
  std::string_view CellDisplayText(int row, int col) const;
  size_t BufferBytes() const { return rows_.BytesUsed(); }

  // The database the open dataset runs on (nullptr when closed).
  TDatabase* Database() const { return database_; }

  // A catalog read of the program's own (the tree, definitions, item lists): while the
  // session holds the user's transaction, it runs on the database's catalog connection
  // (TDatabase::RunCatalog), never inside that transaction.
  bool CatalogRead = false;
  // The open dataset reads on that connection, apart from the user's transaction.
  bool ReadApart() const { return apart_; }

 protected:
  // Runs the dataset's statement on an open connection.
  virtual std::unique_ptr<qm::db::DriverCursor> OpenCursor(TDatabase& db) = 0;
  // Opens the dataset on a cursor with a result set: its rows read whole into the
  // dataset's buffer unless StreamsRows.
  void OpenOn(TDatabase& db, std::unique_ptr<qm::db::DriverCursor> cursor);
  // The rows are read as the dataset is walked, by an output that reads the result to its
  // end in one pass (ReadOptions::inBlocks); otherwise the whole result is read at open.
  virtual bool StreamsRows() const { return false; }
  virtual void BeforeClose() {}
  // Posts or drops a record being appended before the dataset moves (TTable).
  virtual void CheckBrowseMode() {}
  // The value of column col of the current record (or of the record being appended), as
  // CP932, and, for display, as the server's UTF-8 text. False when NULL.
  bool CurrentValue(int col, AnsiString& out) const;
  bool CurrentDisplayValue(int col, std::string& out) const;
  void CheckActive() const;
  void CheckInactiveFor(const char* what) const;
  TDatabase& OpenDatabaseForUse();
  // Runs a statement that gives rows as CatalogRead says: on the catalog connection
  // while the user's transaction is open, on the session's otherwise.
  template <class F>
  auto RunRead(TDatabase& db, F&& work, bool probe = true)
      -> decltype(work(std::declval<qm::db::DriverConnection&>()));
  void NotifySources(int event);
  TSession& FindSessionOrRaise() const;

  // Record being appended (TTable).
  void StartInsert();
  void EndInsert(bool keepRow);
  std::vector<qm::db::BoundValue> pending_;
  std::vector<bool> pendingAssigned_;
  bool pendingModified_ = false;
  TDataSetState state_ = TDataSetState::dsInactive;

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDatabase;
  void DetachFromDatabase();  // the database closed under us
  bool FetchOne();
  int64_t ReadRemainingInBatches(qm::db::RowWriter& out, const std::function<void()>& rowEnd);
  void SetCurrent(int row);

  AnsiString sessionName_;
  AnsiString databaseName_;
  TDatabase* database_ = nullptr;
  // A read failed: a lost connection is closed, the catalog one alone for a read apart.
  void ReadFailed(const EDBEngineError& e);
  std::unique_ptr<qm::db::DriverCursor> cursor_;
  bool apart_ = false;  // ReadApart
  qm::db::RowBuffer rows_;
  int64_t handedOn_ = 0;  // rows ReadRemaining passed on without keeping them
  int current_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::vector<TDataSource*> sources_;
};

// Lines of a query's statement; any change closes the query first.
class TSQLLines {
 public:
  explicit TSQLLines(class TQuery* owner) : owner_(owner) {}
  int Count() const { return lines_.Count(); }
  const AnsiString& Strings(int i) const { return lines_.Strings(i); }
  const AnsiString& operator[](int i) const { return lines_.Strings(i); }
  int Add(const AnsiString& s);
  void Clear();
  void Assign(const TStringList& list);
  void SetText(const AnsiString& text);
  // The statement as one text sent as it stands, its line breaks its own (one line here).
  void SetStatement(const AnsiString& text);
  // The same, the text moved in, not copied: TakeStatement hands it back.
  void SetStatement(AnsiString&& text);
  // The statement SetStatement set, moved out; the lines are left empty. Empty when the
  // lines are the text.
  AnsiString TakeStatement();
  // The text sent: the statement as set, else every line followed by CR LF.
  AnsiString Text() const { return exact_ ? lines_.Strings(0) : lines_.Text(); }
  // The statement SetStatement set, not copied; null when the lines are the text.
  const AnsiString* Statement() const { return exact_ ? &lines_.Strings(0) : nullptr; }
  const TStringList& Lines() const { return lines_; }

 private:
  void Changing();
  void Changed();
  class TQuery* owner_;
  TStringList lines_;
  bool exact_ = false;
};

class TQuery : public TDBDataSet {
 public:
  TQuery() : SQL(this) {}
  // The statement. Changing it closes the query; with ParamCheck on, ":name" markers
  // (outside quotes and comments, not "::") become Params, in order of appearance.
  TSQLLines SQL;
  bool ParamCheck = true;
  TParams Params;
  // How Open reads the rows: by default every row is read into the query at open, as the
  // server sends it; in blocks (an output that writes every row) they stream as the query
  // is read on; see qm::db::ReadOptions, also for read-only runs (the program's own runs
  // around the user's statement).
  qm::db::ReadOptions Reading;
  // False: ExecSQL (ExecOrOpen, Open) sends its statement on the connection as the last use left it, not
  // asking the driver first whether the connection still lives. For statements run one
  // after another, as a client runs a file's: one sent on a connection lost since the
  // one before fails with the loss, and the next use connects anew.
  bool ProbeConnection = true;
  // Runs a statement that returns no rows.
  void ExecSQL();
  // Runs the text, without parameters, as a statement file's piece of several statements
  // (DriverConnection::ExecuteSeveral): ran, the statements that ran before one failed.
  void ExecSeveral(int& ran);
  // Runs the statement once: true with the query open on its rows when it returned a
  // result set; false, the query closed and RowsAffected set, when it returned none.
  bool ExecOrOpen();
  // Rows changed by the last ExecSQL; -1 when the driver does not say.
  int RowsAffected() const { return rowsAffected_; }
  // The exact text sent to the driver and the values bound to it.
  AnsiString StatementText(std::vector<qm::db::BoundValue>* values) const;

 protected:
  std::unique_ptr<qm::db::DriverCursor> OpenCursor(TDatabase& db) override;
  bool StreamsRows() const override { return Reading.inBlocks; }

 private:
  friend class TSQLLines;
  void SqlChanged();
  int rowsAffected_ = -1;
};

// The rows of one table by name. The name is quoted with the driver's identifier quote
// (platform/db/Identifiers.h); a name given as "schema.table" is split at its first ".".
class TTable : public TDBDataSet {
 public:
  const AnsiString& TableName() const { return tableName_; }
  // The schema SetQualifiedName gave (empty for SetTableName's names).
  const AnsiString& SchemaName() const { return schemaName_; }
  void SetTableName(const AnsiString& name);  // closes the table first
  // The table `name` of `schema` (none when empty), each quoted whole: a "." in either
  // is part of that name. Closes the table first.
  void SetQualifiedName(const AnsiString& schema, const AnsiString& name);
  // Posts or drops a record being appended (dropped when nothing was assigned), then
  // starts a new one at the end of the rows.
  void Append();
  // Inserts the record being appended through a prepared INSERT with bound values
  // (only the fields assigned); EDBEngineError when the server refuses it. A binary
  // field takes the text it reads as ("\x" and hex); EDatabaseError for other text.
  void Post();
  void Cancel();
  // Posts a pending record as Append does, then reads the rows again.
  void Refresh();
  // The SQL text used for a name (the SELECT and the INSERT).
  AnsiString QuotedTableName(TDatabase& db) const;

 protected:
  std::unique_ptr<qm::db::DriverCursor> OpenCursor(TDatabase& db) override;
  void BeforeClose() override;

 private:
  void CheckBrowseMode() override;
  AnsiString tableName_;
  AnsiString schemaName_;
  bool qualified_ = false;  // schemaName_ and tableName_ are whole names
};

// A stored procedure or function called by name.
class TStoredProc {
 public:
  TStoredProc() = default;
  ~TStoredProc();
  TStoredProc(const TStoredProc&) = delete;
  TStoredProc& operator=(const TStoredProc&) = delete;

  const AnsiString& SessionName() const { return sessionName_; }
  void SetSessionName(const AnsiString& name) { Close(); sessionName_ = name; }
  const AnsiString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const AnsiString& name) { Close(); databaseName_ = name; }
  const AnsiString& StoredProcName() const { return procName_; }
  void SetStoredProcName(const AnsiString& name) { Close(); UnPrepare(); procName_ = name; }

  // Reads the parameters from the catalog: Params hold the declared parameters in
  // order; a function's return value is the last entry, of type ptResult.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return prepared_; }
  TParams Params;
  int ParamCount() const { return Params.Count(); }
  // Calls it with the input values; output and result params receive their values.
  // PostgreSQL procedures run as "CALL name(...)", everything else as "{call ...}".
  void ExecProc();
  void Close() {}

 private:
  AnsiString sessionName_;
  AnsiString databaseName_;
  AnsiString procName_;
  bool prepared_ = false;
  qm::db::ProcedureDesc desc_;
};

// ---------------------------------------------------------------- databases and sessions

class TDatabase {
 public:
  TDatabase();
  ~TDatabase();
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  const AnsiString& SessionName() const { return sessionName_; }
  void SetSessionName(const AnsiString& name);
  const AnsiString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const AnsiString& name);  // closes it first
  const AnsiString& AliasName() const { return aliasName_; }
  void SetAliasName(const AnsiString& name);     // closes it first
  // "USER NAME=" and "PASSWORD=" lines used at the next open.
  TStringList Params;
  bool LoginPrompt = false;  // there is no login dialog; kept for the callers that set it

  // SQLConnect to the alias's data source with the user and password of Params.
  void Open();
  // Closes every dataset on it, then the connection. A temporary database is freed.
  void Close();
  // False once the layer has closed the connection, also after it was found lost, and
  // when the driver knows the connection is broken.
  bool Connected() const { return connection_ != nullptr && !connection_->IsDead(); }
  void SetConnected(bool on) { on ? Open() : Close(); }
  bool Temporary() const { return temporary_; }
  // The alias's driver name, from the session.
  AnsiString DriverName() const;

  // A transaction: autocommit off until Commit or Rollback. False (and nothing changes)
  // when the driver has no transactions; statements then commit one by one.
  bool StartTransaction();
  // Ends the transaction (also one the statements opened themselves) and turns
  // autocommit back on. A failed commit rolls back, then raises.
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_ && connection_ != nullptr; }
  // Whether a transaction is open on the connection, also one its statements began
  // (see DriverConnection::TransactionOpen); false when it is not connected.
  bool TransactionOpen();
  // DriverConnection::SessionHoldsTransaction; false when it is not connected.
  bool SessionHoldsTransaction();
  // DriverConnection::StateOfTransaction and TakeTransactionEnd; none when not connected.
  qm::db::TransactionState StateOfTransaction();
  qm::db::TransactionEnd TakeTransactionEnd();

  // The open connection; reconnects first when it was lost. EDatabaseError when closed.
  // With probe false, an open connection is taken as its last use left it, without
  // asking the driver whether it still lives (a round trip to the server on MariaDB's).
  qm::db::DriverConnection& Connection(bool probe = true);
  // Runs work on the connection (on the worker while the thread's waiter waits, see
  // platform/db/Waiting.h); a lost connection is closed so the next use reconnects.
  template <class F>
  auto Run(F&& work, bool probe = true) -> decltype(work(std::declval<qm::db::DriverConnection&>()));
  // Runs a catalog read of the program's own. While the session holds a transaction
  // (DriverConnection::SessionHoldsTransaction: the user's, or autocommit turned off),
  // it runs on a second connection of the same alias and login, opened on first need
  // and kept until the database closes, so that it takes no snapshot of the user's
  // transaction, stops no SET TRANSACTION the user sends in it after, and cannot fail
  // with it aborted; it then reads what is committed. *apart tells which one ran it. A
  // lost second connection is closed alone: the user's session stays as it is.
  template <class F>
  auto RunCatalog(F&& work, bool* apart = nullptr) -> decltype(work(std::declval<qm::db::DriverConnection&>()));
  // Whether the last catalog read ran on the second connection.
  bool CatalogReadApart() const { return catalogApart_; }
  // Datasets register while they are open on it.
  void Attach(TDBDataSet* ds);
  void Detach(TDBDataSet* ds);

 private:
  friend class TSession;
  friend class TDBDataSet;
  void DropConnection();
  void DropCatalogConnection();
  // The session's connection, or the catalog one while the session holds a transaction.
  qm::db::DriverConnection& CatalogConnection(bool& apart);
  void Unregister();
  AnsiString sessionName_;
  AnsiString databaseName_;
  AnsiString aliasName_;
  bool temporary_ = false;
  bool inTransaction_ = false;
  TSession* session_ = nullptr;  // registered in
  std::shared_ptr<qm::db::Driver> driver_;
  std::unique_ptr<qm::db::DriverConnection> connection_;
  std::unique_ptr<qm::db::DriverConnection> catalog_;  // RunCatalog's second connection
  bool catalogApart_ = false;
  std::vector<TDBDataSet*> datasets_;
};

class TSession {
 public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  const AnsiString& SessionName() const { return name_; }
  void SetSessionName(const AnsiString& name);
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }

  // Alias names in the drivers' order (ODBC: user data sources, then system ones).
  void GetAliasNames(TStringList& list);
  // The alias's driver name exactly as configured; EDBEngineError for an unknown alias.
  AnsiString GetAliasDriverName(const AnsiString& alias);
  // Table names of a database (a TDatabase name or an alias), opening it if needed; a
  // catalog read (TDatabase::RunCatalog).
  void GetTableNames(const AnsiString& databaseName, const AnsiString& pattern, bool extensions,
                     bool systemTables, TStringList& list);
  // The database of that name in this session, open or not; nullptr when none.
  TDatabase* FindDatabase(const AnsiString& name);
  // The database of that name, opened; for an alias a temporary one is made.
  TDatabase& OpenDatabase(const AnsiString& name);
  void CloseDatabase(TDatabase* db) { if (db) db->Close(); }
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  // The i-th database of the session, from 0 (nullptr outside 0..DatabaseCount-1).
  TDatabase* Databases(int i) const { return i >= 0 && i < DatabaseCount() ? databases_[i] : nullptr; }

  // The session of that name ("" and "Default": the default session), nullptr when none.
  static TSession* Find(const AnsiString& name);

 private:
  friend class TDatabase;
  void Register(TDatabase* db);
  void Unregister(TDatabase* db);
  void FreeTemporary(TDatabase* db);
  AnsiString name_;
  bool active_ = false;
  std::vector<TDatabase*> databases_;
  std::vector<std::unique_ptr<TDatabase>> temporaries_;
};

// The default session, named "Default".
TSession& Session();

// Finds the driver and data source of an alias; nullptr when no driver lists it.
std::shared_ptr<qm::db::Driver> DriverForAlias(const AnsiString& alias, AnsiString* driverName);

template <class F>
auto TDatabase::RunCatalog(F&& work, bool* apart) -> decltype(work(std::declval<qm::db::DriverConnection&>())) {
  bool away = false;
  qm::db::DriverConnection& c = CatalogConnection(away);
  if (apart) *apart = away;
  if (!away) return Run(std::forward<F>(work), false);
  try {
    return work(c);
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c.IsDead()) DropCatalogConnection();
    throw;
  }
}

template <class F>
auto TDBDataSet::RunRead(TDatabase& db, F&& work, bool probe)
    -> decltype(work(std::declval<qm::db::DriverConnection&>())) {
  apart_ = false;
  if (CatalogRead) return db.RunCatalog(std::forward<F>(work), &apart_);
  return db.Run(std::forward<F>(work), probe);
}

template <class F>
auto TDatabase::Run(F&& work, bool probe) -> decltype(work(std::declval<qm::db::DriverConnection&>())) {
  qm::db::DriverConnection& c = Connection(probe);
  try {
    return qm::db::RunWaiting(&c, [&]() { return work(c); });
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c.IsDead()) DropConnection();
    throw;
  }
}
