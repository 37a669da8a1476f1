#include "core/CsvTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qm::core {

namespace {

// A file written under a temporary name in the target's folder and renamed over the
// target by Commit; removed when it is not committed.
class ReplacingFile {
 public:
  explicit ReplacingFile(const AnsiString& path) : path_(path), target_(ToOsPath(path)) {
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    temp_ = folder + "." + name + ".XXXXXX";
    fd_ = mkstemp(temp_.data());
    if (fd_ < 0) Fail("cannot be created");
    // The new file gets the mode an existing one has, else the usual one for new files.
    struct stat st;
    mode_t mode;
    if (stat(target_.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
  }
  ~ReplacingFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temp_.c_str());
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot be written");
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  void Commit() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail("cannot be written");
    if (rename(temp_.c_str(), target_.c_str()) != 0) Fail("cannot replace the file");
    committed_ = true;
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw EInOutError(path_ + ": " + what + " (" + FromOsPath(std::strerror(errno)) + ")");
  }
  AnsiString path_;
  std::string target_, temp_;
  int fd_ = -1;
  bool committed_ = false;
};

AnsiString ReadWholeFile(const AnsiString& path) {
  std::ifstream in(ToOsPath(path), std::ios::binary);
  if (!in) throw EInOutError(path + ": cannot be opened (" + FromOsPath(std::strerror(errno)) + ")");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw EInOutError(path + ": cannot be read");
  return std::move(text).str();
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

constexpr size_t kMaxBoundValues = 30000;  // below SQLite's limit of bound values per statement
constexpr size_t kMaxBatchRows = 1000;

}  // namespace

AnsiString QuoteIdentifier(const AnsiString& name, const AnsiString& quote) {
  if (quote.empty() || quote == " ") return name;
  AnsiString out = quote;
  for (size_t i = 0; i < name.size(); ++i) {
    if (qm::rtl::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
      out.append(name, i, 2);
      ++i;
      continue;
    }
    if (name.compare(i, quote.size(), quote) == 0) out += quote;
    out.push_back(name[i]);
  }
  return out + quote;
}

CsvExportResult ExportDataSetCsv(TDBDataSet& ds, const AnsiString& path, const CsvExportOptions& options,
                                 const CsvProgress& progress) {
  if (!ds.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
  CsvExportResult result;
  ReplacingFile file(path);
  CsvLineBuilder line(options.separator);
  const int fields = ds.FieldCount();
  auto lineDone = [&] {
    line.EndLine();
    ++result.lines;
    if (line.Text().size() >= (1u << 20)) {
      file.Write(line.Text());
      line.Text().clear();
    }
    if (progress && result.lines % kProgressStep == 0) progress(result.lines);
  };
  if (options.header) {
    for (int c = 0; c < fields; ++c) line.Add(ds.Fields[c].FieldName());
    lineDone();
  }
  // Rows are read by index, so the current record and a grid on the dataset stay put.
  // Text goes from the server's UTF-8 to CP932 counting the characters that become "?"
  // (the conversion of TField::AsString(size_t*)); binary values are written as bytes.
  std::vector<bool> binary(static_cast<size_t>(fields));
  for (int c = 0; c < fields; ++c) binary[static_cast<size_t>(c)] = ds.Fields[c].DataType() == TFieldType::ftBlob;
  size_t lost = 0;
  for (int row = 0; ds.FetchTo(row); ++row) {
    for (int c = 0; c < fields; ++c) {
      if (ds.CellIsNull(row, c)) {
        line.AddNull();
      } else if (binary[static_cast<size_t>(c)]) {
        line.Add(ds.CellText(row, c));
      } else {
        const std::string_view text = ds.CellDisplayText(row, c);
        // ASCII is the same in both: written as it is, without a converted copy.
        if (AllAscii(text))
          line.Add(text);
        else
          line.Add(qm::rtl::Utf8ToCp932(text, &lost));
      }
    }
    ++result.dataRows;
    lineDone();
  }
  file.Write(line.Text());
  file.Commit();
  if (progress && result.lines % kProgressStep != 0) progress(result.lines);
  result.notes = line.Notes();
  result.notes.lostCharacters += static_cast<int64_t>(lost);
  return result;
}

CsvImportResult ImportCsvFile(TDatabase& db, const AnsiString& tableName, const std::vector<AnsiString>& fieldNames,
                              const AnsiString& path, const CsvImportOptions& options, const CsvProgress& progress) {
  CsvImportResult result;
  const AnsiString text = ReadWholeFile(path);
  const std::vector<std::string_view> lines = SplitTextLines(text);
  const size_t fields = fieldNames.size();
  if (fields == 0) throw ECsvImportError(0, SJ("テーブルに項目がありません：") + tableName, true, 0);

  TTable table;
  table.SetSessionName(db.SessionName());
  table.SetDatabaseName(db.DatabaseName());
  table.SetTableName(tableName);
  const AnsiString quote = db.Run([](qm::db::DriverConnection& c) { return c.IdentifierQuote(); });
  AnsiString head = "INSERT INTO " + table.QuotedTableName(db) + " (";
  for (size_t i = 0; i < fields; ++i) head += (i ? ", " : "") + QuoteIdentifier(fieldNames[i], quote);
  head += ") VALUES ";

  result.transaction = db.StartTransaction();
  const bool multiRow =
      result.transaction && (options.dialect != SqlDialect::Generic || options.sqlite);
  const size_t batchRows = multiRow ? std::max<size_t>(1, std::min(kMaxBatchRows, kMaxBoundValues / fields)) : 1;
  // The statement of a full batch is prepared once and run for every batch.
  const AnsiString fullBatch = InsertText(head, fields, batchRows);
  std::unique_ptr<qm::db::DriverStatement> prepared;

  std::vector<qm::db::BoundValue> values;
  values.reserve(batchRows * fields);
  std::vector<size_t> batchLines;  // index in lines of each row of the batch
  batchLines.reserve(batchRows);
  int64_t storedLines = 0;  // data lines whose rows are in the table (without a transaction)
  const size_t first = options.skipFirstLine ? 1 : 0;

  auto fail = [&](int64_t line, const AnsiString& cause) -> ECsvImportError {
    bool unchanged = false;
    if (result.transaction) {
      try {
        db.Rollback();
        unchanged = true;
      } catch (const std::exception&) {
        // The table's state is unknown; the message then does not claim it unchanged.
      }
    }
    return ECsvImportError(line, cause, unchanged, result.transaction ? 0 : storedLines);
  };
  // One row's values, checked against the field count.
  auto rowValues = [&](size_t index, std::vector<qm::db::BoundValue>& out) -> bool {
    const std::vector<std::string_view> pieces = SplitCsvLine(lines[index], options.separator);
    if (pieces.size() > fields)
      throw fail(static_cast<int64_t>(index) + 1, SJ("値が「") + IntToStr(static_cast<int64_t>(pieces.size())) +
                                                      SJ("」個あり、テーブルの項目数「") +
                                                      IntToStr(static_cast<int64_t>(fields)) + SJ("」を超えています。"));
    bool any = false;
    const size_t start = out.size();
    for (std::string_view piece : pieces) {
      out.push_back(CsvImportValue(piece, options.blanks));
      any = any || !out.back().isNull;
    }
    out.resize(start + fields);  // missing values are NULL
    // Under null insert a line with nothing in it adds no row.
    if (!any && options.blanks == CsvBlankMode::NullInsert) {
      out.resize(start);
      return false;
    }
    return true;
  };
  auto execute = [&](const AnsiString& sql, const std::vector<qm::db::BoundValue>& v) {
    db.Run([&](qm::db::DriverConnection& c) {
      if (sql != fullBatch) return c.Execute(sql, v)->RowsAffected();
      if (!prepared) prepared = c.Prepare(sql);
      return prepared->Execute(v);
    });
  };
  // After a failed statement of several rows: the same lines again one row at a time
  // in a new transaction, to name the line the server refuses.
  auto findFailingLine = [&](size_t upTo, const EDBEngineError& batchError) -> ECsvImportError {
    try {
      prepared.reset();
      db.Rollback();
      db.StartTransaction();
      const AnsiString one = InsertText(head, fields, 1);
      std::vector<qm::db::BoundValue> v;
      for (size_t i = first; i <= upTo; ++i) {
        v.clear();
        if (!rowValues(i, v)) continue;
        try {
          execute(one, v);
        } catch (const EDBEngineError& e) {
          return fail(static_cast<int64_t>(i) + 1, e.Message);
        }
      }
    } catch (const ECsvImportError& e) {
      return e;
    } catch (const std::exception&) {
    }
    return fail(static_cast<int64_t>(batchLines.front()) + 1, batchError.Message);
  };
  auto flush = [&] {
    if (batchLines.empty()) return;
    const AnsiString partial = batchLines.size() == batchRows ? AnsiString() : InsertText(head, fields, batchLines.size());
    try {
      execute(partial.empty() ? fullBatch : partial, values);
    } catch (const EDBEngineError& e) {
      if (batchLines.size() == 1 || !result.transaction) throw fail(static_cast<int64_t>(batchLines.front()) + 1, e.Message);
      throw findFailingLine(batchLines.back(), e);
    }
    storedLines = static_cast<int64_t>(batchLines.back() + 1 - first);
    values.clear();
    batchLines.clear();
  };

  try {
    for (size_t i = first; i < lines.size(); ++i) {
      ++result.dataLines;
      if (rowValues(i, values)) {
        batchLines.push_back(i);
        if (batchLines.size() == batchRows) flush();
      }
      if (progress && static_cast<int64_t>(i + 1) % kProgressStep == 0) progress(static_cast<int64_t>(i) + 1);
    }
    flush();
  } catch (const ECsvImportError&) {
    throw;
  } catch (const std::exception& e) {
    throw fail(0, e.what());
  }
  if (result.transaction) {
    try {
      db.Commit();
    } catch (const std::exception& e) {
      throw ECsvImportError(0, AnsiString("COMMIT: ") + e.what(), true, 0);
    }
  }
  if (progress && !lines.empty() && lines.size() % kProgressStep != 0) progress(static_cast<int64_t>(lines.size()));
  return result;
}

}  // namespace qm::core
