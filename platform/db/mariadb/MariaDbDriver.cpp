// The MariaDB driver: connections over the MariaDB client library (see MariaDbDriver.h).
#include "platform/db/mariadb/MariaDbDriver.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/db/SqlText.h"
#include "platform/db/TextPieces.h"
#include "platform/db/ValueText.h"
#include "platform/db/mariadb/MariaDbInternal.h"
#include "platform/db/odbc/OdbcDriver.h"
#include "platform/rtl/ByteRun.h"
#include "platform/rtl/SysUtils.h"

namespace qm::db::mariadb {
namespace {

// The charset number that column metadata carries for bytes. The TEXT and BLOB families share
// their type codes, as do CHAR and BINARY, so this number is what tells text from binary data
// here.
constexpr unsigned kBinaryCharset = 63;
// Values longer than this go to a prepared statement in pieces.
constexpr size_t kLongValueBytes = size_t{1} << 20;
// The size handed to PieceEnd when a long text is cut. A bound text of three mebibytes, for one,
// goes out in about three sends instead of being converted in one go.
constexpr size_t kPieceBytes = size_t{1} << 20;

// Maps a result column to the program's field type. The type code decides alone except for BIT,
// where the length counts, and for the string and blob families, where the charset does: a
// MYSQL_TYPE_BLOB column is ftBlob under the binary charset and ftMemo under a text one. Types
// without a case, ENUM and SET by code among them, are read as strings.
TFieldType FieldTypeOf(const MYSQL_FIELD& f) {
  const bool binary = f.charsetnr == kBinaryCharset;
  switch (f.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_YEAR: return TFieldType::ftSmallint;
    case MYSQL_TYPE_INT24: case MYSQL_TYPE_LONG: return TFieldType::ftInteger;
    case MYSQL_TYPE_LONGLONG: return TFieldType::ftLargeint;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: return TFieldType::ftFloat;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL: return TFieldType::ftBCD;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: return TFieldType::ftDate;
    case MYSQL_TYPE_TIME: return TFieldType::ftTime;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP: return TFieldType::ftDateTime;
    // BIT(1) is used as a yes/no value; a wider BIT is a run of bytes and is shown as binary.
    // Describe makes the same split when it picks the column's shape, so the two must change
    // together.
    case MYSQL_TYPE_BIT: return f.length == 1 ? TFieldType::ftBoolean : TFieldType::ftBlob;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
      return binary ? TFieldType::ftBlob : TFieldType::ftMemo;
    case MYSQL_TYPE_GEOMETRY: return TFieldType::ftBlob;
    case MYSQL_TYPE_JSON: return TFieldType::ftMemo;
    case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR:
      return binary ? TFieldType::ftBlob : TFieldType::ftString;
    default: return TFieldType::ftString;
  }
}

// The types whose length the server gives in bytes of a character set. Describe turns that length
// into characters for them; numbers and dates keep theirs as it is.
bool IsTextType(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB: case MYSQL_TYPE_JSON:
    case MYSQL_TYPE_ENUM: case MYSQL_TYPE_SET:
      return true;
    default: return false;
  }
}

// The first word of a statement past blanks and comments, upper case: how an end of the
// transaction it makes is told (ROLLBACK keeps nothing).
AnsiString FirstWord(std::string_view sql) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::MySql);
  for (size_t pos = 0, end = 0; pos < sql.size(); pos = end) {
    const Piece piece = scanner.Next(sql, pos, end);
    // A scanner that does not move forward would loop for ever here, so the search stops and the
    // word counts as not found.
    if (end <= pos) break;
    if (piece == Piece::Blank || piece == Piece::Comment || piece == Piece::LineComment || piece == Piece::Hint)
      continue;
    if (piece != Piece::Word) break;
    return UpperCase(AnsiString(sql.substr(pos, end - pos)));
  }
  return {};
}

// The values of one row as CP932.
struct Collect final : RowWriter {
  std::vector<BoundValue> values;
  void AddNull() override { values.push_back({}); }
  void AddText(std::string_view t) override { values.push_back({false, qm::rtl::Utf8ToCp932(t)}); }
};

// Two digits for each byte, high half first: the byte 0x4A gives "4A". Literal puts the result
// between X' and ' to write a binary value into SQL text.
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The byte is taken as unsigned so that values from 0x80 up do not shift to a negative index
  // into the digits.
  for (const unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}


}  // namespace

// ---------------------------------------------------------------- cursor

MariaCursor::MariaCursor(MariaConnection& c, bool program) : c_(&c), m_(c.Handle()), program_(program) {}

MariaCursor::~MariaCursor() {
  // Abandon clears c_ when the connection goes first. The result is freed by then, and neither it
  // nor the handle may be touched.
  if (!c_) return;
  if (res_) {
    // Dropped before its end: the rest is read and dropped, the statement completes.
    c_->NotStreaming(this);
    mysql_free_result(res_);
    res_ = nullptr;
    try {
      DrainLater();
    } catch (const std::exception&) {
      // A read that failed: its error is not the caller's any more.
    }
  }
}

// Moves to the first result that has columns and leaves it streaming. Results without rows before
// it are passed over; if there is no result with rows, the statement is complete when this returns
// and FetchRow gives false at once.
void MariaCursor::Start() {
  for (;;) {
    if (mysql_field_count(m_) > 0) {
      res_ = mysql_use_result(m_);
      if (!res_) Fail();
      Describe();
      c_->Streaming(this);
      return;
    }
    const my_ulonglong n = mysql_affected_rows(m_);
    // The first count that is not negative is kept, so later results of the same statement do not
    // overwrite it. The library's all-ones value means no count and is stored as -1.
    if (affected_ < 0) affected_ = n == static_cast<my_ulonglong>(-1) ? -1 : static_cast<int64_t>(n);
    c_->Track();
    if (!mysql_more_results(m_)) {
      done_ = true;
      c_->Completed(program_, false);
      return;
    }
    // A positive return is an error; zero means another result is ready and the loop looks at it.
    if (mysql_next_result(m_) > 0) Fail();
  }
}

// Fills three lists with one entry per column, at the same index: the description given to
// callers, the type AppendDateTimeText needs, and the shape AddValue switches on. They are filled
// once, before the first row is read.
void MariaCursor::Describe() {
  const unsigned n = mysql_num_fields(res_);
  const MYSQL_FIELD* fields = mysql_fetch_fields(res_);
  columns_.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    ColumnDesc d;
    d.name = qm::rtl::Utf8ToCp932(std::string_view(f.name, f.name_length));
    d.type = FieldTypeOf(f);
    unsigned long size = f.length;
    if (IsTextType(f.type) && f.charsetnr != kBinaryCharset) {
      const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
      // The length is in bytes at the widest character, and callers want characters: VARCHAR(50)
      // in a four-byte charset comes as 200, and 200 / 4 gives 50.
      if (cs && cs->char_maxlen > 1) size /= cs->char_maxlen;
    }
    // The size field is a signed int, while a LONGBLOB reports 4294967295, so larger lengths are
    // held at the int maximum.
    d.size = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    // The library gives 31 for a number without a fixed count of decimals, as a plain DOUBLE has;
    // that becomes 0.
    d.decimals = f.decimals < 31 ? static_cast<int>(f.decimals) : 0;
    Shape shape = Shape::kPlain;
    if (d.type == TFieldType::ftDate || d.type == TFieldType::ftTime || d.type == TFieldType::ftDateTime)
      shape = Shape::kDate;
    else if (f.type == MYSQL_TYPE_BIT)
      shape = f.length == 1 ? Shape::kBit : Shape::kBinary;
    else if (d.type == TFieldType::ftBlob)
      shape = Shape::kBinary;
    shapes_.push_back(shape);
    types_.push_back(d.type);
    columns_.push_back(std::move(d));
  }
}

// Writes one non-null value in the form its column's shape asks for. Converted values are built in
// text_, which the next value reuses, so a RowWriter must copy what it is given before it returns.
// Both the streaming and the spilled path of FetchRow end here, so a row reads the same either
// way.
void MariaCursor::AddValue(size_t col, std::string_view v, RowWriter& row) {
  switch (shapes_[col]) {
    case Shape::kPlain: return row.AddText(v);
    case Shape::kDate:
      text_.clear();
      AppendDateTimeText(v, types_[col], text_);
      return row.AddText(text_);
    case Shape::kBinary:
      text_.clear();
      AppendBinaryText(v, text_);
      return row.AddText(text_);
    case Shape::kBit:
      // A BIT value arrives as raw bytes, not as a digit: the byte 1 becomes "1", while the byte 0
      // or an empty value becomes "0".
      return row.AddText(!v.empty() && v.back() != 0 ? "1" : "0");
  }
}

// Gives the next row, from memory if the result was spilled, else straight from the connection.
// False means the end. By then a streamed result is freed and the statement completed, so further
// calls give false again.
bool MariaCursor::FetchRow(RowWriter& row) {
  if (spilled_) {
    // The rows saved before a failed read are handed out first and its error is raised once, in
    // the place where the next row would have come. After that the cursor is simply at its end.
    if (spillAt_ >= spillLengths_.size()) {
      if (spillError_) {
        std::exception_ptr e = std::exchange(spillError_, nullptr);
        std::rethrow_exception(e);
      }
      return false;
    }
    for (size_t col = 0; col < columns_.size(); ++col) {
      // The lengths of all rows lie in one flat list, row after row. With two columns, a row of
      // "abc" and NULL takes the entries 3 and -1 and three bytes of text; the -1 moves the byte
      // position by nothing.
      const int64_t n = spillLengths_[spillAt_++];
      if (n < 0) {
        row.AddNull();
        continue;
      }
      AddValue(col, std::string_view(spillBytes_.data() + spillByte_, static_cast<size_t>(n)), row);
      spillByte_ += static_cast<size_t>(n);
    }
    // The last saved row has been handed out, so the memory is given back at once instead of when
    // the cursor goes. The zeroed position against the empty list makes the next call take the end
    // branch above.
    if (spillAt_ >= spillLengths_.size()) {
      std::string().swap(spillBytes_);
      spillLengths_.clear();
      spillLengths_.shrink_to_fit();
      spillAt_ = spillByte_ = 0;
    }
    return true;
  }
  if (!res_) return false;
  MYSQL_ROW values = mysql_fetch_row(res_);
  if (!values) {
    // A null row stands both for the end and for a failed read; the error number tells them apart.
    if (mysql_errno(m_)) Fail();
    EndOfResult();
    return false;
  }
  // Values may hold zero bytes, so their ends come from the lengths and not from a terminator. The
  // lengths belong to the row just fetched and must be asked for again after each fetch.
  const unsigned long* lengths = mysql_fetch_lengths(res_);
  for (size_t col = 0; col < columns_.size(); ++col) {
    if (!values[col])
      row.AddNull();
    else
      AddValue(col, std::string_view(values[col], lengths[col]), row);
  }
  return true;
}

// Reads to the end without handing out rows, so that errors met on the way are raised to the
// caller. RunOwn and CallProcedure use it, since they need the statement finished but not its
// rows.
void MariaCursor::FinishRead() {
  if (spilled_) {
    std::string().swap(spillBytes_);
    spillLengths_.clear();
    spillAt_ = spillByte_ = 0;
    if (spillError_) {
      std::exception_ptr e = std::exchange(spillError_, nullptr);
      std::rethrow_exception(e);
    }
    return;
  }
  if (!res_) return;
  // An unbuffered result must be read until its null row before the connection takes another
  // command.
  while (mysql_fetch_row(res_)) {
  }
  if (mysql_errno(m_)) Fail();
  EndOfResult();
}

// The streamed result was read to its end: the connection forgets the cursor, the result is freed,
// and only then are later results asked for, because the protocol allows one open result at a
// time.
void MariaCursor::EndOfResult() {
  c_->NotStreaming(this);
  mysql_free_result(res_);
  res_ = nullptr;
  DrainLater();
}

// The results after the one read: each read and dropped, up to the last or an error.
void MariaCursor::DrainLater() {
  for (;;) {
    c_->Track();
    if (!mysql_more_results(m_)) break;
    if (mysql_next_result(m_) > 0) Fail();
    if (mysql_field_count(m_) == 0) continue;
    MYSQL_RES* r = mysql_use_result(m_);
    if (!r) Fail();
    while (mysql_fetch_row(r)) {
    }
    if (mysql_errno(m_)) {
      // The result goes before Conditions is called, since that may send SHOW WARNINGS on the same
      // connection.
      mysql_free_result(r);
      done_ = true;
      c_->Completed(program_, true);
      throw EDBEngineError(c_->Conditions());
    }
    mysql_free_result(r);
  }
  done_ = true;
  c_->Completed(program_, false);
}

// Ends the statement as failed and throws. Completed comes before the conditions are gathered: it
// looks at the transaction state the failed statement left, and the SHOW WARNINGS that may follow
// is a statement of its own.
void MariaCursor::Fail() {
  if (res_) {
    c_->NotStreaming(this);
    // The error is kept by the handle past the result's end.
    MYSQL_RES* r = std::exchange(res_, nullptr);
    mysql_free_result(r);
    done_ = true;
    c_->Completed(program_, true);
    throw EDBEngineError(c_->Conditions());
  }
  done_ = true;
  c_->Completed(program_, true);
  c_->RaiseLast(program_);
}

// Moves the unread rows into memory so that the connection can take another statement while this
// cursor is still being read. Free calls it on behalf of that other statement, so a failure must
// not leave here: it is kept for whoever reads this cursor.
void MariaCursor::Spill() noexcept {
  if (!res_ || spilled_) return;
  // Set before reading, so that even a read failing on its first row sends FetchRow to the spilled
  // branch, where the kept error is raised.
  spilled_ = true;
  try {
    while (MYSQL_ROW values = mysql_fetch_row(res_)) {
      const unsigned long* lengths = mysql_fetch_lengths(res_);
      for (size_t col = 0; col < columns_.size(); ++col) {
        if (!values[col]) {
          spillLengths_.push_back(-1);
        } else {
          spillLengths_.push_back(static_cast<int64_t>(lengths[col]));
          spillBytes_.append(values[col], lengths[col]);
        }
      }
    }
    if (mysql_errno(m_)) Fail();
    EndOfResult();
  } catch (...) {
    spillError_ = std::current_exception();
  }
}

// Reads everything now and raises a failed read here rather than after the last good row, as
// FetchRow would. The read-only run needs this: its transaction is rolled back before the caller
// sees a row.
void MariaCursor::ReadWhole() {
  if (!res_) return;
  Spill();
  if (spillError_ && spillLengths_.empty()) {
    std::exception_ptr e = std::exchange(spillError_, nullptr);
    std::rethrow_exception(e);
  }
  if (spillError_) {
    std::exception_ptr e = std::exchange(spillError_, nullptr);
    std::rethrow_exception(e);
  }
}

// Called by the connection's destructor while this cursor is still streaming. The result is freed
// while the handle exists, and c_ is cleared so that the cursor's own destructor does nothing.
void MariaCursor::Abandon() noexcept {
  if (res_) {
    mysql_free_result(res_);
    res_ = nullptr;
  }
  c_ = nullptr;
}

// ---------------------------------------------------------------- prepared statement

MariaStatement::MariaStatement(MariaConnection& c, const AnsiString& sql) : c_(c) {
  // A cursor still streaming would block the prepare, so its rows are moved to memory first.
  // Execute and the destructor do the same before they use the connection.
  c_.Free();
  c_.CheckAlive();
  st_ = mysql_stmt_init(c_.Handle());
  if (!st_) c_.RaiseLast(true);
  const std::string utf8 = qm::rtl::Cp932ToUtf8(sql);
  if (mysql_stmt_prepare(st_, utf8.data(), static_cast<unsigned long>(utf8.size())) != 0) {
    MYSQL_STMT* st = std::exchange(st_, nullptr);
    // A constructor that throws runs no destructor, so the handle is closed here. It is closed
    // after RaiseStatement has read the error, which lives in the handle.
    try {
      c_.RaiseStatement(st);
    } catch (...) {
      mysql_stmt_close(st);
      throw;
    }
  }
}

MariaStatement::~MariaStatement() {
  if (st_ && !c_.IsDead()) {
    c_.Free();
    mysql_stmt_close(st_);
  } else if (st_) {
    mysql_stmt_close(st_);
  }
}

// Binds the values, sends the long texts, runs the statement and returns the count of affected
// rows, or -1 where there is none. Rows it produces are not given to the caller.
int64_t MariaStatement::Execute(const std::vector<BoundValue>& params) {
  c_.Free();
  c_.CheckAlive();
  const size_t n = params.size();
  // The library reads as many binds as the statement has markers, whatever the array holds, so the
  // counts must agree before binding.
  if (mysql_stmt_param_count(st_) != n)
    throw EDatabaseError("The statement takes " + IntToStr(static_cast<int64_t>(mysql_stmt_param_count(st_))) +
                         " values, given " + IntToStr(static_cast<int64_t>(n)));
  // All five lists are sized once and never grow: the binds hold pointers into data, nulls and
  // lengths, and these must stay in place until the statement has run.
  std::vector<MYSQL_BIND> binds(n);
  std::vector<std::string> data(n);
  std::vector<my_bool> nulls(n, 0);
  std::vector<unsigned long> lengths(n, 0);
  std::vector<bool> inPieces(n, false);
  for (size_t i = 0; i < n; ++i) {
    const BoundValue& p = params[i];
    MYSQL_BIND& b = binds[i];
    std::memset(&b, 0, sizeof b);
    if (p.isNull) {
      b.buffer_type = MYSQL_TYPE_NULL;
      nulls[i] = 1;
      b.is_null = &nulls[i];
      continue;
    }
    // Binary values come as \x and hex digits and are turned back into bytes. They are built
    // whole, even from a source, and do not take the path in pieces.
    if (p.binary) {
      const AnsiString text = p.source ? WholeText(*p.source) : p.text;
      if (!ParseBinaryText(text, data[i]))
        throw EDatabaseError("Parameter " + IntToStr(static_cast<int64_t>(i + 1)) +
                             ": a binary value must be written \\x and hex digits, as it is read");
      b.buffer_type = MYSQL_TYPE_BLOB;
    } else if (p.source || p.text.size() > kLongValueBytes) {
      b.buffer_type = MYSQL_TYPE_STRING;
      // Bound with no data; the text itself is sent after the bind, in the loop below.
      inPieces[i] = true;
    } else {
      b.buffer_type = MYSQL_TYPE_STRING;
      data[i] = qm::rtl::Cp932ToUtf8(p.text);
    }
    lengths[i] = static_cast<unsigned long>(data[i].size());
    b.buffer = data[i].data();
    b.buffer_length = lengths[i];
    b.length = &lengths[i];
  }
  // The bind must come before the pieces and the pieces before the execute: that is the order the
  // library takes long data in.
  if (n && mysql_stmt_bind_param(st_, binds.data())) c_.RaiseStatement(st_);
  // Long texts in pieces, each converted on its own: never whole in memory.
  std::string utf8;
  for (size_t i = 0; i < n; ++i) {
    if (!inPieces[i]) continue;
    const BoundValue& p = params[i];
    // A source may have been read already, by an earlier run with the same values, so it starts
    // again from its beginning.
    if (p.source) p.source->Rewind();
    for (size_t at = 0; p.source || at < p.text.size();) {
      std::string_view piece;
      if (p.source) {
        piece = p.source->Next();
        if (piece.empty()) break;
      } else {
        const size_t end = PieceEnd(p.text, at, kPieceBytes);
        piece = std::string_view(p.text.data() + at, end - at);
        at = end;
      }
      // Each piece is converted alone, so a piece must not end inside a two-byte CP932 character.
      // The one buffer is reused; the library has sent its bytes by the time the call returns.
      utf8 = qm::rtl::Cp932ToUtf8(piece);
      if (mysql_stmt_send_long_data(st_, static_cast<unsigned>(i), utf8.data(), static_cast<unsigned long>(utf8.size())))
        c_.RaiseStatement(st_);
    }
  }
  // The mark Cancel looks at. It is up just while the server works on the statement; preparing and
  // sending pieces are not cancelled.
  c_.running_ = true;
  const int r = mysql_stmt_execute(st_);
  c_.running_ = false;
  if (r != 0) c_.RaiseStatement(st_);
  // Taken before the loop below, because moving on to a next result replaces the count.
  const my_ulonglong affected = mysql_stmt_affected_rows(st_);
  // Rows it sends (a CALL's) are read and dropped.
  do {
    if (mysql_stmt_field_count(st_) > 0) {
      mysql_stmt_store_result(st_);
      mysql_stmt_free_result(st_);
    }
  } while (mysql_stmt_next_result(st_) == 0);
  c_.Track();
  if (mysql_stmt_errno(st_)) c_.RaiseStatement(st_);
  return affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<int64_t>(affected);
}

// ---------------------------------------------------------------- connection

MariaConnection::MariaConnection(Settings settings) : settings_(std::move(settings)) {
  m_ = Open(settings_);
  threadId_ = mysql_thread_id(m_);
  version_ = static_cast<long>(mysql_get_server_version(m_));
  // What is set for the next transaction alone is told after each statement (MariaDB
  // 10.3, MySQL 5.7 and later); a server without it tells nothing, and nothing is taken
  // as set.
  const char* track = "SET SESSION session_track_transaction_info = CHARACTERISTICS";
  if (mysql_real_query(m_, track, std::strlen(track)) == 0) {
    while (mysql_more_results(m_) && mysql_next_result(m_) == 0) {
    }
  } else if (IsLostConnection(mysql_errno(m_))) {
    // The error is copied before the handle that holds it is closed. The handle is closed here
    // because a throwing constructor runs no destructor.
    TDBError e = ErrorOf(m_);
    mysql_close(m_);
    m_ = nullptr;
    throw EDBEngineError({TDBError("08001", e.NativeError(), e.Message())});
  }
  Track();
  pending_.clear();
}

MariaConnection::~MariaConnection() {
  if (streaming_) {
    // Nothing more is read: the connection ends here.
    mariadb_cancel(m_);
    // Abandon comes after the cancel, which makes further reads fail: freeing an unfinished result
    // otherwise reads its remaining rows, and that could take as long as the query.
    streaming_->Abandon();
    streaming_ = nullptr;
  }
  {
    // Cancel opens and uses killer_ under the same lock, so a cancel under way in another thread
    // ends before the second connection is closed.
    std::lock_guard<std::mutex> lock(cancelLock_);
    if (killer_) mysql_close(killer_);
    killer_ = nullptr;
  }
  if (m_) mysql_close(m_);
}

// Makes the connection ready for a new command. Whatever talks to the server calls this first,
// because the protocol refuses a command while a result is partly read.
void MariaConnection::Free() {
  if (!streaming_) return;
  // streaming_ is cleared before the spill, so the connection no longer holds the cursor while its
  // remaining results are read.
  MariaCursor* c = std::exchange(streaming_, nullptr);
  c->Spill();
}

// Once dead_ is set, commands stop here with the lost-connection error instead of trying the
// broken socket. It comes after Free, whose reading may be what finds the loss.
void MariaConnection::CheckAlive() {
  if (dead_)
    throw EDBEngineError({TDBError("08S01", 2006, "The connection to the server has been lost (MariaDB server has gone away)")});
}

// The status flags the server sent with its last reply. They are read from the client's own copy,
// so asking costs no round trip and is allowed between any two commands.
unsigned MariaConnection::Status() const {
  unsigned status = 0;
  if (m_) mariadb_get_infov(m_, MARIADB_CONNECTION_SERVER_STATUS, &status);
  return status;
}

// Keeps what the server reported for the next transaction alone. The report belongs to the latest
// reply, so this is called before the next result is asked for. A reply that says nothing of it
// leaves pending_ as it was; an empty report clears it.
void MariaConnection::Track() {
  const char* data = nullptr;
  size_t length = 0;
  if (mysql_session_track_get_first(m_, SESSION_TRACK_TRANSACTION_CHARACTERISTICS, &data, &length) == 0)
    pending_.assign(data ? data : "", length);
}

std::vector<TDBError> MariaConnection::Conditions() {
  // Number and text are taken first, since SHOW WARNINGS below replaces the handle's error.
  const unsigned number = mysql_errno(m_);
  std::vector<TDBError> errors{ErrorOf(m_)};
  if (IsLostConnection(number)) {
    dead_ = true;
  } else if (number >= 1000 && number < 2000) {
    // The statement's other conditions, where the server lists more than its error.
    const char* show = "SHOW WARNINGS";
    if (mysql_real_query(m_, show, std::strlen(show)) == 0) {
      if (MYSQL_RES* r = mysql_store_result(m_)) {
        bool skipped = false;
        while (MYSQL_ROW row = mysql_fetch_row(r)) {
          if (mysql_num_fields(r) < 3 || !row[1] || !row[2]) continue;
          const int code = std::atoi(row[1]);
          // The list repeats the error that is already first in errors, so one row with its code
          // is passed over. A second row with the same code is a condition of its own and is kept.
          if (!skipped && code == static_cast<int>(number)) {
            skipped = true;
            continue;
          }
          const std::string level = row[0] ? row[0] : "";
          errors.emplace_back(level == "Error" ? "HY000" : "01000", code, qm::rtl::Utf8ToCp932(row[2]));
        }
        mysql_free_result(r);
      }
    } else if (IsLostConnection(mysql_errno(m_))) {
      dead_ = true;
    }
  }
  return errors;
}

[[noreturn]] void MariaConnection::RaiseLast(bool program) {
  (void)program;
  throw EDBEngineError(Conditions());
}

// A prepared statement keeps its error in its own handle, so it is read from there and not from
// the connection. It gives that one error, without the list Conditions gathers.
[[noreturn]] void MariaConnection::RaiseStatement(MYSQL_STMT* st) {
  const unsigned number = mysql_stmt_errno(st);
  TDBError e = ErrorOfStatement(st);
  if (IsLostConnection(number)) dead_ = true;
  throw EDBEngineError({e});
}

// Notes the state before a user's statement, so that Completed can tell whether the statement
// ended a transaction. It must run before the statement is sent. The program's own statements, and
// all statements with autocommit off, are not watched.
void MariaConnection::Begin(const AnsiString& sql, bool program) {
  if (program || !autoCommit_) {
    userRunning_ = false;
    return;
  }
  userRunning_ = true;
  openBefore_ = (Status() & SERVER_STATUS_IN_TRANS) != 0;
  if (openBefore_) {
    // The word matters only where a transaction is open to be ended, so the text is not scanned
    // otherwise.
    const AnsiString w = FirstWord(sql);
    rollbackWord_ = w == "ROLLBACK";
  } else {
    rollbackWord_ = false;
  }
}

// The other half of Begin, called once the last result is read or an error has come. A transaction
// that was open before and is not now was ended by the statement.
void MariaConnection::Completed(bool program, bool failed) {
  running_ = false;
  if (program || !userRunning_) return;
  userRunning_ = false;
  if (!openBefore_) return;
  // Still open (ROLLBACK TO SAVEPOINT, a failure inside it): nothing ended.
  if ((Status() & SERVER_STATUS_IN_TRANS) != 0) return;
  // With a transaction open, ALTER TABLE commits it implicitly and gives kCommitted; ROLLBACK
  // gives kRolledBack, as does a failure that closed the transaction, such as a deadlock.
  end_ = failed || rollbackWord_ ? TransactionEnd::kRolledBack : TransactionEnd::kCommitted;
}

// The one way in for plain statements. The steps are in order: free the connection, check it, note
// the transaction state, send, then move to the first rows. The cp932 text serves only to find the
// first word, so the program's own statements pass it empty.
std::unique_ptr<MariaCursor> MariaConnection::SendUtf8(std::string_view utf8, const AnsiString& cp932, bool program) {
  Free();
  CheckAlive();
  Begin(cp932, program);
  // Stays up until Completed lowers it, so a statement whose rows are still streaming can be
  // cancelled too.
  running_ = true;
  auto cursor = std::make_unique<MariaCursor>(*this, program);
  if (mysql_real_query(m_, utf8.data(), static_cast<unsigned long>(utf8.size())) != 0) {
    Completed(program, true);
    RaiseLast(program);
  }
  cursor->Start();
  return cursor;
}

std::unique_ptr<MariaCursor> MariaConnection::Send(const AnsiString& sql, bool program) {
  // ASCII is the same bytes in UTF-8: sent as it stands, no copy (a statement may be
  // hundreds of megabytes).
  if (qm::rtl::AllAscii(sql)) return SendUtf8(sql, sql, program);
  const std::string utf8 = qm::rtl::Cp932ToUtf8(sql);
  return SendUtf8(utf8, sql, program);
}

// One value as SQL text in UTF-8: NULL, X'...' for binary, or a quoted and escaped string. Numbers
// are quoted as well, and the server converts them. A value with a source is read whole here.
std::string MariaConnection::Literal(const BoundValue& v) {
  if (v.isNull) return "NULL";
  const AnsiString text = v.source ? WholeText(*v.source) : v.text;
  if (v.binary) {
    std::string bytes;
    if (!ParseBinaryText(text, bytes))
      throw EDatabaseError("A binary value must be written \\x and hex digits, as it is read");
    return "X'" + Hex(bytes) + "'";
  }
  const std::string utf8 = qm::rtl::Cp932ToUtf8(text);
  // Room for the worst case: each byte escaped to two, the two quotes and the zero the library
  // writes. For it's, 4 bytes give 11; the escaped text is 5 long, the string is cut to 6 with its
  // opening quote, and the closing one makes 7.
  std::string out(utf8.size() * 2 + 3, '\0');
  out[0] = '\'';
  // The escapes the session reads (a backslash is text under NO_BACKSLASH_ESCAPES).
  const unsigned long n = mysql_real_escape_string(m_, out.data() + 1, utf8.data(), static_cast<unsigned long>(utf8.size()));
  out.resize(n + 1);
  out += '\'';
  return out;
}

// The statement with each "?" outside its quotes and comments replaced by its value.
std::string MariaConnection::WithValues(const AnsiString& sql, const std::vector<BoundValue>& params) {
  using Piece = SqlScanner::Piece;
  SqlScanner scanner(SqlDialect::MySql);
  std::string out;
  out.reserve(sql.size() + 16 * params.size());
  size_t next = 0;
  std::string_view text(sql);
  for (size_t pos = 0, end = 0; pos < text.size(); pos = end) {
    const Piece piece = scanner.Next(text, pos, end);
    // A scanner that does not move still costs one byte of text here, so the loop ends and the
    // byte is copied.
    if (end <= pos) end = pos + 1;
    const std::string_view part = text.substr(pos, end - pos);
    // Markers are looked for in these two kinds of piece only. In SELECT '?', ? the quoted one is
    // copied and the second takes the first value.
    if (piece == Piece::Other || piece == Piece::KeptComment) {
      for (const char ch : part) {
        if (ch == '?' && next < params.size()) {
          out += Literal(params[next++]);
        } else {
          out += ch;
        }
      }
    } else {
      out += qm::rtl::Cp932ToUtf8(part);
    }
  }
  // Fewer markers than values is an error. Markers beyond the last value stay in the text as they
  // were.
  if (next != params.size())
    throw EDatabaseError("The statement has " + IntToStr(static_cast<int64_t>(next)) + " markers for " +
                         IntToStr(static_cast<int64_t>(params.size())) + " values");
  return out;
}

// Chooses among three ways: the text as it is without values, a prepared statement when a text is
// long or comes from a source, or the values written into the text.
std::unique_ptr<DriverCursor> MariaConnection::Execute(const AnsiString& sql, const std::vector<BoundValue>& params) {
  if (params.empty()) return Send(sql, false);
  // Long values go to the server in pieces through a prepared statement; other values
  // are written into the text, whose results are then the server's text as any
  // statement's.
  bool longValue = false;
  for (const BoundValue& p : params)
    longValue = longValue || (!p.isNull && !p.binary && (p.source || p.text.size() > kLongValueBytes));
  if (longValue) {
    MariaStatement st(*this, sql);
    const int64_t n = st.Execute(params);
    // A cursor that has no columns and no rows and carries just the count, since the prepared path
    // has already run to its end and its statement is closed on return.
    struct Done final : DriverCursor {
      std::vector<ColumnDesc> none;
      int64_t n;
      explicit Done(int64_t rows) : n(rows) {}
      const std::vector<ColumnDesc>& Columns() const override { return none; }
      bool FetchRow(RowWriter&) override { return false; }
      int64_t RowsAffected() const override { return n; }
    };
    return std::make_unique<Done>(n);
  }
  const std::string text = WithValues(sql, params);
  return SendUtf8(text, sql, false);
}

std::unique_ptr<DriverCursor> MariaConnection::Read(const AnsiString& sql, const std::vector<BoundValue>& params,
                                                    const ReadOptions& options) {
  // Rows stream on every read (inBlocks): nothing more to do for it; dates are the
  // server's text already (serverDateText).
  if (!options.readOnly) return Execute(sql, params);
  // A read-only run: in a read-only transaction of its own, read whole and rolled back.
  // The transaction the session holds cannot be made read-only for one statement.
  Free();
  // START TRANSACTION commits a transaction that is open, so joining one here would end the user's
  // work. The check comes before anything is sent.
  if (SessionHoldsTransaction())
    throw EDBEngineError(
        {TDBError("25001", 0, "A read-only run cannot join the transaction the session holds open")});
  // What the user set for the next transaction alone is set again after it.
  const std::string pending = pending_;
  auto setAgain = [&] {
    // "SET TRANSACTION ISOLATION LEVEL ...; SET TRANSACTION READ ONLY;": each again.
    size_t from = 0;
    while (from < pending.size()) {
      size_t semi = pending.find(';', from);
      if (semi == std::string::npos) semi = pending.size();
      std::string one = Trim(pending.substr(from, semi - from));
      from = semi + 1;
      if (one.rfind("SET TRANSACTION", 0) == 0) RunOwn(one);
    }
  };
  RunOwn("START TRANSACTION READ ONLY");
  std::unique_ptr<DriverCursor> cursor;
  try {
    auto c = Execute(sql, params);
    // The rows go to memory while the transaction is open, and a failed read is raised inside this
    // try, where the rollback follows. The prepared path gives another cursor type, which has
    // nothing left to read.
    if (auto* mc = dynamic_cast<MariaCursor*>(c.get())) mc->ReadWhole();
    cursor = std::move(c);
  } catch (...) {
    // The statement's failure is the one raised: the ending and the setting again are
    // tried, and what fails of them is dropped.
    try {
      if (!dead_) {
        RunOwn("ROLLBACK");
        setAgain();
      }
    } catch (const std::exception&) {
    }
    throw;
  }
  // The rollback comes first, because the server refuses SET TRANSACTION while a transaction is
  // open.
  RunOwn("ROLLBACK");
  setAgain();
  return cursor;
}

// Runs a statement of the program's own to its end and raises its errors. It is sent as the
// program's, so it is never reported as the end of a user's transaction.
void MariaConnection::RunOwn(const std::string& utf8sql) {
  auto c = SendUtf8(utf8sql, AnsiString(), true);
  c->FinishRead();
}

// Reads a whole result of a query of the program's own, each value as CP932 text or null. It
// serves small catalogue queries, as everything is held in memory.
std::vector<std::vector<BoundValue>> MariaConnection::Rows(const std::string& utf8sql) {
  auto c = SendUtf8(utf8sql, AnsiString(), true);
  std::vector<std::vector<BoundValue>> rows;
  for (Collect row; c->FetchRow(row); row.values.clear()) rows.push_back(row.values);
  return rows;
}

std::vector<AnsiString> MariaConnection::TableNames(const AnsiString& pattern, bool systemTables) {
  (void)systemTables;  // the database holds no system tables
  std::string sql =
      "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()";
  // The pattern is a LIKE pattern, so % and _ keep their meaning; an empty one lists all tables of
  // the current database.
  if (!pattern.empty()) sql += " AND TABLE_NAME LIKE " + Literal({false, pattern});
  sql += " ORDER BY TABLE_NAME";
  std::vector<AnsiString> names;
  for (auto& row : Rows(sql))
    if (!row.empty()) names.push_back(row[0].text);
  return names;
}

// Looks the routine up in the catalogue, then its parameters in their order. CallProcedure relies
// on that order, because it passes values by position.
ProcedureDesc MariaConnection::DescribeProcedure(const AnsiString& name) {
  ProcedureDesc desc;
  desc.name = name;
  AnsiString schema, proc = name;
  // Splits at the last dot, then takes the backquotes off each part: shop.`add_item` gives the
  // schema shop and the name add_item. Without a dot the current database is searched.
  if (const auto dot = name.rfind('.'); dot != AnsiString::npos) {
    schema = name.substr(0, dot);
    proc = name.substr(dot + 1);
  }
  auto unquote = [](AnsiString s) {
    if (s.size() >= 2 && s.front() == '`' && s.back() == '`') s = s.substr(1, s.size() - 2);
    return s;
  };
  schema = unquote(schema);
  proc = unquote(proc);
  const std::string where = (schema.empty() ? std::string("DATABASE()") : Literal({false, schema}));
  // The names used for the parameter query are those the catalogue returns, not the ones typed, so
  // a difference in letter case does not lose the parameters.
  const auto routines = Rows("SELECT ROUTINE_TYPE, ROUTINE_SCHEMA, ROUTINE_NAME FROM information_schema.ROUTINES "
                             "WHERE ROUTINE_SCHEMA = " + where + " AND ROUTINE_NAME = " + Literal({false, proc}));
  if (routines.empty()) throw EDBEngineError({TDBError("42883", 0, "Stored procedure not found: " + name)});
  desc.isFunction = routines[0][0].text == "FUNCTION";
  const auto params =
      Rows("SELECT PARAMETER_MODE, PARAMETER_NAME, DATA_TYPE FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = " +
           Literal(routines[0][1]) + " AND SPECIFIC_NAME = " + Literal(routines[0][2]) + " AND ROUTINE_TYPE = " +
           Literal(routines[0][0]) + " AND ORDINAL_POSITION > 0 ORDER BY ORDINAL_POSITION");
  for (const auto& row : params) {
    ProcParamDesc p;
    p.name = row[1].text;
    const AnsiString mode = UpperCase(row[0].text);
    // A mode that is neither OUT nor INOUT, a null one included, counts as input.
    p.direction = mode == "OUT"     ? TParamType::ptOutput
                  : mode == "INOUT" ? TParamType::ptInputOutput
                                    : TParamType::ptInput;
    const AnsiString t = LowerCase(row[2].text);
    // The catalogue gives type names instead of the codes FieldTypeOf reads, so this follows the
    // same mapping by name. The blob and text tests search inside the name, so that tinyblob or
    // longtext match too.
    p.type = t == "tinyint" || t == "smallint" || t == "year"      ? TFieldType::ftSmallint
             : t == "int" || t == "mediumint" || t == "integer"    ? TFieldType::ftInteger
             : t == "bigint"                                       ? TFieldType::ftLargeint
             : t == "float" || t == "double" || t == "real"        ? TFieldType::ftFloat
             : t == "decimal" || t == "numeric"                    ? TFieldType::ftBCD
             : t == "date"                                         ? TFieldType::ftDate
             : t == "time"                                         ? TFieldType::ftTime
             : t == "datetime" || t == "timestamp"                 ? TFieldType::ftDateTime
             : t.find("blob") != AnsiString::npos || t == "binary" || t == "varbinary" ? TFieldType::ftBlob
             : t.find("text") != AnsiString::npos                  ? TFieldType::ftMemo
                                                                   : TFieldType::ftString;
    desc.params.push_back(std::move(p));
  }
  return desc;
}

// A function is called through SELECT and its value returned. A procedure is called with CALL, its
// outputs are written back into values at their own positions, and a null value is returned.
BoundValue MariaConnection::CallProcedure(const ProcedureDesc& desc, std::vector<BoundValue>& values) {
  if (desc.isFunction) {
    AnsiString sql = "SELECT " + desc.name + "(";
    for (size_t i = 0; i < desc.params.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    auto cur = Execute(sql, values);
    Collect row;
    BoundValue result;
    if (cur->FetchRow(row) && !row.values.empty()) result = row.values[0];
    cur->FinishRead();
    return result;
  }
  // Output parameters through user variables of the program's own: set before the
  // call where they carry a value in, read after it.
  std::string call = "CALL " + qm::rtl::Cp932ToUtf8(desc.name) + "(";
  std::string outs;
  // For p(IN a, OUT b, INOUT c) with 5, null and 7, this sets @qm_param_2 to NULL and @qm_param_3
  // to '7', then builds CALL p('5', @qm_param_2, @qm_param_3) and a SELECT of the two variables.
  for (size_t i = 0; i < desc.params.size(); ++i) {
    const TParamType dir = desc.params[i].direction;
    const std::string var = "@qm_param_" + std::to_string(i + 1);
    if (i) call += ", ";
    if (dir == TParamType::ptInput) {
      call += Literal(i < values.size() ? values[i] : BoundValue{});
      continue;
    }
    // An OUT variable is set to NULL too: user variables live as long as the session, and an
    // earlier call may have left a value in it.
    RunOwn("SET " + var + " = " +
           (dir == TParamType::ptInputOutput && i < values.size() ? Literal(values[i]) : std::string("NULL")));
    call += var;
    outs += (outs.empty() ? "SELECT " : ", ") + var;
  }
  call += ")";
  {
    // Sent as a user's statement, unlike the SETs and the SELECT around it, because the procedure
    // may itself commit or roll back and that has to be noticed. Its result is read to the end
    // before the variables are.
    auto c = SendUtf8(call, AnsiString(), false);
    c->FinishRead();
  }
  if (!outs.empty()) {
    const auto rows = Rows(outs);
    size_t k = 0;
    for (size_t i = 0; i < desc.params.size() && !rows.empty(); ++i) {
      if (desc.params[i].direction == TParamType::ptInput) continue;
      if (i < values.size() && k < rows[0].size()) values[i] = rows[0][k];
      // k counts the output columns, i the parameters. It moves on even where values is too short
      // to take the result, so the later ones stay matched.
      ++k;
    }
  }
  return {};
}

// Meant for another thread than the one waiting on the statement. The connection is busy, so the
// kill goes over a second one, opened at the first cancel and kept. KILL QUERY ends the statement
// and leaves the session; the waiting thread then gets the error.
void MariaConnection::Cancel() {
  if (!running_ || dead_) return;
  std::lock_guard<std::mutex> lock(cancelLock_);
  try {
    if (!killer_) killer_ = Open(settings_);
  } catch (const std::exception&) {
    // A cancel that cannot connect is dropped without a word, and the statement runs on.
    return;
  }
  const std::string kill = "KILL QUERY " + std::to_string(threadId_);
  if (mysql_real_query(killer_, kill.data(), static_cast<unsigned long>(kill.size())) != 0) {
    // A connection that failed is made anew at the next cancel.
    mysql_close(killer_);
    killer_ = nullptr;
  }
}

bool MariaConnection::SetAutoCommit(bool on) {
  Free();
  CheckAlive();
  if (mysql_autocommit(m_, on ? 1 : 0) != 0) RaiseLast(true);
  Track();
  // Changed only after the server has agreed, as Begin and the transaction tests decide by it.
  autoCommit_ = on;
  return true;
}

// Ends the transaction at the caller's request. This is not noted in end_, which is for
// transactions a user's statement ended.
void MariaConnection::EndTransaction(bool commit) {
  Free();
  CheckAlive();
  if ((commit ? mysql_commit(m_) : mysql_rollback(m_)) != 0) RaiseLast(true);
  Track();
}

// With autocommit off, a transaction counts as open even before its first statement, since the
// next one would start it.
bool MariaConnection::TransactionOpen() {
  if (!autoCommit_) return true;
  return (Status() & SERVER_STATUS_IN_TRANS) != 0;
}

// Stricter than TransactionOpen: the user's own SET autocommit = 0 changes the server's flag but
// not autoCommit_, so the flag is looked at as well.
bool MariaConnection::SessionHoldsTransaction() {
  if (!autoCommit_) return true;
  const unsigned s = Status();
  return (s & SERVER_STATUS_IN_TRANS) != 0 || (s & SERVER_STATUS_AUTOCOMMIT) == 0;
}

// The server's flag alone, so with autocommit off this can say kNone while TransactionOpen says
// true.
TransactionState MariaConnection::StateOfTransaction() {
  return (Status() & SERVER_STATUS_IN_TRANS) != 0 ? TransactionState::kOpen : TransactionState::kNone;
}

// Reading clears it, so one end is reported once.
TransactionEnd MariaConnection::TakeTransactionEnd() { return std::exchange(end_, TransactionEnd::kNone); }

// The statement holds a reference to this connection, which must therefore outlive it.
std::unique_ptr<DriverStatement> MariaConnection::Prepare(const AnsiString& sql) {
  return std::make_unique<MariaStatement>(*this, sql);
}

// A piece of several statements: multi-statements on for this text alone, each result
// read in turn up to the first error.
void MariaConnection::ExecuteSeveral(const AnsiString& sql, int& ran) {
  ran = 0;
  Free();
  CheckAlive();
  if (mysql_set_server_option(m_, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) RaiseLast(true);
  // Turns multi-statements off again on each way out, the throwing ones included, so that later
  // texts are held to one statement. A dead connection is left alone.
  struct Off {
    MariaConnection& c;
    ~Off() {
      if (!c.dead_ && c.m_) mysql_set_server_option(c.m_, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
    }
  } off{*this};
  const std::string utf8 = qm::rtl::Cp932ToUtf8(sql);
  Begin(sql, false);
  running_ = true;
  if (mysql_real_query(m_, utf8.data(), static_cast<unsigned long>(utf8.size())) != 0) {
    Completed(false, true);
    RaiseLast(false);
  }
  for (;;) {
    if (mysql_field_count(m_) > 0) {
      MYSQL_RES* r = mysql_use_result(m_);
      if (!r) {
        Completed(false, true);
        RaiseLast(false);
      }
      while (mysql_fetch_row(r)) {
      }
      if (mysql_errno(m_)) {
        // The error is copied before the result is freed and the statement completed.
        TDBError e = ErrorOf(m_);
        const unsigned number = mysql_errno(m_);
        mysql_free_result(r);
        Completed(false, true);
        if (IsLostConnection(number)) dead_ = true;
        throw EDBEngineError({e});
      }
      mysql_free_result(r);
    }
    // Counts a statement once its result is read to the end. If the third of five fails, ran is 2,
    // which tells the caller where the run stopped.
    ++ran;
    Track();
    if (!mysql_more_results(m_)) break;
    if (mysql_next_result(m_) > 0) {
      Completed(false, true);
      RaiseLast(false);
    }
  }
  Completed(false, false);
}

// ---------------------------------------------------------------- driver

namespace {

class MariaDbDriver final : public Driver {
 public:
  std::vector<DataSourceDesc> DataSources() override {
    std::vector<DataSourceDesc> out = ListedDataSources();
    std::map<AnsiString, DataSourceLibrary> libraries;  // by driver: each looked up once
    // Keeps the data sources whose ODBC driver belongs to this library. Many sources can share a
    // driver, so the answer for each driver name is kept in the map.
    std::erase_if(out, [&](const DataSourceDesc& d) {
      auto it = libraries.find(d.driverName);
      if (it == libraries.end()) it = libraries.emplace(d.driverName, LibraryOfDriver(d.driverName)).first;
      return it->second != DataSourceLibrary::kMariaDb;
    });
    return out;
  }
  std::unique_ptr<DriverConnection> Connect(const AnsiString& dataSource, const AnsiString& user,
                                            const AnsiString& password) override {
    Settings s = ReadSettings(dataSource, user, password);
    return std::make_unique<MariaConnection>(std::move(s));
  }
};

}  // namespace
}  // namespace qm::db::mariadb

namespace qm::db {

std::shared_ptr<Driver> MakeMariaDbDriver() {
  // The client library is set up once, before any thread connects.
  static const bool ready = mysql_library_init(0, nullptr, nullptr) == 0;
  (void)ready;
  return std::make_shared<mariadb::MariaDbDriver>();
}

}  // namespace qm::db
