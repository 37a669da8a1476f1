// Session files of the data module: the writer (five modes), the tab text saves, and
// the reader that opens session, statement and schedule files.
#include <algorithm>
#include <cstring>
#include <optional>

#include "app/Forms.h"
#include "app/UCSVSettingForm.h"
#include "app/UDataShowForm.h"
#include "app/UQuarrymind.h"
#include "core/StatementAnalyzer.h"
#include "core/StatementFileReading.h"
#include "core/StatementRunner.h"
#include "core/SqlIdentifiers.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEditSub.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "scheduler/UScheduleForm.h"
#include "session/PasswordBlock.h"
#include "session/SessionFileLines.h"
#include "session/SessionFiles.h"
#include "session/SessionReader.h"
#include "session/UDataModule_Code1.h"

using qm::excel::kItemAlias;
using qm::excel::kItemName;

namespace qm::session {

// Returns a reference to the stored function, so assigning to the result changes where later saves
// take their making time from. SaveSessionFile hands it to BuildPasswordBlock.
std::function<AnsiString()>& MakeDateClock() {
  static std::function<AnsiString()> clock = NewMakeDate;
  return clock;
}

// Drops the blank lines at the end of a statement (a line may hold several, as the SHOW
// pane's text does). The reader puts the four blank lines written after the statement
// into the pane; without this every open-and-save cycle would add four more.
void DropTrailingBlankLines(std::vector<AnsiString>& lines) {
  while (!lines.empty()) {
    AnsiString& last = lines.back();
    // The length 5 is given because the set contains a NUL, at which a plain C string would end.
    const size_t text = last.find_last_not_of(std::string_view(" \t\r\n\0", 5));
    if (text == AnsiString::npos) {
      lines.pop_back();
      continue;
    }
    // Cuts at the first break after the last visible character, so blanks on that line itself
    // stay: "a  \r\n\r\n" becomes "a  ".
    const size_t end = last.find_first_of("\r\n", text + 1);
    if (end != AnsiString::npos) last.resize(end);
    return;
  }
}

// Joins the stored pieces of a text pane into whole lines. A piece that ends in CR LF or in two
// NULs closes the line; other pieces are continued by the next one. "SELECT a" followed by ",
// b\r\n" gives the single line "SELECT a, b". Blanks at the end of a line are dropped.
std::vector<AnsiString> LogicalLines(const TVekStrings& store) {
  std::vector<AnsiString> out;
  AnsiString line;
  bool open = false;
  for (int i = 0; i < store.Count(); ++i) {
    const std::string_view piece = store.View(i);
    line.append(piece);
    open = true;
    const bool ended = piece.size() >= 2 && ((piece[piece.size() - 2] == '\r' && piece.back() == '\n') ||
                                             (piece[piece.size() - 2] == '\0' && piece.back() == '\0'));
    if (ended) {
      out.push_back(TrimRight(TrimLineTerminator(line)));
      line.clear();
      open = false;
    }
  }
  // The flag, not the text, decides here: a last piece without a terminator still makes a line
  // when it is empty, while a store whose last piece was terminated gets no extra one.
  if (open) out.push_back(TrimRight(TrimLineTerminator(line)));
  return out;
}

// Gives every line a CR LF, the last one too, and saves through SessionFileLines, so these files
// are also replaced in one step and readable by their owner only. Raises EInOutError.
void SaveTextLines(const AnsiString& path, const std::vector<AnsiString>& lines) {
  SessionFileLines file;
  file.text = lines;
  file.breaks.assign(lines.size(), "\r\n");
  file.Save(path);
}

// This order is the order of the lines in a saved file, and SaveSessionFile pairs entry i with
// values[i]. PROCFLG must stay first because the file name offer there reads values[0].
// kSettingKeyCount must match the number of texts: with too few, the rest would be null pointers
// that strcmp then reads.
const std::array<const char*, kSettingKeyCount>& SettingKeys() {
  static const std::array<const char*, kSettingKeyCount> keys = {
      "PROCFLG",       "DATABASE",       "DBNAME",        "USER_NAME",     "PASSWORD",      "CSVTABLENAME",
      "CSVFILENAME",   "CSVSEPCHAR",     "CSVTREAT",      "CSVCOLNAME",    "QWORD",         "KWORD",
      "TWORD",         "DATAFASTCOL",    "DATAFASTROW",   "TITLE",         "TITLEFLG",      "SHEETFLG",
      "SHEETNAME",     "TITLECOL",       "TITLEROW",      "MAKEDATEFLG",   "MAKEDATECOL",   "MAKEDATEROW",
      "KOUMOKUNAME",   "PATTERNFILE",    "FROWSETTING",   "FROWCODE",      "FROWFASTCOL",   "FROWENDCOL",
      "AFORMATDATA",   "RF",             "RFCOLNAME",     "RFNAME",        "RFCODE",        "PTOUT",
      "PTDATAFASTCOL", "PTDATAFASTROW",  "PTTITLEFLG",    "KOTEIFLG",      "KOTEIHINACELL", "PTTITLE",
      "PTTITLECOL",    "PTTITLEROW",     "PTSHEETFLG",    "PTSHEETNAME",   "PTMAKEDATEFLG", "PTMAKEDATECOL",
      "PTMAKEDATEROW", "PTNAMEFLG",      "PTNAME",        "PTOUTROWSUM",   "PTOUTCOLSUM",   "PTREPDATASAVE",
      "PTPAGELAYOUT",  "PTREPLAYOUT",    "PTAFORMATPIVOT", "KCFC",         "KCEC",          "KCPC",
      "KCFLG",         "KCBKEY",         "TITLEHOLD",     "TITLEBACKCOLOR", "TITLEFONTCOLOR", "TITLEITALIC",
      "TITLEBOLD"};
  return keys;
}

// Returns the name of the first field whose value holds CR or LF, for the message to the user. An
// empty result means that no value does.
AnsiString FieldWithLineBreak(const std::vector<std::pair<AnsiString, AnsiString>>& fields) {
  for (const auto& [name, value] : fields)
    if (value.find_first_of("\r\n") != AnsiString::npos) return name;
  return {};
}

}  // namespace qm::session

using namespace qm::session;

namespace {

TDataModule_Quarrymind& DM() { return *DataModule_Quarrymind; }

// A session file holds the begin marker of its format section.
bool HasFormatSection(const std::vector<AnsiString>& lines) {
  // The begin marker alone decides. Unlike FindFormatSection, this does not ask for an end marker
  // after it.
  for (const AnsiString& l : lines)
    if (l.find(FormatBeginMarker()) != AnsiString::npos) return true;
  return false;
}

const AnsiString& ReadFailureText() {
  return SJ("Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。");
}

const TDataModule_Code1& Scrambler() {
  // Without the data module a default scrambler takes its place, created once on first use, so
  // callers need no null test.
  if (DataModule_Code1) return *DataModule_Code1;
  static const TDataModule_Code1 fallback;
  return fallback;
}

AnsiString Flag(bool b) { return b ? "TRUE" : "FALSE"; }
// A list with nothing selected has index -1 and is saved as 0, the first entry.
AnsiString IndexText(const TComboBox& c) { return IntToStr(std::max(c.ItemIndex(), 0)); }
// Pads with blanks up to n bytes. A longer text is returned whole, not cut.
AnsiString PadTo(AnsiString s, size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}
bool UpperTrue(const AnsiString& v) { return UpperCase(v) == "TRUE"; }
// A switch and the edits it owns: checked, each edit gets its value; unchecked, emptied.
void SetSwitch(TCheckBox& box, bool on, std::initializer_list<std::pair<TEdit*, const AnsiString*>> edits) {
  box.SetChecked(on);
  for (const auto& [edit, value] : edits) edit->SetText(on ? *value : AnsiString());
}
// An empty or non-numeric text gives 0, but a negative number passes through: "-1" gives -1.
int IndexOrZero(const AnsiString& v) {
  int i = 0;
  return !v.empty() && TryStrToInt(v, i) ? i : 0;
}

// A file dialog's file name: path when it names an existing file of one of kinds in an
// existing folder, else empty.
AnsiString OfferedPath(const AnsiString& path, std::initializer_list<const char*> kinds) {
  const AnsiString p = Trim(path);
  bool kind = false;
  for (const char* k : kinds) kind = kind || TDataModule_Quarrymind::CheckFileExt(k, p) == "Y";
  if (!kind || ExtractFileName(p).empty()) return {};
  return TScheduleForm::FileExistsCheck(p) && TScheduleForm::PathFolderExists(p) ? p : AnsiString();
}

// The job kind (PROCFLG) of a session file; empty when it cannot be read or holds no
// format section.
AnsiString JobKindOfFile(const AnsiString& path) {
  // A file that cannot be read counts as a job of unknown kind. The empty result matches no
  // PROCFLG, so OfferedJobPath does not offer that file, and the save itself goes on.
  try {
    const SessionFileLines file = SessionFileLines::Load(path);
    int begin = 0, end = 0;
    if (!file.FindFormatSection(begin, end)) return {};
    for (int i = begin + 1; i < end; ++i)
      if (SettingLineKey(file.text[i]) == "PROCFLG") {
        const AnsiString line = Trim(file.text[i]);
        // Without "=" find gives npos, and npos + 1 wraps to 0, so the whole line is returned; it
        // then equals no job kind.
        return Trim(line.substr(line.find('=') + 1));
      }
  } catch (const std::exception&) {
  }
  return {};
}

// The save dialog's file name for a job of kind: the remembered session file when it is
// a job of that kind; a file of another kind is not offered, so that Enter never aims
// one job at another's file: name (may be empty) is proposed in its folder instead, and
// where nothing is remembered, in the working folder.
AnsiString OfferedJobPath(const AnsiString& remembered, const AnsiString& kind, const AnsiString& name) {
  // With "/jobs/a.qmf" remembered as an Excel job, saving a CSV job named "sales.qmf" offers
  // "/jobs/sales.qmf". With an empty name just the folder "/jobs/" is offered.
  const AnsiString offered = OfferedPath(remembered, {"QMF"});
  if (offered.empty()) return name;
  if (JobKindOfFile(offered) == kind) return offered;
  return ExtractFilePath(offered) + name;
}

// Shows the CSV options dialog; true after OK.
bool AskCsvOptions(const char* mode) {
  TScheduleForm& sf = *ScheduleForm;
  DM().CsvDialogMode = mode;
  // Cleared before the dialog opens, so a result left from an earlier OK cannot be taken for this
  // one when the user cancels.
  sf.CsvSettingResult = 0;
  const bool import = std::strcmp(mode, "IMPORT") == 0;
  // Import and export share one check box, so its caption is lent for the import and put back
  // after the dialog. SaveRestore sets it again for the case that ShowModal raises.
  if (import) CSVSettingForm->CheckBox_Title.SetCaption(SJ("項目名有無（チェックで１行目を省く）"));
  CSVSettingForm->ShowModal();
  if (import) CSVSettingForm->CheckBox_Title.SetCaption(SJ("項目名出力"));
  return sf.CsvSettingResult == 1;
}

// What a save lends to its dialogs and gives back however it ends.
struct SaveRestore {
  // The members copy the current values when SaveSessionFile creates the object at its start. The
  // destructor then runs on each of its many early returns and on exceptions, so no branch there
  // has to clean up by itself.
  AnsiString jobAlias = ScheduleForm->JobAlias;
  AnsiString openTitle = DM().OpenDialog1.Title;
  unsigned openOptions = DM().OpenDialog1.Options;
  ~SaveRestore() {
    if (CSVSettingForm) CSVSettingForm->CheckBox_Title.SetCaption(SJ("項目名出力"));
    DM().OpenDialog1.Title = openTitle;
    DM().OpenDialog1.Options = openOptions;
    ScheduleForm->ParamSetResult = 0;
    DM().SaveDialog1.DefaultExt = "";
    ScheduleForm->JobAlias = jobAlias;
  }
};

// The select list of the grid's rows (modes "1" to "3") and the FROM lines. A table's
// columns (a table picked in the tree) and every alias go in as identifiers quoted for
// the alias's kind; an analysed statement's items stay as they were typed.
void AppendSelectList(std::vector<AnsiString>& out, const std::function<AnsiString(int, int)>& cell, int rows,
                      bool withAs) {
  // Each row r of the cell function gives an item in column 1 and its alias in column 2; row 0
  // holds headings and is skipped. The lines are appended to out: the first with the SELECT text,
  // then one per item, then FROM and what follows it.
  TDataModule_Quarrymind& dm = DM();
  const bool fromTree = dm.SqlTextState == qm::core::kSqlTextTable;
  const qm::core::DbKind kind = TDataModule_Quarrymind::DatabaseKind(dm.DriverName);
  const AnsiString quote = qm::core::IdentifierQuote(kind);
  const AnsiString prefix = fromTree ? AnsiString("SELECT ") : dm.SelectText;
  // Later items are indented to stand below the first one. "SELECT " is 7 characters long; an
  // analysed statement uses the length of its own opening text.
  const int indent = fromTree ? 7 : static_cast<int>(prefix.size());
  const std::optional<std::vector<AnsiString>> columns = fromTree ? dm.SelectedTableColumns() : std::nullopt;
  auto itemOf = [&](int r) {
    return fromTree ? qm::core::TableItem(kind, cell(1, r), columns ? &*columns : nullptr) : cell(1, r);
  };
  // Every " AS " in the same column.
  size_t width = 0;
  // The width is the longest item plus one blank. With the items id and amount it is 7, so id is
  // padded by five blanks before " AS ". PadTo does not cut, so a longer written text merely
  // pushes its own AS to the right.
  for (int r = 1; withAs && r < rows; ++r) width = std::max(width, itemOf(r).size() + 1);
  // A row that shows an analysed item is written as the user wrote the item.
  std::vector<bool> used;
  // The used list is declared outside this loop because ItemRowTextOf gets the same list for each
  // row of the statement.
  for (int r = 1; r < rows; ++r) {
    AnsiString c1 = itemOf(r);
    AnsiString c2 = cell(2, r);
    qm::core::ItemRowText row;
    if (fromTree) {
      row.text = c1;
      row.aliasToAdd = true;
    } else {
      row = qm::core::ItemRowTextOf(dm.WrittenItems, used, cell(1, r), c2, true);
    }
    c1 = row.text;
    AnsiString item;
    // The row's text needs no alias added here, so it goes out as it is; adding one would name the
    // item twice.
    if (!row.aliasToAdd) {
      item = row.text + " ";
    } else if (withAs) {
      // A column without an alias keeps its own name as the caption when the file is read.
      if (Trim(c2).empty() && fromTree && c1 != cell(1, r)) c2 = cell(1, r);
      // An analysed item's alias is named as its statement names it (ORDER BY it still reads).
      const AnsiString as = fromTree ? qm::core::QuoteIdentifier(c2, quote) : qm::core::SelectAlias(kind, c2);
      item = Trim(c2).empty() ? c1 + " " : PadTo(c1, width) + " AS " + as + " ";
    } else {
      item = c1 + " " + (Trim(c2).empty() ? c2 : qm::core::QuoteIdentifier(c2, quote)) + " ";
    }
    if (r == 1) {
      out.push_back(prefix + item);
    } else {
      // The comma goes to the end of the previous line, since whether another item follows is
      // known only now. Two items give "SELECT id , " and below it "       name ".
      out.back() += ", ";
      out.push_back(TDataModule_Quarrymind::Spaces(indent) + item);
    }
  }
  std::vector<AnsiString> from;
  if (fromTree) {
    from.push_back(" FROM " + dm.SelectedTableSql() + " ");
  } else {
    // As the user wrote them: a text over lines keeps its blanks and blank lines; in the
    // versioned comment they stand in.
    if (!dm.FromMark.empty()) from.push_back(dm.FromMark + " ");
    // FROM lines come before the WHERE lines, and either list may be null when the statement has
    // no such part.
    for (const TStringList* list : {dm.FromLines, dm.WhereLines})
      if (list)
        for (const AnsiString& l : qm::core::WrittenLines(list->Items())) from.push_back(l);
  }
  for (const AnsiString& f : from) out.push_back(fromTree ? " " + f + " " : f);
}

}  // namespace

// ---------------------------------------------------------------- writer

AnsiString TDataModule_Quarrymind::BuildPivotSetting(const AnsiString& link) {
  // Finds the first pivot row with this link and packs it into one text. The code is cut or padded
  // to 8 characters and the row number padded to 3, so they keep fixed places: role R, function F,
  // code AB and row 2 give "R@F@AB      2  /   /,@  ".
  const qm::excel::SettingGrid& pivot = ExcelSettingForm->PivotGridRows;
  for (int p = 1; p < pivot.RowCount(); ++p) {
    if (pivot.Cell(qm::excel::kPivotLink, p) != link) continue;
    const AnsiString code = pivot.Cell(qm::excel::kPivotCode, p).substr(0, 8);
    return pivot.Cell(qm::excel::kPivotRoleLabel, p) + "@" + pivot.Cell(qm::excel::kPivotFunctionLabel, p) + "@" +
           PadTo(code, 8) + PadTo(IntToStr(p), 3) + "/   /,@  ";
  }
  // Without a matching row the fields are empty, but the three separators stay, so the number of
  // fields does not change.
  return "@@@  ";
}

// Measures bytes, not characters, so a double-byte name counts more than it shows. The heading row
// is left out, and a grid without items gives 0.
int TDataModule_Quarrymind::MaxItemNameLength() {
  const qm::excel::SettingGrid& items = ExcelSettingForm->ExcelGridRows;
  size_t longest = 0;
  for (int r = 1; r < items.RowCount(); ++r) longest = std::max(longest, items.Cell(kItemName, r).size());
  return static_cast<int>(longest);
}

// Collects a job by mode: "1" for Excel output, "2" and "3" for CSV export from the analysis grid
// or the Excel grid, "4" for CSV import, "5" for the statement text. Then come the file name, the
// connection dialog, the line break check, the password block and the write. It returns 0 both
// after a save and after the user cancels; 9 means an exception, whose text is left in
// SaveSessionFailure for SaveFailureMessage.
int TDataModule_Quarrymind::SaveSessionFile(const AnsiString& mode) {
  TScheduleForm& sf = *ScheduleForm;
  TExcelSettingForm& xf = *ExcelSettingForm;
  TQuarrymind& mw = *Quarrymind;
  SaveRestore restore;
  std::vector<AnsiString> statement, columns;
  // The 67 values in key order; the Excel ones stay empty but KCBKEY for modes 2 to 5.
  std::array<AnsiString, kSettingKeyCount> values;
  // Looks the key up by its text. A key that is not in SettingKeys is dropped without a sign, so a
  // misspelt name leaves its line empty in the file.
  auto set = [&values](const char* key, const AnsiString& v) {
    const auto& keys = SettingKeys();
    for (size_t i = 0; i < keys.size(); ++i)
      if (std::strcmp(keys[i], key) == 0) values[i] = v;
  };
  SessionPasswords plain;
  // Modes "1" and "3" remember their last file apart from the other modes. The pointer lets the
  // common part below read and update the right one.
  AnsiString* remembered = mode == "1" || mode == "3" ? &sf.ExcelSettingDataDir : &SessionFileDir;
  // The new path is stored before the connection dialog and the line break check. This copy puts
  // the old one back when either of them ends the save.
  const AnsiString rememberedBefore = *remembered;
  SaveSessionFailure = "";
  AnsiString target;  // the file being written, once named
  try {
    if (mode == "1" || mode == "3") {
      xf.PackExcelGrid(1);
      const qm::excel::SettingGrid& g = xf.ExcelGridRows;
      if (g.Cell(kItemName, 1).empty()) return 0;
      if (mode == "3") {
        if (MessageDlg(SJ("スケジュール画面・QuarrymindClientからのCSV出力時にはエクセル設定は無効になりますがよろしいですか？"),
                       mtConfirmation, mbYes | mbNo) != mrYes) {
          MessageDlg(SJ("中止しました。"), mtInformation, mbOK);
          return 0;
        }
        if (!AskCsvOptions("EXPORT")) return 0;
        if (g.Cell(kItemName, 1).empty()) return 0;
      }
      const bool show = mode == "1" && StatementKind == qm::core::kShowStatement;
      auto cell = [&g](int c, int r) { return g.Cell(c, r); };
      // A statement the SQL tab ran whole is saved whole, as it ran.
      const std::vector<AnsiString> whole = WholeStatement();
      // A statement that ran whole comes first, then the pane's text for SHOW, and the select list
      // is built from the grid only when neither applies.
      if (!whole.empty()) statement = whole;
      else if (show) statement.push_back(mw.Memo_SQL->GetText());
      else AppendSelectList(statement, cell, g.RowCount(), mode == "1");
      const bool pivot = xf.CheckBoxPivotTable.Checked();
      for (int r = 1; r < g.RowCount(); ++r) {
        // A column line is a list of fields divided by "@": grid columns 3, 4 and 5 first, then
        // the page break column 6 and the pivot part. CSV jobs stop after the first three. A SHOW
        // line also carries "name/alias", since its statement has no select list that could give
        // them.
        const AnsiString head = " " + g.Cell(3, r) + "@" + g.Cell(4, r) + "@" + g.Cell(5, r) + "@";
        AnsiString text;
        if (mode == "3") text = head + "  ";
        else if (!show) text = head + "@" + g.Cell(6, r) + (pivot ? "@" + BuildPivotSetting(g.Cell(7, r)) : AnsiString("@@@@  "));
        else
          text = head + g.Cell(1, r) + "/" + g.Cell(2, r) + "@" + g.Cell(6, r) +
                 (pivot ? "@" + BuildPivotSetting(g.Cell(7, r)) : AnsiString("@@@@@  "));
        columns.push_back(text);
      }
      if (mode == "3") {
        set("PROCFLG", "2");
      } else {
        set("PROCFLG", "1");
        const bool title = xf.CheckBoxTitle.Checked(), sheet = xf.CheckBoxSheetName.Checked();
        const bool date = xf.CheckBoxDate.Checked(), koumoku = xf.CheckBoxKoumokuName.Checked();
        const bool kotei = xf.CheckBoxKoteiOut.Checked(), kc = xf.CheckBoxKakuchoIchiran.Checked();
        // The index is -1 without a selection. RF is then "0", the same as for index 0, but the
        // format text and code are saved for index 0 and left empty for -1.
        const int rf = xf.ComboBoxRowFormat.ItemIndex();
        set("DATAFASTCOL", xf.EditFastCol.Text());
        set("DATAFASTROW", xf.EditFastRow.Text());
        set("TITLE", title ? xf.EditTitle.Text() : AnsiString());
        set("TITLEFLG", Flag(title));
        set("SHEETFLG", Flag(sheet));
        set("SHEETNAME", sheet ? xf.EditSheetName.Text() : AnsiString());
        set("TITLECOL", title ? xf.EditTitleFastCol.Text() : AnsiString());
        set("TITLEROW", title ? xf.EditTitleFastRow.Text() : AnsiString());
        set("MAKEDATEFLG", Flag(date));
        set("MAKEDATECOL", date ? xf.EditDateFastCol.Text() : AnsiString());
        set("MAKEDATEROW", date ? xf.EditDateFastRow.Text() : AnsiString());
        set("KOUMOKUNAME", Flag(koumoku));
        set("PATTERNFILE", xf.EditHinaFileName.Text());
        set("FROWSETTING", xf.EditTitleFormat.Text());
        set("FROWCODE", TitleFormatCode);
        set("FROWFASTCOL", xf.EditTitleFast.Text());
        set("FROWENDCOL", xf.EditTitleEnd.Text());
        set("AFORMATDATA", IndexText(xf.ComboBoxAutoFormat));
        set("RF", rf > 0 ? IntToStr(rf) : AnsiString("0"));
        set("RFCOLNAME", rf > 0 ? xf.EditRowFormatColName.Text() : AnsiString());
        set("RFNAME", rf >= 0 ? xf.EditRowFormat.Text() : AnsiString());
        set("RFCODE", rf >= 0 ? RowFormatCode : AnsiString());
        set("PTOUT", Flag(pivot));
        set("PTDATAFASTCOL", xf.EditFastColPivotTable.Text());
        set("PTDATAFASTROW", xf.EditFastRowPivotTable.Text());
        // Apart from the two first-cell fields above, the PT values depend on the pivot switch as
        // well as on their own. A title still checked under a switched-off pivot is saved as FALSE
        // with an empty text.
        const bool ptTitle = xf.CheckBoxTitlePivotTable.Checked(), ptSheet = xf.CheckBoxSheetNamePivotTable.Checked();
        const bool ptName = xf.CheckBoxPivotTableName.Checked();
        set("PTTITLEFLG", Flag(pivot && ptTitle));
        set("KOTEIFLG", Flag(kotei));
        set("KOTEIHINACELL", kotei || kc ? xf.EditHinaEndCell.Text() : AnsiString());
        set("PTTITLE", pivot && ptTitle ? xf.EditTitlePivotTable.Text() : AnsiString());
        set("PTTITLECOL", pivot ? xf.EditTitleFastColPivotTable.Text() : AnsiString());
        set("PTTITLEROW", pivot ? xf.EditTitleFastRowPivotTable.Text() : AnsiString());
        set("PTSHEETFLG", Flag(pivot && ptSheet));
        set("PTSHEETNAME", pivot && ptSheet ? xf.EditSheetNamePivotTable.Text() : AnsiString());
        set("PTMAKEDATEFLG", Flag(pivot && xf.CheckBoxDatePivotTable.Checked()));
        set("PTMAKEDATECOL", pivot ? xf.EditDateFastColPivotTable.Text() : AnsiString());
        set("PTMAKEDATEROW", pivot ? xf.EditDateFastRowPivotTable.Text() : AnsiString());
        set("PTNAMEFLG", Flag(pivot && ptName));
        set("PTNAME", pivot && ptName ? xf.EditPivotTableName.Text() : AnsiString());
        set("PTOUTROWSUM", Flag(pivot && xf.CheckBoxPivotRowSum.Checked()));
        set("PTOUTCOLSUM", Flag(pivot && xf.CheckBoxPivotColSum.Checked()));
        set("PTREPDATASAVE", Flag(pivot && xf.CheckBoxRepDataSave.Checked()));
        set("PTPAGELAYOUT", pivot ? IndexText(xf.ComboBoxPageLayout) : AnsiString("0"));
        set("PTREPLAYOUT", pivot ? IndexText(xf.ComboBoxReportFormat) : AnsiString("0"));
        set("PTAFORMATPIVOT", pivot ? IndexText(xf.ComboBoxPivotLayout) : AnsiString("0"));
        set("KCFC", kc ? xf.EditKurikaeshiFarst.Text() : AnsiString());
        set("KCEC", kc ? xf.EditKurikaeshiEnd.Text() : AnsiString());
        set("KCPC", kc ? xf.EditKCRowCnt.Text() : AnsiString());
        set("KCFLG", Flag(kc));
        set("KCBKEY", kc ? IndexText(xf.ComboBoxKaiPageSQL) : AnsiString("0"));
        set("TITLEHOLD", Flag(koumoku && xf.CheckBoxActiveWindow.Checked()));
        set("TITLEBACKCOLOR", IntToStr(TitleBackColorIndex));
        set("TITLEFONTCOLOR", IntToStr(TitleFontColorIndex));
        set("TITLEITALIC", Flag(koumoku && xf.CheckBoxItalic.Checked()));
        set("TITLEBOLD", Flag(koumoku && xf.CheckBoxBold.Checked()));
        // The passwords go into plain, not into values, so values receives just their scrambled
        // forms later. The other modes leave these three empty, and the block is built from the
        // empty texts.
        plain.templateRead = xf.EditReadHinaPassWord.Text();
        plain.outputRead = xf.EditReadPassWord.Text();
        plain.outputWrite = xf.EditWritePassWord.Text();
      }
    } else if (mode == "2") {
      if (!AskCsvOptions("EXPORT")) return 0;
      TStringGrid& a = mw.StringGrid_AnalyzeSQL;
      if (a.Cell(1, 1).empty()) return 0;
      // The statement the user wrote, as the SQL tab sent it: whole, or the analysed
      // SELECT's select list, FROM part and clauses; a table's from its columns.
      const std::vector<AnsiString> whole = WholeStatement();
      if (!whole.empty())
        statement = whole;
      else if (SqlTextState != qm::core::kSqlTextTable && StatementKind == qm::core::kSelectStatement &&
               !SelectText.empty())
        statement = AnalysedSelectLines();
      else
        AppendSelectList(statement, [&a](int c, int r) { return a.Cell(c, r); }, a.RowCount(), false);
      set("PROCFLG", "2");
    } else if (mode == "4") {
      if (!AskCsvOptions("IMPORT")) return 0;
      TOpenDialog& od = OpenDialog1;
      od.Filter = sf.CsvFilter;
      od.DefaultExt = "CSV";
      od.Title = SJ("Importファイルの選択");
      // The shared open dialog is lent a title and options for choosing the import file. They are
      // set back right after Execute, and SaveRestore does it when Execute raises.
      od.Options = ofHideReadOnly | ofPathMustExist | ofEnableSizing;
      od.InitialDir = "";
      od.FileName = OfferedPath(SessionFileDir, {"CSV"});
      const bool chosen = od.Execute();
      od.Title = restore.openTitle;
      od.Options = restore.openOptions | ofFileMustExist;
      if (!chosen) return 0;
      // Taken over after the choice, so cancelling leaves the earlier import file and table as
      // they were.
      sf.CSVFILENAME = od.FileName;
      // Schema and table as the tree named them, so that the job reads back the same table.
      sf.CSVTABLENAME = qm::core::StoredTableName(DatabaseKind(DriverName),
                                                  {Table_Quarrymind.SchemaName(), Table_Quarrymind.TableName()});
      set("PROCFLG", "3");
      set("CSVTABLENAME", sf.CSVTABLENAME);
      set("CSVFILENAME", sf.CSVFILENAME);
    } else if (mode == "5") {
      statement = LogicalLines(mw.Memo_SQL->Lines());
      // A nonzero answer writes a plain statement file and ends here, without settings or
      // passwords and without changing the remembered path. Zero goes on to a session file with
      // PROCFLG 0.
      if (ShowNumberedMessage(2, 7) != 0) {
        // A plain statement file.
        TSaveDialog& sd = SaveDialog1;
        sd.Filter = sf.SqlTextFilter;
        sd.InitialDir = "";
        sd.FileName = OfferedPath(SessionFileDir, {"SQL", "TXT"});
        if (!sd.Execute()) return 0;
        AnsiString path = sd.FileName;
        // The ending is added, not exchanged: "report" becomes "report.sql" and "report.bak"
        // becomes "report.bak.sql".
        if (CheckFileExt("SQL", path) != "Y" && CheckFileExt("TXT", path) != "Y") path += ".sql";
        // Set before the write, so that an exception from SaveTextLines is reported together with
        // the file's name.
        target = path;
        SaveTextLines(path, statement);
        return 0;
      }
      set("PROCFLG", "0");
    } else {
      return 0;
    }
    if (mode == "2" || mode == "3" || mode == "4") {
      // A bare blank would not survive reading; "#8" reads back as one blank.
      set("CSVSEPCHAR", sf.CSVSEPCHAR == " " ? AnsiString("#8") : sf.CSVSEPCHAR);
      set("CSVTREAT", sf.CSVTREAT);
      set("CSVCOLNAME", sf.CSVCOLNAME);
    }
    if (mode != "1") set("KCBKEY", "0");

    // The session file's name.
    TSaveDialog& sd = SaveDialog1;
    sd.Filter = sf.SessionFileFilter;
    sd.InitialDir = "";
    // A CSV export job is named, where it has no file of its own yet, as the export
    // names its file: after the name box (a name that would reach another folder is not
    // offered).
    const AnsiString nameBox = Trim(mw.EditTblViewName.Text());
    const bool csvExport = mode == "2" || mode == "3";
    const AnsiString name =
        csvExport && !nameBox.empty() && nameBox.find('/') == AnsiString::npos ? nameBox + ".qmf" : AnsiString();
    // A remembered file is offered when its PROCFLG equals the one just set, so PROCFLG must be in
    // values before this point.
    sd.FileName = OfferedJobPath(*remembered, values[0] /* PROCFLG */, name);
    if (!sd.Execute()) return 0;
    AnsiString path = sd.FileName;
    if (CheckFileExt("QMF", path) != "Y") path += ".qmf";
    if (!path.empty()) *remembered = path;
    target = path;

    // Connection.
    sf.JobAlias = CurrentDatabaseNode ? CurrentDatabaseNode->Text() : AnsiString();
    // Cleared first, so that closing the connection dialog without confirming it reads as a
    // cancel.
    sf.ParamSetResult = 0;
    SaveDBParamSetForm->ShowModal();
    if (sf.ParamSetResult != 1) {
      *remembered = rememberedBefore;
      return 0;
    }
    set("DATABASE", sf.ParamDatabaseDriver);
    set("DBNAME", sf.ParamDatabaseName);
    set("USER_NAME", sf.ParamUserName);

    // A value holding a line break would end its setting line early.
    std::vector<std::pair<AnsiString, AnsiString>> fields;
    // The four password values are still empty here, so this check covers the settings the user
    // typed and the column lines but not the passwords, which BuildPasswordBlock checks itself.
    for (size_t i = 0; i < values.size(); ++i) fields.emplace_back(SettingKeys()[i], values[i]);
    // Column lines have no key, so they are named by their row number for the message, counted
    // from 1.
    for (size_t i = 0; i < columns.size(); ++i)
      fields.emplace_back(SJ("項目") + IntToStr(static_cast<int>(i) + 1) + SJ("行目"), columns[i]);
    const AnsiString broken = FieldWithLineBreak(fields);
    if (!broken.empty()) {
      *remembered = rememberedBefore;
      MessageDlg(SJ("改行を含む値は保存できません。確認してください。項目：") + broken, mtWarning, mbOK);
      return 0;
    }

    plain.password = sf.ParamPassword.str();
    // BuildPasswordBlock raises ESessionPassword when it refuses a password. Since the target is
    // not opened until SaveTextLines, an existing file is then still whole.
    const StoredPasswordBlock block = BuildPasswordBlock(Scrambler(), plain, Scrambler().PasswordSeedOffsets(), 'P',
                                                         MakeDateClock());
    // Wiped as soon as the block exists. The handler below does the same for an exception on the
    // way here.
    plain.Wipe();
    // The typed password is not kept once it is stored scrambled.
    sf.ParamPassword.clear();
    set("PASSWORD", block.lines[0]);
    set("KWORD", block.lines[1]);
    set("QWORD", block.lines[2]);
    set("TWORD", block.lines[3]);

    // The layout is the statement, four blank lines, the begin marker, the keyed settings,
    // SETTING, the column lines, MAKEDATE, VERSION and the end marker. VERSION has to follow
    // PROCFLG, DBNAME and MAKEDATE, because ApplySessionKey checks on reaching it that those three
    // are known.
    std::vector<AnsiString> file = statement;
    DropTrailingBlankLines(file);
    for (int i = 0; i < 4; ++i) file.push_back(" ");
    file.push_back(" " + FormatBeginMarker() + "  ");
    for (size_t i = 0; i < values.size(); ++i) file.push_back(SettingLine(SettingKeys()[i], values[i]));
    file.push_back(" /* SETTING= 0 ");
    for (const AnsiString& c : columns) file.push_back(" /* " + c + "  */ ");
    // This must be the making time out of the block, not the current time: the four password lines
    // were scrambled with it and cannot be read back with another.
    file.push_back(" /* MAKEDATE= " + block.makeDate + " ");
    file.push_back(" /* VERSION= " + sf.ProgramVersion + " ");
    file.push_back(" " + FormatEndMarker() + "  ");
    SaveTextLines(path, file);
    return 0;
  } catch (const std::exception& e) {
    plain.Wipe();
    // The file is named on a line of its own once it is known. An exception before the file dialog
    // leaves the bare message.
    SaveSessionFailure = (target.empty() ? AnsiString() : SJ("ファイル：") + target + "\r\n") + AnsiString(e.what());
    return 9;
  }
}

AnsiString TDataModule_Quarrymind::SaveFailureMessage() const {
  const AnsiString text = SJ("設定保存中にエラーが発生しました。");
  return SaveSessionFailure.empty() ? text : text + "\r\n" + SaveSessionFailure;
}

void TDataModule_Quarrymind::SaveSqlText() {
  // Only 9 is reported. A cancelled save also returns 0 and stays silent.
  if (SaveSessionFile("5") == 9) MessageDlg(SaveFailureMessage(), mtInformation, mbOK);
}

void TDataModule_Quarrymind::SaveTabText(TVekStrings& lines, const AnsiString& filter) {
  // WorkLines is shared with the reader, so its former content is gone even when the user then
  // cancels.
  WorkLines->Clear();
  TSaveDialog& sd = SaveDialog1;
  sd.InitialDir = "";
  sd.FileName = OfferedPath(SessionFileDir, {"TXT"});
  sd.Filter = filter;
  const bool chosen = sd.Execute();
  sd.DefaultExt = "";
  // Taken over before the cancel test, so the dialog's name is remembered in both cases. An empty
  // name keeps the old one.
  if (!sd.FileName.empty()) SessionFileDir = sd.FileName;
  if (!chosen) return;
  // The pane may store a long line in several pieces; saving the pieces as they are would break it
  // in the file.
  for (const AnsiString& l : LogicalLines(lines)) WorkLines->Add(l);
  try {
    SaveTextLines(sd.FileName, WorkLines->Items());
  } catch (const std::exception& e) {
    MessageDlg("Message     :" + AnsiString(e.what()), mtError, mbOK);
  }
}

void TDataModule_Quarrymind::SaveDefinitionText() {
  SaveTabText(Quarrymind->Memo_Definition->Lines(), ScheduleForm->TextFilter);
}

void TDataModule_Quarrymind::SaveSourceText() {
  SaveTabText(Quarrymind->Memo_Source->Lines(), ScheduleForm->TextSqlFilter);
}

// ---------------------------------------------------------------- reader

void TDataModule_Quarrymind::ResetSessionSettings() {
  // Brings back the state before a file, so that a key absent from the new file cannot keep the
  // last file's value. DriverName is cleared too, which is why ParseSessionSettings saves it
  // first.
  Settings = SessionSettings();
  DriverName.clear();
  MakeDateSeed = 0;
  PasswordFormatVersion.clear();
  PasswordVersionNumber = 0;
  TitleFormatCode.clear();
  RowFormatCode.clear();
  // A SETTING or TITLEBOLD line later turns this to "1".
  SettingSeen = "0";
  Settings.KCBKEY = "0";
}

// Stores one setting line where it belongs: in the schedule form for the CSV keys, in the tree for
// DBNAME, otherwise in Settings. failure stays empty or gets the step code of a required value
// that is absent. Calls must follow the file's order, since VERSION tests what earlier lines have
// set. An empty or unknown key is passed over.
void TDataModule_Quarrymind::ApplySessionKey(const AnsiString& rawKey, const AnsiString& rawValue, AnsiString& failure) {
  failure.clear();
  TScheduleForm& sf = *ScheduleForm;
  const AnsiString key = Trim(rawKey);
  if (key.empty()) return;
  const AnsiString value = SettingValue(key, rawValue);
  auto currentBlank = [this] { return !CurrentDatabaseNode || Trim(CurrentDatabaseNode->Text()).empty(); };
  if (key == "PROCFLG") {
    Settings.PROCFLG = value;
    if (value.empty()) failure = "PST_10001";
  } else if (key == "DATABASE") {
  } else if (key == "DBNAME") {
    TTreeView& tree = Quarrymind->TreeViewDB;
    // Aliases are the top-level nodes of the tree. The search does not stop at a match, so the
    // last of several equal names is selected.
    for (int i = 0; i < tree.Items.Count(); ++i) {
      TTreeNode* node = tree.Items.Item(i);
      if (node->Level() != 0 || node->Text() != value) continue;
      CurrentDatabaseNode = node;
      tree.SetSelected(node);
      ReadAliasDriverName(node);
    }
    // A name that matches no node is accepted as long as some alias is current, and that alias
    // then stays. The load fails here only when there is none.
    if (currentBlank()) failure = "PST_10003";
  } else if (key == "CSVTABLENAME") {
    sf.CSVTABLENAME = value;
  } else if (key == "CSVFILENAME") {
    sf.CSVFILENAME = value;
  } else if (key == "CSVTREAT") {
    sf.CSVTREAT = value;
  } else if (key == "CSVCOLNAME") {
    sf.CSVCOLNAME = value;
  } else if (key == "CSVSEPCHAR") {
    sf.CSVSEPCHAR = CsvSeparatorOfSetting(value);
  } else if (key == "SETTING") {
    SettingSeen = "1";
  } else if (key == "MAKEDATE") {
    Settings.MAKEDATE = value;
    // The seed number of the making time belongs to the password scheme, so it is kept beside the
    // text.
    if (value.empty()) failure = "PST_10019";
    else MakeDateSeed = TDataModule_Code1::SeedNumber(value);
  } else if (key == "VERSION") {
    // VERSION is the last settings line a save writes, so the required values are tested here. The
    // first one absent decides the code, in the order PROCFLG, alias, MAKEDATE, VERSION.
    if (Trim(Settings.PROCFLG).empty()) failure = "PST_10001";
    else if (currentBlank()) failure = "PST_10003";
    else if (Trim(Settings.MAKEDATE).empty()) failure = "PST_10019";
    else if (value.empty()) failure = "PST_10020";
    // Leaves before the password version is set, so a file that fails the test keeps the cleared
    // values of ResetSessionSettings.
    if (!failure.empty()) return;
    PasswordFormatVersion = qm::session::PasswordFormatVersion(value);
    PasswordVersionNumber = TDataModule_Code1::VersionNumber(PasswordFormatVersion);
  } else if (AnsiString* member = SettingMember(Settings, key)) {
    *member = value;
    // TITLEBOLD is the last of the keyed settings, so reaching it counts as having seen the
    // settings, just like a SETTING line.
    if (key == "TITLEBOLD") SettingSeen = "1";
  }
}

// Applies the settings to Settings and, for an Excel job, to the Excel form. Within a load it uses
// the content that LoadSessionTextThen has already read in full; otherwise it reads WorkLines
// itself first. TraceCode moves on before the steps, so after an exception it tells how far the
// work came.
void TDataModule_Quarrymind::ParseSessionSettings(AnsiString& failure) {
  failure.clear();
  TraceCode = "PGD_290001";
  // Read whole first when not called from a load.
  std::shared_ptr<SessionContent> c = readSession_;
  if (!c) {
    c = std::make_shared<SessionContent>();
    SessionReadEnv env;
    env.currentAlias = CurrentDatabaseNode ? CurrentDatabaseNode->Text() : AnsiString();
    env.code = &Scrambler();
    env.seedOffsets = Scrambler().PasswordSeedOffsets();
    TTreeView& tree = Quarrymind->TreeViewDB;
    for (int i = 0; i < tree.Items.Count(); ++i)
      if (tree.Items.Item(i)->Level() == 0) env.aliasNames.push_back(tree.Items.Item(i)->Text());
    std::vector<AnsiString> lines = WorkLines->Items();
    // The work list may come without its end marker. One is added to the local copy, so the reader
    // finds an end and WorkLines itself is unchanged.
    if (lines.empty() || lines.back().find(FormatEndMarker()) == AnsiString::npos) lines.push_back(FormatEndMarker());
    failure = ReadSessionText(lines, env, *c, &TraceCode);
    if (!failure.empty()) return;
  }
  // ResetSessionSettings clears the driver name, so it is saved here for the case that DBNAME
  // names no known alias.
  const AnsiString driverBefore = DriverName;
  ResetSessionSettings();
  TraceCode = "PGD_290002";
  bool aliasMatched = false;
  for (const auto& [key, value] : c->lines) {
    ApplySessionKey(key, value, failure);
    // Stops at the first bad line. Settings applied before it stay applied.
    if (!failure.empty()) return;
    if (key == "DBNAME" && c->aliasIndex >= 0) aliasMatched = true;
  }
  // The current alias stays when DBNAME names none; so does its driver name.
  if (!aliasMatched) DriverName = driverBefore;
  ScheduleForm->SettingLineNumber = c->settingLineNumber;
  TraceCode = "PGD_290010";
  // The passwords come from the content's own fields, not from the setting lines, so they are set
  // after the loop over those lines.
  Settings.PASSWORD = c->passwords[0].Copy();
  Settings.KWORD = c->passwords[1].Copy();
  Settings.QWORD = c->passwords[2].Copy();
  Settings.TWORD = c->passwords[3].Copy();
  TraceCode = "PGD_290011";
  // The Excel form is filled for Excel jobs only. For other kinds the settings are complete at
  // this point.
  if (Settings.PROCFLG != "1") return;

  TExcelSettingForm& xf = *ExcelSettingForm;
  const SessionSettings& s = Settings;
  // Three tests for a switch are in use, and they differ on odd values. An empty text is on for
  // notFalse and off for the other two; "true" in small letters is on for UpperTrue and off for
  // exact. Exchanging one for another changes how existing files open.
  auto exact = [](const AnsiString& v) { return v == "TRUE"; };
  auto notFalse = [](const AnsiString& v) { return v != "FALSE"; };
  xf.EditFastCol.SetText(s.DATAFASTCOL);
  xf.EditFastRow.SetText(s.DATAFASTROW);
  TraceCode = "PGD_290012";
  SetSwitch(xf.CheckBoxTitle, UpperTrue(s.TITLEFLG),
            {{&xf.EditTitle, &s.TITLE}, {&xf.EditTitleFastCol, &s.TITLECOL}, {&xf.EditTitleFastRow, &s.TITLEROW}});
  TraceCode = "PGD_290013";
  SetSwitch(xf.CheckBoxSheetName, UpperTrue(s.SHEETFLG), {{&xf.EditSheetName, &s.SHEETNAME}});
  TraceCode = "PGD_290014";
  SetSwitch(xf.CheckBoxDate, notFalse(s.MAKEDATEFLG),
            {{&xf.EditDateFastCol, &s.MAKEDATECOL}, {&xf.EditDateFastRow, &s.MAKEDATEROW}});
  TraceCode = "PGD_290015";
  xf.CheckBoxKoumokuName.SetChecked(notFalse(s.KOUMOKUNAME));
  TraceCode = "PGD_290016";
  // StrToInt raises EConvertError on a text that is no number, whereas the list indexes further
  // down go through IndexOrZero and become 0.
  TitleBackColorIndex = StrToInt(s.TITLEBACKCOLOR);
  TitleFontColorIndex = StrToInt(s.TITLEFONTCOLOR);
  TraceCode = "PGD_290017";
  xf.Edit_TitleRow_Color.SetColor(ExcelColorIndexToColor(TitleBackColorIndex));
  TraceCode = "PGD_290018";
  xf.Edit_TitleRow_Color.SetFontColor(ExcelColorIndexToColor(TitleFontColorIndex));
  TraceCode = "PGD_290019";
  xf.CheckBoxItalic.SetChecked(exact(s.TITLEITALIC));
  ExcelState.ItemRowItalic = exact(s.TITLEITALIC) ? 1 : 0;
  TraceCode = "PGD_290020";
  xf.CheckBoxBold.SetChecked(exact(s.TITLEBOLD));
  ExcelState.ItemRowBold = exact(s.TITLEBOLD) ? 1 : 0;
  TraceCode = "PGD_290021";
  xf.CheckBoxActiveWindow.SetChecked(exact(s.TITLEHOLD));
  ExcelState.FreezeItemRow = exact(s.TITLEHOLD) ? 1 : 0;
  TraceCode = "PGD_290022";
  xf.EditHinaFileName.SetText(s.PATTERNFILE);
  TraceCode = "PGD_290023";
  xf.CheckBoxKoteiOut.SetChecked(exact(s.KOTEIFLG));
  xf.EditHinaEndCell.SetText(exact(s.KOTEIFLG) ? s.KOTEIHINACELL : AnsiString());
  TraceCode = "PGD_290024";
  xf.EditTitleFormat.SetText(s.FROWSETTING);
  TitleFormatCode = s.FROWCODE;
  xf.EditTitleFast.SetText(s.FROWFASTCOL);
  xf.EditTitleEnd.SetText(s.FROWENDCOL);
  TraceCode = "PGD_290025";
  xf.ComboBoxAutoFormat.SetItemIndex(IndexOrZero(s.AFORMATDATA));
  TraceCode = "PGD_290026";
  const int rf = IndexOrZero(s.RF);
  xf.ComboBoxRowFormat.SetItemIndex(rf);
  // The change handler is called before the row format fields are filled, so whatever it does to
  // them is overwritten by the values from the file.
  xf.ComboBoxRowFormatChange(&xf.ComboBoxRowFormat);
  int rfNumber = 0;
  // The column name needs only a numeric RF, so it is kept at "0". The format text and code below
  // need an index of 1 or more.
  xf.EditRowFormatColName.SetText(!s.RF.empty() && TryStrToInt(s.RF, rfNumber) ? s.RFCOLNAME : AnsiString());
  TraceCode = "PGD_290027";
  xf.EditRowFormat.SetText(rf < 1 ? AnsiString() : s.RFNAME);
  RowFormatCode = rf < 1 ? AnsiString() : s.RFCODE;
  TraceCode = "PGD_290028";
  xf.CheckBoxPivotTable.SetChecked(exact(s.PTOUT));
  // Switching the pivot on turns the item-name row on; the row as saved stands.
  if (xf.CheckBoxPivotTable.Checked()) xf.CheckBoxKoumokuName.SetChecked(notFalse(s.KOUMOKUNAME));
  TraceCode = "PGD_290029";
  xf.EditFastColPivotTable.SetText(s.PTDATAFASTCOL);
  xf.EditFastRowPivotTable.SetText(s.PTDATAFASTROW);
  TraceCode = "PGD_290030";
  SetSwitch(xf.CheckBoxTitlePivotTable, UpperTrue(s.PTTITLEFLG),
            {{&xf.EditTitlePivotTable, &s.PTTITLE},
             {&xf.EditTitleFastColPivotTable, &s.PTTITLECOL},
             {&xf.EditTitleFastRowPivotTable, &s.PTTITLEROW}});
  TraceCode = "PGD_290031";
  SetSwitch(xf.CheckBoxSheetNamePivotTable, UpperTrue(s.PTSHEETFLG), {{&xf.EditSheetNamePivotTable, &s.PTSHEETNAME}});
  TraceCode = "PGD_290032";
  xf.CheckBoxDatePivotTable.SetChecked(notFalse(s.PTMAKEDATEFLG));
  xf.EditDateFastColPivotTable.SetText(s.PTMAKEDATECOL);
  xf.EditDateFastRowPivotTable.SetText(s.PTMAKEDATEROW);
  TraceCode = "PGD_290033";
  SetSwitch(xf.CheckBoxPivotTableName, UpperTrue(s.PTNAMEFLG), {{&xf.EditPivotTableName, &s.PTNAME}});
  TraceCode = "PGD_290034";
  xf.CheckBoxPivotRowSum.SetChecked(UpperTrue(s.PTOUTROWSUM));
  TraceCode = "PGD_290035";
  xf.CheckBoxPivotColSum.SetChecked(UpperTrue(s.PTOUTCOLSUM));
  TraceCode = "PGD_290036";
  xf.CheckBoxRepDataSave.SetChecked(UpperTrue(s.PTREPDATASAVE));
  TraceCode = "PGD_290037";
  xf.ComboBoxPageLayout.SetItemIndex(IndexOrZero(s.PTPAGELAYOUT));
  TraceCode = "PGD_290038";
  xf.ComboBoxReportFormat.SetItemIndex(IndexOrZero(s.PTREPLAYOUT));
  TraceCode = "PGD_290039";
  xf.ComboBoxPivotLayout.SetItemIndex(IndexOrZero(s.PTAFORMATPIVOT));
  // The order follows the writer: KWORD is the template's read password, QWORD the output's read
  // password and TWORD its write password. The edits receive them in plain form.
  xf.EditReadHinaPassWord.SetText(s.KWORD.str());
  xf.EditReadPassWord.SetText(s.QWORD.str());
  xf.EditWritePassWord.SetText(s.TWORD.str());
  TraceCode = "PGD_290040";
  xf.EditKurikaeshiFarst.SetText(s.KCFC);
  xf.EditKurikaeshiEnd.SetText(s.KCEC);
  xf.EditKCRowCnt.SetText(s.KCPC);
  if (UpperTrue(s.KCFLG)) {
    TraceCode = "PGD_290041";
    xf.CheckBoxKakuchoIchiran.SetChecked(true);
    xf.EditHinaEndCell.SetText(s.KOTEIHINACELL);
  } else {
    TraceCode = "PGD_290042";
    xf.CheckBoxKakuchoIchiran.SetChecked(false);
    xf.EditHinaEndCell.SetText("");
  }
  TraceCode = "PGD_290043";
  // One edit serves both the fixed layout and the extended list. The branch above empties it when
  // KCFLG is off, so this line must come last to bring the cell back for a file with KOTEIFLG
  // alone.
  if (UpperTrue(s.KOTEIFLG) || UpperTrue(s.KCFLG)) xf.EditHinaEndCell.SetText(s.KOTEIHINACELL);
  TraceCode = "PGD_290044";
  // LoadSessionTextThen passes this value to StrToInt, so an empty text, which would raise there,
  // and -1 both become "0".
  if (Settings.KCBKEY.empty() || Settings.KCBKEY == "-1") Settings.KCBKEY = "0";
}

// Lays the column lines of the file over the rows of the Excel grid and links them to the pivot
// grid. The item rows must exist already: LoadSessionTextThen fills them from the analysed
// statement first. Only a SHOW statement gets its rows here. On failure the pivot grid is emptied
// and the column count stays 0.
void TDataModule_Quarrymind::ParseColumnSettings(AnsiString& failure) {
  failure.clear();
  TScheduleForm& sf = *ScheduleForm;
  TExcelSettingForm& xf = *ExcelSettingForm;
  qm::excel::SettingGrid& items = xf.ExcelGridRows;
  qm::excel::SettingGrid& pivot = xf.PivotGridRows;
  std::shared_ptr<SessionContent> c = readSession_;
  if (!c) {
    // Not called from a load: the column lines of the work list against the grids as they are.
    c = std::make_shared<SessionContent>();
    c->workLines = WorkLines->Items();
    c->settingLineNumber = sf.SettingLineNumber;
    c->statementKind = StatementKind;
    // The grid's heading row is not an item. At least one item is assumed even when the grid holds
    // nothing else.
    c->itemCount = std::max(items.RowCount() - 1, 1);
    failure = ReadColumnLines(*c, &TraceCode);
  }
  sf.ColumnSettingCount = 0;
  if (failure.empty()) {
    const bool show = StatementKind == qm::core::kShowStatement;
    const int rows = static_cast<int>(c->columns.size());
    // A SHOW statement has no select list that could have made the rows, so both grids grow to the
    // number of column lines plus the heading. They are not made smaller here.
    if (show && items.RowCount() < rows + 1) items.SetRowCount(rows + 1);
    if (show && pivot.RowCount() < rows + 1) pivot.SetRowCount(rows + 1);
    for (int i = 0; i < rows; ++i) {
      const ColumnSetting& col = c->columns[static_cast<size_t>(i)];
      const int r = i + 1;
      items.SetCell(3, r, col.width);
      items.SetCell(4, r, col.labels);
      items.SetCell(5, r, col.formats);
      if (col.hasName) {
        items.SetCell(kItemName, r, col.name);
        items.SetCell(kItemAlias, r, col.alias);
      }
      items.SetCell(6, r, col.groupKeys);
      if (col.pivotRow > 0) {
        // The item's column 7 and the pivot row's column 6 get the same number, which ties the two
        // rows together; a save hands column 7 to BuildPivotSetting as the link. The name and
        // alias are copied from the item row, so they must have been set above.
        const int p = col.pivotRow;
        items.SetCell(7, r, IntToStr(p));
        pivot.SetCell(1, p, items.Cell(kItemName, r));
        pivot.SetCell(2, p, items.Cell(kItemAlias, r));
        pivot.SetCell(3, p, col.pivotKind);
        pivot.SetCell(4, p, col.pivotSummary);
        pivot.SetCell(5, p, col.pivotRecord);
        pivot.SetCell(6, p, IntToStr(p));
      }
    }
    sf.ColumnSettingCount = c->columnSettingCount;
    return;
  }
  xf.PackExcelGrid(0);
  xf.ClearPivotGrid();
}

// Copies numbers, names and aliases of the Excel grid into the analysis grid of the SQL tab.
// ColumnSettingCount is taken as the row count including the heading: for three columns the caller
// has raised it to 4.
void TDataModule_Quarrymind::FillAnalyzeGridFromExcel() {
  TStringGrid& a = Quarrymind->StringGrid_AnalyzeSQL;
  const qm::excel::SettingGrid& items = ExcelSettingForm->ExcelGridRows;
  a.SetRowCount(ScheduleForm->ColumnSettingCount);
  a.SetFixedCols(1);
  a.SetFixedRows(1);
  for (int r = 0; r < a.RowCount(); ++r)
    for (int c = 0; c <= 2; ++c) a.SetCell(c, r, items.Cell(c, r));
  // Row 0 was copied along with the others, so the headings are written after the loop.
  a.SetCell(1, 0, Spaces(27) + SJ("物理項目名"));
  a.SetCell(2, 0, Spaces(36) + SJ("別名"));
}

void TDataModule_Quarrymind::LoadSessionText(TObject* Sender, AnsiString& failure) {
  // The empty function tests as false, so this load has no preparing step and clears nothing
  // beforehand.
  LoadSessionTextThen(Sender, failure, {});
}

// Loads in two stages. LoadedFileLines is first read completely into a content object without
// touching the window; then prepare clears the old state and the content is applied through
// ParseSessionSettings and ParseColumnSettings, which find it in readSession_. Excel jobs end in
// the Excel settings dialog, other files on the SQL tab.
void TDataModule_Quarrymind::LoadSessionTextThen(TObject*, AnsiString& failure, const std::function<void()>& prepare) {
  failure.clear();
  TScheduleForm& sf = *ScheduleForm;
  TQuarrymind& mw = *Quarrymind;
  TExcelSettingForm& xf = *ExcelSettingForm;

  // Read whole: nothing is applied unless all of it reads.
  SessionReadEnv env;
  TTreeView& tree = mw.TreeViewDB;
  for (int i = 0; i < tree.Items.Count(); ++i)
    if (tree.Items.Item(i)->Level() == 0) env.aliasNames.push_back(tree.Items.Item(i)->Text());
  env.currentAlias = CurrentDatabaseNode ? CurrentDatabaseNode->Text() : AnsiString();
  env.currentDriver = DriverName;
  env.driverOf = [&sf](const AnsiString& alias) { return sf.Session_Quarrymind.GetAliasDriverName(alias); };
  env.code = &Scrambler();
  env.seedOffsets = Scrambler().PasswordSeedOffsets();
  auto content = std::make_shared<SessionContent>();
  // The trial read has a trace variable of its own, so a file that is refused leaves TraceCode as
  // it was.
  AnsiString checkTrace;
  failure = ReadSessionText(LoadedFileLines->Items(), env, *content, &checkTrace);
  if (!failure.empty()) {
    content->Wipe();
    return;
  }
  // Clears readSession_ on every way out, exceptions included, and wipes the content it still
  // holds. Left set, it would make a later call of the two parse methods use this file again.
  struct Pending {
    std::shared_ptr<SessionContent>& slot;
    ~Pending() {
      if (slot) slot->Wipe();
      slot.reset();
    }
  } pending{readSession_};
  readSession_ = content;

  // Runs only after the whole file has been read, so a file that fails leaves the grids and the
  // SQL pane with what they held.
  if (prepare) prepare();
  ExcelState.ExcelGroupCount = 0;
  TraceCode = "PLA_280001";
  const bool excelJob = content->hasFormat && content->ExcelJob();
  if (content->hasFormat) {
    TraceCode = "PLA_280002";
    WorkLines->Clear();
    for (const AnsiString& l : content->workLines) WorkLines->Add(l);
    TraceCode = "PLA_280003";
    ParseSessionSettings(failure);
    if (!failure.empty()) return;
    TraceCode = "PLA_280004";
    TVekStrings& pane = mw.Memo_SQL->Lines();
    const std::vector<AnsiString> lines = StatementPaneLines(content->statementLines);
    // A statement part of one line or none does not touch the pane, which then shows what prepare
    // left in it.
    if (lines.size() > 1) {
      pane.Clear();
      for (const AnsiString& l : lines) pane.Add(l);
    }
    mw.Memo_SQL->UpdateView();
    sf.OpenedFilePath = "";
  }
  // Jobs without Excel output, and files without a format section, need no item grid and end on
  // the SQL tab.
  if (!excelJob) {
    TraceCode = "PLA_280019";
    mw.PageControl_Quarrymind.SetActivePage(&mw.TabSheetSQL);
    TraceCode = "PLA_280020";
    UpdateSqlButtons();
    return;
  }
  TraceCode = "PLA_280005";
  // The order from here on matters: the statement is analysed, its items are loaded into the
  // emptied grid, the pivot grid is matched to them, and then the column lines of the file are
  // laid over those rows.
  AnalyzeSelect();
  // The writer encloses aliases in double quotes; the items take them without.
  UnquoteAliases();
  TraceCode = "PLA_280006";
  xf.BuildOutputQuery();
  TraceCode = "PLA_280007";
  if (DataShowForm) {
    // The grid window's memo is released from its field before the window closes.
    DataShowForm->DBMemo_DataShow.SetDataField("");
    DataShowForm->Close();
  }
  TraceCode = "PLA_280008";
  xf.ClearExcelGrid();
  TraceCode = "PLA_280009";
  xf.LoadItemsFromAnalysis();
  TraceCode = "PLA_280010";
  xf.SyncPivotGrid();
  TraceCode = "PLA_280011";
  ParseColumnSettings(failure);
  if (!failure.empty()) return;
  if (StatementKind == qm::core::kShowStatement) {
    TraceCode = "PLA_280012";
    ClearAnalyzeGrid();
    // The grid gets one row per column line plus the heading. The count is then raised by one as
    // well, because FillAnalyzeGridFromExcel uses it as a row count.
    xf.ExcelGridRows.SetRowCount(sf.ColumnSettingCount + 1);
    ++sf.ColumnSettingCount;
    TraceCode = "PLA_280013";
    xf.NumberExcelGridRows();
    TraceCode = "PLA_280014";
    xf.NumberPivotGridRows();
    TraceCode = "PLA_280015";
    FillAnalyzeGridFromExcel();
  }
  TraceCode = "PLA_280021";
  xf.FillPageBreakItems(StrToInt(Settings.KCBKEY));
  xf.ShowPivotTab(xf.CheckBoxPivotTable.Checked() ? 0 : 1);
  // Dropped before the dialog opens, because ShowModal returns only when the user closes it. Calls
  // of the parse methods in the meantime then read the work list instead of this load.
  readSession_.reset();
  // A hidden form is opened as a dialog, a form shown in the background gets the focus, and one
  // that is already active is left alone.
  if (!xf.Active() && !xf.Showing()) {
    TraceCode = "PLA_280016";
    CloseOpenDialogs();
    TraceCode = "PLA_280017";
    xf.ShowModal();
  } else if (xf.Showing() && !xf.Active()) {
    TraceCode = "PLA_280018";
    xf.SetFocus();
  }
}

// Opens the file named in OpenedFilePath, or asks for one, and chooses the way to read it by its
// ending. path is changed only when the file was opened without a failure; after a cancel or an
// error the caller keeps its old value. Of the two error signs, failed means that the message has
// been shown already, and a text in failure is shown at the end.
void TDataModule_Quarrymind::OpenSessionFile(TObject* Sender, const AnsiString& mode, AnsiString& path) {
  (void)mode;
  TScheduleForm& sf = *ScheduleForm;
  TQuarrymind& mw = *Quarrymind;
  TExcelSettingForm& xf = *ExcelSettingForm;
  AnsiString failure;
  bool failed = false;
  LoadedFileLines->Clear();
  bool chosen = !Trim(sf.OpenedFilePath).empty();
  // The dialog comes back until a file with one of the four endings is chosen or the user cancels.
  while (!chosen) {
    if (!OpenDialog1.Execute()) break;
    const AnsiString f = OpenDialog1.FileName;
    if (CheckFileExt("SQL", f) == "Y" || CheckFileExt("TXT", f) == "Y" || CheckFileExt("QMF", f) == "Y" ||
        CheckFileExt("QMS", f) == "Y") {
      sf.OpenedFilePath = f;
      chosen = true;
    }
  }
  // Loading a file with a format section clears OpenedFilePath on the way, so the name is kept
  // here for restoring it and for the result.
  const AnsiString kept = sf.OpenedFilePath;
  const AnsiString file = Trim(kept);
  // Empties OpenedFilePath on leaving, after exceptions too. A name left there would make the next
  // call skip the dialog and open the same file again.
  struct Clear {
    TScheduleForm& sf;
    ~Clear() { sf.OpenedFilePath = ""; }
  } clearAfter{sf};
  // A folder, or a file far larger than any session file, is refused before it is read.
  const AnsiString refusal =
      chosen && CheckFileExt("QMS", file) != "Y"
          ? qm::session::SessionFileRefusal(file, CheckFileExt("QMF", file) == "Y" ? qm::session::kMaxSessionFileBytes
                                                                                   : INT64_MAX)
          : AnsiString();
  // Session files are held to the size limit. Statement and text files get the largest possible
  // limit, so for them just the test for a regular file counts. Schedule files are not tested
  // here.
  if (!refusal.empty()) {
    failed = true;
    ShowMessage(refusal);
  } else if (chosen) {
    if (CheckFileExt("QMF", file) == "Y") {
      try {
        LoadedFileLines->LoadFromFile(file);
        if (!HasFormatSection(LoadedFileLines->Items())) {
          // Plain text or bytes named .qmf: the window keeps what it holds.
          failed = true;
          LoadedFileLines->Clear();
          ShowMessage(SJ("セッションファイルではないため開けません：") + file);
        } else {
          // These resets are handed over as the preparing step, not done beforehand, so a session
          // file that cannot be read does not cost the user the present statement and settings.
          LoadSessionTextThen(Sender, failure, [&] {
            xf.CheckBoxKoteiOut.SetChecked(false);
            xf.CheckBoxKakuchoIchiran.SetChecked(false);
            xf.ResetExcelGrid();
            xf.ClearPivotGrid();
            mw.Memo_SQL->Clear();
            SqlTextState = qm::core::kSqlTextNode;
          });
        }
      } catch (const std::exception&) {
        // Exceptions in the middle of a load, such as a colour setting that is no number, also end
        // here with the general message, and path stays as it was.
        failed = true;
        ShowMessage(ReadFailureText() + " ");
      }
    } else if (CheckFileExt("QMS", file) == "Y") {
      sf.LoadScheduleFile(file);
      mw.SpeedButton7Click(Sender);
    } else {
      const bool txt = CheckFileExt("TXT", file) == "Y";
      // Statement and text files may come from other editors in UTF-8.
      qm::rtl::TextFileReading reading;
      LoadedFileLines->Items() = qm::core::ReadStatementFileLines(file, &reading);
      if (reading.changed > 0) MessageDlg(qm::core::Utf8ReadingText(reading), mtWarning, mbOK);
      LoadSessionTextThen(Sender, failure, [&] {
        xf.ResetExcelGrid();
        // Only a .txt file empties the pivot grid at this step; for .sql the preparation leaves it
        // alone.
        if (txt) xf.ClearPivotGrid();
        mw.Memo_SQL->Clear();
        SqlTextState = qm::core::kSqlTextNode;
      });
      // The load puts just the statement part into the pane when the text holds a format section,
      // so the pane is filled again here from all the lines read.
      if (failure.empty()) {
        // The whole file, a format section included, stands in the SQL tab.
        TVekStrings& pane = mw.Memo_SQL->Lines();
        const std::vector<AnsiString> lines = StatementPaneLines(LoadedFileLines->Items());
        pane.Clear();
        for (const AnsiString& l : lines) pane.Add(l);
        mw.Memo_SQL->UpdateView();
      }
    }
  }
  sf.OpenedFilePath = kept;
  if (!failure.empty()) ShowMessage(ReadFailureText() + failure);
  else if (chosen && !failed) path = kept;
}
