#pragma once
// What the MariaDB driver's files share: the connection's settings from its data source,
// errors, and the connection and cursor classes. Only this folder includes it.
#include <mysql.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Driver.h"

namespace qm::db::mariadb {

// Where and how to connect, from the data source's entries and the login
// (MariaDbSettings.cpp). Text in the client library's terms: UTF-8 for what the login
// gives, the entries' bytes as the file holds them.
struct Settings {
  std::string host;  // empty: the client library's default (localhost)
  unsigned port = 0;
  std::string socket;
  bool tcp = false;  // TCPIP: over TCP even to localhost
  std::string database;
  std::string user;
  std::string password;  // wiped with the settings
  std::string initStatement;
  unsigned connectTimeout = 0;
  unsigned readTimeout = 0;
  unsigned writeTimeout = 0;
  // SSL: set only where the data source gives them.
  std::string sslKey, sslCert, sslCa, sslCaPath, sslCipher, sslCrl, sslCrlPath, tlsVersion, tlsPeerFp, tlsPeerFpList,
      tlsKeyPassword, serverKey, pluginDir;
  bool sslVerify = false;
  bool forceTls = false;
  bool readMyCnf = false;  // USE_MYCNF: the [odbc] group of the option files
  Settings() = default;
  Settings(const Settings&) = default;
  Settings& operator=(const Settings&) = default;
  ~Settings();
};

// The settings of a login to dsn: the data source's entries, the login's user and
// password (CP932) where given. Refuses (EDBEngineError, 08001) an entry about where or
// how safely to connect that the driver cannot honour.
Settings ReadSettings(const AnsiString& dsn, const AnsiString& user, const AnsiString& password);

// A new client library handle with the settings applied, connected; raises the login's
// failure (08001 for the client library's own, the server's SQLSTATE otherwise).
MYSQL* Open(const Settings& s);

// The client library's numbers of a connection that is gone.
bool IsLostConnection(unsigned number);

// The error the handle reports, as the program raises it: the server's SQLSTATE (class
// 08 for a lost connection), number and words in CP932.
TDBError ErrorOf(MYSQL* m);
TDBError ErrorOfStatement(MYSQL_STMT* st);

class MariaConnection;

// The rows of a statement: its first result that has columns, streamed, then every
// later result read. Once the connection is needed for another statement, the rest is
// read into the cursor's own memory (Spill).
class MariaCursor final : public DriverCursor {
 public:
  MariaCursor(MariaConnection& c, bool program);
  ~MariaCursor() override;
  MariaCursor(const MariaCursor&) = delete;
  MariaCursor& operator=(const MariaCursor&) = delete;

  const std::vector<ColumnDesc>& Columns() const override { return columns_; }
  int64_t RowsAffected() const override { return affected_; }
  int64_t ResultRows() const override { return -1; }
  bool FetchRow(RowWriter& row) override;
  void FinishRead() override;

  // Reads the results up to the first that has columns (or the last). Raises a
  // statement's error.
  void Start();
  // The rest of the rows into memory, and every later result read: the connection is
  // free after it. An error is kept for the row where it came.
  void Spill() noexcept;
  // The connection goes: nothing more is read.
  void Abandon() noexcept;
  // Every row read into memory now (a read-only run reads whole); raises an error there.
  void ReadWhole();

 private:
  enum class Shape : uint8_t { kPlain, kDate, kBinary, kBit };
  void Describe();
  void AddValue(size_t col, std::string_view v, RowWriter& row);
  // The streamed result has ended: every later result read, the statement complete.
  void EndOfResult();
  void DrainLater();
  [[noreturn]] void Fail();

  MariaConnection* c_;
  MYSQL* m_;
  bool program_;  // a statement of the program's own
  MYSQL_RES* res_ = nullptr;
  std::vector<ColumnDesc> columns_;
  std::vector<Shape> shapes_;
  std::vector<TFieldType> types_;
  int64_t affected_ = -1;
  bool done_ = false;
  // Spilled rows: each value's length (-1: NULL) in order, the bytes one after another.
  bool spilled_ = false;
  std::string spillBytes_;
  std::vector<int64_t> spillLengths_;
  size_t spillAt_ = 0;      // next length
  size_t spillByte_ = 0;    // next byte
  std::exception_ptr spillError_;
  std::string text_;
};

// A statement prepared on the server, its values bound each run (long ones sent in
// pieces with mysql_stmt_send_long_data).
class MariaStatement final : public DriverStatement {
 public:
  MariaStatement(MariaConnection& c, const AnsiString& sql);
  ~MariaStatement() override;
  int64_t Execute(const std::vector<BoundValue>& params) override;

 private:
  MariaConnection& c_;
  MYSQL_STMT* st_ = nullptr;
};

class MariaConnection final : public DriverConnection {
 public:
  explicit MariaConnection(Settings settings);
  ~MariaConnection() override;

  std::unique_ptr<DriverCursor> Execute(const AnsiString& sql, const std::vector<BoundValue>& params) override;
  std::unique_ptr<DriverCursor> Read(const AnsiString& sql, const std::vector<BoundValue>& params,
                                     const ReadOptions& options) override;
  std::vector<AnsiString> TableNames(const AnsiString& pattern, bool systemTables) override;
  ProcedureDesc DescribeProcedure(const AnsiString& name) override;
  BoundValue CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) override;
  AnsiString IdentifierQuote() override { return "`"; }
  bool IsDead() override { return dead_; }
  void Cancel() override;
  bool SetAutoCommit(bool on) override;
  void EndTransaction(bool commit) override;
  bool TransactionOpen() override;
  bool SessionHoldsTransaction() override;
  TransactionState StateOfTransaction() override;
  TransactionEnd TakeTransactionEnd() override;
  std::unique_ptr<DriverStatement> Prepare(const AnsiString& sql) override;
  bool TakesTextInPieces() override { return true; }
  long ServerVersion() override { return version_; }
  void ExecuteSeveral(const AnsiString& sql, int& ran) override;

  // What the cursors and statements ask of their connection.
  MYSQL* Handle() const { return m_; }
  // Before anything is sent: a streamed result still open is read into its cursor.
  void Free();
  void Streaming(MariaCursor* c) { streaming_ = c; }
  void NotStreaming(MariaCursor* c) {
    if (streaming_ == c) streaming_ = nullptr;
  }
  // A statement's last result has been read (failed: it ended in an error).
  void Completed(bool program, bool failed);
  // Raises the handle's error; a lost connection is remembered. The statement's other
  // conditions follow the error where the server lists any (SHOW WARNINGS).
  [[noreturn]] void RaiseLast(bool program);
  // The handle's error with the statement's other conditions after it (SHOW WARNINGS,
  // where the server keeps them); a lost connection is noted.
  std::vector<TDBError> Conditions();
  [[noreturn]] void RaiseStatement(MYSQL_STMT* st);
  void CheckAlive();
  // What the server's last packet tells of the session's transaction.
  void Track();
  // The text of a value in a statement: NULL, a quoted text, X'..' for bytes.
  std::string Literal(const BoundValue& v);

 private:
  std::unique_ptr<MariaCursor> Send(const AnsiString& sql, bool program);
  std::unique_ptr<MariaCursor> SendUtf8(std::string_view utf8, const AnsiString& cp932, bool program);
  void Begin(const AnsiString& sql, bool program);
  std::string WithValues(const AnsiString& sql, const std::vector<BoundValue>& params);
  unsigned Status() const;
  // The first value of each row of the program's own query.
  std::vector<std::vector<BoundValue>> Rows(const std::string& utf8sql);
  void RunOwn(const std::string& utf8sql);

  Settings settings_;
  MYSQL* m_ = nullptr;
  unsigned long threadId_ = 0;
  long version_ = 0;
  bool dead_ = false;
  bool autoCommit_ = true;
  MariaCursor* streaming_ = nullptr;
  // What is set for the next transaction alone, as the session tracker last said it
  // ("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE;"); empty: nothing.
  std::string pending_;
  // The user's statement running: whether a transaction was open before it, and whether
  // its first word is ROLLBACK (how an end it makes is told).
  bool openBefore_ = false;
  bool rollbackWord_ = false;
  bool userRunning_ = false;
  TransactionEnd end_ = TransactionEnd::kNone;
  // Cancel: a statement is on the server; the connection KILL QUERY goes through.
  std::atomic<bool> running_{false};
  std::mutex cancelLock_;
  MYSQL* killer_ = nullptr;
  friend class MariaCursor;
  friend class MariaStatement;
};

}  // namespace qm::db::mariadb
