// The registry settings: first run, the values written at close read at the next
// start, the value kinds, and damaged values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

#include "forms_support.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using qm::ui::DialogButton;

namespace {

// Drives LoadSettings, ApplySettings and SaveSettings against the private store. LoadSettings
// reads the registry into fields of the data module and the windows, ApplySettings puts the values
// on the controls, and SaveSettings writes them back, taking part of them from the controls.
// Reload stands for a new start.
class SettingsTest : public FormsTest {
 public:
  // Each call replaces reg_, so a reference from an earlier Key or Excel call is dead afterwards.
  // A key that does not exist is created.
  TRegistry& Key(const AnsiString& path = "\\SOFTWARE\\Quarrymind") {
    reg_ = std::make_unique<TRegistry>();
    reg_->RootKey = HKEY_CURRENT_USER;
    EXPECT_TRUE(reg_->OpenKey(path, true));
    return *reg_;
  }
  TRegistry& Excel() { return Key("\\SOFTWARE\\Quarrymind\\ExcelSetting"); }
  // The next start: a fresh load into the same windows.
  AnsiString Reload() {
    // LoadSettings reads the registry once in a run; without clearing the flag it would return
    // with the old values.
    DM().SettingsLoaded = false;
    return DM().LoadSettings();
  }
  std::unique_ptr<TRegistry> reg_;
};

TEST_F(SettingsTest, SavingAtCloseAndLoadingAtStartRewriteTheStoreOnceEach) {
  // A script with no answers, so any message box fails the test.
  qm::ui::DialogScript none;
  // Stores is a running count, so only the difference across a call counts.
  int stores = qm::reg::LockedHive::Stores();
  ASSERT_EQ(DM().LoadSettings(), "OK");  // the first run writes every default
  EXPECT_EQ(qm::reg::LockedHive::Stores(), stores + 1);
  stores = qm::reg::LockedHive::Stores();
  DM().SaveSettings();
  EXPECT_EQ(qm::reg::LockedHive::Stores(), stores + 1);
  stores = qm::reg::LockedHive::Stores();
  ASSERT_EQ(Reload(), "OK");  // a complete key is only read
  EXPECT_EQ(qm::reg::LockedHive::Stores(), stores);
}

TEST_F(SettingsTest, FirstRunCreatesTheKeyWithTheDefaultsAndReadsThemBack) {
  qm::ui::DialogScript none;
  // The geometry defaults come from the windows as they stand, so they are noted before the load.
  const int top = W().Top(), width = W().Width(), tabs = W().PageControl_Quarrymind.Width();
  ASSERT_EQ(DM().LoadSettings(), "OK");
  EXPECT_EQ(DM().LineBreak, "\n");
  EXPECT_EQ(DM().FormTop, top);
  EXPECT_EQ(DM().FormWidth, width);
  EXPECT_EQ(W().TabWidth, tabs);
  EXPECT_EQ(DM().SQLTabCnt, 4);
  EXPECT_EQ(DM().DataCount_Flg, 0);
  EXPECT_EQ(DM().SQLBackColor, W().Memo_SQL->Color());
  EXPECT_EQ(DM().GpSumColor, 36);
  EXPECT_EQ(DM().GpAvgColor, 40);
  // The default folders lie under the user's data folder and exist from the first run.
  const AnsiString data = UserDataFolder();
  ASSERT_EQ(data.substr(0, 1), "/");
  EXPECT_EQ(DM().SessionFileDir, data + "QuarrymindDataFolder/");
  EXPECT_EQ(ScheduleForm->LogFileDir, data + "LogDataFolder/");
  for (const char* folder : {"QuarrymindDataFolder/", "ExcelSettingDataFolder/", "ExcelDataFolder/",
                             "ScheduleDataFolder/", "LogDataFolder/"}) {
    SCOPED_TRACE(folder);
    EXPECT_TRUE(DirectoryExists(data + folder));
  }
  const TExcelDefaults& ed = ScheduleForm->ExcelDefaults;
  EXPECT_EQ(ed.DataFastCol, "2");
  EXPECT_EQ(ed.KoumokuName, "TRUE");
  EXPECT_EQ(ed.TitleBackColor, "15");
  EXPECT_EQ(DM().Settings.PTDATAFASTROW, "4");
  EXPECT_EQ(DM().Settings.PTDATAFASTCOL, "2");
  EXPECT_EQ(DM().Settings.KCFLG, "FALSE");
  EXPECT_EQ(Key().ReadInteger("EnKey"), 0);
  EXPECT_EQ(Excel().ReadString("PTPIVOTLAYOUT"), "0");
}

TEST_F(SettingsTest, KeyHoldingOnlyTheInstallationFolderIsAFirstRun) {
  // Start-up records the installation folder before the first load.
  Key().WriteString("INSTALLDIR", "/opt/qm/");
  {
    qm::ui::DialogScript quiet;
    ASSERT_EQ(DM().LoadSettings(), "OK");
  }
  EXPECT_EQ(DM().SessionFileDir, UserDataFolder() + "QuarrymindDataFolder/");
  EXPECT_EQ(Key().ReadString("LogFileDir"), UserDataFolder() + "LogDataFolder/");
  EXPECT_EQ(ScheduleForm->InstallDir, "/opt/qm/");
  EXPECT_EQ(DM().SQLTabCnt, 4);
  EXPECT_EQ(Excel().ReadString("DataFastCol"), "2");
  // The save at close writes a complete, valid set; the next start is quiet.
  DM().SaveSettings();
  qm::ui::DialogScript quiet;
  EXPECT_EQ(Reload(), "OK");
  EXPECT_EQ(Key().ReadInteger("SQLTabCnt"), 4);
  // Holds when the value is absent or still the recorded folder: saving may leave it out but must
  // not change it.
  EXPECT_FALSE(Key().ValueExists("INSTALLDIR") && Key().ReadString("INSTALLDIR") != "/opt/qm/");
}

TEST_F(SettingsTest, ValuesWrittenAtCloseAreReadAtTheNextStart) {
  qm::ui::DialogScript quiet;
  ASSERT_EQ(DM().LoadSettings(), "OK");
  // Puts the loaded values on the windows before the edits; otherwise the save would take controls
  // that still have their creation values.
  DM().ApplySettings();
  W().TabWidth = 500;
  W().GridHeight = 222;
  DM().SessionFileDir = "/data/qmf/";
  ScheduleForm->LogFileDir = "/data/log";  // saved with a separator appended
  DM().DataCount_Flg = 1;
  DM().SQLTabCnt = 8;
  DM().SQLEofMark = true;
  DM().SQLConditionLineNumber = true;
  DM().ScreenMode = 1;
  DM().LineBreak = "\r";
  DM().GpSumColor = 3;
  DM().TitleBackColorIndex = 36;
  // The colour is set on the editor and not in SQLBackColor; the save has to take it from there,
  // as the reload below finds it in SQLBackColor.
  W().Memo_SQL->SetColor(0x00FFEEDD);
  TExcelSettingForm& x = *ExcelSettingForm;
  x.EditFastRowPivotTable.SetText("6");
  x.EditFastColPivotTable.SetText("3");
  x.CheckBoxKoteiOut.SetChecked(true);
  x.CheckBoxKakuchoIchiran.SetChecked(false);
  x.EditHinaEndCell.SetText("z99");
  x.CheckBoxTitle.SetChecked(true);
  x.EditTitle.SetText(SJ("売上表"));
  x.CheckBoxSheetName.SetChecked(false);
  x.EditSheetName.SetText("ignored");
  x.ComboBoxPageLayout.SetItemIndex(1);
  DM().SaveSettings();

  // The next start: the windows as they were created, the values from the registry.
  W().TabWidth = 0;
  DM().SessionFileDir = "";
  DM().SQLTabCnt = 0;
  x.EditFastRowPivotTable.SetText("4");
  x.EditFastColPivotTable.SetText("2");
  x.EditHinaEndCell.SetText("ap153");
  x.CheckBoxKoteiOut.SetChecked(false);
  x.EditTitle.SetText("");
  x.CheckBoxTitle.SetChecked(false);
  W().Memo_SQL->SetColor(0xFFFFFF);
  ASSERT_EQ(Reload(), "OK");
  DM().ApplySettings();
  EXPECT_EQ(W().TabWidth, 500);
  EXPECT_EQ(W().GridHeight, 222);
  EXPECT_EQ(DM().SessionFileDir, "/data/qmf/");
  EXPECT_EQ(ScheduleForm->LogFileDir, "/data/log/");
  EXPECT_EQ(DM().DataCount_Flg, 1);
  EXPECT_EQ(DM().SQLTabCnt, 8);
  EXPECT_TRUE(DM().SQLEofMark);
  // Not set in this test; it stays off while its neighbours SQLEofMark and SQLConditionLineNumber
  // are on, which would show a mix-up of value names.
  EXPECT_FALSE(DM().SQLEnterMark);
  EXPECT_TRUE(DM().SQLConditionLineNumber);
  EXPECT_EQ(DM().ScreenMode, 1);
  EXPECT_EQ(ScheduleForm->ScreenMode, 1);
  EXPECT_EQ(DM().LineBreak, "\r");
  EXPECT_EQ(DM().GpSumColor, 3);
  EXPECT_EQ(DM().SQLBackColor, 0x00FFEEDDu);
  EXPECT_EQ(W().Memo_SQL->Color(), 0x00FFEEDDu);
  EXPECT_EQ(W().Memo_SQL->TabCount(), 8);
  EXPECT_EQ(DM().TitleBackColorIndex, 36);
  EXPECT_EQ(x.EditFastRowPivotTable.Text(), "6");
  EXPECT_EQ(x.EditFastColPivotTable.Text(), "3");
  // The row number "6" lies under the column's name and the load crosses back, so the row box
  // shows 6 again. A change to one side alone would swap the rows and columns of stored settings.
  EXPECT_EQ(Excel().ReadString("PTDataFastCol"), "6");  // stored crossed
  EXPECT_TRUE(x.CheckBoxKoteiOut.Checked());
  EXPECT_EQ(x.EditHinaEndCell.Text(), "z99");
  EXPECT_TRUE(x.CheckBoxTitle.Checked());
  EXPECT_EQ(x.EditTitle.Text(), SJ("売上表"));
  EXPECT_EQ(ScheduleForm->ExcelDefaults.SheetName, "");  // saved empty while its box is off
  EXPECT_EQ(x.ComboBoxPageLayout.ItemIndex(), 1);
  EXPECT_TRUE(W().MemoDataCnt.Visible());
  // 168 leaves room for the row-count display that flag 1 switches on; with flag 0 the label
  // stands at 12.
  EXPECT_EQ(W().Label_ClickName.Left(), 168);
}

TEST_F(SettingsTest, EachValueIsStoredWithItsKind) {
  qm::ui::DialogScript quiet;
  ASSERT_EQ(DM().LoadSettings(), "OK");
  DM().SQLLineNumber = true;
  DM().SaveSettings();
  TRegistry& k = Key();
  const char* strings[] = {"QuarrymindDataDir", "ExcelSettingDataDir", "ExcelDataDir", "ScheduleDataDir", "LogFileDir"};
  for (const char* n : strings) {
    SCOPED_TRACE(n);
    EXPECT_NO_THROW(k.ReadString(n));
    // A value read as the other kind raises ERegistryException, which is how the test tells the
    // stored kind without looking at the file.
    EXPECT_THROW(k.ReadInteger(n), ERegistryException);
  }
  const char* integers[] = {"FormTop", "FormLeft", "FormHeight", "FormWidth", "TabWidth", "GridHeight",
                            "DefinitionBackColor", "SQLConditionEditFormFontColor", "DataCount_Flg", "SQLTabCnt",
                            "SQLConditionTabCnt", "XGASVGAMode", "EnKey", "SQLEnterMark", "SQLLineNumber",
                            "SQLConditionEofMark"};
  for (const char* n : integers) {
    SCOPED_TRACE(n);
    EXPECT_NO_THROW(k.ReadInteger(n));
    EXPECT_THROW(k.ReadString(n), ERegistryException);
  }
  EXPECT_EQ(k.ReadInteger("SQLLineNumber"), 1);  // a boolean is 0 or 1
  EXPECT_EQ(k.ReadInteger("SQLEnterMark"), 0);
  TRegistry& e = Excel();
  // In the Excel key these numbers and switches are stored as text, while the two Gp colours are
  // integers.
  for (const char* n : {"DataFastCol", "Title", "TitleBackColor", "PTPAGELAYOUT", "KCFLG", "StrKoteiFlg"}) {
    SCOPED_TRACE(n);
    EXPECT_NO_THROW(e.ReadString(n));
  }
  EXPECT_EQ(e.ReadInteger("GpSumColor"), 36);
  EXPECT_EQ(e.ReadInteger("GpAvgColor"), 40);
  EXPECT_FALSE(Key().ValueExists("INSTALLDIR"));  // never written
}

TEST_F(SettingsTest, DamagedValueIsReportedOnceAndFallsBackToItsDefault) {
  struct Case {
    const char* what;
    std::function<void(SettingsTest&)> damage;
    // The expected code follows the value and the kind of damage rather than the key alone:
    // TitleBackColor is in the Excel key yet gives the same PGM_210108 as the main key's values.
    const char* code;
    std::function<void(SettingsTest&)> check;
  } cases[] = {
      {"missing integer", [](SettingsTest& t) { t.Key().DeleteValue("SQLTabCnt"); }, "PGM_210108",
       [](SettingsTest& t) { EXPECT_EQ(t.DM().SQLTabCnt, 4); }},
      {"integer stored as text", [](SettingsTest& t) { t.Key().WriteString("FormWidth", "wide"); }, "PGM_210108",
       [](SettingsTest& t) { EXPECT_EQ(t.DM().FormWidth, t.W().Width()); }},
      {"boolean stored as text", [](SettingsTest& t) { t.Key().WriteString("SQLEofMark", "1"); }, "PGM_210108",
       [](SettingsTest& t) { EXPECT_FALSE(t.DM().SQLEofMark); }},
      {"folder stored as integer", [](SettingsTest& t) { t.Key().WriteInteger("ExcelDataDir", 3); }, "PGM_210108",
       [](SettingsTest&) { EXPECT_EQ(ScheduleForm->ExcelDataDir, UserDataFolder() + "ExcelDataFolder/"); }},
      {"empty layout index", [](SettingsTest& t) { t.Excel().WriteString("PTPAGELAYOUT", ""); }, "PGM_210110",
       [](SettingsTest& t) { EXPECT_EQ(t.DM().Settings.PTPAGELAYOUT, "0"); }},
      {"colour index that is no number", [](SettingsTest& t) { t.Excel().WriteString("TitleBackColor", "red"); },
       "PGM_210108", [](SettingsTest&) { EXPECT_EQ(ScheduleForm->ExcelDefaults.TitleBackColor, "15"); }},
      {"Excel text stored as integer", [](SettingsTest& t) { t.Excel().WriteInteger("TitleHold", 1); }, "PGM_210109",
       [](SettingsTest&) { EXPECT_EQ(ScheduleForm->ExcelDefaults.TitleHold, "FALSE"); }},
      {"extended list flag stored as integer", [](SettingsTest& t) { t.Excel().WriteInteger("KCFLG", 0); },
       "PGM_210138", [](SettingsTest& t) { EXPECT_EQ(t.DM().Settings.KCFLG, "FALSE"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      qm::ui::DialogScript quiet;
      // On the first round this writes the defaults; later rounds read the set repaired at the end
      // of the round before.
      ASSERT_EQ(Reload(), "OK");  // a complete key
      DM().SaveSettings();
    }
    c.damage(*this);
    {
      qm::ui::DialogScript script;
      // One answer only: a second box would find none and fail the test.
      script.Press(DialogButton::Ok);
      // A damaged value does not end the load: the result is still "OK" and the value gets its
      // default.
      EXPECT_EQ(Reload(), "OK");
      ASSERT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(script.Seen()[0].text, SJ("エクセル作成中にエラーが発生しました。：") + c.code);
      EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Confirmation);
    }
    c.check(*this);
    // Saved at close, the set is valid again.
    DM().ApplySettings();
    // The defaults were put on the controls by ApplySettings first, since the save reads part of
    // its values there.
    DM().SaveSettings();
    qm::ui::DialogScript quiet;
    EXPECT_EQ(Reload(), "OK");
  }
}

TEST_F(SettingsTest, OddButValidValues) {
  {
    qm::ui::DialogScript quiet;
    ASSERT_EQ(DM().LoadSettings(), "OK");
    DM().SaveSettings();
  }
  // 2 is no known line-break value; it is read as the line feed without a message, and the save
  // stores 0.
  Key().WriteInteger("EnKey", 2);
  // -1, the index of a list with nothing selected, is raised to "0" in PTREPLAYOUT.
  Excel().WriteString("PTREPORTFORMAT", "-1");
  Excel().DeleteValue("GpSumColor");  // written by an older version
  Excel().DeleteValue("GpAvgColor");
  Excel().DeleteValue("StrPatternFile");  // a missing text reads empty
  qm::ui::DialogScript quiet;
  ASSERT_EQ(Reload(), "OK");
  EXPECT_EQ(DM().LineBreak, "\n");
  EXPECT_EQ(DM().Settings.PTREPLAYOUT, "0");
  // Both colours may be absent without a message, unlike SQLTabCnt, whose absence is reported.
  EXPECT_EQ(DM().GpSumColor, 36);
  EXPECT_EQ(DM().GpAvgColor, 40);
  EXPECT_EQ(DM().Settings.PATTERNFILE, "");
  DM().SaveSettings();
  EXPECT_EQ(Key().ReadInteger("EnKey"), 0);
  EXPECT_EQ(Excel().ReadInteger("GpSumColor"), 36);
}

TEST_F(SettingsTest, SecondLoadOfARunDoesNotTouchTheRegistry) {
  qm::ui::DialogScript quiet;
  ASSERT_EQ(DM().LoadSettings(), "OK");
  // A load that read the registry would report the absent value and put SQLTabCnt back to 4.
  Key().DeleteValue("SQLTabCnt");
  DM().SQLTabCnt = 9;
  EXPECT_EQ(DM().LoadSettings(), "OK");
  EXPECT_EQ(DM().SQLTabCnt, 9);
}

TEST_F(SettingsTest, GeometryFromTheStoreIsKeptOnTheScreen) {
  {
    qm::ui::DialogScript quiet;
    ASSERT_EQ(DM().LoadSettings(), "OK");
  }
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // With a screen area of 1920 by 1080 starting at 0, the case past the edges stores left 1910 and
  // width 900, which would end at 2810; the applied window has to end at 1920 or before.
  struct Case {
    const char* what;
    int top, left, height, width, tabs, grid;
  } cases[] = {
      {"largest values", 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff},
      {"smallest values", INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {"zero size", 10, 10, 0, 0, 0, 0},
      {"far off to the left and top", -5000, -5000, 600, 800, 300, 200},
      {"past the right and bottom edges", area.height() - 10, area.width() - 10, 700, 900, 500, 300},
      {"larger than the screen", 0, 0, area.height() * 3, area.width() * 3, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Key().WriteInteger("FormTop", c.top);
    Key().WriteInteger("FormLeft", c.left);
    Key().WriteInteger("FormHeight", c.height);
    Key().WriteInteger("FormWidth", c.width);
    Key().WriteInteger("TabWidth", c.tabs);
    Key().WriteInteger("GridHeight", c.grid);
    {
      qm::ui::DialogScript quiet;
      ASSERT_EQ(Reload(), "OK");
      DM().ApplySettings();
    }
    EXPECT_GE(W().Left(), area.left());
    EXPECT_GE(W().Top(), area.top());
    EXPECT_GT(W().Width(), 0);
    EXPECT_GT(W().Height(), 0);
    EXPECT_LE(W().Left() + W().Width(), area.left() + area.width());
    EXPECT_LE(W().Top() + W().Height(), area.top() + area.height());
    EXPECT_GE(W().TabWidth, 3);
    EXPECT_LE(W().TabWidth, W().Width());
    EXPECT_GE(W().GridHeight, 50);
    // The lower bound of 50 wins when the window itself is less than 50 high, so the limit is the
    // larger of the two.
    EXPECT_LE(W().GridHeight, std::max(50, W().Height()));
  }
  // A position and size that fit are kept as they are.
  Key().WriteInteger("FormTop", 20);
  Key().WriteInteger("FormLeft", 30);
  Key().WriteInteger("FormHeight", 600);
  Key().WriteInteger("FormWidth", 900);
  qm::ui::DialogScript quiet;
  ASSERT_EQ(Reload(), "OK");
  DM().ApplySettings();
  // This needs a screen area that contains 930 by 620, since 30 + 900 and 20 + 600 are the
  // window's far edges.
  EXPECT_EQ(W().Left(), 30);
  EXPECT_EQ(W().Top(), 20);
  EXPECT_EQ(W().Width(), 900);
  EXPECT_EQ(W().Height(), 600);
}

// The window opens where it was closed, in each screen mode, start after start: its
// frame's corner where it was (the title bar is not lost at each start) and its size.
TEST_F(SettingsTest, TheWindowReopensWhereItWasClosed) {
  qm::ui::DialogScript quiet;
  ASSERT_EQ(DM().LoadSettings(), "OK");
  QWidget* window = W().Widget();
  auto settle = [] {
    // The window system answers show, move and resize through later events, and one round may post
    // more, so several rounds run.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode ? "SVGA" : "XGA");
    DM().ResetSettings(mode);
    DM().ApplySettings();
    window->show();
    settle();
    // Where the user put it.
    window->move(40 + 10 * mode, 60 + 10 * mode);
    window->resize(800 - 100 * mode, 560 - 50 * mode);
    settle();
    const QPoint corner = window->frameGeometry().topLeft();
    const QSize size = window->size();
    ASSERT_EQ(corner, QPoint(40 + 10 * mode, 60 + 10 * mode));
    // frameGeometry includes the title bar and borders, geometry does not. If the two corners were
    // equal, storing the wrong one would go unnoticed.
    ASSERT_NE(window->geometry().topLeft(), corner) << "the window has no frame";
    // A mistaken corner shifts the window by the height of the title bar at each start, so three
    // starts make the drift add up.
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(start);
      DM().SaveSettings();  // at the close
      window->hide();
      ASSERT_EQ(Reload(), "OK");
      DM().ApplySettings();
      window->show();
      settle();
      EXPECT_EQ(window->frameGeometry().topLeft(), corner);
      EXPECT_EQ(window->size(), size);
      EXPECT_EQ(DM().ScreenMode, mode);
    }
    window->hide();
  }
}

TEST_F(SettingsTest, SaveRemakesAKeyRemovedWhileRunning) {
  qm::ui::DialogScript quiet;
  ASSERT_EQ(DM().LoadSettings(), "OK");
  DM().SQLTabCnt = 6;
  DM().LineBreak = "\r";
  ExcelSettingForm->EditFastCol.SetText("9");
  TRegistry raw;
  raw.RootKey = HKEY_CURRENT_USER;
  raw.DeleteKey("\\SOFTWARE\\Quarrymind");
  // With the key removed, the save writes the running SQLTabCnt, 6, but EnKey and the Excel values
  // come out as first-run defaults: "\r" and "9" are not stored.
  DM().SaveSettings();
  EXPECT_EQ(Key().ReadInteger("SQLTabCnt"), 6);
  EXPECT_EQ(Key().ReadInteger("EnKey"), 0);
  EXPECT_EQ(Key().ReadString("QuarrymindDataDir"), UserDataFolder() + "QuarrymindDataFolder/");
  EXPECT_EQ(Excel().ReadString("DataFastCol"), "2");  // the first-run defaults
}

TEST_F(SettingsTest, KeyThatCannotBeOpenedEndsTheLoadWithErr) {
  // A file where the registry's folder should be: nothing can be stored.
  const std::string blocked = dir_ + "/blocked";
  { std::FILE* f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
  // A folder cannot be made below a regular file, so opening the key fails even for a user with
  // full rights.
  setenv("QUARRYMIND_REGISTRY_DIR", (blocked + "/sub").c_str(), 1);
  qm::ui::DialogScript script;
  script.Press(DialogButton::Ok);
  EXPECT_EQ(DM().LoadSettings(), "ERR");
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text.substr(0, SJ("エクセル作成中にエラーが発生しました。：PGM_2100").size()),
            SJ("エクセル作成中にエラーが発生しました。：PGM_2100"));
}

TEST(ExcelColorIndex, GivesThePaletteColours) {
  EXPECT_EQ(TDataModule_Quarrymind::ExcelColorIndexToColor(2), 0xFF000005u);  // window background
  EXPECT_EQ(TDataModule_Quarrymind::ExcelColorIndexToColor(15), 0x00C0C0C0u);  // silver
  // Colours have blue in the high byte, as TColor does: 0x0096FCFE is red FE, green FC, blue 96, a
  // light yellow.
  EXPECT_EQ(TDataModule_Quarrymind::ExcelColorIndexToColor(36), 0x0096FCFEu);
  EXPECT_EQ(TDataModule_Quarrymind::ExcelColorIndexToColor(20), 0x00000000u);
}

}  // namespace

namespace {

TEST_F(SettingsTest, ApplyPutsTheExcelDefaultsOnTheExcelWindow) {
  {
    qm::ui::DialogScript quiet;
    ASSERT_EQ(DM().LoadSettings(), "OK");
  }
  // References to the live settings, changed directly here without a registry round trip;
  // ApplySettings reads them afresh at each call.
  TExcelDefaults& ed = ScheduleForm->ExcelDefaults;
  SessionSettings& ss = DM().Settings;
  TExcelSettingForm& x = *ExcelSettingForm;
  ed.KoumokuName = "false";  // only exactly "FALSE" unchecks
  ed.Title = "true";         // only exactly "TRUE" checks
  ed.TitleName = "T";
  ss.KOTEIFLG = "true";      // upper-cased first
  ss.KOTEIHINACELL = "c9";
  ss.KCFLG = "FALSE";
  ss.PTPAGELAYOUT = "x";     // not a number: index 0
  ss.KCBKEY = "-1";
  ed.TitleBackColor = "2";
  DM().ApplySettings();
  // The fixed form has no item-name row: its switch turns the item-name switch off.
  EXPECT_FALSE(x.CheckBoxKoumokuName.Checked());
  EXPECT_FALSE(x.CheckBoxTitle.Checked());
  // The name "T" is dropped because "true" leaves the title box unchecked.
  EXPECT_EQ(x.EditTitle.Text(), "");
  EXPECT_TRUE(x.CheckBoxKoteiOut.Checked());
  EXPECT_EQ(x.EditHinaEndCell.Text(), "c9");  // kept: the fixed-form report is on
  EXPECT_EQ(x.ComboBoxPageLayout.ItemIndex(), 0);
  // The negative index is corrected in the settings themselves, not only on the control.
  EXPECT_EQ(ss.KCBKEY, "0");
  EXPECT_EQ(DM().TitleBackColorIndex, 2);
  ss.KOTEIFLG = "FALSE";
  DM().ApplySettings();
  // "false" does check this box; above it was off only because KOTEIFLG was on.
  EXPECT_TRUE(x.CheckBoxKoumokuName.Checked());
  EXPECT_FALSE(x.CheckBoxKoteiOut.Checked());
  // The row-count display follows DataCount_Flg.
  DM().DataCount_Flg = 0;
  DM().ApplySettings();
  EXPECT_FALSE(W().MemoDataCnt.Visible());
  EXPECT_FALSE(W().Label_DataCnt.Visible());
  EXPECT_EQ(W().Label_ClickName.Left(), 12);
  EXPECT_EQ(W().EditTblViewName.Left(), 116);
}

}  // namespace
