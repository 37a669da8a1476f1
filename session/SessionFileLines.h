#pragma once
// The lines of a session file as stored, each with its own line break, so that a
// rewrite of some setting lines leaves every other line byte for byte as it was; the
// key of a setting line as the reader reads it; the password lines of the format
// section; and the file's atomic, owner-only save.
#include <cstdint>
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "session/PasswordBlock.h"

namespace qm::session {

// " /* ここから下はフォーマット設定です。変更しないでください。*/  " and its end twin,
// without their surrounding blanks (readers test containment).
const AnsiString& FormatBeginMarker();
const AnsiString& FormatEndMarker();

// The key of a setting line as the reader reads it: the line trimmed and wrapped in one
// blank each side, then from its 5th character up to the first "=", trimmed; without
// "=" the rest of the line; empty for a line of 4 characters or fewer.
AnsiString SettingLineKey(const AnsiString& line);
// " /* " + key + "= " + value + " ".
AnsiString SettingLine(const AnsiString& key, const AnsiString& value);

// A session file holds one statement and its settings; a file far beyond this is none.
constexpr int64_t kMaxSessionFileBytes = int64_t{64} << 20;
// Why path cannot be read as a session file (or, with no size bound, as a statement
// file), as the text to show the user; empty when it can be read or does not exist
// (opening it then reports that).
AnsiString SessionFileRefusal(const AnsiString& path, int64_t maxBytes = kMaxSessionFileBytes);

struct SessionFileLines {
  std::vector<AnsiString> text;    // each line without its break
  std::vector<AnsiString> breaks;  // its break as stored: CR LF, LF, CR, or empty on a last line

  // Raises EInOutError when the file cannot be read or is refused (SessionFileRefusal).
  static SessionFileLines Load(const AnsiString& path);
  // Writes to a new owner-only (0600) unnamed file beside path and puts it in path's
  // place, so a failure or a kill leaves the old file whole and, after the next save in
  // the folder, nothing else. Raises EInOutError.
  void Save(const AnsiString& path) const;
  void Insert(int at, const AnsiString& line);  // with CR LF
  int Count() const { return static_cast<int>(text.size()); }
  // The last lines containing the begin and the end marker; false without a begin line
  // or with the end before it.
  bool FindFormatSection(int& begin, int& end) const;
};

// Rewrites, inside the format section only, the lines of PASSWORD, KWORD, QWORD, TWORD,
// MAKEDATE and VERSION from block and version; adds the missing KWORD, QWORD and TWORD
// lines after the last PASSWORD or CSVCOLNAME line of the section, or after the begin
// marker. False, with nothing changed, when the lines hold no format section.
bool RewritePasswordLines(SessionFileLines& lines, const StoredPasswordBlock& block, const AnsiString& version);

}  // namespace qm::session
