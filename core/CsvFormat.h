#pragma once
// Lines of the delimited text files: values joined by a separator, no quoting, lines
// ended by CR LF, an optional first line of field names. Formatting and parsing only;
// no windows, no database.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/Driver.h"
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// The separator a CSVSEPCHAR text stands for: "#9" a tab, "#8" one blank, any other
// text itself (it may be longer than one character).
AnsiString CsvSeparator(const AnsiString& sepChar);

// Blank handling of the import, from CSVTREAT: "0" and "-1" null insert, "1" trim
// insert, anything else as read.
enum class CsvBlankMode { NullInsert, TrimInsert, AsRead };
CsvBlankMode CsvBlankModeOf(const AnsiString& treat);

// What an export wrote that the file cannot give back as it was: values holding the
// separator or a line break (they split on import), characters the conversion to
// CP932 replaced by "?" or by other characters (one-way mappings such as WAVE DASH),
// and NULL beside empty texts (both are written as nothing, and an import gives back
// one or the other).
struct CsvExportNotes {
  int64_t separatorValues = 0;
  int64_t lineBreakValues = 0;
  int64_t lostCharacters = 0;
  int64_t changedCharacters = 0;
  int64_t nullValues = 0;
  int64_t emptyValues = 0;
  // Dates and timestamps read through the PostgreSQL driver's conversion, which can
  // drop an era and rewrite infinity.
  int64_t driverDateValues = 0;
  bool NullAndEmpty() const { return nullValues > 0 && emptyValues > 0; }
  bool Any() const {
    return separatorValues || lineBreakValues || lostCharacters || changedCharacters || driverDateValues ||
           NullAndEmpty();
  }
};

// Builds lines value by value into a text buffer.
class CsvLineBuilder {
 public:
  explicit CsvLineBuilder(AnsiString separator);
  // Appends one text (a field name, a value).
  void Add(std::string_view value);
  // Appends a row's value, NULL written as the empty text; both counted in the notes.
  void AddValue(std::string_view value) {
    notes_.emptyValues += value.empty();
    Add(value);
  }
  void AddNull() {
    ++notes_.nullValues;
    Add({});
  }
  // Ends the line with CR LF.
  void EndLine();
  AnsiString& Text() { return text_; }
  const CsvExportNotes& Notes() const { return notes_; }
  CsvExportNotes& Notes() { return notes_; }

 private:
  AnsiString sep_;
  bool byteSep_ = false;
  AnsiString text_;
  bool lineStarted_ = false;
  CsvExportNotes notes_;
};

// Position of sep in text at or after from, matched only where a character starts
// (a trail byte of a double-byte character never matches); npos when absent.
size_t FindSeparator(std::string_view text, std::string_view sep, size_t from = 0);

// The values of one line, split at every separator from left to right; the text after
// the last separator is the last value. An empty separator gives the line whole.
std::vector<std::string_view> SplitCsvLine(std::string_view line, std::string_view sep);

// The value bound for one piece: null insert leaves a piece that is blank after
// trimming NULL, trim insert binds every piece trimmed, as read binds it unchanged.
qm::db::BoundValue CsvImportValue(std::string_view piece, CsvBlankMode mode);
// The same as a part of piece; none for NULL.
std::optional<std::string_view> CsvImportView(std::string_view piece, CsvBlankMode mode);

// The lines of a file's text: CR LF, CR or LF end a line; a last line without an end
// counts; nothing follows the last end.
std::vector<std::string_view> SplitTextLines(std::string_view text);

}  // namespace qm::core
