#pragma once
// Export of a dataset's rows to a delimited text file and import of such a file into a
// table. No windows: the main window's CSV commands and the scheduler's CSV jobs share
// them and show progress and outcome their own way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/CsvFormat.h"
#include "core/StatementFileCutter.h"
#include "core/SqlIdentifiers.h"
#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

// Called with the number of the line in the file just written or read: at most once
// every kProgressInterval, and for the last line.
using CsvProgress = std::function<void(int64_t line)>;
constexpr std::chrono::milliseconds kProgressInterval{200};
// The clock that paces progress; empty for the steady clock.
using ProgressClock = std::function<std::chrono::steady_clock::time_point()>;

struct CsvExportOptions {
  AnsiString separator;  // as CsvSeparator gives it
  bool header = false;   // a first line of field names
  ProgressClock clock{};
};

struct CsvExportResult {
  int64_t dataRows = 0;
  int64_t lines = 0;  // header included
  CsvExportNotes notes;
};

// Writes every row of the open dataset, from its first to the end of the data, to path
// (CP932, CR LF). A query's rows are its own run's, never those of a second run: the rows
// it holds and the rest read on from its result, kept in the dataset, or, opened to be
// read once in blocks, handed on without being kept. A table is read again by the
// program's own SELECT of it. The text goes to a temporary file in the same folder that
// replaces path at the end; on failure the temporary file is removed and an existing file
// at path is left as it was. Raises EInOutError for file errors, the dataset's errors as
// they come.
CsvExportResult ExportDataSetCsv(TDBDataSet& ds, const AnsiString& path, const CsvExportOptions& options,
                                 const CsvProgress& progress = {});

struct CsvImportOptions {
  AnsiString separator;  // as CsvSeparator gives it
  bool skipFirstLine = false;
  CsvBlankMode blanks = CsvBlankMode::NullInsert;
  SqlDialect dialect = SqlDialect::Generic;  // the driver's (SqlDialectOfDriver)
  // Per field, true for a binary one: its values are read as the export writes them
  // ("\x" and hex digits) and stored as bytes.
  std::vector<bool> binaryFields;
  ProgressClock clock{};
};

struct CsvImportResult {
  int64_t dataLines = 0;     // lines read after the skipped header, blank ones included
  bool transaction = false;  // the file went in as one transaction
  // Bytes that are not CP932 (stored as "?"), and the line of the first (0: none).
  int64_t badBytes = 0;
  int64_t firstBadLine = 0;
};

// A failed import: the line of the file (1-based; 0 when no line is to blame), the
// cause (the server's message as EngineMessageText gives it), and whether the table was
// left as it was (rolled back) or holds the rows stored before the failure (StoredLines
// of them; 0 when the server did not say which stayed).
class ECsvImportError : public Exception {
 public:
  ECsvImportError(int64_t line, AnsiString cause, bool unchanged, int64_t storedLines)
      : Exception(cause), Line(line), Cause(std::move(cause)), Unchanged(unchanged), StoredLines(storedLines) {}
  const char* ClassName() const override { return "ECsvImportError"; }
  int64_t Line;
  AnsiString Cause;
  bool Unchanged;
  int64_t StoredLines;
};

// Raises the import's refusal (ECsvImportError, nothing changed) while the session holds
// a transaction: the import, a transaction of its own, would end the user's. ImportCsvFile
// asks first; a caller asks before it reads anything for the import either.
void RefuseImportInTransaction(TDatabase& db);

// Reads the file line by line, in pieces, and inserts one row per data line into the
// table target names (its schema and name quoted as identifiers for the database's
// driver, as the target quotes them), value k going to fieldNames[k]: one prepared
// INSERT over all fields with every value bound, several rows per statement where the
// dialect allows it, all in one transaction where the driver allows it. A table whose
// rows a rollback would not take back (on MariaDB, of an engine without transactions, or
// one whose engine cannot be read) gets one row per statement, so that a failure names
// its line and the rows that stayed. A line with more values than fields, a value the
// server refuses, or a failed commit raise ECsvImportError naming the line; EInOutError
// when the file cannot be read.
CsvImportResult ImportCsvFile(TDatabase& db, const TTable& target, const std::vector<AnsiString>& fieldNames,
                              const AnsiString& path, const CsvImportOptions& options,
                              const CsvProgress& progress = {});

// The field names of an open table in field order, its binary fields marked in options.
std::vector<AnsiString> ImportFieldsOf(TDBDataSet& table, CsvImportOptions& options);

}  // namespace qm::core
