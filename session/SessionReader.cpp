/*
 * Turns the lines of a session file into a SessionContent without touching a window.
 * ReadSessionText separates the statement from the format section, and ParseSettings then passes
 * that section line by line to ApplyKey, which stores and checks each value. The rules decide
 * whether the stored passwords are decoded at the VERSION line, after the final checks or not at
 * all. For an Excel job the statement is then analysed on an in-memory grid, and ReadColumnLines
 * checks the column lines against the item count found. The steps share the one SessionContent and
 * depend on what earlier steps put there; a non-empty text returned by a step ends the read.
 */
#include "session/SessionReader.h"

#include "core/StatementAnalyzer.h"
#include "platform/rtl/SysUtils.h"
#include "session/PasswordBlock.h"
#include "session/SessionFileLines.h"
#include "session/UDataModule_Code1.h"

namespace qm::session {

namespace {

// Each call overwrites the last code, so after a failure or an exception the caller finds the last
// step reached. A null trace turns this off.
void Step(AnsiString* trace, const AnsiString& code) {
  if (trace) *trace = code;
}

// The column-analysis grid of the check: cells in memory.
class ScratchGrid : public qm::core::AnalyzeGridPort {
 public:
  AnsiString Cell(int col, int row) const override {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || col < 0 || col > 2) return {};
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  }
  void SetCell(int col, int row, const AnsiString& text) override {
    // Cells outside the grid are dropped without growing it, so a writer has to call SetRowCount
    // first.
    if (row < 0 || col < 0 || col > 2) return;
    if (row >= static_cast<int>(rows_.size())) return;
    rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  }
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  // At least one row stays, which also keeps a negative count from becoming a huge size_t.
  void SetRowCount(int rows) override { rows_.resize(static_cast<size_t>(std::max(rows, 1))); }
  void Clear() override {
    // Two empty rows are the state of no items: row 0 is not counted as an item, and
    // ReadSessionText takes an empty cell (1,1) as nothing found.
    rows_.assign(2, {});
  }

 private:
  std::vector<std::array<AnsiString, 3>> rows_ = std::vector<std::array<AnsiString, 3>>(2);
};

// A step code or failure text of the window's reader in the mode of the rules.
AnsiString Code(const SessionReadRules& rules, const char* windowCode) {
  // With mode 'C', "PST_10001" becomes "CST_10001"; windowCode must have at least one character to
  // replace.
  AnsiString code(windowCode);
  code[0] = rules.mode;
  return code;
}

// The stored passwords of out decoded into out.passwords; the decoder's failure text.
AnsiString Decode(const SessionReadEnv& env, SessionContent& out, AnsiString* trace) {
  StoredPasswordSource source;
  // The version, making date and seed must be in out by now. Value gives empty text for a password
  // line not yet applied, so with AtVersion just the password lines above VERSION take part.
  source.formatVersion = out.passwordFormatVersion;
  source.makeDate = out.Value("MAKEDATE");
  source.makeDateSeed = out.makeDateSeed;
  source.seedOffsets = env.seedOffsets;
  SessionPasswords io;
  io.password = out.Value("PASSWORD");
  io.templateRead = out.Value("KWORD");
  io.outputRead = out.Value("QWORD");
  io.outputWrite = out.Value("TWORD");
  const TDataModule_Code1 fallback;
  const AnsiString failure = DecodeSessionPasswords(env.code ? *env.code : fallback, source, io, env.rules.mode, trace);
  // Taken over before io is wiped, and on a failure too, so the caller has to go by the returned
  // text and not by decoded.
  for (int i = 0; i < 4; ++i) out.passwords[static_cast<size_t>(i)] = io[i];
  io.Wipe();
  out.decoded = true;
  return failure;
}

// For any other version number the decoder is not run and out.decoded stays false.
bool DecodedVersion(int v) { return v == 1000 || v == 2000 || v == 2100 || v == 2200; }

// Applies one setting line to out; the failure text, or empty.
AnsiString ApplyKey(const AnsiString& rawKey, const AnsiString& rawValue, const SessionReadEnv& env,
                    SessionContent& out, AnsiString* trace) {
  const SessionReadRules& rules = env.rules;
  const AnsiString key = Trim(rawKey);
  // A blank key is skipped without a failure and leaves no entry in lines or values.
  if (key.empty()) return {};
  const AnsiString value = SettingValue(key, rawValue);
  // Recorded before the checks below, so that a line which fails is the last of lines, as
  // lastLineFailed promises. A repeated key gets a second entry here, while values keeps the later
  // value.
  out.lines.emplace_back(key, rawValue);
  AnsiString& stored = out.values[key];
  qm::rtl::WipeSecret(stored);  // a password line read again
  stored = value;
  if (key == "PROCFLG") {
    if (value.empty()) return Code(rules, "PST_10001");
  } else if (key == "DBNAME") {
    if (rules.aliasOf) {
      out.alias = rules.aliasOf(value, out.alias);
    } else {
      // There is no break, so among equal alias names the last index wins. When none matches,
      // aliasIndex and alias keep what they had, at first -1 and the current alias.
      for (size_t i = 0; i < env.aliasNames.size(); ++i)
        if (env.aliasNames[i] == value) out.aliasIndex = static_cast<int>(i);
      if (out.aliasIndex >= 0) out.alias = env.aliasNames[static_cast<size_t>(out.aliasIndex)];
    }
    if (Trim(out.alias).empty()) return Code(rules, "PST_10003");
  } else if (key == "TITLEBOLD" || key == "SETTING") {
    out.settingSeen = "1";
  } else if (key == "MAKEDATE") {
    if (value.empty()) return Code(rules, "PST_10019");
    out.makeDateParts = TDataModule_Code1::DateFields(value);  // raises on a field that is no number
    out.makeDateSeed = out.makeDateParts[6];
  } else if (key == "VERSION") {
    // The password decoding may run on this very line, so what it needs must stand above it: a
    // MAKEDATE line placed after VERSION fails here with "PST_10019". The alias may also be the
    // current one, without a DBNAME line.
    if (Trim(out.Value("PROCFLG")).empty()) return Code(rules, "PST_10001");
    if (Trim(out.alias).empty()) return Code(rules, "PST_10003");
    if (Trim(out.Value("MAKEDATE")).empty()) return Code(rules, "PST_10019");
    if (value.empty()) return Code(rules, "PST_10020");
    out.passwordFormatVersion = PasswordFormatVersion(value);
    // An empty format version means that the text names no known format. Without
    // refuseUnknownVersion the next line raises instead, and that exception leaves
    // ReadSessionText.
    if (out.passwordFormatVersion.empty() && rules.refuseUnknownVersion) return Code(rules, "PST_10020");
    out.versionNumber = TDataModule_Code1::VersionNumber(out.passwordFormatVersion);  // raises for no format
    if (rules.decode == SessionReadRules::Decode::AtVersion && DecodedVersion(out.versionNumber))
      return Decode(env, out, trace);
  }
  return {};
}

AnsiString ParseSettings(const SessionReadEnv& env, SessionContent& out, AnsiString* trace) {
  const SessionReadRules& rules = env.rules;
  Step(trace, Code(rules, "PGD_290001"));
  Step(trace, Code(rules, "PGD_290002"));
  for (size_t n = 1; n < out.workLines.size(); ++n) {
    Step(trace, Code(rules, "PGD_290003_") + IntToStr(static_cast<int>(n)));
    AnsiString key, value;
    SplitSettingLine(out.workLines[n], key, value);
    const AnsiString k = Trim(key);
    if (k == "MAKEDATE" || k == "VERSION") Step(trace, Code(rules, "PGD_290004"));
    else if (k == "PROCFLG") Step(trace, Code(rules, "PGD_290005"));
    Step(trace, Code(rules, "PGD_290006"));
    const AnsiString failure = ApplyKey(key, value, env, out, trace);
    if (!failure.empty()) {
      out.lastLineFailed = true;
      return failure;
    }
    Step(trace, Code(rules, "PGD_290007"));
    // The later of the TITLEBOLD and SETTING lines wins, and ReadColumnLines starts on the line
    // after it. With TITLEBOLD at 60 and SETTING at 67, the first column line is 68.
    if (k == "TITLEBOLD") out.settingLineNumber = static_cast<int>(n);
    Step(trace, Code(rules, "PGD_290008"));
    if (k == "SETTING") out.settingLineNumber = static_cast<int>(n);
  }
  Step(trace, Code(rules, "PGD_290009"));
  // ApplyKey checks a key when its line turns up; these checks catch keys whose line is missing
  // altogether.
  if (Trim(out.Value("PROCFLG")).empty()) return Code(rules, "PST_10001");
  if (Trim(out.alias).empty()) return Code(rules, "PST_10003");
  if (Trim(out.Value("MAKEDATE")).empty()) return Code(rules, "PST_10019");
  if (Trim(out.passwordFormatVersion).empty()) return Code(rules, "PST_10020");
  if (Trim(out.settingSeen) == "0") return Code(rules, "PST_10021");
  // By now the whole section is applied, so password lines count here wherever they stand, unlike
  // with AtVersion.
  if (rules.decode == SessionReadRules::Decode::AfterChecks && DecodedVersion(out.versionNumber)) {
    Step(trace, Code(rules, "PGD_290010"));
    const AnsiString failure = Decode(env, out, trace);
    if (!failure.empty()) return failure;
  }
  Step(trace, Code(rules, "PGD_290011"));
  if (!out.ExcelJob()) return {};
  AnsiString& kcbkey = out.values["KCBKEY"];
  // Changes the entry in values, adding it if the key was missing, so that the number conversion
  // below gets "0". The entry in lines keeps the text of the file.
  if (kcbkey.empty() || kcbkey == "-1") kcbkey = "0";
  // The conversions below are made for their exceptions alone: a text that is no number ends the
  // read there, and the results are dropped.
  if (!rules.readColumns) return {};
  // The values the Excel settings window takes as numbers without a fallback.
  (void)StrToInt(out.Value("TITLEBACKCOLOR"));
  (void)StrToInt(out.Value("TITLEFONTCOLOR"));
  (void)StrToInt(kcbkey);
  return {};
}

}  // namespace

std::vector<AnsiString> ColumnLineFields(const AnsiString& line) {
  std::vector<AnsiString> fields;
  AnsiString field;
  for (size_t i = 4; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    // A double-byte character is copied whole, because its second byte can be 0x40, the code of
    // "@". In CP932 the pair 0x81 0x40 is one such character. A lead byte at the very end of the
    // line counts as a single character.
    if (qm::rtl::IsLeadByte(c) && i + 1 < line.size()) {
      field += line.substr(i, 2);
      ++i;
      continue;
    }
    if (c == '@') {
      // After the four skipped characters, "12@a@rest" gives "12" and "a". An empty field between
      // two "@" is kept, so later fields hold their positions.
      fields.push_back(field);
      field.clear();
    } else {
      field += static_cast<char>(c);
    }
  }
  return fields;
}

AnsiString ReadColumnLines(SessionContent& out, AnsiString* trace) {
  AnsiString step = "PLS_160001";
  Step(trace, step);
  out.columns.clear();
  out.columnSettingCount = 0;
  const bool show = out.statementKind == qm::core::kShowStatement;
  // Leaves out the last three lines. With 75 work lines and settingLineNumber 67, last is 71 and
  // lines is 4, for indexes 68 to 71. A short section gives a negative difference, which becomes
  // 0.
  const int last = static_cast<int>(out.workLines.size()) - 4;
  const int lines = std::max(0, last - out.settingLineNumber);
  // Rows the items may take: the analysed items, or for SHOW one per column line.
  const int rows = show ? lines : out.itemCount;
  try {
    for (int i = out.settingLineNumber + 1; i <= last; ++i) {
      const int r = i - out.settingLineNumber;
      ColumnSetting col;
      const std::vector<AnsiString> fields = ColumnLineFields(out.workLines[static_cast<size_t>(i)]);
      // Fields past the eighth are ignored, and missing ones leave their members at the defaults.
      // A line without "@" skips the row check too and still adds an entry to columns.
      for (size_t k = 0; k < fields.size() && k < 8; ++k) {
        const AnsiString& f = fields[k];
        switch (k) {
          case 0:
            step = "PLS_160002";
            // r counts from 1. For a SHOW statement rows equals the number of column lines, so
            // this can fail for other statements only.
            if (r > rows) return step;  // a row the grid does not have
            col.width = Trim(f);
            break;
          case 1: step = "PLS_160003"; col.labels = Trim(f); break;
          case 2: step = "PLS_160004"; col.formats = Trim(f); break;
          case 3:
            step = "PLS_160005";
            if (show) {
              step = "PLS_160006";
              // "ID/No" gives the name "ID" and the alias "No"; without a slash the whole field is
              // the name. A byte search is enough, as no CP932 trail byte equals "/".
              const size_t slash = f.find('/');
              col.name = Trim(slash == AnsiString::npos ? f : f.substr(0, slash));
              col.alias = slash == AnsiString::npos ? AnsiString() : Trim(f.substr(slash + 1));
              col.hasName = true;
              ++out.columnSettingCount;
            }
            break;
          case 4: step = "PLS_160007"; col.groupKeys = Trim(f); break;
          case 5: step = "PLS_160008"; col.pivotKind = Trim(f); break;
          case 6: step = "PLS_160009"; col.pivotSummary = Trim(f); break;
          case 7: {
            if (Trim(f).empty()) break;
            step = "PLS_160010";
            AnsiString record = f;
            // Padding on the left puts a short record flush right in 17 characters, so the row
            // number lies at offset 8. The 9 characters "12 ABCDEF" get 8 blanks in front, and
            // substr(8, 3) is "12 ", row 12.
            if (record.size() < 17) record = AnsiString(17 - record.size(), ' ') + record;
            step = "PLS_160011";
            const int p = StrToInt(Trim(record.substr(8, 3)));
            step = "PLS_160012";
            if (p < 1 || p > rows) return step;  // no such pivot row
            col.pivotRow = p;
            col.pivotRecord = Trim(f);
            break;
          }
          default: break;
        }
      }
      out.columns.push_back(col);
    }
  } catch (const std::exception&) {
    // step names the field being read when the conversion raised, so a bad pivot row comes back as
    // "PLS_160011" and not as an exception. Columns read before it stay in out.columns.
    return step;
  }
  return {};
}

AnsiString* SettingMember(SessionSettings& s, const AnsiString& key) {
  static const std::pair<const char*, AnsiString SessionSettings::*> members[] = {
      {"PROCFLG", &SessionSettings::PROCFLG},           {"USER_NAME", &SessionSettings::USER_NAME},
      {"DATAFASTCOL", &SessionSettings::DATAFASTCOL},   {"DATAFASTROW", &SessionSettings::DATAFASTROW},
      {"TITLE", &SessionSettings::TITLE},               {"TITLEFLG", &SessionSettings::TITLEFLG},
      {"SHEETFLG", &SessionSettings::SHEETFLG},         {"SHEETNAME", &SessionSettings::SHEETNAME},
      {"TITLECOL", &SessionSettings::TITLECOL},         {"TITLEROW", &SessionSettings::TITLEROW},
      {"MAKEDATEFLG", &SessionSettings::MAKEDATEFLG},   {"MAKEDATECOL", &SessionSettings::MAKEDATECOL},
      {"MAKEDATEROW", &SessionSettings::MAKEDATEROW},   {"KOUMOKUNAME", &SessionSettings::KOUMOKUNAME},
      {"TITLEHOLD", &SessionSettings::TITLEHOLD},       {"TITLEBACKCOLOR", &SessionSettings::TITLEBACKCOLOR},
      {"TITLEFONTCOLOR", &SessionSettings::TITLEFONTCOLOR}, {"TITLEITALIC", &SessionSettings::TITLEITALIC},
      {"TITLEBOLD", &SessionSettings::TITLEBOLD},       {"MAKEDATE", &SessionSettings::MAKEDATE},
      {"PATTERNFILE", &SessionSettings::PATTERNFILE},   {"KOTEIFLG", &SessionSettings::KOTEIFLG},
      {"KOTEIHINACELL", &SessionSettings::KOTEIHINACELL}, {"FROWSETTING", &SessionSettings::FROWSETTING},
      {"FROWCODE", &SessionSettings::FROWCODE},         {"FROWFASTCOL", &SessionSettings::FROWFASTCOL},
      {"FROWENDCOL", &SessionSettings::FROWENDCOL},     {"AFORMATDATA", &SessionSettings::AFORMATDATA},
      {"RF", &SessionSettings::RF},                     {"RFCOLNAME", &SessionSettings::RFCOLNAME},
      {"RFNAME", &SessionSettings::RFNAME},             {"RFCODE", &SessionSettings::RFCODE},
      {"PTOUT", &SessionSettings::PTOUT},               {"PTDATAFASTROW", &SessionSettings::PTDATAFASTROW},
      {"PTDATAFASTCOL", &SessionSettings::PTDATAFASTCOL}, {"PTTITLEFLG", &SessionSettings::PTTITLEFLG},
      {"PTTITLE", &SessionSettings::PTTITLE},           {"PTTITLECOL", &SessionSettings::PTTITLECOL},
      {"PTTITLEROW", &SessionSettings::PTTITLEROW},     {"PTSHEETNAME", &SessionSettings::PTSHEETNAME},
      {"PTSHEETFLG", &SessionSettings::PTSHEETFLG},     {"PTMAKEDATEFLG", &SessionSettings::PTMAKEDATEFLG},
      {"PTMAKEDATECOL", &SessionSettings::PTMAKEDATECOL}, {"PTMAKEDATEROW", &SessionSettings::PTMAKEDATEROW},
      {"PTNAMEFLG", &SessionSettings::PTNAMEFLG},       {"PTNAME", &SessionSettings::PTNAME},
      {"PTOUTROWSUM", &SessionSettings::PTOUTROWSUM},   {"PTOUTCOLSUM", &SessionSettings::PTOUTCOLSUM},
      {"PTREPDATASAVE", &SessionSettings::PTREPDATASAVE}, {"PTPAGELAYOUT", &SessionSettings::PTPAGELAYOUT},
      {"PTREPLAYOUT", &SessionSettings::PTREPLAYOUT},   {"PTAFORMATPIVOT", &SessionSettings::PTAFORMATPIVOT},
      {"KCFC", &SessionSettings::KCFC},                 {"KCEC", &SessionSettings::KCEC},
      {"KCPC", &SessionSettings::KCPC},                 {"KCFLG", &SessionSettings::KCFLG},
      {"KCBKEY", &SessionSettings::KCBKEY}};
  // The name must match exactly, so callers pass a trimmed key. The pointer returned leads into s
  // and lasts no longer than s does.
  for (const auto& [name, member] : members)
    if (key == name) return &(s.*member);
  return nullptr;
}

// The four passwords are of type Secret, so the table of AnsiString members in SettingMember
// cannot hold them.
qm::rtl::Secret* SecretMember(SessionSettings& s, const AnsiString& key) {
  if (key == "PASSWORD") return &s.PASSWORD;
  if (key == "QWORD") return &s.QWORD;
  if (key == "KWORD") return &s.KWORD;
  if (key == "TWORD") return &s.TWORD;
  return nullptr;
}

bool StoreSetting(SessionSettings& s, const AnsiString& key, const AnsiString& value) {
  if (AnsiString* m = SettingMember(s, key)) {
    *m = value;
    return true;
  }
  if (qm::rtl::Secret* m = SecretMember(s, key)) {
    *m = value;
    return true;
  }
  return false;
}

AnsiString SettingOf(const SessionSettings& s, const AnsiString& key) {
  SessionSettings& m = const_cast<SessionSettings&>(s);  // the members are only read
  if (const AnsiString* v = SettingMember(m, key)) return *v;
  // A password leaves its Secret here as an ordinary AnsiString, so wiping the result is up to the
  // caller.
  if (const qm::rtl::Secret* v = SecretMember(m, key)) return v->str();
  return {};
}

AnsiString SettingValue(const AnsiString& key, const AnsiString& rawValue) {
  // Not trimmed, because the separator may itself be a blank: two blanks give one blank, and " #9"
  // gives "#9".
  if (key == "CSVSEPCHAR") return rawValue.empty() ? AnsiString() : rawValue.substr(1);
  return Trim(rawValue);
}

AnsiString CsvSeparatorOfSetting(const AnsiString& value) {
  if (value == "#9") return "\t";
  if (value == "#8") return " ";
  return value;
}

const AnsiString& SessionContent::Value(const char* key) const {
  // A missing key yields this shared empty text by reference, and the lookup adds no entry to
  // values, so Has stays correct.
  static const AnsiString empty;
  auto it = values.find(key);
  return it == values.end() ? empty : it->second;
}

// Password text sits in three places: the decoded array, values and lines. The entries in values
// are erased after wiping, while those in lines stay with their value wiped, which keeps the file
// order.
void SessionContent::Wipe() {
  for (qm::rtl::Secret& p : passwords) p.clear();
  for (const char* k : {"PASSWORD", "KWORD", "QWORD", "TWORD"}) {
    auto it = values.find(k);
    if (it == values.end()) continue;
    qm::rtl::WipeSecret(it->second);
    values.erase(it);
  }
  for (auto& [key, value] : lines)
    if (key == "PASSWORD" || key == "KWORD" || key == "QWORD" || key == "TWORD") qm::rtl::WipeSecret(value);
}

bool SplitSettingLine(const AnsiString& line, AnsiString& key, AnsiString& value) {
  key.clear();
  value.clear();
  // ParseSettings ignores the false result, since the empty key makes ApplyKey return at once.
  if (line.size() <= 4) return false;
  const AnsiString rest = line.substr(4);
  // Splits at the first "=", so a value may contain more of them. After the four skipped
  // characters, "TITLE= AB " gives the key "TITLE" and the value " AB", its last character cut.
  const size_t eq = rest.find('=');
  if (eq == AnsiString::npos) {
    key = rest;
    return true;
  }
  key = rest.substr(0, eq);
  value = rest.substr(eq + 1);
  const AnsiString k = Trim(key);
  if (k != "MAKEDATE" && k != "VERSION" && k != "PROCFLG" && !value.empty()) {
    // The start of the last character: a trail byte may look like a lead byte, so the
    // value is walked from its start.
    size_t last = 0;
    // For "A" followed by the bytes 0x83 0x40, last ends at 1 and the erase leaves "A". Cutting a
    // single byte would leave half a character behind.
    for (size_t i = 0; i < value.size(); ++i) {
      last = i;
      if (qm::rtl::IsLeadByte(static_cast<unsigned char>(value[i])) && i + 1 < value.size()) ++i;
    }
    value.erase(last);
  }
  return true;
}

std::vector<AnsiString> StatementPaneLines(const std::vector<AnsiString>& statementLines) {
  std::vector<AnsiString> out;
  out.reserve(statementLines.size() + 1);
  for (const AnsiString& l : statementLines) out.push_back(l + "\r\n");
  // The length is given because a plain literal would end at its first NUL and yield an empty
  // text.
  out.push_back(AnsiString("\0\0", 2));
  return out;
}

AnsiString ReadSessionText(const std::vector<AnsiString>& fileLines, const SessionReadEnv& env, SessionContent& out,
                           AnsiString* trace) {
  const SessionReadRules& rules = env.rules;
  out = SessionContent();
  out.alias = env.currentAlias;
  Step(trace, Code(rules, "PLA_280001"));
  for (size_t i = 0; i < fileLines.size(); ++i) {
    // The search goes on to the end of the file, so the last line holding a marker counts, even if
    // the statement contains the same text.
    if (fileLines[i].find(FormatBeginMarker()) != AnsiString::npos) out.beginIndex = static_cast<int>(i);
    if (fileLines[i].find(FormatEndMarker()) != AnsiString::npos) out.endIndex = static_cast<int>(i);
  }
  // A file without a format section also gives an empty result, so callers must look at hasFormat
  // before applying anything. statementLines is still empty then.
  if (out.beginIndex < 0) return {};
  out.hasFormat = true;
  out.statementLines.assign(fileLines.begin(), fileLines.begin() + out.beginIndex);
  Step(trace, Code(rules, "PLA_280002"));
  // Without an end marker after the begin marker the loop adds nothing, and ParseSettings then
  // fails with the missing PROCFLG code.
  for (int i = out.beginIndex; i <= out.endIndex; ++i) {
    const AnsiString& line = fileLines[static_cast<size_t>(i)];
    out.workLines.push_back(rules.trimLines ? " " + Trim(line) + " " : line);
  }
  Step(trace, Code(rules, "PLA_280003"));
  AnsiString failure = ParseSettings(env, out, trace);
  if (!failure.empty()) return failure;
  // With rules.aliasOf set, aliasIndex stays -1, so the current driver is used whatever alias was
  // chosen. The analysis below needs the driver name.
  out.driverName = out.aliasIndex >= 0 && env.driverOf
                       ? env.driverOf(env.aliasNames[static_cast<size_t>(out.aliasIndex)])
                       : env.currentDriver;
  if (!out.ExcelJob() || !rules.readColumns) return {};
  // The statement analysed as the SQL pane will hold it, for the item rows.
  Step(trace, "PLA_280005");
  ScratchGrid grid;
  qm::core::AnalyzedStatement st;
  qm::core::AnalyzeSelect(StatementPaneLines(out.statementLines), out.driverName, grid, st);
  out.statementKind = st.StatementKind;
  const bool items = grid.RowCount() >= 2 && !grid.Cell(1, 1).empty();
  // Row 0 is not an item: 5 rows give 4 items. With nothing found the count is 1, so one column
  // line is still accepted.
  out.itemCount = items ? grid.RowCount() - 1 : 1;
  Step(trace, "PLA_280011");
  // Relies on settingLineNumber from ParseSettings and on statementKind and itemCount set just
  // above.
  return ReadColumnLines(out, trace);
}

}  // namespace qm::session
