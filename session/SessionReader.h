#pragma once
// The reading of a session file without any window: the format section split off the
// statement, every setting line, the stored passwords decoded, and the column lines of
// an Excel job checked against the items its statement gives. The data module applies
// what this reads only when all of it read, so a bad file changes nothing.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/SessionSettings.h"
#include "platform/rtl/AnsiString.h"

class TDataModule_Code1;

namespace qm::session {

// What the reader needs to know of the program.
struct SessionReadEnv {
  std::vector<AnsiString> aliasNames;  // the tree's alias nodes, in index order
  AnsiString currentAlias;             // text of the current alias node (empty: none)
  AnsiString currentDriver;            // its driver name
  std::function<AnsiString(const AnsiString&)> driverOf;  // driver name of an alias
  const TDataModule_Code1* code = nullptr;
  std::array<int, 3> seedOffsets{};
};

// One column line of an Excel job.
struct ColumnSetting {
  AnsiString width, labels, formats, name, alias, groupKeys;
  AnsiString pivotKind, pivotSummary, pivotRecord;
  bool hasName = false;  // field 3 of a SHOW statement was read
  int pivotRow = 0;      // 0: no pivot record
};

struct SessionContent {
  bool hasFormat = false;
  int beginIndex = -1, endIndex = -1;
  std::vector<AnsiString> statementLines;  // the lines before the begin marker
  std::vector<AnsiString> workLines;       // the format section, each trimmed and wrapped in blanks

  // Setting values by key as they are applied (trimmed; CSVSEPCHAR from its 2nd character).
  std::map<AnsiString, AnsiString> values;
  // The setting lines in file order: (key, value) as ApplySessionKey takes them (the
  // value as split off its line, not yet trimmed).
  std::vector<std::pair<AnsiString, AnsiString>> lines;
  int aliasIndex = -1;  // the alias node DBNAME names, -1: the current alias stays
  AnsiString driverName;
  AnsiString passwordFormatVersion;
  int versionNumber = 0;
  int makeDateSeed = 0;
  AnsiString settingSeen = "0";
  int settingLineNumber = 0;
  // Decoded passwords (P, K, Q, T).
  std::array<AnsiString, 4> passwords;

  // Excel jobs: the analysed statement and the column lines.
  int statementKind = 0;
  int itemCount = 0;  // item rows the item grid gets from the analysis (at least 1)
  std::vector<ColumnSetting> columns;
  int columnSettingCount = 0;

  const AnsiString& Value(const char* key) const;
  bool Has(const char* key) const { return values.count(key) > 0; }
  bool ExcelJob() const { return Value("PROCFLG") == "1"; }
  void Wipe();
};

// The key and value of one work-list line as the setting parser splits it; false for a
// line of 4 characters or fewer (no key). The value loses its last character (one CP932
// character), except for MAKEDATE, VERSION and PROCFLG.
bool SplitSettingLine(const AnsiString& workLine, AnsiString& key, AnsiString& value);

// The "@"-closed fields of a column line from its 5th character (the text after the
// last "@" is dropped); an "@" that is the trail byte of a double-byte character closes
// nothing.
std::vector<AnsiString> ColumnLineFields(const AnsiString& line);

// The member of s that holds the format-section key, nullptr for a key it has none for.
AnsiString* SettingMember(SessionSettings& s, const AnsiString& key);

// The statement lines as the SQL pane holds them after a load: each with CR LF, then one
// empty last line of two NUL bytes.
std::vector<AnsiString> StatementPaneLines(const std::vector<AnsiString>& statementLines);

// Reads the file's lines. Empty result: read, out holds everything to apply. Otherwise
// the failure text ("PST_10001", a "PDD_3…" password code, a "PLS_1600…" column code).
// traceCode receives each step's code. Exceptions (a version text of no format, a
// making time or colour that is no number) reach the caller, out then unusable.
AnsiString ReadSessionText(const std::vector<AnsiString>& fileLines, const SessionReadEnv& env, SessionContent& out,
                           AnsiString* traceCode = nullptr);

// The column lines of out.workLines after out.settingLineNumber (the last three lines
// excepted) into out.columns, each checked against out.itemCount item rows (a SHOW
// statement: one row per line). Empty, or the step code "PLS_1600…" where it failed.
AnsiString ReadColumnLines(SessionContent& out, AnsiString* trace = nullptr);

}  // namespace qm::session
