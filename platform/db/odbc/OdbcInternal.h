#pragma once
// What the ODBC driver's files share (OdbcDriver.cpp, OdbcOwnReads.cpp): text at the wide API, diagnostics, statement handles, the cursor
// over a statement's result, and the connection as the reads of its own see it. Only
// this folder includes it.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Driver.h"
#include "platform/db/ValueText.h"

namespace qm::db::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC's SQLWCHAR is UTF-16");

std::u16string Wide(const AnsiString& s);
inline SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }
// UTF-16 code units to CP932, ASCII copied directly.
void NarrowInto(const SQLWCHAR* p, size_t n, AnsiString& out);
AnsiString Narrow(const SQLWCHAR* p, size_t n);
// Code units before the first NUL, at most max.
size_t WideLength(const SQLWCHAR* p, size_t max);

inline bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }
// Every diagnostic record of a handle, record 1 until SQL_NO_DATA.
std::vector<TDBError> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE h);
[[noreturn]] void Raise(SQLSMALLINT type, SQLHANDLE h, const char* what);
void Check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE h, const char* what);
// A result column that is a table's own (its database, table and column named, as the
// MariaDB driver names them for a table's or a view's column), not an expression's.
bool IsTableColumn(SQLHSTMT st, SQLUSMALLINT col);

// The statement handles alive on each connection, so that another thread can cancel the
// one that runs (CancelStatements) while none is freed under it.
void NoteStatement(SQLHDBC dbc, SQLHSTMT st, bool alive);
// SQLCancel on every statement alive on dbc: the one that runs stops with the server's
// error; the others are not processing and take no effect from it (ODBC 3).
void CancelStatements(SQLHDBC dbc);

class Statement {
 public:
  explicit Statement(SQLHDBC dbc) : dbc_(dbc) {
    odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    NoteStatement(dbc_, h_, true);
  }
  ~Statement() {
    if (!h_) return;
    NoteStatement(dbc_, h_, false);
    SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT h() const { return h_; }
  void Check(SQLRETURN r, const char* what) const { odbc::Check(r, SQL_HANDLE_STMT, h_, what); }

 private:
  SQLHDBC dbc_;
  SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// Parameter buffers; they live as long as the statement may read them.
struct ParamBuffers {
  std::vector<std::u16string> data;
  std::vector<std::string> bytes;  // binary values, and text bound narrow
  std::vector<SQLLEN> ind;
  explicit ParamBuffers(size_t n) : data(n), bytes(n), ind(n) {}
};

// What a connection's driver allows when rows are read.
struct CursorTraits {
  SQLUINTEGER getDataExtensions = 0;  // SQL_GETDATA_EXTENSIONS: how rows may be fetched
  // The driver may be asked for a bound value again with SQLGetData when it did not fit
  // its buffer, also on a row of a row array (the MariaDB driver overruns its own
  // buffers on a cut bound value and reads wrong rows after SQLSetPos).
  bool rereadSafe = false;
  // The driver reads a result whole as the statement runs and counts its rows
  // (SQLRowCount of a result set).
  bool countsWholeResults = false;
  bool narrowUtf8 = false;  // narrow text arrives as UTF-8 (see NarrowTextIsUtf8)
  bool narrowParams = false;  // narrow values are read as UTF-8 (see NarrowParamsAreUtf8)
  bool streamLongText = false;  // long texts go at execution in pieces (see StreamsLongText)
  qm::db::FloatStyle floats = qm::db::FloatStyle::kShortest;
};

// The rows of an executed statement: its first result that has columns, fetched into
// bound row arrays where the driver allows it.
class OdbcCursor : public DriverCursor {
 public:
  // With spare, a statement that sends no result set leaves its handle there for the
  // connection's next statement, its results closed and its values unbound.
  OdbcCursor(std::unique_ptr<Statement> st, std::unique_ptr<ParamBuffers> params, const CursorTraits& traits,
             std::unique_ptr<Statement>* spare = nullptr);

  const std::vector<ColumnDesc>& Columns() const override { return columns_; }
  int64_t RowsAffected() const override { return affected_; }
  int64_t ResultRows() const override { return resultRows_; }
  bool FetchRow(RowWriter& row) override;

  // For a statement run again and again for the same columns (a piece's SELECT): the
  // end of its rows closes them and keeps the handle, its bindings and row arrays, and
  // RunAgain runs sql on it anew.
  void KeepForRunningAgain() { keep_ = true; }
  void RunAgain(std::u16string& sql);

 private:
  static constexpr size_t kMaxRowsPerFetch = 1000;
  static constexpr size_t kRowArrayBytes = size_t{4} << 20;  // bound buffers of one cursor
  static constexpr SQLULEN kMaxFitChars = 2000;  // longer columns are not bound to fit
  static constexpr SQLULEN kLongBufferChars = 256;  // bound part of a longer column
  static constexpr SQLLEN kDateTextBytes = 64;  // "0044-03-15 03:04:05.123456+05:30 BC"

  // One column of the row arrays: values of `width` bytes each, with their indicators.
  // A column that is not bound is read with SQLGetData on its row.
  struct BoundColumn {
    bool bound = false;
    bool plain = false;  // narrow text handed on as it came
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> ind;
  };

  void EndOfRows();
  void BindColumns(SQLUINTEGER gd, bool rereadSafe);
  void Unbind();
  bool FetchBoundRow(RowWriter& row);
  void AddFloating(size_t col, double d, RowWriter& row);
  void AddValue(size_t col, std::string_view v, RowWriter& row);
  void ReadAgain(size_t rowInSet, size_t col, RowWriter& row);
  void ReadColumn(size_t index, RowWriter& row);

  std::unique_ptr<Statement> st_;
  std::unique_ptr<ParamBuffers> params_;
  qm::db::FloatStyle floats_ = qm::db::FloatStyle::kShortest;
  bool keep_ = false;   // the end of the rows keeps the handle (KeepForRunningAgain)
  bool ended_ = false;  // kept, and its rows have ended
  std::vector<BoundColumn> bound_;  // empty: every value is read with SQLGetData
  size_t rowArray_ = 1;
  SQLULEN rowsInSet_ = 0;
  size_t nextInSet_ = 0;
  size_t positioned_ = SIZE_MAX;  // row of the array SQLSetPos is on
  std::vector<SQLUSMALLINT> rowStatus_;
  std::vector<ColumnDesc> columns_;
  std::vector<SQLSMALLINT> readTypes_;  // the C type each column is read as
  std::vector<bool> single_;            // single precision, read as a double
  std::vector<bool> dateText_;          // a date or time, its text reshaped
  int64_t affected_ = -1;
  int64_t resultRows_ = -1;
  std::vector<SQLWCHAR> wide_;
  std::vector<char> bytes_;
  std::string utf8_;
  std::string text_;
};

// The server's engine as the connection learned it at login (SQL_DBMS_NAME): the one
// place a connection's reads ask what they run on. (The kind a data source is configured
// as, by its driver's name, is the program's: DatabaseKind in the core.)
enum class ServerKind { kOther, kMariaDb, kMySql };

// The connection as the reads of its own see it (OdbcConnection): its statements,
// autocommit and transactions through DriverConnection, and what the driver is.
class OdbcConnectionBase : public DriverConnection {
 public:
  SQLHDBC Handle() const { return dbc_; }
  const CursorTraits& Traits() const { return traits_; }
  bool AutoCommit() const { return autoCommit_; }
  ServerKind Server() const { return server_; }
  bool MySql() const { return server_ == ServerKind::kMariaDb || server_ == ServerKind::kMySql; }

 protected:
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool autoCommit_ = true;
  ServerKind server_ = ServerKind::kOther;
  CursorTraits traits_;
};

// How DriverConnection::Read carries out one statement; PlanRead chooses it.
enum class ReadStrategy {
  kWhole,            // as Execute runs it: the driver reads the result whole
  kWholeReadOnly,    // whole, in a read-only transaction of the connection's own
  kRefusedReadOnly,  // read-only inside the session's open transaction: refused (25001)
};

// What the plan asks of the connection and the statement, each only where its answer
// decides.
class ReadQuestions {
 public:
  virtual ~ReadQuestions() = default;
  // A transaction is open that the session made or the user's statements began.
  virtual bool InSessionTransaction() = 0;
};

ReadStrategy PlanRead(ServerKind server, const ReadOptions& options, ReadQuestions& ask);

// The reads a connection makes in a transaction of its own (OdbcOwnReads.cpp), and
// whether a transaction is open.
class OwnReads {
 public:
  explicit OwnReads(OdbcConnectionBase& c) : c_(c) {}
  OwnReads(const OwnReads&) = delete;
  OwnReads& operator=(const OwnReads&) = delete;

  // The strategies of PlanRead that read in a read-only transaction of its own
  // (kWholeReadOnly) or refuse to (kRefusedReadOnly).
  std::unique_ptr<DriverCursor> Read(ReadStrategy how, const AnsiString& sql, const std::vector<BoundValue>& params);
  // A transaction is open that the session made or the user's statements began.
  bool InSessionTransaction(bool autocommitOff = true);
  // The session's transaction as the server tells it, whatever autocommit is (see
  // InSessionTransaction for autocommitOff).
  TransactionState State(bool autocommitOff);
  // Ends the transaction the connection opened for a read of its own (nothing when none).
  void EndOwnTransaction(bool commit);

 private:
  void BeginOwn(bool readOnly);
  void EndOwn(bool commit, std::exception_ptr failure);
  void EndQuietly() noexcept;

  OdbcConnectionBase& c_;
  bool ownTransaction_ = false;  // Read began the open transaction
};

}  // namespace qm::db::odbc
