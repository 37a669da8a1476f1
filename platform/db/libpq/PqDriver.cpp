// The PostgreSQL driver over libpq: a UTF-8 session, text converted to CP932 at this
// boundary; the user's text sent as it stands with the simple query protocol, its rows
// streamed in single-row mode; the program's own statements with "?" for their values,
// bound as $1, $2, ... and never spliced.
#include "platform/db/libpq/PqDriver.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/SqlText.h"
#include "platform/db/ValueText.h"
#include "platform/db/odbc/OdbcDriver.h"
#include "platform/rtl/Secret.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db {
namespace {

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// PostgreSQL's type numbers (pg_type.oid) the rows are described by.
enum : Oid {
  kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26,
  kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
  kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700,
};

ColumnDesc DescribeColumn(const PGresult* r, int col) {
  ColumnDesc d;
  d.name = qm::rtl::Utf8ToCp932(PQfname(r, col));
  const int mod = PQfmod(r, col);
  switch (PQftype(r, col)) {
    case kInt2: d.type = TFieldType::ftSmallint; d.size = 5; break;
    case kInt4: case kOid: d.type = TFieldType::ftInteger; d.size = 10; break;
    case kInt8: d.type = TFieldType::ftLargeint; d.size = 19; break;
    case kFloat4: d.type = TFieldType::ftFloat; d.size = 7; break;
    case kFloat8: d.type = TFieldType::ftFloat; d.size = 15; break;
    case kNumeric:
      d.type = TFieldType::ftBCD;
      d.size = mod >= 4 ? ((mod - 4) >> 16) & 0xFFFF : 28;
      d.decimals = mod >= 4 ? (mod - 4) & 0xFFFF : 6;
      break;
    case kDate: d.type = TFieldType::ftDate; d.size = 10; break;
    case kTime: case kTimeTz: d.type = TFieldType::ftTime; d.size = 8; break;
    case kTimestamp: case kTimestampTz: d.type = TFieldType::ftDateTime; d.size = 26; break;
    case kBytea: d.type = TFieldType::ftBlob; d.size = 0x7FFFFFFF; break;
    case kText: d.type = TFieldType::ftMemo; d.size = 8190; break;
    case kVarchar: case kBpchar: d.size = mod >= 4 ? mod - 4 : 255; break;
    case kName: d.size = 63; break;
    default: d.size = 255; break;
  }
  return d;
}

// The server's or libpq's words, without the line break libpq ends them with.
AnsiString Words(const char* utf8) {
  std::string_view v = utf8 ? utf8 : "";
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
  return qm::rtl::Utf8ToCp932(v);
}

const AnsiString& LostWords() { return SJ("PostgreSQLサーバーとの接続が切れました: "); }

// A failed result as one record: the server's SQLSTATE, and its words as psql shows
// them (the message, DETAIL, HINT, the line and position of a syntax error).
TDBError ErrorOf(PGconn* c, const PGresult* r) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const char* words = r ? PQresultErrorMessage(r) : nullptr;
  if (!words || !*words) words = PQerrorMessage(c);
  if (PQstatus(c) == CONNECTION_BAD && (!state || std::strncmp(state, "08", 2) != 0))
    return TDBError("08S01", 0, LostWords() + Words(words));
  return TDBError(state && *state ? state : "HY000", 0, Words(words));
}

[[noreturn]] void RaiseConnection(PGconn* c) { throw EDBEngineError({ErrorOf(c, nullptr)}); }

// The libpq parameters of a login, each a separate key and value.
struct LoginParams {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  void Set(const std::string& key, std::string value) {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) {
        qm::rtl::WipeSecret(values[i]);
        values[i] = std::move(value);
        return;
      }
    keys.push_back(key);
    values.push_back(std::move(value));
  }
  bool Has(const std::string& key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
  ~LoginParams() {
    for (auto& v : values) qm::rtl::WipeSecret(v);
  }
};

// The first of the data source's entries that is set, in the given order of names.
bool Entry(const AnsiString& dsn, std::initializer_list<const char*> names, AnsiString& value) {
  for (const char* n : names)
    if (DataSourceEntry(dsn, n, value)) return true;
  return false;
}


// A statement of the program's own with "?" for its values, as the server takes it: each
// "?" outside quotes and comments numbered $1, $2, ...; count is set to their number.
std::string NumberedMarkers(const AnsiString& sql, size_t* count) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::PostgreSql);
  std::string out;
  out.reserve(sql.size() + 16);
  size_t n = 0;
  for (size_t pos = 0, end = 0; pos < sql.size(); pos = end) {
    const Piece piece = scanner.Next(sql, pos, end);
    if (end <= pos) end = pos + 1;
    if (piece != Piece::Other) {
      out.append(sql, pos, end - pos);
      continue;
    }
    for (size_t i = pos; i < end; ++i) {
      if (sql[i] == '?') {
        out += '$';
        out += std::to_string(++n);
      } else {
        out += sql[i];
      }
    }
  }
  *count = n;
  return qm::rtl::Cp932ToUtf8(out);
}

// A statement's values as libpq takes them: text in UTF-8, binary values as their bytes.
struct ParamValues {
  std::vector<std::string> data;
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;

  explicit ParamValues(const std::vector<BoundValue>& params) : data(params.size()) {
    values.resize(params.size(), nullptr);
    lengths.resize(params.size(), 0);
    formats.resize(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
      const BoundValue& p = params[i];
      if (p.isNull) continue;
      AnsiString whole;
      const AnsiString* text = &p.text;
      if (p.source) {
        whole.reserve(p.source->Size());
        p.source->Rewind();
        for (std::string_view piece; !(piece = p.source->Next()).empty();) whole.append(piece);
        text = &whole;
      }
      if (p.binary) {
        if (!ParseBinaryText(*text, data[i]))
          throw EDatabaseError("Parameter " + IntToStr(static_cast<int>(i + 1)) +
                               ": a binary value must be written \\x and hex digits, as it is read");
        formats[i] = 1;
      } else {
        data[i] = qm::rtl::Cp932ToUtf8(*text);
      }
      values[i] = data[i].c_str();
      lengths[i] = static_cast<int>(data[i].size());
    }
  }
};

class PqConnection;

// The rows of a statement as the server streams them (single-row mode): its first result
// that has columns. Rows are handed out as they come; the results after that set, and
// what is left when the cursor is dropped, are read to the end of the statement, so that
// it runs once to its end as it would under psql. Another statement on the connection
// while rows are still coming takes the rest into the cursor first (Detach).
class PqCursor final : public DriverCursor {
 public:
  // whole: the statement's results are read to its end here, as psql reads them;
  // otherwise its rows come as the server sends them.
  PqCursor(PqConnection& c, bool shapeDates, bool ownReadOnly, bool whole);
  ~PqCursor() override;
  PqCursor(const PqCursor&) = delete;
  PqCursor& operator=(const PqCursor&) = delete;

  const std::vector<ColumnDesc>& Columns() const override { return columns_; }
  int64_t RowsAffected() const override { return affected_; }
  int64_t ResultRows() const override { return resultRows_; }
  bool FetchRow(RowWriter& row) override;
  void FinishRead() override;

  // Reads the rest of the statement into the cursor, so that the connection is free.
  void Detach() noexcept;
  // The connection goes, and the statement with it: nothing more is read.
  void Orphan() {
    rows_.clear();
    live_ = false;
    c_ = nullptr;
  }

 private:
  void Begin();
  // The next result of the statement; null at its end, when the connection is idle.
  Result Next();
  void Take(Result r);
  void ReadRest(bool keepRows);
  void End();
  void Write(const PGresult* r, int row, RowWriter& out);

  PqConnection* c_;
  bool shapeDates_;
  bool ownReadOnly_;
  bool live_ = true;      // results are still coming on the connection
  bool setEnded_ = false;  // the result set's rows have all come
  std::vector<ColumnDesc> columns_;
  std::vector<TFieldType> dates_;  // per column: a date type to shape, or ftUnknown
  std::deque<Result> rows_;        // results with rows not handed out yet
  int nextInResult_ = 0;           // the next row of rows_.front()
  std::vector<TDBError> failure_;  // the statement's error, raised after the rows before it
  std::vector<std::string> tags_;  // the command tags of its results
  int64_t affected_ = -1;
  int64_t resultRows_ = -1;
  std::string text_;
};

class PqConnection final : public DriverConnection {
 public:
  PqConnection(const AnsiString& dsn, const AnsiString& user, const AnsiString& password);
  ~PqConnection() override {
    if (active_) active_->Orphan();
    if (cancel_) PQfreeCancel(cancel_);
    if (c_) PQfinish(c_);
  }
  PqConnection(const PqConnection&) = delete;
  PqConnection& operator=(const PqConnection&) = delete;

  // The statement's results read whole as it runs, as psql reads them: nothing of it is
  // held on the server while its rows are looked at.
  std::unique_ptr<DriverCursor> Execute(const AnsiString& sql, const std::vector<BoundValue>& params) override {
    return Run(sql, params, false, false, false);
  }

  std::unique_ptr<DriverCursor> Read(const AnsiString& sql, const std::vector<BoundValue>& params,
                                     const ReadOptions& options) override {
    if (!options.readOnly) return Run(sql, params, false, options.inBlocks, false);
    // A transaction open cannot be made read-only for one statement; none of the
    // program's own is opened inside it.
    if (Status() != PQTRANS_IDLE)
      throw EDBEngineError(
          {TDBError("25001", 0, "A read-only run cannot join the transaction the session holds open")});
    Own("BEGIN READ ONLY");
    try {
      return Run(sql, params, true, options.inBlocks, true);
    } catch (...) {
      EndReadOnly();
      throw;
    }
  }

  std::vector<AnsiString> TableNames(const AnsiString& pattern, bool systemTables) override {
    AnsiString sql =
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v', 'm', 'f', 'p') AND n.nspname <> 'information_schema' "
        "AND n.nspname !~ '^pg_toast' AND n.nspname !~ '^pg_temp_'";
    sql += systemTables ? "" : " AND n.nspname <> 'pg_catalog'";
    std::vector<BoundValue> values;
    if (!pattern.empty()) {
      sql += " AND c.relname LIKE ?";
      values.push_back({false, pattern});
    }
    sql += " ORDER BY n.nspname, c.relname";
    std::vector<AnsiString> names;
    for (auto& row : Rows(sql, values)) names.push_back(row[0].text);
    return names;
  }

  ProcedureDesc DescribeProcedure(const AnsiString& name) override;
  BoundValue CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) override;
  AnsiString IdentifierQuote() override { return "\""; }
  bool IsDead() override { return PQstatus(c_) == CONNECTION_BAD; }
  void Cancel() override {
    char why[256];
    if (cancel_) PQcancel(cancel_, why, sizeof why);
  }
  bool SetAutoCommit(bool on) override {
    if (!on) {
      Own("BEGIN");
    } else if (!autoCommit_ && Status() != PQTRANS_IDLE) {
      Own("COMMIT");
    }
    autoCommit_ = on;
    return true;
  }
  void EndTransaction(bool commit) override {
    if (autoCommit_ || Status() == PQTRANS_IDLE) return;
    Own(commit ? "COMMIT" : "ROLLBACK");
    if (!autoCommit_) Own("BEGIN");
  }
  bool TransactionOpen() override { return Status() != PQTRANS_IDLE; }
  TransactionState StateOfTransaction() override {
    switch (Status()) {
      case PQTRANS_IDLE: return TransactionState::kNone;
      case PQTRANS_INERROR: return TransactionState::kAborted;
      default: return TransactionState::kOpen;
    }
  }
  TransactionEnd TakeTransactionEnd() override { return std::exchange(end_, TransactionEnd::kNone); }
  std::unique_ptr<DriverStatement> Prepare(const AnsiString& sql) override;

  // What the cursors ask of their connection.
  PGconn* Handle() const { return c_; }
  void Forget(PqCursor* cursor) {
    if (active_ == cursor) active_ = nullptr;
  }
  // The statement's results have all been read: how it ended the transaction open
  // before it, told by its results' command tags; the COMMIT of an aborted transaction
  // is its rollback and fails so.
  void StatementEnded(const std::vector<std::string>& tags, bool failed);
  void EndReadOnly() noexcept {
    try {
      if (!IsDead() && Status() != PQTRANS_IDLE) Own("ROLLBACK");
    } catch (...) {
      // The statement's own outcome is the one reported.
    }
  }
  // Notices of the last statement, as warnings (SQLSTATE, the server's words).
  const std::vector<TDBError>& Warnings() const { return notices_; }

  // Runs one statement of the program's own (no values, no rows) at once.
  void Own(const char* sql) {
    Idle();
    Result r(PQexec(c_, sql));
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw EDBEngineError({ErrorOf(c_, r.get())});
  }

  // Sends a statement: the user's text as it stands, or with values (or a read-only run
  // of the program's own) one statement through the extended protocol. Rows then come
  // one result each.
  void Send(const AnsiString& sql, const std::vector<BoundValue>& params, bool oneStatement, bool stream) {
    Idle();
    notices_.clear();
    before_ = PQtransactionStatus(c_);
    ending_ = EndingOf(sql);
    if (sql.find('\0') != AnsiString::npos)
      throw EDBEngineError({TDBError("22021", 0, SJ("文の中にNUL文字があるため送れません。"))});
    int sent;
    if (params.empty() && !oneStatement) {
      const std::string text = qm::rtl::Cp932ToUtf8(sql);
      sent = PQsendQuery(c_, text.c_str());
    } else {
      size_t markers = 0;
      const std::string text = params.empty() ? qm::rtl::Cp932ToUtf8(sql) : NumberedMarkers(sql, &markers);
      if (markers != params.size())
        throw EDatabaseError("The statement has " + IntToStr(static_cast<int64_t>(markers)) + " markers for " +
                             IntToStr(static_cast<int64_t>(params.size())) + " values");
      const ParamValues values(params);
      sent = PQsendQueryParams(c_, text.c_str(), static_cast<int>(params.size()), nullptr, values.values.data(),
                               values.lengths.data(), values.formats.data(), 0);
    }
    if (!sent) RaiseConnection(c_);
    if (stream) PQsetSingleRowMode(c_);
  }

 private:
  // stream: the rows come one at a time as the server sends them (single-row mode).
  std::unique_ptr<DriverCursor> Run(const AnsiString& sql, const std::vector<BoundValue>& params, bool oneStatement,
                                    bool stream, bool ownReadOnly) {
    Send(sql, params, oneStatement, stream);
    return std::make_unique<PqCursor>(*this, true, ownReadOnly, !stream);
  }

  // The transaction's state after the statements sent so far; rows still coming are
  // read into their cursor first, so that the server has told it.
  PGTransactionStatusType Status() {
    Idle();
    return PQtransactionStatus(c_);
  }
  void Idle() {
    if (active_) active_->Detach();
  }

  // Values of the rows of one of the program's own reads, as CP932 text.
  std::vector<std::vector<BoundValue>> Rows(const AnsiString& sql, const std::vector<BoundValue>& params) {
    struct Collect final : RowWriter {
      std::vector<BoundValue> values;
      void AddNull() override { values.push_back({}); }
      void AddText(std::string_view t) override { values.push_back({false, qm::rtl::Utf8ToCp932(t)}); }
    } row;
    auto cursor = Run(sql, params, true, false, false);
    std::vector<std::vector<BoundValue>> rows;
    while (cursor->FetchRow(row)) rows.push_back(std::exchange(row.values, {}));
    return rows;
  }

  static void OnNotice(void* self, const PGresult* r) {
    auto* c = static_cast<PqConnection*>(self);
    if (c->notices_.size() >= 100) return;
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    c->notices_.emplace_back(state ? state : "01000", 0, Words(PQresultErrorMessage(r)));
  }

  friend class PqCursor;
  PGconn* c_ = nullptr;
  PGcancel* cancel_ = nullptr;
  PqCursor* active_ = nullptr;  // the cursor whose results are still coming
  bool autoCommit_ = true;
  PGTransactionStatusType before_ = PQTRANS_IDLE;  // before the last statement sent
  Ending ending_ = Ending::kNone;                  // what the last statement's words end
  TransactionEnd end_ = TransactionEnd::kNone;
  std::vector<TDBError> notices_;
  std::vector<std::pair<AnsiString, AnsiString>> procedures_;  // a name as given, as it is called
};

// ---------------------------------------------------------------- PqCursor

PqCursor::PqCursor(PqConnection& c, bool shapeDates, bool ownReadOnly, bool whole)
    : c_(&c), shapeDates_(shapeDates), ownReadOnly_(ownReadOnly) {
  c.active_ = this;
  try {
    Begin();
    if (whole && live_) {
      ReadRest(true);
      End();
      resultRows_ = 0;
      for (const Result& r : rows_) resultRows_ += PQntuples(r.get());
    }
  } catch (...) {
    c.Forget(this);
    c_ = nullptr;
    throw;
  }
}

PqCursor::~PqCursor() {
  if (!c_ || !live_) return;
  try {
    ReadRest(false);
  } catch (...) {
    // A read given up: the statement has run to its end all the same.
  }
  c_->Forget(this);
}

Result PqCursor::Next() {
  PGconn* h = c_->Handle();
  for (;;) {
    Result r(PQgetResult(h));
    if (!r) return r;
    switch (PQresultStatus(r.get())) {
      case PGRES_COPY_IN:
        // The program sends no data of its own: the COPY fails with these words.
        PQputCopyEnd(h, "COPY FROM STDIN is not run by Quarrymind: use the CSV import");
        continue;
      case PGRES_COPY_OUT: {
        char* buf = nullptr;
        while (PQgetCopyData(h, &buf, 0) > 0) PQfreemem(buf);
        continue;
      }
      default:
        return r;
    }
  }
}

// Up to the first result with columns, or the statement's end.
void PqCursor::Begin() {
  std::vector<std::string> tags;
  for (;;) {
    Result r = Next();
    if (!r) break;
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR) {
      failure_.push_back(ErrorOf(c_->Handle(), r.get()));
      break;
    }
    if ((s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) && PQnfields(r.get()) > 0) {
      for (int i = 0; i < PQnfields(r.get()); ++i) {
        columns_.push_back(DescribeColumn(r.get(), i));
        const TFieldType t = columns_.back().type;
        dates_.push_back(shapeDates_ && (t == TFieldType::ftDate || t == TFieldType::ftTime ||
                                         t == TFieldType::ftDateTime)
                             ? t
                             : TFieldType::ftUnknown);
      }
      Take(std::move(r));
      return;
    }
    tags.emplace_back(PQcmdStatus(r.get()));
    if (affected_ < 0 && *PQcmdTuples(r.get())) affected_ = std::strtoll(PQcmdTuples(r.get()), nullptr, 10);
  }
  // No rows: the rest of the statement is read now, and its error raised.
  tags_ = std::move(tags);
  ReadRest(false);
  End();
}

void PqCursor::Take(Result r) {
  if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
    setEnded_ = true;
    tags_.emplace_back(PQcmdStatus(r.get()));
  }
  if (PQntuples(r.get()) > 0) rows_.push_back(std::move(r));
}

// The rest of the statement's results: the set's rows kept (keepRows) or dropped, then
// every later result read, the first error kept.
void PqCursor::ReadRest(bool keepRows) {
  while (live_) {
    Result r = Next();
    if (!r) {
      live_ = false;
      break;
    }
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR) {
      if (failure_.empty()) failure_.push_back(ErrorOf(c_->Handle(), r.get()));
      continue;
    }
    if (!setEnded_ && !columns_.empty() && (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK)) {
      if (keepRows && failure_.empty()) {
        Take(std::move(r));
      } else if (s == PGRES_TUPLES_OK) {
        setEnded_ = true;
        tags_.emplace_back(PQcmdStatus(r.get()));
      }
      continue;
    }
    if (s != PGRES_SINGLE_TUPLE) tags_.emplace_back(PQcmdStatus(r.get()));
  }
  if (c_->active_ == this) c_->active_ = nullptr;
  c_->StatementEnded(tags_, !failure_.empty());
  if (ownReadOnly_) {
    ownReadOnly_ = false;
    c_->EndReadOnly();
  }
}

void PqCursor::Detach() noexcept {
  try {
    ReadRest(true);
  } catch (const EDBEngineError& e) {
    if (failure_.empty()) failure_ = e.ErrorList();
  } catch (...) {
  }
}

// The statement has ended: its error, if any, is raised now.
void PqCursor::End() {
  if (!failure_.empty()) throw EDBEngineError(std::exchange(failure_, {}));
}

void PqCursor::Write(const PGresult* r, int row, RowWriter& out) {
  const int n = PQnfields(r);
  for (int col = 0; col < n; ++col) {
    if (PQgetisnull(r, row, col)) {
      out.AddNull();
      continue;
    }
    const std::string_view v(PQgetvalue(r, row, col), static_cast<size_t>(PQgetlength(r, row, col)));
    const TFieldType date = static_cast<size_t>(col) < dates_.size() ? dates_[col] : TFieldType::ftUnknown;
    if (date == TFieldType::ftUnknown) {
      out.AddText(v);
      continue;
    }
    text_.clear();
    AppendDateTimeText(v, date, text_);
    out.AddText(text_);
  }
}

bool PqCursor::FetchRow(RowWriter& row) {
  while (rows_.empty() && live_ && !setEnded_ && failure_.empty()) {
    Result r = Next();
    if (!r) {
      ReadRest(false);  // the end: nothing more comes
      break;
    }
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) {
      Take(std::move(r));
    } else if (s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR) {
      failure_.push_back(ErrorOf(c_->Handle(), r.get()));
    } else {
      tags_.emplace_back(PQcmdStatus(r.get()));
    }
  }
  if (!rows_.empty()) {
    const PGresult* r = rows_.front().get();
    Write(r, nextInResult_++, row);
    if (nextInResult_ >= PQntuples(r)) {
      rows_.pop_front();
      nextInResult_ = 0;
    }
    return true;
  }
  if (live_) ReadRest(false);
  End();
  return false;
}

void PqCursor::FinishRead() {
  rows_.clear();
  nextInResult_ = 0;
  if (live_) ReadRest(false);
  End();
}

// ---------------------------------------------------------------- PqConnection

PqConnection::PqConnection(const AnsiString& dsn, const AnsiString& user, const AnsiString& password) {
  LoginParams p;
  AnsiString v;
  if (Entry(dsn, {"Servername", "Server"}, v)) p.Set("host", qm::rtl::Cp932ToUtf8(v));
  if (Entry(dsn, {"Port"}, v)) p.Set("port", qm::rtl::Cp932ToUtf8(v));
  if (Entry(dsn, {"Database"}, v)) p.Set("dbname", qm::rtl::Cp932ToUtf8(v));
  if (!user.empty())
    p.Set("user", qm::rtl::Cp932ToUtf8(user));
  else if (Entry(dsn, {"Username", "UID"}, v))
    p.Set("user", qm::rtl::Cp932ToUtf8(v));
  {
    AnsiString secret;
    qm::rtl::WipeOnExit<AnsiString> wipe(secret);
    if (!password.empty()) {
      p.Set("password", qm::rtl::Cp932ToUtf8(password));
    } else if (Entry(dsn, {"Password", "PWD"}, secret)) {
      p.Set("password", qm::rtl::Cp932ToUtf8(secret));
    }
  }
  if (Entry(dsn, {"SSLmode", "SSLMode"}, v) && !v.empty()) p.Set("sslmode", qm::rtl::Cp932ToUtf8(v));
  if (Entry(dsn, {"KeepaliveTime"}, v) && !v.empty()) p.Set("keepalives_idle", qm::rtl::Cp932ToUtf8(v));
  if (Entry(dsn, {"KeepaliveInterval"}, v) && !v.empty()) p.Set("keepalives_interval", qm::rtl::Cp932ToUtf8(v));
  // The data source's own libpq options, each as a parameter of its own.
  if (Entry(dsn, {"pqopt"}, v) && !v.empty()) {
    char* why = nullptr;
    const std::string text = qm::rtl::Cp932ToUtf8(v);
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &why);
    if (!options) {
      const AnsiString words = Words(why ? why : "");
      if (why) PQfreemem(why);
      throw EDBEngineError({TDBError(
          "08001", 0, SJ("データソースのpqoptの設定を読めないため接続しません: ") + words)});
    }
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (o->val) p.Set(o->keyword, o->val);
    PQconninfoFree(options);
  }
  // Dead peers found by TCP keepalives; a server that takes the connection and never
  // answers ends the login in time.
  if (!p.Has("keepalives_idle")) p.Set("keepalives_idle", "30");
  if (!p.Has("keepalives_interval")) p.Set("keepalives_interval", "10");
  if (!p.Has("connect_timeout")) p.Set("connect_timeout", std::to_string(LoginTimeout()));
  // The session's text is UTF-8, converted here.
  p.Set("client_encoding", "UTF8");
  std::vector<const char*> keys, values;
  for (size_t i = 0; i < p.keys.size(); ++i) {
    keys.push_back(p.keys[i].c_str());
    values.push_back(p.values[i].c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  c_ = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!c_) throw EDBEngineError({TDBError("HY001", 0, "libpq could not start a connection")});
  if (PQstatus(c_) != CONNECTION_OK) {
    TDBError e("08001", 0, Words(PQerrorMessage(c_)));
    PQfinish(c_);
    c_ = nullptr;
    throw EDBEngineError({std::move(e)});
  }
  PQsetNoticeReceiver(c_, &PqConnection::OnNotice, this);
  cancel_ = PQgetCancel(c_);
  // The data source's statements run at connect.
  if (Entry(dsn, {"ConnSettings"}, v) && !v.empty()) {
    try {
      const std::string text = qm::rtl::Cp932ToUtf8(v);
      Result r(PQexec(c_, text.c_str()));
      const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
      if (s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE) throw EDBEngineError({ErrorOf(c_, r.get())});
    } catch (...) {
      PQfreeCancel(cancel_);
      cancel_ = nullptr;
      PQfinish(c_);
      c_ = nullptr;
      throw;
    }
  }
}

void PqConnection::StatementEnded(const std::vector<std::string>& tags, bool failed) {
  if (before_ == PQTRANS_IDLE) return;
  // ROLLBACK TO a savepoint has the tag of a ROLLBACK: a transaction ended where none is
  // open after the statement, or one was begun again after its end.
  const bool idle = PQtransactionStatus(c_) == PQTRANS_IDLE;
  size_t last = tags.size();
  if (!idle) {
    for (size_t i = tags.size(); i-- > 0;)
      if (tags[i] == "BEGIN" || tags[i] == "START TRANSACTION") {
        last = i;
        break;
      }
    if (last == tags.size()) return;
  }
  TransactionEnd end = TransactionEnd::kNone;
  for (size_t i = 0; i < last; ++i) {
    if (tags[i] == "COMMIT") end = TransactionEnd::kCommitted;
    if (tags[i] == "ROLLBACK") end = TransactionEnd::kRolledBack;
  }
  if (end == TransactionEnd::kNone && idle && (failed || !tags.empty())) end = TransactionEnd::kRolledBack;
  if (end == TransactionEnd::kNone) return;
  end_ = end;
  before_ = PQTRANS_IDLE;
  if (end == TransactionEnd::kRolledBack && ending_ == Ending::kCommit && !failed)
    throw EDBEngineError({TDBError(
        "40000", 0,
        SJ("トランザクションはそれより前のエラーで中断していたため、サーバーはこの文をROLLBACKとして実行しました"
           "（psqlの表示もROLLBACKです）。トランザクションの変更はすべて取り消され、何もコミットされていません。"))});
}

// A statement of the program's own run again and again with new values: bound each time,
// nothing of it kept in the session.
class PqStatement final : public DriverStatement {
 public:
  PqStatement(PqConnection& c, AnsiString sql) : c_(c), sql_(std::move(sql)) {}
  int64_t Execute(const std::vector<BoundValue>& params) override {
    auto cursor = c_.Read(sql_, params, ReadOptions{});
    cursor->FinishRead();
    return cursor->RowsAffected();
  }

 private:
  PqConnection& c_;
  AnsiString sql_;
};

std::unique_ptr<DriverStatement> PqConnection::Prepare(const AnsiString& sql) {
  return std::make_unique<PqStatement>(*this, sql);
}

ProcedureDesc PqConnection::DescribeProcedure(const AnsiString& name) {
  ProcedureDesc desc;
  desc.name = name;
  AnsiString schema, proc = name;
  if (const auto dot = name.rfind('.'); dot != AnsiString::npos) {
    schema = LowerCase(name.substr(0, dot));
    proc = name.substr(dot + 1);
  }
  proc = LowerCase(proc);
  // The routine the name calls: the visible one, or the one of the schema named.
  const auto found = Rows(
      "SELECT p.prokind, n.nspname, p.proname, "
      "coalesce(array_to_string(p.proargmodes, ','), ''), p.pronargs, "
      "coalesce(array_to_string(coalesce(p.proallargtypes, p.proargtypes::oid[]), ','), '') "
      "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
      "WHERE p.proname = ? AND (? = '' AND pg_catalog.pg_function_is_visible(p.oid) OR n.nspname = ?) "
      "ORDER BY p.oid LIMIT 1",
      {{false, proc}, {false, schema}, {false, schema}});
  if (found.empty()) throw EDBEngineError({TDBError("42883", 0, "Stored procedure not found: " + name)});
  const auto& row = found[0];
  desc.isFunction = row[0].text != "p";
  AnsiString call = "\"";
  for (const AnsiString* part : {&row[1].text, &row[2].text}) {
    for (char ch : *part) {
      call += ch;
      if (ch == '"') call += '"';
    }
    call += part == &row[1].text ? "\".\"" : "\"";
  }
  std::erase_if(procedures_, [&](const auto& p) { return p.first == name; });
  procedures_.emplace_back(name, call);
  std::vector<AnsiString> modes, types;
  auto split = [](const AnsiString& s, std::vector<AnsiString>& out) {
    size_t at = 0;
    while (at < s.size()) {
      size_t comma = s.find(',', at);
      if (comma == AnsiString::npos) comma = s.size();
      out.push_back(s.substr(at, comma - at));
      at = comma + 1;
    }
  };
  split(row[3].text, modes);
  split(row[5].text, types);
  for (size_t i = 0; i < types.size(); ++i) {
    const AnsiString mode = i < modes.size() ? modes[i] : "i";
    if (mode == "t") continue;  // a column of the rows a function returns
    ProcParamDesc p;
    p.name = "$" + IntToStr(static_cast<int64_t>(i + 1));
    p.direction = mode == "o" ? TParamType::ptOutput : mode == "b" ? TParamType::ptInputOutput : TParamType::ptInput;
    const long oid = std::strtol(types[i].c_str(), nullptr, 10);
    p.type = oid == kInt2 ? TFieldType::ftSmallint
             : oid == kInt4 ? TFieldType::ftInteger
             : oid == kInt8 ? TFieldType::ftLargeint
             : oid == kFloat4 || oid == kFloat8 ? TFieldType::ftFloat
             : oid == kNumeric ? TFieldType::ftBCD
             : oid == kDate ? TFieldType::ftDate
             : oid == kTimestamp || oid == kTimestampTz ? TFieldType::ftDateTime
             : oid == kBytea ? TFieldType::ftBlob
             : TFieldType::ftString;
    desc.params.push_back(std::move(p));
  }
  // The names the routine gives its parameters.
  const auto names = Rows(
      "SELECT coalesce(array_to_string(p.proargnames, ',', ''), '') FROM pg_catalog.pg_proc p "
      "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ? AND p.proname = ? "
      "ORDER BY p.oid LIMIT 1",
      {row[1], row[2]});
  if (!names.empty()) {
    std::vector<AnsiString> given;
    split(names[0][0].text, given);
    size_t k = 0;
    for (size_t i = 0; i < types.size() && k < desc.params.size(); ++i) {
      if ((i < modes.size() ? modes[i] : AnsiString("i")) == "t") continue;
      if (i < given.size() && !given[i].empty()) desc.params[k].name = given[i];
      ++k;
    }
  }
  return desc;
}

BoundValue PqConnection::CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) {
  AnsiString callee;
  for (const auto& p : procedures_)
    if (p.first == desc.name) callee = p.second;
  if (callee.empty()) {
    DescribeProcedure(desc.name);
    callee = procedures_.back().second;
  }
  // A function is read with SELECT and its inputs; a procedure is CALLed with every
  // parameter, its outputs answered as one row.
  AnsiString sql = desc.isFunction ? "SELECT " + callee + "(" : "CALL " + callee + "(";
  std::vector<BoundValue> sent;
  for (size_t i = 0; i < desc.params.size(); ++i) {
    if (desc.isFunction && desc.params[i].direction == TParamType::ptOutput) continue;
    sql += sent.empty() ? "?" : ", ?";
    sent.push_back(i < values.size() ? values[i] : BoundValue{});
  }
  sql += ")";
  const auto rows = Rows(sql, sent);
  if (desc.isFunction) return rows.empty() || rows[0].empty() ? BoundValue{} : rows[0][0];
  size_t col = 0;
  for (size_t i = 0; i < desc.params.size() && i < values.size(); ++i) {
    if (desc.params[i].direction == TParamType::ptInput) continue;
    if (!rows.empty() && col < rows[0].size()) values[i] = rows[0][col];
    ++col;
  }
  return {};
}

class PqDriver final : public Driver {
 public:
  std::vector<DataSourceDesc> DataSources() override {
    std::vector<DataSourceDesc> out = ListedDataSources();
    std::erase_if(out, [](const DataSourceDesc& d) { return LibraryOfDriver(d.driverName) != DataSourceLibrary::kPostgres; });
    return out;
  }
  std::unique_ptr<DriverConnection> Connect(const AnsiString& dataSource, const AnsiString& user,
                                            const AnsiString& password) override {
    return std::make_unique<PqConnection>(dataSource, user, password);
  }
};

}  // namespace

std::shared_ptr<Driver> MakePqDriver() { return std::make_shared<PqDriver>(); }

}  // namespace qm::db
