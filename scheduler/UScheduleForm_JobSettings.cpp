// The job settings reader: a job's session file read by the session reader under the
// job's rules (the grid row's login, the lines as they stand, the passwords decoded on
// the VERSION line), then put into the job fields and the hidden layout of the schedule
// window; the values go to this window only.
#include <algorithm>

#include "app/Forms.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"
#include "session/PasswordBlock.h"
#include "session/SessionFileLines.h"
#include "session/SessionReader.h"
#include "session/UDataModule_Code1.h"

using qm::excel::LayoutCombo;
using qm::excel::LayoutEdit;
using qm::excel::LayoutSwitch;
using qm::scheduler::kJobAlias;
using qm::scheduler::kJobPassword;
using qm::scheduler::kJobState;
using qm::scheduler::kJobUser;

namespace {

// The three switch tests differ on edge input: "true" in lower case is on for UpperTrue and
// NotFalse but off for ExactTrue, and an empty value is on for NotFalse alone.
bool UpperTrue(const AnsiString& v) { return UpperCase(v) == "TRUE"; }
bool ExactTrue(const AnsiString& v) { return v == "TRUE"; }
bool NotFalse(const AnsiString& v) { return v != "FALSE"; }
// Empty text or text that is no number gives 0 instead of an exception, so a bad list index falls
// back to the first entry. A negative number passes through unchanged.
int IndexOrZero(const AnsiString& v) {
  int i = 0;
  return !v.empty() && TryStrToInt(v, i) ? i : 0;
}

// Returns a reference that outlives the read: JobReadEnv stores its address in the environment, so
// the fallback is a static and not a local.
const TDataModule_Code1& Scrambler() {
  if (DataModule_Code1) return *DataModule_Code1;
  static const TDataModule_Code1 fallback;
  return fallback;
}

}  // namespace

// An empty answer for the version leaves the caller's format as it was.
void TScheduleForm::PasswordFormatVersion(const AnsiString& version, AnsiString& format) {
  const AnsiString f = qm::session::PasswordFormatVersion(version);
  if (!f.empty()) format = f;
}

// Runs at the start of ReadJobSettings, so a key absent from the new file cannot leave the
// previous job's login or layout value here. JobAlias is kept on purpose of the next step:
// JobReadEnv hands it to the reader as the current alias.
void TScheduleForm::ResetJobSettings() {
  JobSettings = SessionSettings();
  JobSettings.KCBKEY = "0";
  JobDriverName.clear();
  JobUserName.clear();
  JobPassword.clear();
  StoredPassword.clear();
  PasswordFormat.clear();
  PasswordFormatNumber = 0;
  MakeDateParts.fill(0);
  SettingSeen = "0";
  // Not while an output of the settings window waits on its user: it writes with it.
  if (!WindowOutputRunning()) OutputSheetName.clear();
}

// Takes a snapshot of RunRow, RunActive and ParamSetResult, so these must be set before the read
// starts. Changing them later does not alter the rules already built.
qm::session::SessionReadEnv TScheduleForm::JobReadEnv() {
  qm::session::SessionReadEnv env;
  env.currentAlias = JobAlias;
  env.code = &Scrambler();
  env.seedOffsets = Scrambler().PasswordSeedOffsets();
  qm::session::SessionReadRules& rules = env.rules;
  rules.mode = 'C';
  rules.trimLines = false;
  // With ParamSetResult 1 the file's passwords stay as stored, and the job password comes from the
  // grid row instead. ChangeRowExcelPasswords sets 0 for its read to get past this choice.
  rules.decode = ParamSetResult == 1 ? qm::session::SessionReadRules::Decode::Never
                                     : qm::session::SessionReadRules::Decode::AtVersion;
  rules.refuseUnknownVersion = true;  // a version of no known password format counts as missing
  rules.readColumns = false;          // ParseColumnSettings reads them once the statement is analysed
  // The login rules: the grid row, not the file, supplies the alias during a run.
  const int row = RunRow;
  const bool running = RunActive == 1;
  const bool unchecked = JobRows.Cell(kJobState, row) == "2";
  const AnsiString rowAlias = JobRows.Cell(kJobAlias, row);
  const int paramSet = ParamSetResult;
  // The lambda captures copies of locals and not the window, so it stays valid after this method
  // returns. In a run, a row in state "2" keeps the alias held before and another row gives its
  // own; outside a run, ParamSetResult 0 takes the file's alias, 1 the row's, and another value
  // keeps the one before.
  rules.aliasOf = [=](const AnsiString& value, const AnsiString& before) -> AnsiString {
    if (running) return unchecked ? before : rowAlias;
    if (paramSet == 0) return value;
    if (paramSet == 1) return rowAlias;
    return before;
  };
  return env;
}

// Works on JobFileLines, so ReadJobFile has to succeed first. The outcome comes back in two ways,
// a text in error or an exception, and callers must handle both.
void TScheduleForm::LoadSessionText(AnsiString& error, JobRead purpose) {
  error.clear();
  JobSettingLines.Clear();
  // Nothing of the previous job stays behind a file that does not read.
  JobStatementLines.Clear();
  RunStepCode = "CLA_280001";
  ReadJobSettings(JobFileLines.Items(), error, purpose, true);
}

// Reads again the lines an earlier LoadSessionText kept in JobSettingLines. The statement lines
// and JobSettingLines themselves are left alone.
void TScheduleForm::ParseSessionSettings(AnsiString& error, JobRead purpose) {
  error.clear();
  const std::vector<AnsiString> lines = JobSettingLines.Items();
  ReadJobSettings(lines, error, purpose, false);
}

// Resets the job, lets the session reader fill a temporary content, then copies that into the job
// fields and the layout. The statement flag says whether the working lines and the statement are
// stored too.
void TScheduleForm::ReadJobSettings(const std::vector<AnsiString>& lines, AnsiString& error, JobRead purpose,
                                    bool statement) {
  ResetJobSettings();
  SettingLineNumber = 0;
  qm::session::SessionContent read;
  // The content holds decoded passwords, so it is wiped on each way out, the rethrow included.
  // Whatever must survive has to be copied before that, as ApplySessionKey does with Copy().
  struct WipeRead {
    qm::session::SessionContent& c;
    ~WipeRead() { c.Wipe(); }
  } wipeRead{read};
  AnsiString failure;
  try {
    failure = qm::session::ReadSessionText(lines, JobReadEnv(), read, &RunStepCode);
  } catch (...) {
    // The working lines and the settings read so far are kept before the exception goes on, so the
    // job fields show how far the file was understood.
    if (statement) JobSettingLines.Items() = read.workLines;
    TakeJobSettings(read, true, purpose);  // what was read before the value that is no number
    throw;
  }
  if (!read.hasFormat) {
    // A file without a format section is no job.
    error = "CST_10001";
    return;
  }
  // Must come before the column settings are parsed: ParseColumnSettings walks JobSettingLines
  // from SettingLineNumber on.
  if (statement) JobSettingLines.Items() = read.workLines;
  TakeJobSettings(read, read.lastLineFailed, purpose);
  // With a failure text the settings are already taken, but the layout is not applied and the
  // statement lines stay empty after LoadSessionText cleared them.
  if (!failure.empty()) {
    error = failure;
    return;
  }
  ApplyJobLayout();
  if (!statement) return;
  RunStepCode = "CLA_280004";
  JobStatementLines.Items() = read.statementLines;
}

// Replays the key lines in file order, which matters because VERSION overwrites the passwords
// stored by earlier keys. With lastFailed and 5 lines, index 4 is the one marked as failed.
void TScheduleForm::TakeJobSettings(const qm::session::SessionContent& read, bool lastFailed, JobRead purpose) {
  for (size_t i = 0; i < read.lines.size(); ++i) {
    // The line the read stopped at is taken as far as the reader took it.
    const bool failedHere = lastFailed && i + 1 == read.lines.size();
    ApplySessionKey(read.lines[i].first, read.lines[i].second, read, failedHere, purpose);
  }
  // Set after the loop, so the alias the reader settled on by the aliasOf rule stands, whatever
  // the DBNAME line did to the grid row.
  JobAlias = read.alias;
  SettingSeen = read.settingSeen;
  SettingLineNumber = read.settingLineNumber;
  MakeDateParts = read.makeDateParts;
}

// Each RunStepCode is set before the group it covers, so when a conversion raises, the code left
// behind names the group that failed. A new group needs its code set first as well.
void TScheduleForm::ApplyJobLayout() {
  RunStepCode = "CGD_290011";
  // For another kind of job the layout keeps what it held before.
  if (JobSettings.PROCFLG != "1") return;

  const SessionSettings& s = JobSettings;
  qm::excel::LayoutValues& h = JobLayout;
  h[LayoutEdit::FastCol] = s.DATAFASTCOL;
  h[LayoutEdit::FastRow] = s.DATAFASTROW;
  RunStepCode = "CGD_290012";
  h[LayoutSwitch::Title] = UpperTrue(s.TITLEFLG);
  if (UpperTrue(s.TITLEFLG)) {
    h[LayoutEdit::Title] = s.TITLE;
    h[LayoutEdit::TitleFastCol] = s.TITLECOL;
    h[LayoutEdit::TitleFastRow] = s.TITLEROW;
  } else {
    h[LayoutEdit::Title].clear();
  }
  RunStepCode = "CGD_290013";
  h[LayoutSwitch::SheetName] = UpperTrue(s.SHEETFLG);
  h[LayoutEdit::SheetName] = UpperTrue(s.SHEETFLG) ? s.SHEETNAME : AnsiString();
  RunStepCode = "CGD_290014";
  // An empty flag counts as on here, unlike the title and sheet name flags, where an empty value
  // is off.
  h[LayoutSwitch::Date] = NotFalse(s.MAKEDATEFLG);
  if (NotFalse(s.MAKEDATEFLG)) {
    h[LayoutEdit::DateFastCol] = s.MAKEDATECOL;
    h[LayoutEdit::DateFastRow] = s.MAKEDATEROW;
  }
  RunStepCode = "CGD_290015";
  SetJobSwitch(LayoutSwitch::KoumokuName, NotFalse(s.KOUMOKUNAME));
  RunStepCode = "CGD_290016";
  // StrToInt raises on empty text or text that is no number, so a bad colour ends the layout at
  // this step, whereas the list indexes below fall back to 0.
  ItemRowBackColor = StrToInt(s.TITLEBACKCOLOR);
  ItemRowFontColor = StrToInt(s.TITLEFONTCOLOR);
  RunStepCode = "CGD_290017";
  // Converts the index just stored above, so ItemRowBackColor must be set first. Both forms are
  // kept, the Excel index and the colour made from it.
  TitleRowColor = TDataModule_Quarrymind::ExcelColorIndexToColor(ItemRowBackColor);
  RunStepCode = "CGD_290018";
  TitleRowFontColor = TDataModule_Quarrymind::ExcelColorIndexToColor(ItemRowFontColor);
  RunStepCode = "CGD_290019";
  h[LayoutSwitch::Italic] = ExactTrue(s.TITLEITALIC);
  ItemRowItalic = ExactTrue(s.TITLEITALIC) ? 1 : 0;
  RunStepCode = "CGD_290020";
  h[LayoutSwitch::Bold] = ExactTrue(s.TITLEBOLD);
  ItemRowBold = ExactTrue(s.TITLEBOLD) ? 1 : 0;
  RunStepCode = "CGD_290021";
  h[LayoutSwitch::ActiveWindow] = ExactTrue(s.TITLEHOLD);
  FreezeItemRow = ExactTrue(s.TITLEHOLD) ? 1 : 0;
  RunStepCode = "CGD_290022";
  h[LayoutEdit::HinaFileName] = s.PATTERNFILE;
  RunStepCode = "CGD_290023";
  h[LayoutSwitch::KoteiOut] = ExactTrue(s.KOTEIFLG);
  h[LayoutEdit::HinaEndCell] = ExactTrue(s.KOTEIFLG) ? s.KOTEIHINACELL : AnsiString();
  RunStepCode = "CGD_290024";
  h[LayoutEdit::TitleFormat] = s.FROWSETTING;
  h.TitleCodes = s.FROWCODE;
  h[LayoutEdit::TitleFast] = s.FROWFASTCOL;
  h[LayoutEdit::TitleEnd] = s.FROWENDCOL;
  RunStepCode = "CGD_290025";
  h[LayoutCombo::AutoFormat] = IndexOrZero(s.AFORMATDATA);
  RunStepCode = "CGD_290026";
  // The row summary is chosen as a value: no change handler runs.
  int rf = 0;
  // RF "2" selects entry 2 and keeps the column name; RF "0" also keeps the column name but gives
  // no summary below; an empty or non-numeric RF gives entry 0 and a blank column name.
  const bool rfNumber = !s.RF.empty() && TryStrToInt(s.RF, rf);
  h[LayoutCombo::RowFormat] = rfNumber ? rf : 0;
  h[LayoutEdit::RowFormatColName] = rfNumber ? s.RFCOLNAME : AnsiString();
  RunStepCode = "CGD_290027";
  // Entry 0 means no summary, so the name and its codes are blanked together and cannot disagree
  // with the list.
  const bool summary = h[LayoutCombo::RowFormat] >= 1;
  h[LayoutEdit::RowFormat] = summary ? s.RFNAME : AnsiString();
  h.RowSummaryCodes = summary ? s.RFCODE : AnsiString();
  RunStepCode = "CGD_290028";
  SetJobSwitch(LayoutSwitch::PivotTable, ExactTrue(s.PTOUT));
  RunStepCode = "CGD_290029";
  h[LayoutEdit::FastColPivotTable] = s.PTDATAFASTCOL;
  h[LayoutEdit::FastRowPivotTable] = s.PTDATAFASTROW;
  RunStepCode = "CGD_290030";
  const bool ptTitle = UpperTrue(s.PTTITLEFLG);
  h[LayoutSwitch::TitlePivotTable] = ptTitle;
  h[LayoutEdit::TitlePivotTable] = ptTitle ? s.PTTITLE : AnsiString();
  h[LayoutEdit::TitleFastColPivotTable] = ptTitle ? s.PTTITLECOL : AnsiString();
  h[LayoutEdit::TitleFastRowPivotTable] = ptTitle ? s.PTTITLEROW : AnsiString();
  RunStepCode = "CGD_290031";
  h[LayoutSwitch::SheetNamePivotTable] = UpperTrue(s.PTSHEETFLG);
  h[LayoutEdit::SheetNamePivotTable] = UpperTrue(s.PTSHEETFLG) ? s.PTSHEETNAME : AnsiString();
  RunStepCode = "CGD_290032";
  h[LayoutSwitch::DatePivotTable] = NotFalse(s.PTMAKEDATEFLG);
  h[LayoutEdit::DateFastColPivotTable] = s.PTMAKEDATECOL;
  h[LayoutEdit::DateFastRowPivotTable] = s.PTMAKEDATEROW;
  RunStepCode = "CGD_290033";
  h[LayoutSwitch::PivotTableName] = UpperTrue(s.PTNAMEFLG);
  h[LayoutEdit::PivotTableName] = UpperTrue(s.PTNAMEFLG) ? s.PTNAME : AnsiString();
  RunStepCode = "CGD_290034";
  h[LayoutSwitch::PivotRowSum] = UpperTrue(s.PTOUTROWSUM);
  RunStepCode = "CGD_290035";
  h[LayoutSwitch::PivotColSum] = UpperTrue(s.PTOUTCOLSUM);
  RunStepCode = "CGD_290036";
  h[LayoutSwitch::RepDataSave] = UpperTrue(s.PTREPDATASAVE);
  RunStepCode = "CGD_290037";
  h[LayoutCombo::PageLayout] = IndexOrZero(s.PTPAGELAYOUT);
  RunStepCode = "CGD_290038";
  h[LayoutCombo::ReportFormat] = IndexOrZero(s.PTREPLAYOUT);
  RunStepCode = "CGD_290039";
  h[LayoutCombo::PivotLayout] = IndexOrZero(s.PTAFORMATPIVOT);
  h[LayoutEdit::KurikaeshiFarst] = s.KCFC;
  h[LayoutEdit::KurikaeshiEnd] = s.KCEC;
  h[LayoutEdit::KCRowCnt] = s.KCPC;
  h[LayoutSwitch::KakuchoIchiran] = UpperTrue(s.KCFLG);
  h[LayoutEdit::HinaEndCell] = UpperTrue(s.KCFLG) ? s.KOTEIHINACELL : AnsiString();
  // The end cell is shared by two switches and this line decides it. With KOTEIFLG "TRUE" and
  // KCFLG "FALSE" the cell was set further up, cleared by the line above, and is put back here;
  // with both off it stays empty.
  if (UpperTrue(s.KOTEIFLG) || UpperTrue(s.KCFLG)) h[LayoutEdit::HinaEndCell] = s.KOTEIHINACELL;
  // Empty and "-1" are both brought to "0", the value ResetJobSettings starts from. The write goes
  // through JobSettings because s is a const reference to it.
  if (JobSettings.KCBKEY.empty() || JobSettings.KCBKEY == "-1") JobSettings.KCBKEY = "0";
}

// Puts one key of the file into the job. Login keys follow the grid row and the run state, the CSV
// keys go to their own fields, and the rest goes to StoreSetting. SETTING is skipped because
// TakeJobSettings copies its state from the reader's result.
void TScheduleForm::ApplySessionKey(const AnsiString& key, const AnsiString& rawValue,
                                    const qm::session::SessionContent& read, bool failedHere, JobRead purpose) {
  const AnsiString value = qm::session::SettingValue(key, rawValue);
  const int row = RunRow;
  const bool running = RunActive == 1;
  const bool unchecked = JobRows.Cell(kJobState, row) == "2";

  if (key == "DATABASE") {
    JobDriverName = value;
  } else if (key == "DBNAME") {
    // The file's alias becomes the row's outside a run; a read for the workbook
    // passwords leaves the row's database alone.
    if (!running && ParamSetResult == 0 && purpose == JobRead::Job) JobRows.SetCell(kJobAlias, row, value);
  } else if (key == "USER_NAME") {
    // The file's user name is ignored; the key merely triggers taking the row's. A file without
    // this key leaves the name empty after the reset.
    JobUserName = JobRows.Cell(kJobUser, row);
  } else if (key == "PASSWORD") {
    // The file's text is kept apart as StoredPassword, while the password used to connect comes
    // from the row, until VERSION may replace it.
    StoredPassword = value;
    if (ParamSetResult == 0 || ParamSetResult == 1) JobPassword = JobRows.Cell(kJobPassword, row);
  } else if (key == "CSVTABLENAME") {
    CSVTABLENAME = value;
  } else if (key == "CSVFILENAME") {
    CSVFILENAME = value;
  } else if (key == "CSVTREAT") {
    CSVTREAT = value;
  } else if (key == "CSVCOLNAME") {
    CSVCOLNAME = value;
  } else if (key == "CSVSEPCHAR") {
    CSVSEPCHAR = qm::session::CsvSeparatorOfSetting(value);
  } else if (key == "VERSION") {
    PasswordFormat = read.passwordFormatVersion;
    // For an unknown version the number stays at the 0 set by the reset.
    if (!PasswordFormat.empty()) PasswordFormatNumber = read.versionNumber;
    // The order in the reader's array is fixed: job password, KWORD, QWORD, TWORD. They are copied
    // because ReadJobSettings wipes the source.
    if (read.decoded) {
      JobPassword = read.passwords[0].Copy();
      JobSettings.KWORD = read.passwords[1].Copy();
      JobSettings.QWORD = read.passwords[2].Copy();
      JobSettings.TWORD = read.passwords[3].Copy();
    }
    // During a run the row's password wins over the file's.
    if (!failedHere && ParamSetResult != 1 && running && !unchecked) JobPassword = JobRows.Cell(kJobPassword, row);
  } else if (key != "SETTING") {
    // The layout keys and the workbook passwords, stored as they are (QWORD, KWORD and
    // TWORD scrambled until VERSION decodes them).
    qm::session::StoreSetting(JobSettings, key, value);
  }
}

// Needs the settings read and the statement analysed first: SettingLineNumber gives the starting
// line, and StatementKind decides whether item names come from these lines.
void TScheduleForm::ParseColumnSettings() {
  RunStepCode = "CLS_160001";
  ColumnSettingCount = 0;
  qm::excel::SettingGrid& items = JobLayout.Items;
  qm::excel::SettingGrid& pivot = JobPivotRows;
  const bool show = StatementKind == qm::core::kShowStatement;
  // Leaves out the last three lines. With 20 lines and SettingLineNumber 10, i runs from 11 to 16
  // and fills grid rows 1 to 6; a shorter file gives an empty loop.
  const int last = JobSettingLines.Count() - 4;
  for (int i = SettingLineNumber + 1; i <= last; ++i) {
    const int r = i - SettingLineNumber;
    const std::vector<AnsiString> fields = qm::session::ColumnLineFields(JobSettingLines[i]);
    // A SHOW statement names no items: its rows come from these lines.
    if (show && items.RowCount() < r + 1) items.SetRowCount(r + 1);
    AnsiString kind, summary;
    // Fields past the eighth are ignored, and a line with fewer leaves the remaining cells as they
    // were.
    for (size_t k = 0; k < fields.size() && k < 8; ++k) {
      const AnsiString& f = fields[k];
      switch (k) {
        case 0: RunStepCode = "CLS_160002"; items.SetCell(3, r, Trim(f)); break;
        case 1: RunStepCode = "CLS_160003"; items.SetCell(4, r, Trim(f)); break;
        case 2: RunStepCode = "CLS_160004"; items.SetCell(5, r, Trim(f)); break;
        case 3:
          RunStepCode = "CLS_160005";
          if (show) {
            RunStepCode = "CLS_160006";
            // Splits at the first slash: "a/b" gives "a" in column 1 and "b" in column 2, while
            // "a" alone gives an empty second cell.
            const size_t slash = f.find('/');
            items.SetCell(1, r, Trim(slash == AnsiString::npos ? f : f.substr(0, slash)));
            items.SetCell(2, r, slash == AnsiString::npos ? AnsiString() : Trim(f.substr(slash + 1)));
            ++ColumnSettingCount;
          }
          break;
        case 4: RunStepCode = "CLS_160007"; items.SetCell(6, r, Trim(f)); break;
        // Kind and summary wait in locals because the pivot row they belong to is not known until
        // the eighth field; without a link there they are dropped.
        case 5: RunStepCode = "CLS_160008"; kind = Trim(f); break;
        case 6: RunStepCode = "CLS_160009"; summary = Trim(f); break;
        case 7: {
          if (Trim(f).empty()) break;
          RunStepCode = "CLS_160010";
          AnsiString record = f;
          // Padding on the left keeps the number at offset 8 from a fixed end. A field of 15
          // characters gets 2 spaces, so substr(8, 3) reads what stood at offsets 6 to 8.
          if (record.size() < 17) record = qm::core::Spaces(static_cast<int>(17 - record.size())) + record;
          const int p = StrToInt(Trim(record.substr(8, 3)));
          // The link names a pivot row of an item; any other number is a broken line.
          const int itemRows = std::max(items.RowCount() - 1, 1);
          if (p < 1 || p > itemRows) throw EConvertError("'" + IntToStr(p) + "' is not a pivot row of the layout");
          RunStepCode = "CLS_160011";
          items.SetCell(7, r, IntToStr(p));
          RunStepCode = "CLS_160012";
          // Row 0 is the heading, so link 4 needs 5 rows. The grid only grows here, and two items
          // with the same link leave the later one in the row.
          if (pivot.RowCount() < p + 1) pivot.SetRowCount(p + 1);
          // Copies the names from the item's row, which for SHOW were written by the fourth field
          // of this same line; the ascending field order is needed for that.
          pivot.SetCell(1, p, items.Cell(1, r));
          pivot.SetCell(2, p, items.Cell(2, r));
          pivot.SetCell(3, p, kind);
          pivot.SetCell(4, p, summary);
          pivot.SetCell(5, p, Trim(f));
          pivot.SetCell(6, p, IntToStr(p));
          break;
        }
        default: break;
      }
    }
  }
}
