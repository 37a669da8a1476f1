// MariaDB's reads of every row, in pieces. The MariaDB driver holds a whole result in
// client memory, so such a read runs the statement once into a temporary table of the
// session's own, numbered in the statement's order, reads that table a piece at a time
// by its numbers and drops it. Check decides before the statement runs whether such a
// table holds every value exactly as the statement gives it; where it cannot, the
// statement is read whole (PlanRead).
#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "platform/db/SqlText.h"
#include "platform/db/odbc/OdbcInternal.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db::odbc {

namespace {

// A piece's rows are held whole by the driver: about kPieceBytes of values, never more
// than kMaxPieceRows rows; the first piece, whose rows are not measured yet, is small.
constexpr int64_t kFirstPieceRows = 1000;
constexpr int64_t kMinPieceRows = 100;
constexpr int64_t kMaxPieceRows = 50000;
constexpr int64_t kPieceBytes = int64_t{16} << 20;
constexpr int64_t kBytesPerValue = 16;  // what the driver keeps beside a value's bytes

// The column that numbers the rows; a statement with a column of that name is read whole.
const char* const kNumberColumn = "qm_rn";
// The temporary table's engine: Aria reads the rows back by their numbers from its page
// cache, where MyISAM reads each from its file (measured on 2,000,000 rows: the read
// back in a quarter to a third of MyISAM's time, the fill up to half as long again), and
// where the server's temporary space runs out it fails at once (1021, or 1034 at the
// first piece), where MyISAM waits for space to be freed for as long as it takes.
const char* const kEngine = "Aria";
// The most digits a DECIMAL column holds: a result described so may hold more.
constexpr int kMaxDecimalDigits = 65;
// @@sql_select_limit when it limits nothing.
const char* const kNoSelectLimit = "18446744073709551615";

// The first values of one row, as text.
struct Values : RowWriter {
  std::vector<AnsiString> values;
  void AddNull() override { values.emplace_back(); }
  void AddText(std::string_view t) override { values.emplace_back(t); }
};

std::vector<AnsiString> RowOf(OdbcConnectionBase& c, const AnsiString& sql) {
  Values row;
  auto cur = c.Execute(sql, {});
  if (!cur->FetchRow(row)) row.values.clear();
  return row.values;
}

// The conditions the statement left (SHOW WARNINGS: level, code, message as UTF-8).
std::vector<std::vector<AnsiString>> WarningsOf(OdbcConnectionBase& c) {
  std::vector<std::vector<AnsiString>> warnings;
  auto cur = c.Execute("SHOW WARNINGS", {});
  for (Values row; cur->FetchRow(row); row.values.clear()) warnings.push_back(row.values);
  return warnings;
}

// The session's count of the engines' transactions committed.
AnsiString CommitsOf(OdbcConnectionBase& c) {
  const std::vector<AnsiString> row = RowOf(c, "SHOW SESSION STATUS LIKE 'Handler_commit'");
  if (row.size() != 2 || row[1].empty()) throw EDatabaseError("The server gave no count of its commits");
  return row[1];
}

// A statement that leaves the given warnings as a statement's own, in their order: the
// first signalled in the innermost block, each later one resignalled by the exit handler
// of a block around it, which keeps those before it. A handler keeps one condition fewer
// than max_error_count (it drops the first), so the statement runs with room for one
// more than it raises; the session's limit holds again after it, and SHOW WARNINGS lists
// them all, as after the statement read whole. A note cannot be signalled (a signal is a
// warning or an error), and the server parses no more than kMaxRaised blocks: what is
// left out is counted in one more warning of the program's own, last. Empty when there
// is nothing to raise.
constexpr size_t kMaxRaised = 2000;
AnsiString RaisingWarnings(const std::vector<std::vector<AnsiString>>& warnings) {
  auto signal = [](const AnsiString& code, const AnsiString& message) {
    AnsiString hex;
    for (const char ch : message) {
      static const char* const kDigits = "0123456789ABCDEF";
      hex += kDigits[static_cast<unsigned char>(ch) >> 4];
      hex += kDigits[static_cast<unsigned char>(ch) & 15];
    }
    return "SQLSTATE '01000' SET MYSQL_ERRNO = " + code + ", MESSAGE_TEXT = _utf8mb4 X'" + hex + "'";
  };
  std::vector<AnsiString> sets;
  size_t notes = 0, past = 0;
  bool onlyNotes = true;
  for (const std::vector<AnsiString>& w : warnings) {
    if (w.size() != 3 || w[0] != "Warning" || w[1].empty() || w[1].size() > 5 ||
        w[1].find_first_not_of("0123456789") != AnsiString::npos || w[1][0] == '0') {
      ++notes;
      onlyNotes = onlyNotes && !w.empty() && w[0] == "Note";
    } else {
      sets.push_back(signal(w[1], w[2]));
    }
  }
  // Room for the count among the blocks.
  if (sets.size() > kMaxRaised || (notes > 0 && sets.size() == kMaxRaised)) {
    past = sets.size() - (kMaxRaised - 1);
    sets.resize(kMaxRaised - 1);
  }
  if (notes + past > 0) {
    AnsiString told = "Quarrymind read this result in pieces and lists its warnings again:";
    if (notes > 0)
      told += " " + IntToStr(static_cast<int64_t>(notes)) +
              (onlyNotes ? (notes == 1 ? " note is" : " notes are") : (notes == 1 ? " condition is" : " conditions are")) +
              " left out";
    if (notes > 0 && past > 0) told += ",";
    if (past > 0)
      told += " " + IntToStr(static_cast<int64_t>(past)) + (past == 1 ? " warning" : " warnings") + " past the first " +
              IntToStr(static_cast<int64_t>(kMaxRaised - 1)) + " left out";
    sets.push_back(signal("1642", told));  // ER_SIGNAL_WARN, a signal's own code
  }
  if (sets.empty()) return {};
  AnsiString body = "SIGNAL " + sets.front() + ";";
  for (size_t i = 1; i < sets.size(); ++i)
    body = "DECLARE EXIT HANDLER FOR SQLWARNING RESIGNAL " + sets[i] + "; BEGIN " + body + " END;";
  // In an executable comment: the driver reads a statement that starts with SET as
  // statements to cut at each ";".
  return "/*!SET STATEMENT max_error_count = " + IntToStr(static_cast<int64_t>(sets.size() + 1)) +
         " FOR */ BEGIN NOT ATOMIC " + body + " END";
}

// The fill keeps every condition (the most max_error_count takes), so that the fill's own
// are taken out before the session's limit is applied.
constexpr size_t kFillErrors = 65535;

// The fill's conditions as the statement read whole gives them: without the notes of
// values stored with fewer digits than computed (1265, "Data truncated for column 'x' at
// row n"; the value read back is the one the statement gives), the first limit of them.
std::vector<std::vector<AnsiString>> SelectsWarnings(std::vector<std::vector<AnsiString>> fill, size_t limit) {
  const AnsiString stored = "Data truncated for column '";
  fill.erase(std::remove_if(fill.begin(), fill.end(),
                            [&](const std::vector<AnsiString>& w) {
                              return w.size() == 3 && w[0] == "Note" && w[1] == "1265" &&
                                     w[2].compare(0, stored.size(), stored) == 0;
                            }),
             fill.end());
  if (fill.size() > limit) fill.resize(limit);
  return fill;
}

// Errors the server gives before it computes any row of the statement: the temporary
// table cannot take the result's columns (duplicate, unnamed or overlong names, too
// many columns, rows over the size limit), the
// statement is no query it can hold, or statement logging cannot log it under READ
// COMMITTED (a function it calls writes InnoDB tables).
bool RefusedBeforeAnyRow(const EDBEngineError& e) {
  if (e.ErrorList().empty()) return false;
  switch (e.ErrorList().front().NativeError()) {
    case 1060:  // ER_DUP_FIELDNAME
    case 1059:  // ER_TOO_LONG_IDENT
    case 1166:  // ER_WRONG_COLUMN_NAME
    case 1117:  // ER_TOO_MANY_FIELDS
    case 1118:  // ER_TOO_BIG_ROWSIZE
    case 1064:  // ER_PARSE_ERROR
    case 1665:  // ER_BINLOG_STMT_MODE_AND_ROW_ENGINE
      return true;
    default:
      return false;
  }
}

// The session's sql_mode without what makes a write of a value fail where a SELECT of it
// only warns, so that the temporary table takes the rows as the SELECT gives them, with
// the SELECT's warnings (ERROR_FOR_DIVISION_BY_ZERO without a strict mode warns as a
// SELECT does; TRADITIONAL would set the strict modes again, and the server lists what
// it stands for); false when it holds something other than the mode names the server
// writes.
bool SelectsMode(const AnsiString& mode, AnsiString& out) {
  out.clear();
  for (const char ch : mode)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == ',')) return false;
  size_t from = 0;
  while (from <= mode.size()) {
    size_t to = mode.find(',', from);
    if (to == AnsiString::npos) to = mode.size();
    const AnsiString name = mode.substr(from, to - from);
    if (!name.empty() && name != "STRICT_TRANS_TABLES" && name != "STRICT_ALL_TABLES" && name != "TRADITIONAL")
      out += (out.empty() ? "" : ",") + name;
    from = to + 1;
  }
  return true;
}

// "REPEATABLE-READ" as SET TRANSACTION writes it; empty when it is no level.
AnsiString IsolationLevel(const AnsiString& v) {
  for (const char* level : {"READ-UNCOMMITTED", "READ-COMMITTED", "REPEATABLE-READ", "SERIALIZABLE"})
    if (v == level) {
      AnsiString s = level;
      std::replace(s.begin(), s.end(), '-', ' ');
      return s;
    }
  return {};
}

}  // namespace

// The rows of the temporary table in their numbers' order, a piece at a time, without
// the number; the table is dropped after the last row, after a failure and when the
// cursor is dropped (the statement has run to its end already).
class PieceCursor final : public DriverCursor {
 public:
  PieceCursor(MariaPieces& host, AnsiString table, std::vector<ColumnDesc> columns, int64_t rows,
              AnsiString warnings)
      : host_(&host),
        table_(std::move(table)),
        columns_(std::move(columns)),
        rows_(rows),
        warnings_(std::move(warnings)) {}
  ~PieceCursor() override {
    if (!host_) return;
    DropQuietly();
    host_->Forget(this);
  }
  PieceCursor(const PieceCursor&) = delete;
  PieceCursor& operator=(const PieceCursor&) = delete;

  const std::vector<ColumnDesc>& Columns() const override { return columns_; }
  int64_t RowsAffected() const override { return -1; }
  int64_t ResultRows() const override { return rows_; }

  bool FetchRow(RowWriter& row) override {
    if (dropped_ || !host_) return false;
    for (;;) {
      if (reading_) {
        split_.Begin(row);
        bool got = false;
        try {
          got = piece_->FetchRow(split_);
        } catch (...) {
          DropQuietly();
          throw;
        }
        if (got) {
          if (!split_.numbered) {
            DropQuietly();
            throw EDatabaseError("A row of the temporary table came without its number");
          }
          after_ = split_.number;
          ++read_;
          ++inPiece_;
          return true;
        }
        reading_ = false;
        bytes_ += split_.TakeBytes();
        if (inPiece_ < limit_) return Finish();
      }
      if (rows_ >= 0 && read_ >= rows_) return Finish();
      try {
        OpenPiece();
      } catch (const EDBEngineError& e) {
        // The driver reports a query it could not send (a broken pipe) as a general
        // error: a connection the driver knows is dead has been lost.
        const bool lost = !e.ConnectionLost() && host_->Connection().IsDead();
        DropQuietly();
        if (!lost) throw;
        std::vector<TDBError> errors = e.ErrorList();
        errors.insert(errors.begin(), TDBError("08S01", 0, "The connection to the server was lost"));
        throw EDBEngineError(std::move(errors));
      } catch (...) {
        DropQuietly();
        throw;
      }
    }
  }

  // The connection goes: the piece's statement is freed while the connection stands.
  void Abandon() {
    piece_.reset();
    host_ = nullptr;
    dropped_ = true;
  }

 private:
  // The piece's rows to the caller without their first value, the number, which it keeps.
  struct Split final : RowWriter {
    RowWriter* out = nullptr;
    bool first = true;
    bool numbered = false;
    SQLBIGINT number = 0;
    int64_t bytes = 0;
    void Begin(RowWriter& to) {
      out = &to;
      first = true;
      numbered = false;
    }
    int64_t TakeBytes() { return std::exchange(bytes, 0); }
    void AddNull() override {
      bytes += kBytesPerValue;
      if (!std::exchange(first, false)) out->AddNull();
    }
    void AddText(std::string_view v) override {
      bytes += kBytesPerValue + static_cast<int64_t>(v.size());
      if (std::exchange(first, false)) {
        numbered = std::from_chars(v.data(), v.data() + v.size(), number).ec == std::errc();
        return;
      }
      out->AddText(v);
    }
  };

  // The next rows after the last number read, as many as the rows read so far say fit:
  // one statement handle whose columns are bound once runs each piece's text.
  void OpenPiece() {
    limit_ = kFirstPieceRows;
    if (read_ > 0) limit_ = std::clamp(kPieceBytes / std::max<int64_t>(bytes_ / read_, 1), kMinPieceRows, kMaxPieceRows);
    inPiece_ = 0;
    std::u16string text = Wide("SELECT * FROM `" + table_ + "` WHERE `" + kNumberColumn + "` > " +
                               IntToStr(static_cast<int64_t>(after_)) + " ORDER BY `" + kNumberColumn + "` LIMIT " +
                               IntToStr(limit_));
    if (piece_) {
      piece_->RunAgain(text);
    } else {
      OdbcConnectionBase& c = host_->Connection();
      auto st = std::make_unique<Statement>(c.Handle());
      st->Check(SQLExecDirectW(st->h(), W(text), static_cast<SQLINTEGER>(text.size())), "SQLExecDirect");
      piece_ = std::make_unique<OdbcCursor>(std::move(st), nullptr, c.Traits());
      piece_->KeepForRunningAgain();
      if (piece_->Columns().size() != columns_.size() + 1)
        throw EDatabaseError("The temporary table does not hold the statement's columns");
    }
    reading_ = true;
  }

  // The session afterwards as the statement leaves it read whole: FOUND_ROWS() the rows
  // it gave (the count of the table), the statement's warnings raised again, and
  // ROW_COUNT() -1 as after a result (SHOW WARNINGS keeps the warnings and FOUND_ROWS()).
  bool Finish() {
    const MariaPieces::Own own(*host_);
    dropped_ = true;
    piece_.reset();
    OdbcConnectionBase& c = host_->Connection();
    // Every row is read: what only restores the session fails nothing.
    auto restoring = [&c](const AnsiString& sql) {
      try {
        c.Execute(sql, {});
      } catch (const EDBEngineError& e) {
        if (e.ConnectionLost() || c.IsDead()) throw;
      }
    };
    restoring("SELECT SQL_CALC_FOUND_ROWS 1 FROM `" + table_ + "` LIMIT 0");
    c.Execute("DROP TEMPORARY TABLE IF EXISTS `" + table_ + "`", {});
    if (!warnings_.empty()) restoring(warnings_);

    restoring("SHOW WARNINGS");
    return false;
  }
  void DropQuietly() noexcept {
    if (dropped_) return;
    dropped_ = true;
    piece_.reset();
    try {
      // A lost connection took the table with it.
      if (!host_->Connection().IsDead()) host_->Connection().Execute("DROP TEMPORARY TABLE IF EXISTS `" + table_ + "`", {});
    } catch (const std::exception&) {
      // The first error is the one reported; the table goes with the session.
    }
  }

  MariaPieces* host_;
  AnsiString table_;
  std::vector<ColumnDesc> columns_;
  int64_t rows_;
  AnsiString warnings_;  // the statement raising the fill's warnings again, or empty
  bool dropped_ = false;
  std::unique_ptr<OdbcCursor> piece_;  // the statement that reads the pieces
  bool reading_ = false;                // piece_ holds a piece's rows
  Split split_;
  SQLBIGINT after_ = 0;  // the number of the last row read
  int64_t limit_ = 0, inPiece_ = 0, read_ = 0, bytes_ = 0;
};

// Decided before the statement runs, from the statement's text, the columns the server
// describes when it prepares it, and the session. The fill derives each column's type
// from the statement, and stores what that type cannot hold changed, with a warning only
// (the fill is not strict, as a SELECT is not), so the statement is read whole where:
// - a column is described NOT NULL and the statement has WITH ROLLUP, whose total rows
//   hold NULL there (stored as 0 or '');
// - a DECIMAL column has the most digits a column holds, which the server also gives a
//   result with more (x / 3, x * 1000, AVG(x) of a DECIMAL(65,30));
// - a date or timestamp column is read on a session whose sql_mode refuses zero parts or
//   zero dates (NO_ZERO_IN_DATE, NO_ZERO_DATE, as TRADITIONAL sets them): the fill
//   stores 2020-00-15 as 0000-00-00, while the SELECT gives it as it is stored;
// - @@sql_select_limit limits the rows a SELECT gives, and not those it stores;
// - a column is of type BIT: the server gives a BIT expression's value (COALESCE(b),
//   MAX(b), IF(..., b, ...), also over a derived table) as its number's digits and a BIT
//   column's as its bytes, and the table stores both as a BIT column, read back as bytes;
// - the statement has SQL_CALC_FOUND_ROWS, whose FOUND_ROWS() is the rows without its
//   LIMIT;
// - the statement can make no such table (see below).
// - a floating-point column is no table's own: the server writes an expression with the
//   decimals it derives for it (four for f + 0 of a FLOAT(7,4)), which no column attribute
//   tells; a column of the type derived for it keeps them but clips values past its range
//   (DOUBLE(19,2) for ROUND(x, 2)) and rounds the values it stores once more, and a plain
//   DOUBLE drops them. A table's own column keeps its type, which holds its values, and
//   its FLOAT(M,D)'s decimals in the driver's text.
bool MariaPieces::Check(const AnsiString& sql) {
  const Own own(*this);
  checked_.reset();
  // One query that a table can be made of (VALUES breaks the driver so).
  const StatementShape shape = ShapeOfStatement(sql, SqlDialect::MySql);
  if (!shape.single || !(shape.firstWord == "SELECT" || shape.firstWord == "WITH" || shape.firstWord == "("))
    return false;
  // LAST_INSERT_ID() keeps the value the session had before the rows were numbered; one
  // the statement sets itself is kept only when it is read whole.
  if (UpperCase(sql).find("LAST_INSERT_ID") != AnsiString::npos) return false;
  if (HoldsWord(sql, SqlDialect::MySql, "SQL_CALC_FOUND_ROWS")) return false;

  auto k = std::make_unique<Checked>();
  k->sql = sql;
  // Its columns as the statement gives them, prepared on the server without running it:
  // the table's own differ in places (a NULL column is binary there).
  std::vector<SQLLEN> nullable, types;
  std::vector<bool> tableColumns;
  {
    auto st = std::make_unique<Statement>(c_.Handle());
    std::u16string text = Wide(sql);
    SQLSMALLINT count = 0;
    if (!Ok(SQLPrepareW(st->h(), W(text), static_cast<SQLINTEGER>(text.size()))) ||
        !Ok(SQLNumResultCols(st->h(), &count)) || count <= 0)
      return false;
    for (SQLUSMALLINT col = 1; col <= static_cast<SQLUSMALLINT>(count); ++col) {
      SQLLEN n = SQL_NULLABLE_UNKNOWN, t = 0;
      SQLWCHAR typeName[16] = {};
      SQLSMALLINT nameBytes = 0;
      if (!Ok(SQLColAttributeW(st->h(), col, SQL_DESC_NULLABLE, nullptr, 0, nullptr, &n)) ||
          !Ok(SQLColAttributeW(st->h(), col, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &t)) ||
          !Ok(SQLColAttributeW(st->h(), col, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &nameBytes, nullptr)))
        return false;
      const std::u16string bit = u"bit";
      if (nameBytes == static_cast<SQLSMALLINT>(bit.size() * sizeof(SQLWCHAR)) &&
          std::equal(bit.begin(), bit.end(), typeName, [](char16_t a, SQLWCHAR b) { return a == (b | 0x20); }))
        return false;
      nullable.push_back(n);
      types.push_back(t);
      tableColumns.push_back(IsTableColumn(st->h(), col));
    }
    k->columns = OdbcCursor(std::move(st), nullptr, c_.Traits()).Columns();
  }
  if (k->columns.size() != types.size()) return false;

  std::vector<AnsiString> session;
  try {
    session = RowOf(c_, "SELECT @@session.tx_isolation, @@session.sql_mode, LAST_INSERT_ID(), CONNECTION_ID(), "
                        "@@session.sql_select_limit, @@session.max_error_count");
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    return false;
  }
  if (session.size() != 6 || session[5].empty() || session[5].size() > 5 ||
      session[5].find_first_not_of("0123456789") != AnsiString::npos)
    return false;
  k->maxErrors = static_cast<size_t>(std::stoul(session[5]));
  k->level = IsolationLevel(session[0]);
  if (k->level.empty() || !SelectsMode(session[1], k->mode) || session[2].empty() || session[3].empty() ||
      session[3].find_first_not_of("0123456789") != AnsiString::npos || session[4] != kNoSelectLimit)
    return false;
  k->lastInsertId = session[2];
  const AnsiString mode = "," + session[1] + ",";
  const bool zeroDatesRefused = mode.find(",NO_ZERO_IN_DATE,") != AnsiString::npos ||
                                mode.find(",NO_ZERO_DATE,") != AnsiString::npos;
  const bool rollup = HoldsWord(sql, SqlDialect::MySql, "ROLLUP");
  for (size_t i = 0; i < k->columns.size(); ++i) {
    const ColumnDesc& d = k->columns[i];
    if (SameText(d.name, kNumberColumn)) return false;
    if (nullable[i] == SQL_NO_NULLS && rollup) return false;
    if (d.type == TFieldType::ftBCD && d.size >= kMaxDecimalDigits) return false;
    if (zeroDatesRefused && (d.type == TFieldType::ftDate || d.type == TFieldType::ftDateTime)) return false;
    if ((types[i] == SQL_REAL || types[i] == SQL_FLOAT || types[i] == SQL_DOUBLE) && !tableColumns[i]) return false;
  }
  k->table = "qm_out_" + session[3] + "_" + IntToStr(static_cast<int64_t>(++serial_));

  // Whether the session may make the table at all (the privilege, a database in use, the
  // engine); nothing of the statement has run.
  try {
    c_.Execute("CREATE TEMPORARY TABLE `" + k->table + "` (`" + kNumberColumn + "` BIGINT UNSIGNED) ENGINE=" + kEngine,
               {});
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    return false;
  }
  c_.Execute("DROP TEMPORARY TABLE `" + k->table + "`", {});
  checked_ = std::move(k);
  return true;
}

std::unique_ptr<DriverCursor> MariaPieces::Read(const AnsiString& sql, const std::vector<BoundValue>& params) {
  const Own own(*this);
  // The statement runs here, whole or into the table, after the program's own.
  struct Noted {
    MariaPieces& p;
    const AnsiString& sql;
    ~Noted() {
      if (MayBeSetForNextTransaction(sql)) p.nextTransactionSet_ = true;
    }
  } noted{*this, sql};
  if (!checked_ || checked_->sql != sql) throw EDatabaseError("A read in pieces runs only a statement checked for it");
  const std::unique_ptr<Checked> k = std::move(checked_);
  auto whole = [&] { return c_.Execute(sql, params); };

  // The statement reads as a SELECT does, without locking what it reads: READ COMMITTED
  // for the one transaction that fills the table (REPEATABLE READ would lock every row
  // read), then the session's level again for the next. A level or access mode set for
  // the next transaction alone (SET TRANSACTION) cannot be read back: where a statement
  // sent since may have set one (MayBeSetForNextTransaction), the fill runs under it, as
  // the statement run whole would, and takes it up only where it commits an engine's
  // transaction.
  const bool pending = nextTransactionSet_;
  const bool lockingLevel = !pending && (k->level == "REPEATABLE READ" || k->level == "SERIALIZABLE");
  const AnsiString commitsBefore = pending ? CommitsOf(c_) : AnsiString();
  auto restore = [&] {
    if (lockingLevel) c_.Execute("SET TRANSACTION ISOLATION LEVEL " + k->level, {});
    // The row numbers set LAST_INSERT_ID(): the session's value again.
    c_.Execute("DO LAST_INSERT_ID(CAST(? AS UNSIGNED))", {{false, k->lastInsertId}});
  };
  if (lockingLevel) c_.Execute("SET TRANSACTION ISOLATION LEVEL READ COMMITTED", {});
  std::unique_ptr<DriverCursor> filled;
  try {
    filled = c_.Execute("SET STATEMENT sql_mode = '" + k->mode + "', max_error_count = " +
                            IntToStr(static_cast<int64_t>(kFillErrors)) + " FOR CREATE TEMPORARY TABLE `" + k->table + "` (`" +
                            kNumberColumn + "` BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY) ENGINE=" + kEngine + "\n" + sql,
                        params);
  } catch (const EDBEngineError& e) {
    if (e.ConnectionLost() || c_.IsDead()) throw;
    try {
      restore();
    } catch (const EDBEngineError& r) {
      if (r.ConnectionLost() || c_.IsDead()) throw;
    }
    // Refused before any row was computed: read whole, the one run of the statement.
    if (RefusedBeforeAnyRow(e)) return whole();
    throw;
  }
  const int64_t rows = filled->RowsAffected();
  filled.reset();
  if (pending && CommitsOf(c_) != commitsBefore) nextTransactionSet_ = false;
  // The statement's warnings are the fill's: raised again after the last piece.
  AnsiString warnings;
  try {
    warnings = RaisingWarnings(SelectsWarnings(WarningsOf(c_), k->maxErrors));
  } catch (...) {
    try {
      c_.Execute("DROP TEMPORARY TABLE IF EXISTS `" + k->table + "`", {});
      restore();
    } catch (const std::exception&) {
      // The first error is the one reported.
    }
    throw;
  }
  auto cursor = std::make_unique<PieceCursor>(*this, k->table, k->columns, rows, std::move(warnings));
  open_.push_back(cursor.get());
  restore();
  return cursor;
}

void MariaPieces::Abandon() {
  for (PieceCursor* p : std::vector<PieceCursor*>(open_)) p->Abandon();
  open_.clear();
}

bool MayBeSetForNextTransaction(const AnsiString& sql) {
  // A word: a run of letters, digits, "_", "$" and bytes of 0x80 or more. Only words of
  // the lengths below can be one looked for; the others are passed over uncopied.
  static constexpr auto kWord = [] {
    std::array<bool, 256> t{};
    for (int b = 0; b < 256; ++b)
      t[static_cast<size_t>(b)] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                                  b == '_' || b == '$' || b >= 0x80;
    return t;
  }();
  auto wordByte = [](unsigned char b) { return kWord[b]; };
  enum class Before { kOther, kSession, kGlobal, kStart };  // the word before, where it matters
  Before previous = Before::kOther;
  const std::string_view text(sql);
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    if (!wordByte(static_cast<unsigned char>(text[i]))) {
      if (!scan::IsBlank(static_cast<unsigned char>(text[i]))) previous = Before::kOther;
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < n && wordByte(static_cast<unsigned char>(text[i]))) ++i;
    const std::string_view word = text.substr(begin, i - begin);
    if (WordIs(word, "CALL") || WordIs(word, "EXECUTE")) return true;
    // SET SESSION TRANSACTION sets the session's level, START TRANSACTION starts one.
    if (WordIs(word, "TRANSACTION") && previous == Before::kOther) return true;
    previous = WordIs(word, "SESSION") ? Before::kSession
               : WordIs(word, "GLOBAL") ? Before::kGlobal
               : WordIs(word, "START")  ? Before::kStart
                                    : Before::kOther;
  }
  return false;
}

void MariaPieces::Forget(PieceCursor* p) { open_.erase(std::remove(open_.begin(), open_.end(), p), open_.end()); }

}  // namespace qm::db::odbc
