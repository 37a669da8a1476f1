#include "core/CsvTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/CatalogQueries.h"
#include "core/EngineMessages.h"
#include "platform/db/ValueText.h"
#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/Cp932Counts.h"

namespace qm::core {

namespace {

// The lines of a file, read in pieces: CR LF, CR or LF end a line; a last line without
// an end counts; nothing follows the last end. A line longer than a piece is read into
// a buffer of exactly its size, found by reading ahead, so it is held once; or, where
// its values can go to the driver from the file, not read at all (LongLine).
class CsvLineReader {
 public:
  // A line longer than kStreamedLineBytes is not read (streamLong): it is handed out
  // empty, and LongLine says where it lies in the file.
  static constexpr size_t kStreamedLineBytes = size_t{4} << 20;
  struct Span {
    off_t at = 0;
    size_t size = 0;
  };
  explicit CsvLineReader(const AnsiString& path, bool streamLong = false) : path_(path), streamLong_(streamLong) {
    fd_ = open(ToOsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail("cannot be opened");
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      Fail("cannot be opened");
    }
  }
  ~CsvLineReader() {
    if (fd_ >= 0) close(fd_);
  }
  CsvLineReader(const CsvLineReader&) = delete;
  CsvLineReader& operator=(const CsvLineReader&) = delete;

  // The next line, valid until the next call; false after the last.
  bool Next(std::string_view& line) {
    longLine_.reset();
    for (;;) {
      if (skipLf_ && pos_ < end_) {
        if (buf_[pos_] == '\n') ++pos_;
        skipLf_ = false;
      }
      const size_t p = FindBreak(pos_);
      if (p != std::string::npos) {
        line = std::string_view(buf_.data() + pos_, p - pos_);
        pos_ = p + 1;
        if (buf_[p] == '\r') {
          if (pos_ < end_)
            pos_ += buf_[pos_] == '\n';
          else
            skipLf_ = true;
        }
        return true;
      }
      if (eof_) {
        if (pos_ >= end_) return false;
        line = std::string_view(buf_.data() + pos_, end_ - pos_);
        pos_ = end_;
        return true;
      }
      if (Fill()) {
        line = std::string_view();
        return true;
      }
    }
  }
  // Where the line handed out last lies, when it was too long to read.
  const std::optional<Span>& LongLine() const { return longLine_; }
  int Descriptor() const { return fd_; }
  // The buffer of a long line handed out last becomes value, a part of that line: the
  // value without a copy; what was read after the line moves to a buffer of its own.
  // False (and nothing changed) when the line was not read into a buffer of its own.
  bool TakeLongLine(std::string_view part, std::string& value) {
    if (buf_.capacity() <= 4 * kPiece) return false;
    const size_t from = static_cast<size_t>(part.data() - buf_.data());
    std::string rest(buf_, pos_, end_ - pos_);
    value = std::move(buf_);
    value.resize(from + part.size());
    value.erase(0, from);
    buf_ = std::move(rest);
    end_ = buf_.size();
    pos_ = 0;
    return true;
  }
  // Frees the buffer of a long line handed out last.
  void ReleaseLongLine() {
    if (buf_.capacity() <= 4 * kPiece) return;
    buf_.erase(0, pos_);
    end_ -= pos_;
    pos_ = 0;
    buf_.shrink_to_fit();
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  [[noreturn]] void Fail(const char* what) const {
    throw EInOutError(path_ + ": " + what + " (" + FromOsPath(std::strerror(errno)) + ")");
  }
  size_t FindBreak(size_t from) const {
    for (size_t i = from; i < end_; ++i)
      if (buf_[i] == '\n' || buf_[i] == '\r') return i;
    return std::string::npos;
  }
  // Reads up to n bytes at the end of the buffer; false at the end of the file.
  bool ReadInto(size_t n) {
    for (;;) {
      const ssize_t got = ::read(fd_, buf_.data() + end_, n);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail("cannot be read");
      end_ += static_cast<size_t>(got);
      fileOffset_ += got;
      return got > 0;
    }
  }
  // Bytes from the file's offset to the next line break (or the end), read ahead.
  size_t LengthToBreak() {
    std::string scratch(kPiece, '\0');
    size_t length = 0;
    for (off_t at = fileOffset_;;) {
      const ssize_t got = pread(fd_, scratch.data(), scratch.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail("cannot be read");
      if (got == 0) return length;
      const size_t p = scratch.find_first_of("\r\n", 0);
      if (p != std::string::npos && p < static_cast<size_t>(got)) return length + p + 1;
      length += static_cast<size_t>(got);
      at += got;
    }
  }
  // Reads on; true when the line begun in the buffer was too long to read (streamLong):
  // the buffer is then empty and the file read on after the line's end.
  bool Fill() {
    // What is left of the buffer moves to its front.
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    size_t want = kPiece;
    if (end_ >= kPiece) {
      const size_t rest = LengthToBreak();  // with the break, when there is one
      if (streamLong_ && end_ + rest > kStreamedLineBytes) {
        SkipLine(rest);
        return true;
      }
      want = rest + 1;  // a long line: the rest of it at once
    }
    if (buf_.size() < end_ + want) {
      if (buf_.size() < kPiece || want > kPiece) buf_.reserve(end_ + want);
      buf_.resize(end_ + want);
    }
    while (want > 0) {
      const size_t before = end_;
      if (!ReadInto(want)) {
        eof_ = true;
        break;
      }
      want -= std::min(want, end_ - before);
      if (FindBreak(before) != std::string::npos) break;
    }
    return false;
  }
  // The line in the buffer and rest bytes after it (its break last, if any) are skipped.
  void SkipLine(size_t rest) {
    const off_t lineAt = fileOffset_ - static_cast<off_t>(end_);
    off_t next = fileOffset_ + static_cast<off_t>(rest);
    char last = '\0';
    if (rest > 0) {
      for (;;) {
        const ssize_t got = pread(fd_, &last, 1, next - 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) Fail("cannot be read");
        break;
      }
    }
    const bool broken = last == '\r' || last == '\n';
    longLine_ = Span{lineAt, end_ + rest - (broken ? 1 : 0)};
    if (lseek(fd_, next, SEEK_SET) < 0) Fail("cannot be read");
    fileOffset_ = next;
    buf_.clear();
    pos_ = end_ = 0;
    if (!broken) eof_ = true;
    skipLf_ = last == '\r';
  }

  AnsiString path_;
  bool streamLong_ = false;
  std::optional<Span> longLine_;
  int fd_ = -1;
  std::string buf_;
  size_t pos_ = 0, end_ = 0;
  off_t fileOffset_ = 0;
  bool eof_ = false;
  bool skipLf_ = false;  // a CR ended the last piece: an LF first in the next belongs to it
};

void ReadAt(int fd, char* to, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw EInOutError(AnsiString("The file cannot be read (") + FromOsPath(std::strerror(got < 0 ? errno : EIO)) + ")");
    to += got;
    n -= static_cast<size_t>(got);
    at += got;
  }
}

// The end of the first characters of s, at most limit bytes, walking as the CP932
// conversions walk a text whose rest of size bytes starts at s: a lead byte with a byte
// after it is one character with it.
size_t CharactersEnd(std::string_view s, size_t limit, size_t rest) {
  size_t i = 0;
  while (i < limit) {
    const size_t step = qm::rtl::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < rest ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// A value of a line too long to read, read from the file a piece at a time as it is sent.
class FileText final : public qm::db::TextSource {
 public:
  FileText(int fd, off_t at, size_t size) : fd_(dup(fd)), at_(at), size_(size) {
    if (fd_ < 0) throw EInOutError(AnsiString("The file cannot be read (") + FromOsPath(std::strerror(errno)) + ")");
  }
  ~FileText() override { close(fd_); }
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  size_t Size() const override { return size_; }
  void Rewind() override { pos_ = 0; }
  std::string_view Next() override {
    if (pos_ >= size_) return {};
    const size_t rest = size_ - pos_;
    const size_t want = std::min(kPiece + 1, rest);
    buf_.resize(want);
    ReadAt(fd_, buf_.data(), want, at_ + static_cast<off_t>(pos_));
    size_t n = CharactersEnd(buf_, std::min(kPiece, rest), rest);
    if (n == 0) n = 1;
    pos_ += n;
    return std::string_view(buf_.data(), n);
  }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;
  int fd_;
  off_t at_;
  size_t size_;
  size_t pos_ = 0;
  std::string buf_;
};

// A value of a line too long to read, as the file holds it: where it lies, and its
// first and last bytes that are not blank (first == size when there is none).
struct SpanValue {
  off_t at = 0;
  size_t size = 0;
  size_t firstNonBlank = 0;
  size_t endNonBlank = 0;
};

// The values of such a line, split as SplitCsvLine splits a line, read a piece at a
// time; and the line's units that are no CP932, as Cp932BadCount counts them.
std::vector<SpanValue> SplitLongLine(int fd, CsvLineReader::Span line, std::string_view sep, size_t& bad) {
  constexpr size_t kPiece = size_t{1} << 20;
  const off_t end = line.at + static_cast<off_t>(line.size);
  // Separators whose first byte is no trail byte match at any byte (FindSeparator).
  const bool anyByte = !sep.empty() && !qm::rtl::IsTrailByte(static_cast<unsigned char>(sep[0]));
  std::vector<SpanValue> values;
  std::string buf;
  off_t bufAt = line.at;
  off_t walk = line.at;  // the line's characters counted up to here
  off_t scan = line.at;  // separators looked for up to here
  off_t start = line.at;
  off_t first = -1, last = -1;  // non-blank bytes of the value begun at start
  auto endValue = [&](off_t at) {
    SpanValue v;
    v.at = start;
    v.size = static_cast<size_t>(at - start);
    v.firstNonBlank = first < 0 ? v.size : static_cast<size_t>(first - start);
    v.endNonBlank = first < 0 ? v.size : static_cast<size_t>(last + 1 - start);
    values.push_back(v);
    first = last = -1;
  };
  bad = 0;
  for (;;) {
    // The bytes before what is still looked at go; a piece more comes.
    const off_t keep = std::min(walk, scan);
    buf.erase(0, static_cast<size_t>(keep - bufAt));
    bufAt = keep;
    const off_t readAt = bufAt + static_cast<off_t>(buf.size());
    const size_t more = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(kPiece), end - readAt));
    buf.resize(buf.size() + more);
    ReadAt(fd, buf.data() + buf.size() - more, more, readAt);
    const off_t have = bufAt + static_cast<off_t>(buf.size());
    const bool all = have == end;
    auto at = [&](off_t p) { return static_cast<unsigned char>(buf[static_cast<size_t>(p - bufAt)]); };
    // Characters: up to the last one the buffer holds whole.
    {
      const std::string_view from(buf.data() + (walk - bufAt), static_cast<size_t>(have - walk));
      const size_t n = CharactersEnd(from, from.size(), static_cast<size_t>(end - walk));
      bad += qm::rtl::Cp932BadCount(from.substr(0, n));
      walk += static_cast<off_t>(n);
    }
    // Separators, and the blanks at the ends of each value.
    const off_t need = static_cast<off_t>(std::max<size_t>(sep.size(), 2));
    while (scan < end && (all || scan + need <= have)) {
      if (!sep.empty() && scan + static_cast<off_t>(sep.size()) <= end &&
          std::string_view(buf.data() + (scan - bufAt), sep.size()) == sep) {
        endValue(scan);
        scan += static_cast<off_t>(sep.size());
        start = scan;
        continue;
      }
      const off_t step = !anyByte && qm::rtl::IsLeadByte(at(scan)) && scan + 1 < end ? 2 : 1;
      for (off_t b = scan; b < scan + step; ++b)
        if (at(b) > 0x20) {
          if (first < 0) first = b;
          last = b;
        }
      scan += step;
    }
    if (all && scan >= end && walk >= end) break;
  }
  endValue(end);
  return values;
}

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)" for rows rows.
AnsiString InsertText(const AnsiString& head, size_t fields, size_t rows) {
  AnsiString one = "(";
  for (size_t i = 0; i < fields; ++i) one += i ? ", ?" : "?";
  one += ")";
  AnsiString sql = head;
  sql.reserve(head.size() + rows * (one.size() + 2));
  for (size_t r = 0; r < rows; ++r) {
    if (r) sql += ", ";
    sql += one;
  }
  return sql;
}

bool AllAscii(std::string_view s) {
  unsigned char any = 0;
  for (const char b : s) any |= static_cast<unsigned char>(b);
  return any < 0x80;
}

// One row's values into a line: the server's text converted to CP932, counting the
// characters that will not come back as they were; binary values as the layer gives them.
class CsvRowWriter final : public qm::db::RowWriter {
 public:
  CsvRowWriter(CsvLineBuilder& line, const std::vector<bool>& binary) : line_(line), binary_(binary) {}
  void AddNull() override {
    line_.AddNull();
    ++col_;
  }
  void AddText(std::string_view text) override {
    if (col_ < driverDates.size() && driverDates[col_]) ++driverDateValues;
    // ASCII is the same in both: written as it is, without a converted copy.
    if ((col_ < binary_.size() && binary_[col_]) || AllAscii(text))
      line_.AddValue(text);
    else
      line_.AddValue(qm::rtl::Utf8ToCp932(text, &lost, &changed));
    ++col_;
  }
  void NextRow() { col_ = 0; }
  size_t lost = 0, changed = 0;
  // Columns whose values came through the driver's own date conversion, and their count.
  std::vector<bool> driverDates;
  int64_t driverDateValues = 0;

 private:
  CsvLineBuilder& line_;
  const std::vector<bool>& binary_;
  size_t col_ = 0;
};

// The date and timestamp columns of a dataset on PostgreSQL (ftUnknown for the others);
// empty when there are none or the database is another. The PostgreSQL ODBC driver
// rewrites them as it fetches: a date loses its era, both infinities and years past
// 9999 turn into other dates, a timestamp's infinity into 9999-12-31 23:59:59.
std::vector<TFieldType> DriverRewrittenDates(TDBDataSet& ds) {
  if (!ds.Database() || DatabaseKind(ds.Database()->DriverName()) != DbKind::kPostgres) return {};
  std::vector<TFieldType> dates(static_cast<size_t>(ds.FieldCount()), TFieldType::ftUnknown);
  bool any = false;
  for (int c = 0; c < ds.FieldCount(); ++c) {
    const TFieldType t = ds.Fields[c].DataType();
    if (t != TFieldType::ftDate && t != TFieldType::ftDateTime) continue;
    dates[static_cast<size_t>(c)] = t;
    any = true;
  }
  return any ? dates : std::vector<TFieldType>{};
}

// A dataset opened for an output that reads its rows once, in blocks: its rows are the
// statement's one run.
bool OpenedForOneRead(TDBDataSet& ds) {
  auto* q = dynamic_cast<TQuery*>(&ds);
  return q && q->Reading.inBlocks;
}

// Calls progress at most once every kProgressInterval by the clock, and for the last
// line. The clock is read every stride lines: the stride doubles while reads come
// sooner than kQuickRead and is back at one line after a read that came late, so fast
// lines cost few reads and slow ones are still seen in time.
class ProgressPacer {
 public:
  ProgressPacer(const CsvProgress& progress, const ProgressClock& clock) : progress_(progress), clock_(clock) {
    if (progress_) lastRead_ = lastShown_ = Now();
  }
  void Line(int64_t line) {
    if (!progress_ || ++sinceRead_ < stride_) return;
    sinceRead_ = 0;
    const auto now = Now();
    const auto gap = now - lastRead_;
    lastRead_ = now;
    if (gap < kQuickRead)
      stride_ = std::min(stride_ * 2, kMaxStride);
    else if (gap > kLateRead)
      stride_ = 1;
    if (now - lastShown_ < kProgressInterval) return;
    lastShown_ = now;
    shown_ = line;
    progress_(line);
  }
  void Last(int64_t line) {
    if (progress_ && line != shown_) progress_(line);
  }

 private:
  static constexpr std::chrono::milliseconds kQuickRead{2}, kLateRead{20};
  static constexpr int64_t kMaxStride = 64;
  std::chrono::steady_clock::time_point Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }
  const CsvProgress& progress_;
  const ProgressClock& clock_;
  std::chrono::steady_clock::time_point lastRead_, lastShown_;
  int64_t stride_ = 1, sinceRead_ = 0, shown_ = -1;
};

// The text of a result's rows, one row at a time.
class TextRow final : public qm::db::RowWriter {
 public:
  void AddNull() override { values.emplace_back(); }
  void AddText(std::string_view text) override { values.emplace_back(text); }
  std::vector<std::string> values;
};

// What a rollback does to the rows an import stored in its table.
enum class RollbackOfRows { TakesBack, Keeps, Unknown };

// MariaDB and MySQL: the first value of a catalog query about a table, empty when the
// catalog does not say (a name it does not hold, a failure). select ends in
// "WHERE t.TABLE_SCHEMA = ", t being information_schema.TABLES; the schema and the name
// are bound values.
AnsiString MySqlTableFact(TDatabase& db, const TTable& table, AnsiString sql) {
  std::vector<qm::db::BoundValue> values;
  auto bind = [&values](const AnsiString& text) {
    qm::db::BoundValue v;
    v.isNull = false;
    v.text = text;
    values.push_back(std::move(v));
  };
  if (table.SchemaName().empty()) {
    sql += "DATABASE()";
  } else {
    sql += "?";
    bind(table.SchemaName());
  }
  sql += " AND t.TABLE_NAME = ?";
  bind(table.TableName());
  try {
    return db.Run([&](qm::db::DriverConnection& c) {
      const std::unique_ptr<qm::db::DriverCursor> cursor = c.Execute(sql, values);
      TextRow row;
      if (!cursor || !cursor->FetchRow(row) || row.values.empty()) return AnsiString();
      return UpperCase(row.values[0]);
    });
  } catch (const EDBEngineError&) {
    return {};
  }
}

// On MariaDB and MySQL the table's engine says: MyISAM, Aria, MEMORY and the like keep
// every row as it is stored. Unknown when the catalog does not say (a view, a name it
// does not hold). The other databases take back what a transaction stored.
RollbackOfRows RollbackOfRowsIn(TDatabase& db, const TTable& target, SqlDialect dialect) {
  if (dialect != SqlDialect::MySql) return RollbackOfRows::TakesBack;
  const AnsiString answer = MySqlTableFact(
      db, target,
      "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e "
      "ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = ");
  if (answer == "YES") return RollbackOfRows::TakesBack;
  return answer == "NO" ? RollbackOfRows::Keeps : RollbackOfRows::Unknown;
}

// The rows of a table opened from the tree once more from the first, for one pass that
// keeps none of them, the table itself left as it is: the program's own SELECT of the
// table run anew as a read-only run in blocks, dates and timestamps as the server's text.
// Null where that run is refused: a transaction is open that a read-only run cannot join
// (or the table is a view that writes). On MariaDB and MySQL a table the server stores
// (no view), outside a transaction the session holds (as the server's status tells it),
// is read as the outputs read, its rows streamed: a SELECT of it runs nothing that can
// write.
std::unique_ptr<qm::db::DriverCursor> ReadTableAgain(TTable& table) {
  TDatabase& db = *table.Database();
  const AnsiString sql = "SELECT * FROM " + table.QuotedTableName(db);
  qm::db::ReadOptions reading;
  reading.inBlocks = true;
  bool storedTable = false;
  if (DatabaseKind(db.DriverName()) == DbKind::kMySql) {
    const bool holds = db.Run([](qm::db::DriverConnection& c) { return c.SessionHoldsTransaction(); });
    storedTable = !holds && MySqlTableFact(db, table,
                                           "SELECT t.TABLE_TYPE FROM information_schema.TABLES t WHERE "
                                           "t.TABLE_SCHEMA = ") == "BASE TABLE";
  }
  reading.readOnly = !storedTable;
  reading.serverDateText = true;
  std::unique_ptr<qm::db::DriverCursor> cursor;
  try {
    cursor = db.Run([&](qm::db::DriverConnection& c) { return c.Read(sql, {}, reading); });
  } catch (const EDBEngineError& e) {
    if (e.RefusedAsWrite()) return nullptr;
    throw;
  }
  if (!cursor || cursor->Columns().size() != static_cast<size_t>(table.FieldCount()))
    throw EDatabaseError("The table returned another result set when it was read again");
  return cursor;
}

// MariaDB's warning that a rollback left changes in place (1196, "Some non-transactional
// changed tables couldn't be rolled back"): the server's text, empty when it gave none.
// Its driver ends the rollback without a word of it; the warnings of the last statement
// still hold it.
AnsiString RollbackWarning(TDatabase& db) {
  try {
    return db.Run([](qm::db::DriverConnection& c) {
      const std::unique_ptr<qm::db::DriverCursor> cursor = c.Execute("SHOW WARNINGS", {});
      TextRow row;  // Level, Code, Message
      while (cursor && cursor->FetchRow(row)) {
        if (row.values.size() >= 3 && row.values[1] == "1196") return qm::rtl::Utf8ToCp932(row.values[2]);
        row.values.clear();
      }
      return AnsiString();
    });
  } catch (const EDBEngineError&) {
    return AnsiString();
  }
}

constexpr size_t kMaxBoundValues = 30000;  // below SQLite's limit of bound values per statement
constexpr size_t kMaxBatchRows = 1000;
// A longer value of a long line is not copied out of the line (see TakeLongLine).
constexpr size_t kLongValueBytes = size_t{1} << 20;

}  // namespace

std::vector<AnsiString> ImportFieldsOf(TDBDataSet& table, CsvImportOptions& options) {
  if (!table.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  std::vector<AnsiString> fields;
  options.binaryFields.clear();
  for (int i = 0; i < table.FieldCount(); ++i) {
    fields.push_back(table.Fields[i].FieldName());
    options.binaryFields.push_back(table.Fields[i].DataType() == TFieldType::ftBlob);
  }
  return fields;
}

namespace {

// One writing of the file: its lines go to a temporary file in the target's folder that
// replaces the target at Commit, and is dropped otherwise.
class ExportPass {
 public:
  ExportPass(TDBDataSet& ds, const AnsiString& path, const CsvExportOptions& options, const CsvProgress& progress,
             const std::vector<bool>& binary)
      : file_(ToOsPath(path), path), line_(options.separator), values(line_, binary), pacer_(progress, options.clock) {
    if (!options.header) return;
    for (int c = 0; c < ds.FieldCount(); ++c) line_.Add(ds.Fields[c].FieldName());
    LineDone();
  }
  void RowDone() {
    values.NextRow();
    ++result.dataRows;
    LineDone();
  }
  CsvExportResult Commit() {
    file_.Write(line_.Text());
    file_.Commit();
    if (result.lines > 0) pacer_.Last(result.lines);
    result.notes = line_.Notes();
    result.notes.lostCharacters += static_cast<int64_t>(values.lost);
    result.notes.changedCharacters += static_cast<int64_t>(values.changed);
    result.notes.driverDateValues = values.driverDateValues;
    return result;
  }

 private:
  void LineDone() {
    line_.EndLine();
    ++result.lines;
    if (line_.Text().size() >= (1u << 20)) {
      file_.Write(line_.Text());
      line_.Text().clear();
    }
    pacer_.Line(result.lines);
  }
  qm::rtl::AtomicFileWriter file_;
  CsvLineBuilder line_;

 public:
  CsvRowWriter values;
  CsvExportResult result;

 private:
  ProgressPacer pacer_;
};

}  // namespace

CsvExportResult ExportDataSetCsv(TDBDataSet& ds, const AnsiString& path, const CsvExportOptions& options,
                                 const CsvProgress& progress) {
  if (!ds.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  const int fields = ds.FieldCount();
  std::vector<bool> binary(static_cast<size_t>(fields));
  for (int c = 0; c < fields; ++c) binary[static_cast<size_t>(c)] = ds.Fields[c].DataType() == TFieldType::ftBlob;
  auto pass = std::make_unique<ExportPass>(ds, path, options, progress, binary);
  // Held rows by index, so the current record and a grid on the dataset stay put.
  auto writeHeld = [&](bool fetchMore) {
    for (int row = 0; fetchMore ? ds.FetchTo(row) : row < ds.FetchedRowCount(); ++row) {
      for (int c = 0; c < fields; ++c) {
        if (ds.CellIsNull(row, c))
          pass->values.AddNull();
        else
          pass->values.AddText(ds.CellDisplayText(row, c));
      }
      pass->RowDone();
    }
  };
  if (OpenedForOneRead(ds)) {
    // The statement's one run: the rest is written as it comes and not kept, so memory
    // stays flat however many rows there are where the driver reads in blocks or pieces
    // (qm::db::ReadOptions::inBlocks); its dates are the server's text already.
    writeHeld(false);
    ds.ReadRemaining(pass->values, [&] { pass->RowDone(); });
    return pass->Commit();
  }
  const std::vector<TFieldType> dates = DriverRewrittenDates(ds);
  if (auto* table = dynamic_cast<TTable*>(&ds); table && (!ds.AllRowsFetched() || !dates.empty())) {
    // A table opened from the tree is the program's own read of it: read once more as it
    // comes, none of its rows kept here, and dates come as the server's text: in blocks on
    // PostgreSQL and, a stored table, in pieces on MariaDB, so memory stays flat; a view
    // on MariaDB is read whole by its driver (a read-only run cannot fill a temporary
    // table). The read-only run may be refused at any row: the file then starts again
    // from the table's own rows.
    try {
      if (std::unique_ptr<qm::db::DriverCursor> again = ReadTableAgain(*table)) {
        while (again->FetchRow(pass->values)) pass->RowDone();
        return pass->Commit();
      }
    } catch (const EDBEngineError& e) {
      if (!e.RefusedAsWrite()) throw;
    }
    pass.reset();
    pass = std::make_unique<ExportPass>(ds, path, options, progress, binary);
  }
  // A shown result is written from the rows of its own run, never from a run of its own:
  // the rows held, then the rest read on from the same result and kept, so the grid
  // shows them after. Dates the driver converted are written as it gave them, and the
  // notice counts them.
  if (!dates.empty()) {
    pass->values.driverDates.resize(dates.size());
    for (size_t c = 0; c < dates.size(); ++c) pass->values.driverDates[c] = dates[c] != TFieldType::ftUnknown;
  }
  writeHeld(true);
  return pass->Commit();
}

void RefuseImportInTransaction(TDatabase& db) {
  // The import runs as a transaction of its own, committed or rolled back at its end: it
  // would end the user's too, with the user's rows. Nothing is sent then.
  if (db.SessionHoldsTransaction())
    throw ECsvImportError(0,
                          SJ("この接続ではトランザクションが開いています（BEGIN、START TRANSACTION、SET autocommit=0など"
                             "で開いたもの、またはエラーで中断したもの）。CSVインポートは自身のトランザクションで"
                             "登録し、その終わりに開いているトランザクションも終えてしまうため、実行していません。"
                             "COMMITかROLLBACKでトランザクションを終えてから実行してください。"),
                          true, 0);
}

CsvImportResult ImportCsvFile(TDatabase& db, const TTable& target, const std::vector<AnsiString>& fieldNames,
                              const AnsiString& path, const CsvImportOptions& options, const CsvProgress& progress) {
  CsvImportResult result;
  RefuseImportInTransaction(db);
  // Where the driver takes a long text in pieces, a line too long to read goes from the
  // file to the driver a piece at a time.
  const bool streamLong = db.Run([](qm::db::DriverConnection& c) { return c.TakesTextInPieces(); });
  CsvLineReader reader(path, streamLong);
  const size_t fields = fieldNames.size();
  if (fields == 0) throw ECsvImportError(0, SJ("テーブルに項目がありません：") + target.TableName(), true, 0);

  // The table as the caller names it: schema and name as the target holds them.
  const AnsiString quote = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  AnsiString head = "INSERT INTO " + target.QuotedTableName(db) + " (";
  for (size_t i = 0; i < fields; ++i) head += (i ? ", " : "") + QuoteIdentifier(fieldNames[i], quote);
  head += ") VALUES ";

  // Where a rollback would not take back what went in, one row goes per statement: a
  // failed statement then stores nothing, and the rows before it are counted.
  const RollbackOfRows rollback = RollbackOfRowsIn(db, target, options.dialect);
  const bool mysql = options.dialect == SqlDialect::MySql;
  result.transaction = db.StartTransaction();
  const bool multiRow = result.transaction && rollback == RollbackOfRows::TakesBack &&
                        options.dialect != SqlDialect::Generic && options.dialect != SqlDialect::Oracle;
  const size_t batchRows = multiRow ? std::max<size_t>(1, std::min(kMaxBatchRows, kMaxBoundValues / fields)) : 1;
  // The statement of a full batch is prepared once and run for every batch.
  const AnsiString fullBatch = InsertText(head, fields, batchRows);
  std::unique_ptr<qm::db::DriverStatement> prepared;

  std::vector<qm::db::BoundValue> values;
  values.reserve(batchRows * fields);
  std::vector<int64_t> batchLines;  // line number in the file of each row of the batch
  batchLines.reserve(batchRows);
  int64_t storedRows = 0;  // rows the statements so far have stored
  bool sent = false;       // a statement has gone to the server
  const int64_t first = options.skipFirstLine ? 2 : 1;

  // The table after a failure, rolled back where a transaction runs: unchanged only when
  // nothing can have stayed, else the rows that stayed where they are known, or the
  // server's word that some changes could not be taken back.
  struct Left {
    bool unchanged;
    int64_t storedRows;
    AnsiString note;
  };
  auto leftAfter = [&](bool rolledBack) -> Left {
    if (rollback == RollbackOfRows::Keeps) return {storedRows == 0, storedRows, {}};
    if (!rolledBack) return {false, 0, {}};
    const AnsiString warning = mysql && sent ? RollbackWarning(db) : AnsiString();
    if (warning.empty()) return {true, 0, {}};
    if (!multiRow) return {false, storedRows, {}};
    return {false, 0, "ROLLBACK: " + EngineMessageText(warning)};
  };
  auto undo = [&]() -> Left {
    if (!result.transaction) return {false, storedRows, {}};
    try {
      db.Rollback();
    } catch (const std::exception&) {
      // The table's state is unknown; the message then does not claim it unchanged.
      return leftAfter(false);
    }
    return leftAfter(true);
  };
  auto fail = [&](int64_t line, const AnsiString& cause) -> ECsvImportError {
    const Left left = undo();
    return ECsvImportError(line, left.note.empty() ? cause : cause + "\r\n" + left.note, left.unchanged,
                           left.storedRows);
  };
  std::string scratchBytes;
  // One row's values, checked against the field count and the binary fields' form. The
  // longest value of a long line takes the line's buffer from the reader, uncopied.
  auto tooMany = [&](int64_t lineNo, size_t count) {
    if (count > fields)
      throw fail(lineNo, SJ("値が「") + IntToStr(static_cast<int64_t>(count)) + SJ("」個あり、テーブルの項目数「") +
                             IntToStr(static_cast<int64_t>(fields)) + SJ("」を超えています。"));
  };
  // A line too long to read: its values found in the file, a long text value read from
  // it as it is sent, the others read.
  auto longLineValues = [&](int64_t lineNo, CsvLineReader::Span span, std::vector<qm::db::BoundValue>& out,
                            CsvLineReader& from, size_t& bad) {
    const std::vector<SpanValue> pieces = SplitLongLine(from.Descriptor(), span, options.separator, bad);
    tooMany(lineNo, pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
      const SpanValue& p = pieces[k];
      const bool blank = p.firstNonBlank == p.size;
      qm::db::BoundValue v;
      if (blank && options.blanks == CsvBlankMode::NullInsert) {
        out.push_back(v);
        continue;
      }
      size_t b = 0, e = p.size;
      if (options.blanks == CsvBlankMode::TrimInsert) b = p.firstNonBlank, e = p.endNonBlank;
      v.isNull = false;
      const bool binary = k < options.binaryFields.size() && k < fields && options.binaryFields[k];
      if (e - b > kLongValueBytes && !binary) {
        v.source = std::make_shared<FileText>(from.Descriptor(), p.at + static_cast<off_t>(b), e - b);
      } else {
        v.text.resize(e - b);
        ReadAt(from.Descriptor(), v.text.data(), e - b, p.at + static_cast<off_t>(b));
      }
      out.push_back(std::move(v));
    }
  };
  auto rowValues = [&](int64_t lineNo, std::string_view line, std::vector<qm::db::BoundValue>& out,
                       CsvLineReader& from) -> bool {
    const size_t start = out.size();
    if (const std::optional<CsvLineReader::Span>& span = from.LongLine()) {
      size_t bad = 0;
      longLineValues(lineNo, *span, out, from, bad);
      if (&from == &reader && bad) {
        result.badBytes += static_cast<int64_t>(bad);
        if (!result.firstBadLine) result.firstBadLine = lineNo;
      }
    } else {
      const std::vector<std::string_view> pieces = SplitCsvLine(line, options.separator);
      tooMany(lineNo, pieces.size());
      size_t longest = 0;
      for (size_t k = 1; k < pieces.size(); ++k)
        if (pieces[k].size() > pieces[longest].size()) longest = k;
      const bool take = pieces[longest].size() > kLongValueBytes;
      for (size_t k = 0; k < pieces.size(); ++k)
        out.push_back(take && k == longest ? qm::db::BoundValue() : CsvImportValue(pieces[k], options.blanks));
      if (take) {
        // Last: the other values are views into the same buffer.
        const std::optional<std::string_view> kept = CsvImportView(pieces[longest], options.blanks);
        qm::db::BoundValue& v = out[start + longest];
        if (kept) {
          v.isNull = false;
          if (!from.TakeLongLine(*kept, v.text)) v.text.assign(*kept);
        }
      }
    }
    bool any = false;
    for (size_t k = start; k < out.size(); ++k) any = any || !out[k].isNull;
    out.resize(start + fields);  // missing values are NULL
    for (size_t k = 0; k < options.binaryFields.size() && k < fields; ++k) {
      qm::db::BoundValue& v = out[start + k];
      v.binary = options.binaryFields[k];
      if (v.binary && !v.isNull && !qm::db::ParseBinaryText(v.text, scratchBytes))
        throw fail(lineNo, SJ("「") + fieldNames[k] + SJ("」はバイナリの項目です。値は「\\x」と16進数で書いてください。"));
    }
    // Under null insert a line with nothing in it adds no row.
    if (!any && options.blanks == CsvBlankMode::NullInsert) {
      out.resize(start);
      return false;
    }
    return true;
  };
  auto execute = [&](const AnsiString& sql, const std::vector<qm::db::BoundValue>& v) {
    sent = true;
    // Prepared also for a last, shorter batch: the driver then reads the values in place.
    db.Run([&](qm::db::DriverConnection& c) {
      if (sql != fullBatch) return c.Prepare(sql)->Execute(v);
      if (!prepared) prepared = c.Prepare(sql);
      return prepared->Execute(v);
    });
  };
  // After a failed statement of several rows: the file's lines up to the batch's last
  // again, one row at a time in a new transaction, to name the line the server refuses.
  auto findFailingLine = [&](int64_t upTo, const EDBEngineError& batchError) -> ECsvImportError {
    try {
      prepared.reset();
      db.Rollback();
      db.StartTransaction();
      const AnsiString one = InsertText(head, fields, 1);
      std::vector<qm::db::BoundValue> v;
      CsvLineReader again(path, streamLong);
      std::string_view line;
      for (int64_t n = 1; n <= upTo && again.Next(line); ++n) {
        if (n < first) continue;
        v.clear();
        if (!rowValues(n, line, v, again)) continue;
        try {
          execute(one, v);
        } catch (const EDBEngineError& e) {
          return fail(n, EngineMessageText(e.Message));
        }
      }
    } catch (const ECsvImportError& e) {
      return e;
    } catch (const std::exception&) {
    }
    return fail(batchLines.front(), EngineMessageText(batchError.Message));
  };
  auto flush = [&] {
    if (batchLines.empty()) return;
    const AnsiString partial = batchLines.size() == batchRows ? AnsiString() : InsertText(head, fields, batchLines.size());
    try {
      execute(partial.empty() ? fullBatch : partial, values);
    } catch (const EDBEngineError& e) {
      if (batchLines.size() == 1 || !result.transaction) throw fail(batchLines.front(), EngineMessageText(e.Message));
      throw findFailingLine(batchLines.back(), e);
    }
    storedRows += static_cast<int64_t>(batchLines.size());
    values.clear();
    batchLines.clear();
  };

  int64_t lineNo = 0;
  ProgressPacer pacer(progress, options.clock);
  try {
    std::string_view line;
    while (reader.Next(line)) {
      ++lineNo;
      if (lineNo >= first) {
        ++result.dataLines;
        // Bytes that are not CP932 go in as "?": counted, and the first such line kept.
        if (const size_t bad = qm::rtl::Cp932BadCount(line)) {
          result.badBytes += static_cast<int64_t>(bad);
          if (!result.firstBadLine) result.firstBadLine = lineNo;
        }
        if (rowValues(lineNo, line, values, reader)) {
          batchLines.push_back(lineNo);
          // A long line's buffer goes before its row is sent: its values hold copies, or
          // the longest holds the buffer itself.
          reader.ReleaseLongLine();
          if (batchLines.size() == batchRows) flush();
        }
      }
      pacer.Line(lineNo);
    }
    flush();
  } catch (const ECsvImportError&) {
    throw;
  } catch (const EInOutError& e) {
    throw fail(lineNo + 1, e.Message);
  } catch (const std::exception& e) {
    throw fail(0, EngineMessageText(e.what()));
  }
  if (result.transaction) {
    try {
      db.Commit();
    } catch (const std::exception& e) {
      // The commit has rolled back what it could.
      const Left left = leftAfter(true);
      const AnsiString cause = "COMMIT: " + EngineMessageText(e.what());
      throw ECsvImportError(0, left.note.empty() ? cause : cause + "\r\n" + left.note, left.unchanged, left.storedRows);
    }
  }
  if (lineNo > 0) pacer.Last(lineNo);
  return result;
}

}  // namespace qm::core
