#pragma once
// The driver interface under the datasets. The ODBC driver implements it over a real
// driver manager; RecordingDriver implements it for database kinds that cannot run here.
// Drivers raise EDBEngineError for failures the database reports, EDatabaseError otherwise.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/DBErrors.h"
#include "platform/rtl/AnsiString.h"

enum class TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftBCD, ftBoolean,
  ftDate, ftTime, ftDateTime, ftMemo, ftBlob
};

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

namespace qm::db {

struct ColumnDesc {
  AnsiString name;
  TFieldType type = TFieldType::ftString;
  int size = 0;      // characters, or digits of a number
  int decimals = 0;
};

// Receives the values of one fetched row, column by column, as the server's text in
// UTF-8: dates and times in the shape of ValueText.h, floating numbers shortest, binary
// values as "\x" and hex.
class RowWriter {
 public:
  virtual ~RowWriter() = default;
  virtual void AddNull() = 0;
  virtual void AddText(std::string_view text) = 0;
};

// A text read from where it is kept a piece at a time as it is sent, never held whole:
// CP932 bytes, each piece ending where a character ends.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual size_t Size() const = 0;
  // Back to the first piece.
  virtual void Rewind() = 0;
  // The next piece, valid until the next call; empty after the last.
  virtual std::string_view Next() = 0;
};

// A value passed to or returned from the database as text. A binary value (binary set)
// is written as the rows show it, "\x" and hex, and bound as its bytes. A text may come
// from a source instead (text then empty): sent in pieces where the connection takes
// text so (DriverConnection::TakesTextInPieces), read whole first otherwise.
struct BoundValue {
  bool isNull = true;
  AnsiString text;
  bool binary = false;
  std::shared_ptr<TextSource> source = nullptr;
};

class DriverCursor {
 public:
  virtual ~DriverCursor() = default;
  // Empty when the statement returned no result set.
  virtual const std::vector<ColumnDesc>& Columns() const = 0;
  // Writes one row's values in column order; false after the last row.
  virtual bool FetchRow(RowWriter& row) = 0;
  // Rows changed by a statement without a result set; -1 when unknown.
  virtual int64_t RowsAffected() const = 0;
  // The number of rows of the result set when the driver knows it without their being
  // fetched (it read the whole result, or stored it on the server); -1 otherwise, as for
  // rows that stream (known only once they are read).
  virtual int64_t ResultRows() const { return -1; }
  // Ends a read that has what it needs: the rows not fetched yet are computed without
  // being handed out, so that the statement runs to its end, and an error at any of them
  // is raised here. FetchRow gives no rows after it. A cursor dropped before its last row
  // without it has ended a read that failed (see ReadOptions::inBlocks).
  virtual void FinishRead();
};

inline void DriverCursor::FinishRead() {
  struct Discard final : RowWriter {
    void AddNull() override {}
    void AddText(std::string_view) override {}
  } discard;
  while (FetchRow(discard)) {
  }
}

// How DriverConnection::Read runs a statement that gives rows.
struct ReadOptions {
  // Read through a cursor of the connection's own, a block of rows at a time, so that
  // memory stays flat however many rows there are. The cursor is held only while rows
  // are read: in a transaction of its own that ends with the last row (committed), or
  // inside the transaction the session holds open. An output that stops reading before
  // the last row because it has what it needs calls DriverCursor::FinishRead: the rest
  // is computed and committed, so the statement runs to its end as it would read whole,
  // and an error there is the output's. A cursor dropped before its end otherwise ends a
  // read that failed: its transaction is rolled back at once (inside the session's
  // transaction the cursor is closed and the transaction left as it is), and the rows
  // not read are never computed. Where the driver has no such cursors, or the statement
  // cannot be one (it is no single query, or writes in a WITH), the whole result is read
  // at once.
  // A driver whose rows stream (MariaDB's, over its client library: mysql_use_result)
  // reads every statement so, inBlocks or not, with no cursor or transaction of its own:
  // a streamed result holds its connection until the last row is read, so the
  // connection's next statement first reads the rest of it into the cursor's own memory.
  // FinishRead reads and drops the rest, and an error at any row is raised there.
  bool inBlocks = false;
  // A run the program makes for itself around the user's statement (a count, a second
  // read): in a read-only transaction, so that nothing it does can stay. A statement
  // that writes, also through a function it calls, is refused with SQLSTATE 25006
  // (EDBEngineError::RefusedAsWrite), and so is every statement while the session holds
  // a transaction open (SQLSTATE 25001), which cannot be made read-only for one
  // statement. Drivers without read-only transactions run it as it is.
  bool readOnly = false;
  // Dates and timestamps as the server's own text where the driver would rewrite them
  // (PostgreSQL), the columns keeping their names and types; only with inBlocks. A driver
  // that reads the server's text (MariaDB's text protocol) has nothing to do for it.
  bool serverDateText = false;
};

// A statement prepared once and run many times with new values.
class DriverStatement {
 public:
  virtual ~DriverStatement() = default;
  // Runs it with one value per "?"; the rows it changed, -1 when unknown.
  virtual int64_t Execute(const std::vector<BoundValue>& params) = 0;
};

struct ProcParamDesc {
  AnsiString name;
  TParamType direction = TParamType::ptInput;
  TFieldType type = TFieldType::ftString;
};

struct ProcedureDesc {
  AnsiString name;                    // as the caller gave it
  bool isFunction = false;            // has a return value
  std::vector<ProcParamDesc> params;  // declared order, without the return value
};

enum class TransactionState { kNone, kOpen, kAborted };
enum class TransactionEnd { kNone, kCommitted, kRolledBack };

class DriverConnection {
 public:
  virtual ~DriverConnection() = default;
  // Runs a statement exactly as given, "?" marking the bound values.
  virtual std::unique_ptr<DriverCursor> Execute(const AnsiString& sql, const std::vector<BoundValue>& params) = 0;
  // Runs a statement that gives rows as the options say; by default as Execute.
  virtual std::unique_ptr<DriverCursor> Read(const AnsiString& sql, const std::vector<BoundValue>& params,
                                             const ReadOptions& /*options*/) {
    return Execute(sql, params);
  }
  // Table names of the database, in the catalog's order; pattern empty = all.
  virtual std::vector<AnsiString> TableNames(const AnsiString& pattern, bool systemTables) = 0;
  // Raises EDBEngineError / EDatabaseError when the procedure is unknown.
  virtual ProcedureDesc DescribeProcedure(const AnsiString& name) = 0;
  // values: one per desc.params entry; outputs are written back. Returns the function result.
  virtual BoundValue CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) = 0;
  // The character(s) that quote identifiers, e.g. "\"" or "`"; empty when none.
  virtual AnsiString IdentifierQuote() = 0;
  // True when the connection is known to be broken.
  virtual bool IsDead() = 0;
  // Asks the server to stop the statement running on this connection; callable from
  // another thread while Execute, Read or a fetch waits on it. The statement then fails
  // with the server's error. Nothing happens when none runs.
  virtual void Cancel() {}
  // Autocommit off (a transaction runs until EndTransaction) or back on; false when the
  // driver has no transactions.
  virtual bool SetAutoCommit(bool on) { return on; }
  // Commits or rolls back the open transaction; nothing to do in autocommit mode.
  virtual void EndTransaction(bool /*commit*/) {}
  // Whether a transaction is open on the connection: the one SetAutoCommit(false) began,
  // or one its statements began themselves (BEGIN, START TRANSACTION). A server that
  // cannot say is taken to hold one; a driver without transactions holds none.
  virtual bool TransactionOpen() { return false; }
  // TransactionOpen, or the session's next statement opens one (MariaDB's autocommit
  // turned off by the user's statements).
  virtual bool SessionHoldsTransaction() { return TransactionOpen(); }
  // The server's word on the transaction: open, open but aborted by an error (PostgreSQL:
  // only its ROLLBACK ends it), or none.
  virtual TransactionState StateOfTransaction() {
    return TransactionOpen() ? TransactionState::kOpen : TransactionState::kNone;
  }
  // How the last of the statements run since the previous call ended a transaction that
  // was open before it (COMMIT, END, ROLLBACK, ABORT), kNone when none did: a COMMIT of a
  // transaction the server held aborted is a rollback (and fails, SQLSTATE 40000).
  virtual TransactionEnd TakeTransactionEnd() { return TransactionEnd::kNone; }
  // Prepares sql for repeated runs; by default each run is an Execute of the text.
  virtual std::unique_ptr<DriverStatement> Prepare(const AnsiString& sql);
  // Whether a long text value from a source (BoundValue::source) goes to the driver a
  // piece at a time as it is read, never held whole.
  virtual bool TakesTextInPieces() { return false; }
  // A text that may hold several statements, sent as one as the engine's client sends a
  // statement file's piece of them (MariaDB: several statements allowed for this text
  // alone; every other text goes as one statement). Each statement's result is read in
  // turn; the first that fails ends the text and its error is raised. ran: the
  // statements that ran before it (all of them when none failed). By default the text
  // runs as Execute runs it, as one statement.
  virtual void ExecuteSeveral(const AnsiString& sql, int& ran) {
    ran = 0;
    Execute(sql, {});
    ran = 1;
  }
  // The server's version as a versioned comment writes it (10.11.19 is 101119): the
  // MariaDB driver's, from the server's handshake; 0 when the connection does not know it.
  virtual long ServerVersion() { return 0; }
};

namespace detail {
class ExecuteEachTime : public DriverStatement {
 public:
  ExecuteEachTime(DriverConnection& c, AnsiString sql) : c_(c), sql_(std::move(sql)) {}
  int64_t Execute(const std::vector<BoundValue>& params) override {
    auto cursor = c_.Execute(sql_, params);
    return cursor ? cursor->RowsAffected() : -1;
  }

 private:
  DriverConnection& c_;
  AnsiString sql_;
};
}  // namespace detail

inline std::unique_ptr<DriverStatement> DriverConnection::Prepare(const AnsiString& sql) {
  return std::make_unique<detail::ExecuteEachTime>(*this, sql);
}

struct DataSourceDesc {
  AnsiString name;        // the alias
  AnsiString driverName;  // exactly as configured
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::vector<DataSourceDesc> DataSources() = 0;
  virtual std::unique_ptr<DriverConnection> Connect(const AnsiString& dataSource, const AnsiString& user,
                                                    const AnsiString& password) = 0;
};

// Seconds a login may wait for the server before it fails, on every connection; 30
// unless set otherwise (tests set less). At least 1.
void SetLoginTimeout(int seconds);
int LoginTimeout();

// The drivers the sessions see: the client libraries' drivers and the ODBC driver, which
// lists the data sources they do not serve; tests add doubles.
// An alias belongs to the first driver that lists it.
void AddDriver(std::shared_ptr<Driver> driver);
void RemoveDriver(const Driver* driver);
std::vector<std::shared_ptr<Driver>> Drivers();
// A connection to the data source through the driver that lists it; IM002 when none does.
std::unique_ptr<DriverConnection> ConnectDataSource(const AnsiString& dataSource, const AnsiString& user,
                                                    const AnsiString& password);

}  // namespace qm::db
