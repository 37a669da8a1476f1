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

// Where the readers of the two windows differ. The defaults are the main window's: the
// format lines trimmed and wrapped in one blank, the stored passwords decoded after the
// final checks, the column lines of an Excel job checked. A scheduled job's reader takes
// the lines as they stand, decodes on the VERSION line (or not at all), reads its column
// lines itself later, and takes its alias from the grid row.
struct SessionReadRules {
  char mode = 'P';  // first letter of the step codes and the failure texts ('P' or 'C')
  bool trimLines = true;
  enum class Decode { AfterChecks, AtVersion, Never };
  Decode decode = Decode::AfterChecks;
  // A version of no password format: refused as a missing version ("ST_10020") when
  // true, else the conversion error of its version number.
  bool refuseUnknownVersion = false;
  // The statement analysed and the column lines checked (Excel jobs).
  bool readColumns = true;
  // The alias in effect after a DBNAME line of value, from the one in effect before;
  // unset: the alias node DBNAME names (aliasNames), else the one before.
  std::function<AnsiString(const AnsiString& value, const AnsiString& before)> aliasOf;
};

// What the reader needs to know of the program.
struct SessionReadEnv {
  std::vector<AnsiString> aliasNames;  // the tree's alias nodes, in index order
  AnsiString currentAlias;             // text of the current alias node (empty: none)
  AnsiString currentDriver;            // its driver name
  std::function<AnsiString(const AnsiString&)> driverOf;  // driver name of an alias
  const TDataModule_Code1* code = nullptr;
  std::array<int, 3> seedOffsets{};
  SessionReadRules rules;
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
  bool lastLineFailed = false;  // the read failed at the last of lines
  int aliasIndex = -1;  // the alias node DBNAME names, -1: the current alias stays
  AnsiString alias;     // the alias in effect (env.currentAlias until a DBNAME line)
  AnsiString driverName;
  AnsiString passwordFormatVersion;
  int versionNumber = 0;
  // MAKEDATE's year, month, day, hour, minute, second and their sum (the seed).
  std::array<int, 7> makeDateParts{};
  int makeDateSeed = 0;
  AnsiString settingSeen = "0";
  int settingLineNumber = 0;
  // Decoded passwords (P, K, Q, T); decoded: the decoder ran (on a failure it left them
  // empty).
  std::array<qm::rtl::Secret, 4> passwords;
  bool decoded = false;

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

// The value of a setting line as the readers take it: trimmed; CSVSEPCHAR's only loses
// its first character (the blank after "=").
AnsiString SettingValue(const AnsiString& key, const AnsiString& rawValue);
// The separator a CSVSEPCHAR value stands for: "#9" a tab, "#8" a blank, else the value.
AnsiString CsvSeparatorOfSetting(const AnsiString& value);

// The member of s that holds the format-section key, nullptr for a key it has none for
// and for the four passwords (SecretMember).
AnsiString* SettingMember(SessionSettings& s, const AnsiString& key);
qm::rtl::Secret* SecretMember(SessionSettings& s, const AnsiString& key);
// Stores value into the member of key; false for a key s has no member for.
bool StoreSetting(SessionSettings& s, const AnsiString& key, const AnsiString& value);
// The value of the member of key; empty for a key s has no member for.
AnsiString SettingOf(const SessionSettings& s, const AnsiString& key);

// The statement lines as the SQL pane holds them after a load: each with CR LF, then one
// empty last line of two NUL bytes.
std::vector<AnsiString> StatementPaneLines(const std::vector<AnsiString>& statementLines);

// Reads the file's lines by env.rules. Empty result: read, out holds everything to apply.
// Otherwise the failure text ("PST_10001", a "PDD_3…" password code, a "PLS_1600…"
// column code; 'C' for 'P' under a job's rules), out holding what was read up to it.
// traceCode receives each step's code. Exceptions (a version text of no format, a
// making time or colour that is no number) reach the caller, out then unusable.
AnsiString ReadSessionText(const std::vector<AnsiString>& fileLines, const SessionReadEnv& env, SessionContent& out,
                           AnsiString* traceCode = nullptr);

// The column lines of out.workLines after out.settingLineNumber (the last three lines
// excepted) into out.columns, each checked against out.itemCount item rows (a SHOW
// statement: one row per line). Empty, or the step code "PLS_1600…" where it failed.
AnsiString ReadColumnLines(SessionContent& out, AnsiString* trace = nullptr);

}  // namespace qm::session
