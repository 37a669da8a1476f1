// The registry settings under HKEY_CURRENT_USER\SOFTWARE\Quarrymind: the load at
// start-up (creating the key with defaults on the first run), putting them on the
// windows, and the save at close.
#include <QMainWindow>
#include <algorithm>

#include "app/Forms.h"
#include "app/UErrSourceForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace {

using DM = TDataModule_Quarrymind;

// Pairs a registry value name with a folder name that is appended to the user's data folder. The
// row order is a contract: folderFields in LoadSettings and the folders arrays in SaveSettings use
// the same index, so row 4 must stay the log folder, which SaveSettings treats specially.
const char* const kFolderNames[5][2] = {{"QuarrymindDataDir", "QuarrymindDataFolder/"},
                                        {"ExcelSettingDataDir", "ExcelSettingDataFolder/"},
                                        {"ExcelDataDir", "ExcelDataFolder/"},
                                        {"ScheduleDataDir", "ScheduleDataFolder/"},
                                        {"LogFileDir", "LogDataFolder/"}};

// The ten pane colours as they stand now (the condition editor's pair is held in the
// data module until that window has its panes).
struct PaneColours {
  // Back and font colour alternate, in the order of kColourNames and ColourFields. Index 4 is
  // therefore the back colour of Memo_SQL, "SQLBackColor" and dm.SQLBackColor alike; a pane added
  // or moved here must be added or moved in both lists too.
  TColor v[10];
};

// Reads the colours from the live panes, not from the data module's fields, so a save stores what
// the user sees. The main and error-source windows must exist by then; the condition editor may
// still be null, and its two fields then stand in.
PaneColours CurrentPaneColours(const DM& dm) {
  TQuarrymind& w = *Quarrymind;
  TVekEdit& err = ErrSourceForm->Memo_ErrSourceData;
  TColor conditionBack = dm.SQLConditionEditFormBackColor, conditionFont = dm.SQLConditionEditFormFontColor;
  if (SQLConditionEditForm) {
    // SelectFromMemo speaks for both panes of the condition editor, because ApplySettings gives
    // WhereMemo the same pair.
    conditionBack = SQLConditionEditForm->SelectFromMemo->Color();
    conditionFont = SQLConditionEditForm->SelectFromMemo->Font().Color;
  }
  return {{w.Memo_Definition->Color(), w.Memo_Definition->Font().Color, w.Memo_Source->Color(),
           w.Memo_Source->Font().Color, w.Memo_SQL->Color(), w.Memo_SQL->Font().Color, err.Color(), err.Font().Color,
           conditionBack, conditionFont}};
}

// Registry names for PaneColours::v, index for index. Renaming one makes the value stored under
// the old name unreachable, and the load then looks for a value that an existing key doesn't hold.
const char* const kColourNames[10] = {"DefinitionBackColor",  "DefinitionFontColor",
                                      "SourceBackColor",      "SourceFontColor",
                                      "SQLBackColor",         "SQLFontColor",
                                      "ErrSourceFormBackColor", "ErrSourceFormFontColor",
                                      "SQLConditionEditFormBackColor", "SQLConditionEditFormFontColor"};

// Lets the load loop write ten separate members by index. The pointer stays valid after the local
// array is gone, because it points into dm and not into the array. i must be 0 to 9.
TColor* ColourFields(DM& dm, int i) {
  TColor* f[10] = {&dm.DefinitionBackColor,         &dm.DefinitionFontColor,         &dm.SourceBackColor,
                   &dm.SourceFontColor,             &dm.SQLBackColor,                &dm.SQLFontColor,
                   &dm.ErrSourceFormBackColor,      &dm.ErrSourceFormFontColor,      &dm.SQLConditionEditFormBackColor,
                   &dm.SQLConditionEditFormFontColor};
  return f[i];
}

// The ExcelSetting flags are stored as text, not with WriteBool, so this spelling matters:
// ApplySettings mostly compares with "TRUE" exactly, letter case included.
AnsiString Flag(bool v) { return v ? "TRUE" : "FALSE"; }

// One value of ExcelSetting: its name, first-run default, the text it is saved from,
// and where the load puts it.
struct ExcelValue {
  // The name is looked up in whichever key the registry object has open, so callers must open
  // ExcelSetting before they walk a table.
  const char* name;
  // Serves twice: written on the first run, and put in place of a value that can't be read. It is
  // text even for numbers, such as "15" for TitleBackColor.
  const char* def;
  // Gives the text to store, taken from the settings window or the data module. It is a plain
  // function pointer, so the table lambdas can't capture anything and reach the windows through
  // X() and ED().
  AnsiString (*saved)(const DM&);
  // Returns the address the load writes to. Source and target differ by design: a save reads the
  // window, a load fills a settings field, and ApplySettings later carries that field to the
  // window.
  AnsiString* (*loaded)(DM&);
};

// Looks the window up at the time of the call. The tables that use it are built before any window
// exists, so a reference stored in them would be bound too early.
TExcelSettingForm& X() { return *ExcelSettingForm; }
// Load target for the first two tables. The later two fill the data module's Settings instead,
// which is why ApplySettings reads from both places.
TExcelDefaults& ED() { return ScheduleForm->ExcelDefaults; }

// First group ("PGM_210100" on the first run): DataFastCol to TitleBold.
const ExcelValue kExcelHead[] = {
    {"DataFastCol", "2", [](const DM&) { return X().EditFastCol.Text(); }, [](DM&) { return &ED().DataFastCol; }},
    {"DataFastRow", "4", [](const DM&) { return X().EditFastRow.Text(); }, [](DM&) { return &ED().DataFastRow; }},
    {"Title", "FALSE", [](const DM&) { return Flag(X().CheckBoxTitle.Checked()); }, [](DM&) { return &ED().Title; }},
    {"TitleCol", "1", [](const DM&) { return X().EditTitleFastCol.Text(); }, [](DM&) { return &ED().TitleCol; }},
    {"TitleRow", "2", [](const DM&) { return X().EditTitleFastRow.Text(); }, [](DM&) { return &ED().TitleRow; }},
    {"MakeDateFlg", "FALSE", [](const DM&) { return Flag(X().CheckBoxDate.Checked()); },
     [](DM&) { return &ED().MakeDateFlg; }},
    {"MakeDateCol", "5", [](const DM&) { return X().EditDateFastCol.Text(); }, [](DM&) { return &ED().MakeDateCol; }},
    {"MakeDataRow", "2", [](const DM&) { return X().EditDateFastRow.Text(); }, [](DM&) { return &ED().MakeDataRow; }},
    {"KoumokuName", "TRUE", [](const DM&) { return Flag(X().CheckBoxKoumokuName.Checked()); },
     [](DM&) { return &ED().KoumokuName; }},
    {"TitleBackColor", "15", [](const DM& dm) { return IntToStr(dm.TitleBackColorIndex); },
     [](DM&) { return &ED().TitleBackColor; }},
    {"TitleFontColor", "1", [](const DM& dm) { return IntToStr(dm.TitleFontColorIndex); },
     [](DM&) { return &ED().TitleFontColor; }},
    {"TitleItalic", "FALSE", [](const DM&) { return Flag(X().CheckBoxItalic.Checked()); },
     [](DM&) { return &ED().TitleItalic; }},
    {"TitleBold", "FALSE", [](const DM&) { return Flag(X().CheckBoxBold.Checked()); },
     [](DM&) { return &ED().TitleBold; }},
};

// Second group ("PGM_210101"/"PGM_210109"): TitleHold to TitleName (the colours follow).
const ExcelValue kExcelSheet[] = {
    {"TitleHold", "FALSE", [](const DM&) { return Flag(X().CheckBoxActiveWindow.Checked()); },
     [](DM&) { return &ED().TitleHold; }},
    {"SheetName", "", [](const DM&) { return X().CheckBoxSheetName.Checked() ? X().EditSheetName.Text() : AnsiString(); },
     [](DM&) { return &ED().SheetName; }},
    {"Sheet", "FALSE", [](const DM&) { return Flag(X().CheckBoxSheetName.Checked()); },
     [](DM&) { return &ED().Sheet; }},
    {"TitleName", "", [](const DM&) { return X().CheckBoxTitle.Checked() ? X().EditTitle.Text() : AnsiString(); },
     [](DM&) { return &ED().TitleName; }},
};

// Third group ("PGM_210102"/"PGM_210110"): StrPatternFile to PTPIVOTLAYOUT.
const ExcelValue kExcelLayout[] = {
    {"StrPatternFile", "", [](const DM&) { return X().EditHinaFileName.Text(); },
     [](DM& dm) { return &dm.Settings.PATTERNFILE; }},
    {"StrKoteiFlg", "", [](const DM&) { return Flag(X().CheckBoxKoteiOut.Checked()); },
     [](DM& dm) { return &dm.Settings.KOTEIFLG; }},
    {"StrKoteiHinaCell", "",
     [](const DM&) {
       // Two options share this one edit box, so its text is kept when either is ticked. With the
       // first off, the second on and "C5" in the box, "C5" is stored; with both off the stored
       // text is empty.
       return X().CheckBoxKoteiOut.Checked() || X().CheckBoxKakuchoIchiran.Checked() ? X().EditHinaEndCell.Text()
                                                                                     : AnsiString();
     },
     [](DM& dm) { return &dm.Settings.KOTEIHINACELL; }},
    {"FRowSetting", "", [](const DM&) { return X().EditTitleFormat.Text(); },
     [](DM& dm) { return &dm.Settings.FROWSETTING; }},
    {"FRowCode", "", [](const DM& dm) { return dm.TitleFormatCode; }, [](DM& dm) { return &dm.Settings.FROWCODE; }},
    {"FRowFastCol", "", [](const DM&) { return X().EditTitleFast.Text(); },
     [](DM& dm) { return &dm.Settings.FROWFASTCOL; }},
    {"FRowEndCol", "", [](const DM&) { return X().EditTitleEnd.Text(); },
     [](DM& dm) { return &dm.Settings.FROWENDCOL; }},
    {"AFormatData", "0", [](const DM&) { return IntToStr(X().ComboBoxAutoFormat.ItemIndex()); },
     [](DM& dm) { return &dm.Settings.AFORMATDATA; }},
    {"RF", "0", [](const DM&) { return IntToStr(X().ComboBoxRowFormat.ItemIndex()); },
     [](DM& dm) { return &dm.Settings.RF; }},
    {"RFColName", "", [](const DM&) { return X().EditRowFormatColName.Text(); },
     [](DM& dm) { return &dm.Settings.RFCOLNAME; }},
    {"RFName", "", [](const DM&) { return X().EditRowFormat.Text(); }, [](DM& dm) { return &dm.Settings.RFNAME; }},
    {"RFCode", "", [](const DM& dm) { return dm.RowFormatCode; }, [](DM& dm) { return &dm.Settings.RFCODE; }},
    {"PTOut", "FALSE", [](const DM&) { return Flag(X().CheckBoxPivotTable.Checked()); },
     [](DM& dm) { return &dm.Settings.PTOUT; }},
    // Stored crossed: PTDataFastCol holds the first row, PTDataFastRow the first column.
    {"PTDataFastCol", "4", [](const DM&) { return X().EditFastRowPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTDATAFASTROW; }},
    {"PTDataFastRow", "2", [](const DM&) { return X().EditFastColPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTDATAFASTCOL; }},
    {"PTTitle", "FALSE", [](const DM&) { return Flag(X().CheckBoxTitlePivotTable.Checked()); },
     [](DM& dm) { return &dm.Settings.PTTITLEFLG; }},
    {"PTTitleName", "",
     [](const DM&) { return X().CheckBoxTitlePivotTable.Checked() ? X().EditTitlePivotTable.Text() : AnsiString(); },
     [](DM& dm) { return &dm.Settings.PTTITLE; }},
    {"PTTitleCol", "1", [](const DM&) { return X().EditTitleFastColPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTTITLECOL; }},
    {"PTTitleRow", "2", [](const DM&) { return X().EditTitleFastRowPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTTITLEROW; }},
    {"PTSheetName", "",
     [](const DM&) {
       // An unticked box stores an empty name, so text left in a disabled option does not come
       // back at the next start. The tick itself is stored separately as PTSheet.
       return X().CheckBoxSheetNamePivotTable.Checked() ? X().EditSheetNamePivotTable.Text() : AnsiString();
     },
     [](DM& dm) { return &dm.Settings.PTSHEETNAME; }},
    {"PTSheet", "FALSE", [](const DM&) { return Flag(X().CheckBoxSheetNamePivotTable.Checked()); },
     [](DM& dm) { return &dm.Settings.PTSHEETFLG; }},
    {"PTMakeDateFlg", "FALSE", [](const DM&) { return Flag(X().CheckBoxDatePivotTable.Checked()); },
     [](DM& dm) { return &dm.Settings.PTMAKEDATEFLG; }},
    {"PTMakeDateCol", "5", [](const DM&) { return X().EditDateFastColPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTMAKEDATECOL; }},
    {"PTMakeDataRow", "2", [](const DM&) { return X().EditDateFastRowPivotTable.Text(); },
     [](DM& dm) { return &dm.Settings.PTMAKEDATEROW; }},
    {"PTNameFlg", "FALSE", [](const DM&) { return Flag(X().CheckBoxPivotTableName.Checked()); },
     [](DM& dm) { return &dm.Settings.PTNAMEFLG; }},
    {"PTName", "",
     [](const DM&) { return X().CheckBoxPivotTableName.Checked() ? X().EditPivotTableName.Text() : AnsiString(); },
     [](DM& dm) { return &dm.Settings.PTNAME; }},
    {"PTOutRowSum", "FALSE", [](const DM&) { return Flag(X().CheckBoxPivotRowSum.Checked()); },
     [](DM& dm) { return &dm.Settings.PTOUTROWSUM; }},
    {"PTOutColSum", "FALSE", [](const DM&) { return Flag(X().CheckBoxPivotColSum.Checked()); },
     [](DM& dm) { return &dm.Settings.PTOUTCOLSUM; }},
    {"PTRepDataSave", "FALSE", [](const DM&) { return Flag(X().CheckBoxRepDataSave.Checked()); },
     [](DM& dm) { return &dm.Settings.PTREPDATASAVE; }},
    {"PTPAGELAYOUT", "0", [](const DM&) { return IntToStr(X().ComboBoxPageLayout.ItemIndex()); },
     [](DM& dm) { return &dm.Settings.PTPAGELAYOUT; }},
    {"PTREPORTFORMAT", "0", [](const DM&) { return IntToStr(X().ComboBoxReportFormat.ItemIndex()); },
     [](DM& dm) { return &dm.Settings.PTREPLAYOUT; }},
    {"PTPIVOTLAYOUT", "0", [](const DM&) { return IntToStr(X().ComboBoxPivotLayout.ItemIndex()); },
     [](DM& dm) { return &dm.Settings.PTAFORMATPIVOT; }},
};

// Fourth group ("PGM_210137"/"PGM_210138"): the extended-list report.
const ExcelValue kExcelRepeat[] = {
    {"KCFC", "", [](const DM&) { return X().EditKurikaeshiFarst.Text(); }, [](DM& dm) { return &dm.Settings.KCFC; }},
    {"KCEC", "", [](const DM&) { return X().EditKurikaeshiEnd.Text(); }, [](DM& dm) { return &dm.Settings.KCEC; }},
    {"KCPC", "", [](const DM&) { return X().EditKCRowCnt.Text(); }, [](DM& dm) { return &dm.Settings.KCPC; }},
    {"KCFLG", "FALSE", [](const DM&) { return Flag(X().CheckBoxKakuchoIchiran.Checked()); },
     [](DM& dm) { return &dm.Settings.KCFLG; }},
};

// Writes the first-run texts of one table into the open key. N is deduced from the array, so a row
// added to a table is written without changing any count.
template <size_t N>
void WriteDefaults(TRegistry& reg, const ExcelValue (&values)[N]) {
  for (const ExcelValue& v : values) reg.WriteString(v.name, v.def);
}

// Counterpart of WriteDefaults for a normal save: each text comes from the row's saved function,
// so the settings window must still exist when this runs.
template <size_t N>
void WriteCurrent(TRegistry& reg, const DM& dm, const ExcelValue (&values)[N]) {
  for (const ExcelValue& v : values) reg.WriteString(v.name, v.saved(dm));
}

// Reads values, replacing one that cannot be read by its first-run default and noting
// the step code of the first such value.
class Reader {
 public:
  // Keeps references, so reg and dm must outlive the reader. It opens no key itself: when
  // LoadSettings moves reg to ExcelSetting, the same reader goes on reading there and still
  // remembers earlier damage.
  Reader(TRegistry& reg, DM& dm) : reg_(reg), dm_(dm) {}
  // A read that throws costs just this value: def is returned and the load goes on, where an
  // exception let through would abandon the remaining settings.
  int Int(const char* name, int def) {
    try {
      return reg_.ReadInteger(name);
    } catch (const std::exception&) {
      Damaged();
      return def;
    }
  }
  bool Bool(const char* name, bool def) {
    try {
      return reg_.ReadBool(name);
    } catch (const std::exception&) {
      Damaged();
      return def;
    }
  }
  AnsiString Str(const char* name, const AnsiString& def) {
    try {
      return reg_.ReadString(name);
    } catch (const std::exception&) {
      Damaged();
      return def;
    }
  }
  // Fills the targets of one table in row order. The texts are taken as they are; those later used
  // as numbers need Number or Index afterwards.
  template <size_t N>
  void Excel(const ExcelValue (&values)[N]) {
    for (const ExcelValue& v : values) *v.loaded(dm_) = Str(v.name, v.def);
  }
  // A text the settings apply as a number: one that is none is damaged (def); empty
  // stays empty when allowed.
  void Number(AnsiString& text, const char* def, bool emptyAllowed) {
    // Where empty is not allowed, an empty text falls through to StrToInt, which rejects it, and
    // so it becomes def like any other non-number.
    if (text.empty() && emptyAllowed) return;
    try {
      // Called for its exception alone; the result is dropped and the text keeps its form. For
      // TitleBackColor "36" stays "36", while "abc" becomes "15" and is noted as damage.
      StrToInt(text);
    } catch (const std::exception&) {
      Damaged();
      text = def;
    }
  }
  // A layout index: not a number is damaged ("0"), a negative number becomes "0".
  void Index(AnsiString& text) {
    try {
      // "-1", which a combo box without a selection gives at a save, is normal and becomes "0"
      // without a message. "3" stays as it is; an empty text is not a number and counts as damage.
      if (StrToInt(text) < 0) text = "0";
    } catch (const std::exception&) {
      Damaged();
      text = "0";
    }
  }
  bool Failed() const { return failed_; }
  const AnsiString& FailedCode() const { return failedCode_; }

 private:
  // Takes the step code current at the first damage and ignores later ones. If FormTop is
  // unreadable and then a value of the layout table, the code stays "PGM_210108". This is why
  // LoadSettings must set TraceCode before it reads a group, not after.
  void Damaged() {
    if (failed_) return;
    failed_ = true;
    failedCode_ = dm_.TraceCode;
  }
  TRegistry& reg_;
  DM& dm_;
  bool failed_ = false;
  AnsiString failedCode_;
};

// A default data folder: under the user's data folder (the installation folder is the
// program's, not a place for the user's files). Written defaults are created at once.
AnsiString FolderValue(int i) { return UserDataFolder() + kFolderNames[i][1]; }
// Unlike FolderValue this also makes the folder on disk, so it belongs where defaults are written,
// not where a fallback for a damaged value is merely computed.
AnsiString CreatedFolderValue(int i) { return DM::CreateDefaultDataFolder(kFolderNames[i][1]); }

// A key that holds nothing but the installation folder (recorded at start-up) is new.
bool HoldsSettings(TRegistry& reg) {
  // Any one of these names is enough to call the key an existing one. reg must stand on the
  // Quarrymind key itself; INSTALLDIR is left out on purpose, since it alone does not make the key
  // a used one.
  for (const char* name : {"QuarrymindDataDir", "FormTop", "XGASVGAMode"})
    if (reg.ValueExists(name)) return true;
  return reg.KeyExists("ExcelSetting");
}

// The values of the key itself from their current sources; enKey is written as given.
void WriteMainValues(TRegistry& reg, DM& dm, const AnsiString folders[5], int enKey) {
  // Expects reg on the Quarrymind key. The window's place, size and colours are read live here,
  // while the mark and tab options come from the data module's fields.
  for (int i = 0; i < 5; ++i) reg.WriteString(kFolderNames[i][0], folders[i]);
  TQuarrymind& w = *Quarrymind;
  reg.WriteInteger("FormTop", w.Top());
  reg.WriteInteger("FormLeft", w.Left());
  reg.WriteInteger("FormHeight", w.Height());
  reg.WriteInteger("FormWidth", w.Width());
  reg.WriteInteger("TabWidth", w.TabWidth);
  reg.WriteInteger("GridHeight", w.GridHeight);
  const PaneColours c = CurrentPaneColours(dm);
  for (int i = 0; i < 10; ++i) reg.WriteInteger(kColourNames[i], static_cast<int>(c.v[i]));
  reg.WriteInteger("DataCount_Flg", dm.DataCount_Flg);
  reg.WriteInteger("SQLTabCnt", dm.SQLTabCnt);
  reg.WriteBool("SQLEnterMark", dm.SQLEnterMark);
  reg.WriteBool("SQLEofMark", dm.SQLEofMark);
  reg.WriteBool("SQLLineNumber", dm.SQLLineNumber);
  reg.WriteInteger("SQLConditionTabCnt", dm.SQLConditionTabCnt);
  reg.WriteBool("SQLConditionEnterMark", dm.SQLConditionEnterMark);
  reg.WriteBool("SQLConditionEofMark", dm.SQLConditionEofMark);
  reg.WriteBool("SQLConditionLineNumber", dm.SQLConditionLineNumber);
  reg.WriteInteger("XGASVGAMode", dm.ScreenMode);
  // 1 stands for "\r" and 0 for "\n", as LoadSettings reads it back.
  reg.WriteInteger("EnKey", enKey);
}

}  // namespace

AnsiString TDataModule_Quarrymind::CreateDefaultDataFolder(const char* name) {
  const AnsiString folder = UserDataFolder() + name;
  ForceDirectories(folder);
  return folder;
}

// Reads the registry into fields of the data module, the schedule window and the main window, and
// returns "OK" or "ERR". It does not arrange any window: ApplySettings does that and relies on the
// number checks made here, so it must run afterwards.
AnsiString TDataModule_Quarrymind::LoadSettings() {
  // The flag goes up before the work starts, so the registry is read at most once per data module;
  // a later call just sets the closing step code.
  if (SettingsLoaded) {
    TraceCode = "PGM_210111";
    return "OK";
  }
  SettingsLoaded = true;
  TRegistry reg;
  try {
    // TraceCode is set ahead of the step it names, so the handler at the end can show which step
    // threw. A new step needs its code in front of it.
    TraceCode = "PGM_210092";
    reg.CloseKey();
    TraceCode = "PGM_210093";
    reg.RootKey = HKEY_CURRENT_USER;
    TraceCode = "PGM_210094";
    // One locked read-modify-write for the whole load, ended before any box shows.
    TRegistryBatch batch;
    if (!reg.OpenKey("\\SOFTWARE", true)) throw ERegistryException("SOFTWARE cannot be opened");
    TQuarrymind& w = *Quarrymind;
    bool existing = reg.KeyExists("Quarrymind");
    if (existing) {
      TraceCode = "PGM_210107";
      if (!reg.OpenKey("Quarrymind", false)) throw ERegistryException("Quarrymind cannot be opened");
      existing = HoldsSettings(reg);
      // Opening Quarrymind to look inside moved reg into it. The names used next are relative, so
      // without the step back to \SOFTWARE the first-run branch would work on a Quarrymind key
      // inside Quarrymind.
      if (!existing && !reg.OpenKey("\\SOFTWARE", false)) throw ERegistryException("SOFTWARE cannot be opened");
    }
    if (!existing) {
      TraceCode = "PGM_210095";
      // The key may already be there, holding just the installation folder; the defaults are then
      // added beside that value.
      reg.CreateKey("Quarrymind");
      TraceCode = "PGM_210096";
      if (!reg.OpenKey("Quarrymind", false)) throw ERegistryException("Quarrymind cannot be opened");
      TraceCode = "PGM_210097";
      AnsiString folders[5];
      // The folders are made in a loop of their own, so if making one throws, no setting has been
      // written yet.
      for (int i = 0; i < 5; ++i) folders[i] = CreatedFolderValue(i);
      for (int i = 0; i < 5; ++i) reg.WriteString(kFolderNames[i][0], folders[i]);
      reg.WriteInteger("FormTop", w.Top());
      reg.WriteInteger("FormLeft", w.Left());
      reg.WriteInteger("FormHeight", w.Height());
      reg.WriteInteger("FormWidth", w.Width());
      // Width and height are taken from the laid-out controls, because w.TabWidth and w.GridHeight
      // get their values from the registry further down.
      reg.WriteInteger("TabWidth", w.PageControl_Quarrymind.Width());
      reg.WriteInteger("GridHeight", w.PanelGrid.Height());
      const PaneColours c = CurrentPaneColours(*this);
      for (int i = 0; i < 10; ++i) reg.WriteInteger(kColourNames[i], static_cast<int>(c.v[i]));
      TraceCode = "PGM_210098";
      // These constants appear again as fallbacks in the reads below. Change both together, or a
      // damaged value would come back different from a first run.
      reg.WriteInteger("DataCount_Flg", 0);
      reg.WriteInteger("SQLTabCnt", 4);
      reg.WriteBool("SQLEnterMark", false);
      reg.WriteBool("SQLEofMark", false);
      reg.WriteBool("SQLLineNumber", false);
      reg.WriteInteger("SQLConditionTabCnt", 4);
      reg.WriteBool("SQLConditionEnterMark", false);
      reg.WriteBool("SQLConditionEofMark", false);
      reg.WriteBool("SQLConditionLineNumber", false);
      reg.WriteInteger("XGASVGAMode", 0);
      reg.WriteInteger("EnKey", 0);
      TraceCode = "PGM_210099";
      reg.CreateKey("ExcelSetting");
      TraceCode = "PGM_210100";
      if (!reg.OpenKey("ExcelSetting", false)) throw ERegistryException("ExcelSetting cannot be opened");
      WriteDefaults(reg, kExcelHead);
      TraceCode = "PGM_210101";
      WriteDefaults(reg, kExcelSheet);
      // Stored as integers, so they can't be rows of the tables, which hold text. They are written
      // here by hand and again in both branches of SaveSettings.
      reg.WriteInteger("GpSumColor", 36);
      reg.WriteInteger("GpAvgColor", 40);
      TraceCode = "PGM_210102";
      WriteDefaults(reg, kExcelLayout);
      TraceCode = "PGM_210137";
      WriteDefaults(reg, kExcelRepeat);
      TraceCode = "PGM_210103";
      reg.CloseKey();
      TraceCode = "PGM_210104";
      reg.RootKey = HKEY_CURRENT_USER;
      TraceCode = "PGM_210105";
      // reg was left on ExcelSetting, but the reads below start with the values of Quarrymind.
      // Coming back here lets a first run read its own defaults through the same code as any later
      // start.
      if (!reg.OpenKey("\\SOFTWARE", true)) throw ERegistryException("SOFTWARE cannot be opened");
      TraceCode = "PGM_210106";
      if (!reg.OpenKey("Quarrymind", false)) throw ERegistryException("Quarrymind cannot be opened");
    }

    Reader r(reg, *this);
    TraceCode = "PGM_210108";
    // The first-run defaults stand in for values that cannot be read.
    const AnsiString install = reg.ValueExists("INSTALLDIR") ? r.Str("INSTALLDIR", "") : AnsiString();
    // Same order as kFolderNames, since the loop pairs them by index; a swap would send one kind
    // of file to another kind's folder.
    AnsiString* folderFields[5] = {&SessionFileDir, &ScheduleForm->ExcelSettingDataDir, &ScheduleForm->ExcelDataDir,
                                   &ScheduleForm->ScheduleDataDir, &ScheduleForm->LogFileDir};
    for (int i = 0; i < 5; ++i) *folderFields[i] = r.Str(kFolderNames[i][0], FolderValue(i));
    // Kept in fields for now. The stored place may lie off the present screen, so ApplySettings
    // clamps it before the window moves.
    FormTop = r.Int("FormTop", w.Top());
    FormLeft = r.Int("FormLeft", w.Left());
    FormHeight = r.Int("FormHeight", w.Height());
    FormWidth = r.Int("FormWidth", w.Width());
    w.TabWidth = r.Int("TabWidth", w.PageControl_Quarrymind.Width());
    w.GridHeight = r.Int("GridHeight", w.PanelGrid.Height());
    // Taken before the loop overwrites the condition editor's fields, so the fallback for an
    // unreadable colour is the one in use before the load.
    const PaneColours created = CurrentPaneColours(*this);
    for (int i = 0; i < 10; ++i)
      *ColourFields(*this, i) = static_cast<TColor>(r.Int(kColourNames[i], static_cast<int>(created.v[i])));
    DataCount_Flg = r.Int("DataCount_Flg", 0);
    SQLTabCnt = r.Int("SQLTabCnt", 4);
    SQLEnterMark = r.Bool("SQLEnterMark", false);
    SQLEofMark = r.Bool("SQLEofMark", false);
    SQLLineNumber = r.Bool("SQLLineNumber", false);
    SQLConditionTabCnt = r.Int("SQLConditionTabCnt", 4);
    SQLConditionEnterMark = r.Bool("SQLConditionEnterMark", false);
    SQLConditionEofMark = r.Bool("SQLConditionEofMark", false);
    SQLConditionLineNumber = r.Bool("SQLConditionLineNumber", false);
    ScreenMode = r.Int("XGASVGAMode", 0);
    ScheduleForm->ScreenMode = ScreenMode;
    // Anything but 1 means "\n". A stored 2 is thus read as "\n" and written back as 0 at the next
    // save.
    LineBreak = r.Int("EnKey", 0) == 1 ? "\r" : "\n";
    ScheduleForm->InstallDir = install;

    // Relative to Quarrymind, and created if absent. From here on r reads from this subkey, so no
    // value of the main key may be read below this line.
    if (!reg.OpenKey("ExcelSetting", true)) throw ERegistryException("ExcelSetting cannot be opened");
    r.Excel(kExcelHead);
    // ApplySettings converts these two with a bare StrToInt. An empty or non-numeric text left
    // here would throw there, in the middle of filling the window.
    r.Number(ScheduleForm->ExcelDefaults.TitleBackColor, "15", false);
    r.Number(ScheduleForm->ExcelDefaults.TitleFontColor, "1", false);
    TraceCode = "PGM_210109";
    r.Excel(kExcelSheet);
    // Asking first keeps a key without this value from counting as damaged: the default is taken
    // with no message. A value that is present but unreadable is still reported.
    GpSumColor = reg.ValueExists("GpSumColor") ? r.Int("GpSumColor", 36) : 36;
    GpAvgColor = reg.ValueExists("GpAvgColor") ? r.Int("GpAvgColor", 40) : 40;
    TraceCode = "PGM_210110";
    r.Excel(kExcelLayout);
    // Empty is accepted for these two because ApplySettings turns it into index 0 itself.
    r.Number(Settings.AFORMATDATA, "0", true);
    r.Number(Settings.RF, "0", true);
    r.Index(Settings.PTPAGELAYOUT);
    r.Index(Settings.PTREPLAYOUT);
    r.Index(Settings.PTAFORMATPIVOT);
    TraceCode = "PGM_210138";
    r.Excel(kExcelRepeat);
    TraceCode = "PGM_210111";
    // Covers the first-run writes and a newly created ExcelSetting. It has to come before the
    // message below, or the store would stay locked while the user leaves the box open.
    batch.Commit();
    // Damaged values were already replaced, so the load still counts as "OK"; one box names the
    // step of the first, however many there were.
    if (r.Failed())
      MessageDlg(SJ("エクセル作成中にエラーが発生しました。：") + r.FailedCode(), mtConfirmation, mbOK);
    return "OK";
  } catch (const std::exception&) {
    // The batch was declared inside the try block, so it is already destroyed when this box opens.
    MessageDlg(SJ("エクセル作成中にエラーが発生しました。：") + TraceCode, mtConfirmation, mbOK);
    return "ERR";
  }
}

// Has no handler of its own: an exception goes to the caller, and Commit at the end is reached
// only when the writes before it went through. Needs the main, error-source, schedule and Excel
// settings windows alive, since much of the data is read from them.
void TDataModule_Quarrymind::SaveSettings() {
  // Every value of the save in one rewrite of the store.
  TRegistryBatch batch;
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  if (!reg.OpenKey("\\SOFTWARE", true)) throw ERegistryException("SOFTWARE cannot be opened");
  if (reg.KeyExists("Quarrymind")) {
    reg.OpenKey("Quarrymind", false);
    AnsiString folders[5] = {SessionFileDir, ScheduleForm->ExcelSettingDataDir, ScheduleForm->ExcelDataDir,
                             ScheduleForm->ScheduleDataDir, ScheduleForm->LogFileDir};
    // The log folder alone is given a closing slash: "D:/logs" is stored as "D:/logs/", while
    // "D:/logs\" stays. The empty test must come first, because back() on an empty string is
    // undefined.
    if (folders[4].empty() || (folders[4].back() != '/' && folders[4].back() != '\\')) folders[4] += "/";
    // Undoes the load's mapping of EnKey, so an unchanged line break keeps its meaning from one
    // run to the next.
    WriteMainValues(reg, *this, folders, LineBreak == "\r" ? 1 : 0);
    if (!reg.OpenKey("ExcelSetting", true)) throw ERegistryException("ExcelSetting cannot be opened");
    WriteCurrent(reg, *this, kExcelHead);
    WriteCurrent(reg, *this, kExcelSheet);
    reg.WriteInteger("GpSumColor", GpSumColor);
    reg.WriteInteger("GpAvgColor", GpAvgColor);
    WriteCurrent(reg, *this, kExcelLayout);
    WriteCurrent(reg, *this, kExcelRepeat);
  } else {
    // The key went away while the program ran: made again as on a first run.
    reg.CreateKey("Quarrymind");
    reg.OpenKey("Quarrymind", false);
    AnsiString folders[5];
    for (int i = 0; i < 5; ++i) folders[i] = CreatedFolderValue(i);
    // Unlike a first run, window place, colours and editor options keep their present values here;
    // the folders, EnKey and the whole ExcelSetting subkey go back to defaults.
    WriteMainValues(reg, *this, folders, 0);
    reg.CreateKey("ExcelSetting");
    if (!reg.OpenKey("ExcelSetting", false)) throw ERegistryException("ExcelSetting cannot be opened");
    WriteDefaults(reg, kExcelHead);
    WriteDefaults(reg, kExcelSheet);
    reg.WriteInteger("GpSumColor", 36);
    reg.WriteInteger("GpAvgColor", 40);
    WriteDefaults(reg, kExcelLayout);
    WriteDefaults(reg, kExcelRepeat);
  }
  batch.Commit();
}

// Searches the table by its index column, not by position, since the indexes have a gap: 16 is
// followed by 33. Index 15 gives 0xC0C0C0.
TColor TDataModule_Quarrymind::ExcelColorIndexToColor(int index) {
  static const struct {
    int index;
    TColor colour;
  } table[] = {{1, 0x000000},  {2, 0xFF000005}, {3, 0x0000FF},  {4, 0x00FF00},  {5, 0xFF0000},  {6, 0x00FFFF},
               {7, 0xFF00FF},  {8, 0xFFFF00},   {9, 0x000080},  {10, 0x008000}, {11, 0x800000}, {12, 0x008080},
               {13, 0x800080}, {14, 0x808000},  {15, 0xC0C0C0}, {16, 0x808080}, {33, 0xD9C17B}, {34, 0xBCE9C2},
               {35, 0xD9EAD0}, {36, 0x96FCFE},  {37, 0xE0CD94}, {38, 0xD887FE}, {39, 0xC18FC9}, {40, 0x9FC6F4},
               {41, 0xFF6060}, {42, 0xC4C86A},  {43, 0x3EC883}, {44, 0x02CDEA}, {45, 0x3399FF}, {46, 0x0768EB},
               {47, 0x92706D}, {48, 0x8F9897},  {49, 0x552800}, {50, 0x009F00}, {51, 0x404000}, {52, 0x1F4247},
               {53, 0x004599}, {54, 0x5A1797},  {55, 0x9B2F3C}, {56, 0x272727}};
  for (const auto& e : table)
    if (e.index == index) return e.colour;
  // An index without a row, such as 20 or -1, gives black instead of an error, so a number that
  // passed Reader::Number still yields a usable colour.
  return 0x000000;
}

// Carries the loaded fields to the windows, main window first, then the Excel settings window. Run
// it after LoadSettings. Code that adds a setting has to touch three places: a load, a save and
// this method.
void TDataModule_Quarrymind::ApplySettings() {
  TQuarrymind& w = *Quarrymind;
  // Main window, kept on the screen whatever the settings held; the panels within it.
  const TBounds b = ClampToScreen({FormLeft, FormTop, FormWidth, FormHeight});
  // The corrected bounds go back into the fields because the panel limits below are computed from
  // them.
  FormLeft = b.left;
  FormTop = b.top;
  FormWidth = b.width;
  FormHeight = b.height;
  // With a window 800 wide, a stored 1200 becomes 800 and a stored 0 becomes 3, so the splitter
  // area neither vanishes nor outgrows the window.
  w.TabWidth = std::clamp(w.TabWidth, 3, FormWidth);
  // std::clamp needs its lower limit not above its upper one. The inner max ensures that: with a
  // height of 40 the range is 50 to 50, not 50 to 40.
  w.GridHeight = std::clamp(w.GridHeight, 50, std::max(50, FormHeight));
  w.SetBounds(FormLeft, FormTop, FormWidth, FormHeight);
  // The stored position is the frame's, title bar included, as Top() and Left() read it
  // at the save; SetBounds places the inside of the window.
  w.Window()->move(FormLeft, FormTop);
  w.PanelSQL.SetWidth(w.TabWidth);
  w.PanelGrid.SetHeight(w.GridHeight);
  // Pane colours and the statement pane's options.
  auto colour = [](TVekEdit& pane, TColor back, TColor font) {
    pane.SetColor(back);
    // Changes the colour on a copy of the pane's present font, so its face and size are kept.
    TVekFont f = pane.Font();
    f.Color = font;
    pane.SetFont(f);
  };
  colour(*w.Memo_Definition, DefinitionBackColor, DefinitionFontColor);
  colour(*w.Memo_Source, SourceBackColor, SourceFontColor);
  colour(*w.Memo_SQL, SQLBackColor, SQLFontColor);
  colour(ErrSourceForm->Memo_ErrSourceData, ErrSourceFormBackColor, ErrSourceFormFontColor);
  // Stays empty while the condition editor doesn't exist, and the loops below then do nothing. Its
  // colours and options remain in the data module, from where a save still picks them up.
  std::vector<TVekEdit*> conditionPanes;
  if (SQLConditionEditForm) conditionPanes = {SQLConditionEditForm->SelectFromMemo.Get(), SQLConditionEditForm->WhereMemo.Get()};
  for (TVekEdit* pane : conditionPanes) colour(*pane, SQLConditionEditFormBackColor, SQLConditionEditFormFontColor);
  // Keeps the low byte, so the count passed on is 0 to 255; a stored 260 arrives as 4.
  w.Memo_SQL->SetTabCount(SQLTabCnt & 0xFF);
  w.Memo_SQL->SetShowCR(SQLEnterMark);
  w.Memo_SQL->SetShowEOF(SQLEofMark);
  w.Memo_SQL->SetShowLineNumber(SQLLineNumber);
  for (TVekEdit* pane : conditionPanes) {
    pane->SetTabCount(SQLConditionTabCnt & 0xFF);
    pane->SetShowCR(SQLConditionEnterMark);
    pane->SetShowEOF(SQLConditionEofMark);
    pane->SetShowLineNumber(SQLConditionLineNumber);
  }
  // Placed after the colours and options so that the redraw shows them.
  ApplyRowCountBoxAndRefreshPanes();

  // The Excel settings window from the loaded defaults (ED) and session settings (SS).
  TExcelSettingForm& x = *ExcelSettingForm;
  const TExcelDefaults& ed = ScheduleForm->ExcelDefaults;
  const SessionSettings& ss = Settings;
  auto check = [](TCheckBox& box, bool on) { box.SetChecked(on); };
  // Sets an option's text and tick together, clearing the text when the option is off. This
  // mirrors the save, which stores an empty text for an unticked box.
  auto textIf = [&](TEdit& edit, TCheckBox& box, bool on, const AnsiString& text) {
    edit.SetText(on ? text : AnsiString());
    check(box, on);
  };
  x.EditFastCol.SetText(ed.DataFastCol);
  x.EditFastRow.SetText(ed.DataFastRow);
  textIf(x.EditTitle, x.CheckBoxTitle, ed.Title == "TRUE", ed.TitleName);
  x.EditTitleFastCol.SetText(ed.TitleCol);
  x.EditTitleFastRow.SetText(ed.TitleRow);
  check(x.CheckBoxDate, ed.MakeDateFlg == "TRUE");
  x.EditDateFastCol.SetText(ed.MakeDateCol);
  x.EditDateFastRow.SetText(ed.MakeDataRow);
  // Tested the other way round from its neighbours: anything but "FALSE", an empty text included,
  // ticks the box, in line with its first-run default "TRUE".
  check(x.CheckBoxKoumokuName, ed.KoumokuName != "FALSE");
  const int back = StrToInt(ed.TitleBackColor);
  const int font = StrToInt(ed.TitleFontColor);
  x.Edit_TitleRow_Color.SetColor(ExcelColorIndexToColor(back));
  x.Edit_TitleRow_Color.SetFontColor(ExcelColorIndexToColor(font));
  // The edit box holds the resulting colour, from which the index can't be read back directly. The
  // save writes these two fields, so they must follow the colours shown.
  TitleBackColorIndex = back;
  TitleFontColorIndex = font;
  check(x.CheckBoxItalic, ed.TitleItalic == "TRUE");
  check(x.CheckBoxBold, ed.TitleBold == "TRUE");
  check(x.CheckBoxActiveWindow, ed.TitleHold == "TRUE");
  // The tick follows the name itself, not the separately stored Sheet flag.
  textIf(x.EditSheetName, x.CheckBoxSheetName, !ed.SheetName.empty(), ed.SheetName);
  const bool kotei = UpperCase(ss.KOTEIFLG) == "TRUE";
  // Clears the shared cell box when this option is off; the KCFLG branch near the end fills it
  // again if the other option needs it.
  textIf(x.EditHinaEndCell, x.CheckBoxKoteiOut, kotei, ss.KOTEIHINACELL);
  x.EditHinaFileName.SetText(ss.PATTERNFILE);
  x.EditTitleFormat.SetText(ss.FROWSETTING);
  TitleFormatCode = ss.FROWCODE;
  x.EditTitleFast.SetText(ss.FROWFASTCOL);
  x.EditTitleEnd.SetText(ss.FROWENDCOL);
  x.ComboBoxAutoFormat.SetItemIndex(ss.AFORMATDATA.empty() ? 0 : StrToInt(ss.AFORMATDATA));
  // Setting the index in code runs no OnChange: the handler enables the column-name box.
  x.ComboBoxRowFormat.SetItemIndex(ss.RF.empty() ? 0 : StrToInt(ss.RF));
  x.ComboBoxRowFormatChange(nullptr);
  x.EditRowFormatColName.SetText(ss.RF.empty() ? AnsiString() : ss.RFCOLNAME);
  // Read back from the combo box after the index is set. With "0" the format name and its code are
  // both emptied; with "2" both are taken from the settings. They must change together, as the
  // code belongs to the name shown.
  const bool summary = x.ComboBoxRowFormat.ItemIndex() >= 1;
  x.EditRowFormat.SetText(summary ? ss.RFNAME : AnsiString());
  RowFormatCode = summary ? ss.RFCODE : AnsiString();
  check(x.CheckBoxPivotTable, ss.PTOUT == "TRUE");
  // The crossed storage was already undone by the load table: the stored PTDataFastCol, "4" by
  // default, arrived in PTDATAFASTROW and so reaches the row box here.
  x.EditFastColPivotTable.SetText(ss.PTDATAFASTCOL);
  x.EditFastRowPivotTable.SetText(ss.PTDATAFASTROW);
  textIf(x.EditTitlePivotTable, x.CheckBoxTitlePivotTable, ss.PTTITLEFLG == "TRUE", ss.PTTITLE);
  textIf(x.EditSheetNamePivotTable, x.CheckBoxSheetNamePivotTable, ss.PTSHEETFLG == "TRUE", ss.PTSHEETNAME);
  x.EditTitleFastColPivotTable.SetText(ss.PTTITLECOL);
  x.EditTitleFastRowPivotTable.SetText(ss.PTTITLEROW);
  check(x.CheckBoxDatePivotTable, ss.PTMAKEDATEFLG == "TRUE");
  x.EditDateFastColPivotTable.SetText(ss.PTMAKEDATECOL);
  x.EditDateFastRowPivotTable.SetText(ss.PTMAKEDATEROW);
  textIf(x.EditPivotTableName, x.CheckBoxPivotTableName, ss.PTNAMEFLG == "TRUE", ss.PTNAME);
  check(x.CheckBoxPivotRowSum, ss.PTOUTROWSUM == "TRUE");
  check(x.CheckBoxPivotColSum, ss.PTOUTCOLSUM == "TRUE");
  check(x.CheckBoxRepDataSave, ss.PTREPDATASAVE == "TRUE");
  // Same rule as Reader::Index, applied again at the point of use: "2" gives 2, while "-1" and "x"
  // give 0.
  auto layoutIndex = [](const AnsiString& text) {
    try {
      const int i = StrToInt(text);
      return i < 0 ? 0 : i;
    } catch (const EConvertError&) {
      return 0;
    }
  };
  x.ComboBoxPageLayout.SetItemIndex(layoutIndex(ss.PTPAGELAYOUT));
  x.ComboBoxReportFormat.SetItemIndex(layoutIndex(ss.PTREPLAYOUT));
  x.ComboBoxPivotLayout.SetItemIndex(layoutIndex(ss.PTAFORMATPIVOT));
  x.EditKurikaeshiFarst.SetText(ss.KCFC);
  x.EditKurikaeshiEnd.SetText(ss.KCEC);
  x.EditKCRowCnt.SetText(ss.KCPC);
  // This must run after the first use of the shared cell box above, which may have emptied it. The
  // box ends up blank only when neither option is on.
  if (UpperCase(ss.KCFLG) == "TRUE") {
    x.EditHinaEndCell.SetText(ss.KOTEIHINACELL);
    check(x.CheckBoxKakuchoIchiran, true);
  } else {
    check(x.CheckBoxKakuchoIchiran, false);
    if (!kotei) x.EditHinaEndCell.SetText("");
  }
  // None of the load tables fills KCBKEY, so it gets its starting value here; another value
  // already present is kept.
  if (Settings.KCBKEY.empty() || Settings.KCBKEY == "-1") Settings.KCBKEY = "0";
}

// The row-count box and its neighbours, then every pane the settings reach is redrawn
// with its caret and scroll position kept; WhereMemo is left as it is.
void TDataModule_Quarrymind::ApplyRowCountBoxAndRefreshPanes() {
  TQuarrymind& w = *Quarrymind;
  const bool counting = DataCount_Flg != 0;
  w.MemoDataCnt.SetVisible(counting);
  w.Label_DataCnt.SetVisible(counting);
  // Both controls move by 156 (168 - 12 and 272 - 116), closing the gap left by the hidden
  // row-count box without changing the distance between them.
  w.Label_ClickName.SetLeft(counting ? 168 : 12);
  w.EditTblViewName.SetLeft(counting ? 272 : 116);
  std::vector<TVekEdit*> refreshed = {w.Memo_Definition.Get(), w.Memo_Source.Get(), w.Memo_SQL.Get(),
                                      &ErrSourceForm->Memo_ErrSourceData};
  if (SQLConditionEditForm) refreshed.push_back(SQLConditionEditForm->SelectFromMemo.Get());
  for (TVekEdit* pane : refreshed) {
    pane->RecreateView();
    pane->UpdateView();
    pane->RecreateView();
  }
}
