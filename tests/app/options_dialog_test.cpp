// Screen modes, layouts and the options dialog with its folder picker: the exact
// geometries of both modes, resets, Cancel putting everything back, every control
// reaching its setting, the tab-width rules and the folder rules.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "options_support.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/KeyPress.h"

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;

namespace {

// The order is top, left, height, width, not the left, top, width, height of SetBounds:
// SetBounds(40, 30, 900, 650) is checked further down as {30, 40, 650, 900}. The tables fill these
// fields by position, so reordering them would silently swap the numbers.
struct Geometry {
  int top, left, height, width;
};

// The checks are EXPECTs, so one wrong edge does not hide the others. The trace carries the
// window's name into each failure, because the line reported is the one in this helper.
void ExpectGeometry(const TForm& f, const Geometry& g, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(f.Top(), g.top);
  EXPECT_EQ(f.Left(), g.left);
  EXPECT_EQ(f.Height(), g.height);
  EXPECT_EQ(f.Width(), g.width);
}

// Both modes run on the same windows, one after the other, so mode 1 is checked on forms that
// still carry the geometry of mode 0.
TEST_F(OptionsTest, BothModesPutTheirGeometryOnEveryWindow) {
  struct Mode {
    int mode;
    Geometry main;
    int tabWidth, gridHeight;
    Geometry excel;
    // The widths are those of grid columns 1 to 4: index c belongs to ColWidth(c + 1), and column
    // 0 is not checked.
    int item[4], pivot[4], excelOut, excelCancel;
    Geometry err;
    int errCol3, errClose;
    Geometry condition;
    int conditionOk, conditionCancel;
    // One geometry serves two windows: the schedule window and the run-log viewer are both
    // compared with it.
    Geometry schedule;
  } modes[] = {
      {0, {18, 23, 715, 983}, 717, 340, {15, 27, 698, 980}, {189, 231, 72, 400}, {189, 231, 237, 237}, 315, 590,
       {17, 37, 711, 965}, 772, 422, {42, 21, 655, 984}, 353, 556, {54, 15, 640, 1000}},
      {1, {9, 6, 552, 787}, 594, 273, {6, 14, 535, 784}, {148, 158, 68, 324}, {154, 181, 181, 181}, 217, 492,
       {11, 14, 538, 770}, 577, 325, {9, 7, 529, 790}, 256, 459, {9, 6, 556, 760}},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    // The reset chooses the mode's values and must come before anything that places windows. The
    // schedule window and the run-log viewer get no layout call of their own here, so their
    // geometry has to come out of these calls as well.
    DM().ResetSettings(m.mode);
    DM().ApplySettings();
    DM().LayoutExcelSettingForm();
    DM().LayoutErrSourceForm();
    DM().LayoutSQLConditionEditForm();
    EXPECT_EQ(DM().ScreenMode, m.mode);
    // The schedule form has a ScreenMode member too, and it has to agree with the data module's
    // after a reset.
    EXPECT_EQ(ScheduleForm->ScreenMode, m.mode);
    ExpectGeometry(W(), m.main, "main window");
    EXPECT_EQ(W().PanelSQL.Width(), m.tabWidth);
    EXPECT_EQ(W().PanelGrid.Height(), m.gridHeight);
    TExcelSettingForm& x = *ExcelSettingForm;
    ExpectGeometry(x, m.excel, "Excel settings");
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(x.StringGrid_ExcelSet_Col.ColWidth(c + 1), m.item[c]) << "item column " << c + 1;
      EXPECT_EQ(x.StringGrid_PivotSet_Col.ColWidth(c + 1), m.pivot[c]) << "pivot column " << c + 1;
    }
    EXPECT_EQ(x.Button_Excel_Out.Left(), m.excelOut);
    EXPECT_EQ(x.Button_Cancel.Left(), m.excelCancel);
    ExpectGeometry(*ErrSourceForm, m.err, "compile-error viewer");
    EXPECT_EQ(ErrSourceForm->StringGrid_ErrPosition.ColWidth(3), m.errCol3);
    EXPECT_EQ(ErrSourceForm->Button_Close.Left(), m.errClose);
    ExpectGeometry(C(), m.condition, "condition editor");
    EXPECT_EQ(C().Button_OK.Left(), m.conditionOk);
    EXPECT_EQ(C().Button_Cancel.Left(), m.conditionCancel);
    ExpectGeometry(*ScheduleForm, m.schedule, "schedule window");
    ExpectGeometry(*LogShowForm, m.schedule, "run-log viewer");
  }
}

TEST_F(OptionsTest, ExcelGridHeadersFollowTheFixedFormSwitchInBothModes) {
  struct Case {
    int mode;
    bool fixed;
    const char* third;  // centred for the column's width
  } cases[] = {{0, true, "      セル"}, {0, false, "    項目幅"}, {1, true, "     セル"}, {1, false, "    項目幅"}};
  TExcelSettingForm& x = *ExcelSettingForm;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.fixed ? " fixed" : " list"));
    // The mode is set directly, without a reset, so the header texts must follow from ScreenMode
    // and the check box alone. Both are in place before the layout call, whose result is read
    // right after it.
    DM().ScreenMode = c.mode;
    x.CheckBoxKoteiOut.SetChecked(c.fixed);
    DM().LayoutExcelSettingForm();
    // This header is compared with its leading spaces, since the padding is the centring: "セル" has
    // six in mode 0 and five in mode 1, while "項目幅" has four in both. The other headers are
    // trimmed, so only their words count.
    EXPECT_EQ(x.StringGrid_ExcelSet_Col.Cells[3][0].str(), qm::rtl::Utf8ToCp932(c.third));
    EXPECT_EQ(Trim(x.StringGrid_ExcelSet_Col.Cells[1][0].str()), SJ("物理項目名"));
    EXPECT_EQ(Trim(x.StringGrid_ExcelSet_Col.Cells[4][0].str()), SJ("Excel項目セッティング"));
    EXPECT_EQ(Trim(x.StringGrid_PivotSet_Col.Cells[3][0].str()), SJ("フィールドの種類"));
    EXPECT_EQ(Trim(x.StringGrid_PivotSet_Col.Cells[4][0].str()), SJ("集計の方法"));
  }
}

TEST_F(OptionsTest, ResetRestoresTheModeDefaultsAndWritesTheFoldersAtOnce) {
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // The false means that a missing key is not created, so the test relies on the key being there
    // already.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", false));
    // A decoy: a default folder built from INSTALLDIR would now start with /opt/qm/ and fail the
    // comparisons with the user's data folder below.
    reg.WriteString("INSTALLDIR", "/opt/qm/");
  }
  ScheduleForm->ExcelDataDir = "/data/excel/";
  // These four values are moved off their defaults first, so a reset that skipped one would show:
  // the tab count has to go from 7 to 4, and the row-count flag from 1 to 0.
  DM().SQLBackColor = 0x123456;
  DM().SQLTabCnt = 7;
  DM().SQLLineNumber = true;
  DM().DataCount_Flg = 1;
  DM().ResetSettings(1);
  EXPECT_EQ(DM().SQLBackColor, 0xFFFFFFu);
  EXPECT_EQ(DM().SQLFontColor, 0u);
  EXPECT_EQ(DM().SQLTabCnt, 4);
  EXPECT_EQ(DM().SQLConditionTabCnt, 4);
  EXPECT_FALSE(DM().SQLLineNumber);
  EXPECT_EQ(DM().DataCount_Flg, 0);
  // The defaults under the user's data folder, made when missing (not under INSTALLDIR).
  const AnsiString data = UserDataFolder();
  EXPECT_EQ(DM().SessionFileDir, data + "QuarrymindDataFolder/");
  EXPECT_EQ(ScheduleForm->LogFileDir, data + "LogDataFolder/");
  EXPECT_TRUE(DirectoryExists(data + "LogDataFolder/"));
  EXPECT_EQ(ScheduleForm->ExcelDataDir, "/data/excel/");  // left alone
  // SaveSettings has not been called, so the folders found here were written by ResetSettings
  // itself.
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(reg.ReadString("QuarrymindDataDir"), data + "QuarrymindDataFolder/");
  EXPECT_EQ(reg.ReadString("ExcelSettingDataDir"), data + "ExcelSettingDataFolder/");
  EXPECT_EQ(reg.ReadString("ScheduleDataDir"), data + "ScheduleDataFolder/");
  EXPECT_EQ(reg.ReadString("LogFileDir"), data + "LogDataFolder/");
}

TEST_F(OptionsTest, FreshStoreOpensQuietlyWithTheConditionEditorsOwnColours) {
  // The fixture's load was a first run: its folders exist, so the first open names none.
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", false));
    // The stored first-run folder goes into the form, so that opening the dialog checks that one
    // and not the log folder the fixture uses.
    ScheduleForm->LogFileDir = reg.ReadString("LogFileDir");
    EXPECT_EQ(reg.ReadInteger("SQLConditionEditFormBackColor"), 0xFFFFFF);
    EXPECT_EQ(reg.ReadInteger("SQLConditionEditFormFontColor"), 0);
  }
  // No answer is queued; the script is there to record. An empty Seen() after the open means that
  // no message came up.
  qm::ui::DialogScript quiet;
  ShowOptions();
  EXPECT_TRUE(quiet.Seen().empty());
  EXPECT_EQ(ScheduleForm->LogFileDir, UserDataFolder() + "LogDataFolder/");
  EXPECT_EQ(O().SQLConditionEditForm_Back_Color.BackColor(), 0xFFFFFFu);
  EXPECT_EQ(O().SQLConditionEditForm_Char_Color.TextColor(), 0u);
  EXPECT_EQ(C().WhereMemo->Color(), 0xFFFFFFu);
  EXPECT_EQ(C().WhereMemo->Font().Color, 0u);
  // Saved at close as they are, so the next start keeps them.
  DM().SaveSettings();
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(reg.ReadInteger("SQLConditionEditFormBackColor"), 0xFFFFFF);
}

TEST_F(OptionsTest, CancelAfterAResetRestoresTheSnapshot) {
  // A state of the user's own, applied.
  W().SetBounds(40, 30, 900, 650);
  W().TabWidth = 600;
  W().GridHeight = 250;
  // The same bounds go to the window and to the data module's fields, so both agree when the
  // dialog opens and Cancel has one state to return to.
  DM().FormLeft = 40, DM().FormTop = 30, DM().FormWidth = 900, DM().FormHeight = 650;
  DM().SQLBackColor = 0x102030;
  DM().SQLFontColor = 0x0000FF;
  DM().SQLConditionEditFormBackColor = 0x00FFFF;
  DM().SQLTabCnt = 6;
  DM().SQLConditionTabCnt = 2;
  DM().SQLEofMark = true;
  DM().SQLConditionLineNumber = true;
  DM().DataCount_Flg = 1;
  DM().ApplySettings();
  // The sizes are read back after ApplySettings and not taken to be 600 and 250, because Cancel
  // has to restore what was really on the screen.
  const int tab = W().PanelSQL.Width(), grid = W().PanelGrid.Height();
  const AnsiString folder = ScheduleForm->LogFileDir;

  ShowOptions();
  // The reset button works at once, without OK: the main window takes the mode 1 geometry and the
  // SQL pane turns white while the dialog is still open. That is why Cancel has real work to undo.
  O().Button_SVGA_Set.Click();
  ExpectGeometry(W(), {9, 6, 552, 787}, "after the reset");
  EXPECT_EQ(W().Memo_SQL->Color(), 0xFFFFFFu);
  EXPECT_EQ(O().Edit_SQL_TabCount.Text(), "4");
  // This must be back at 0 once the click returns, and the same is checked after Cancel, so
  // neither path may leave a layout marked as running.
  EXPECT_EQ(DM().LayoutInProgress, 0);
  O().Button_Cancel.Click();

  ExpectGeometry(W(), {30, 40, 650, 900}, "after Cancel");
  EXPECT_EQ(W().PanelSQL.Width(), tab);
  EXPECT_EQ(W().PanelGrid.Height(), grid);
  EXPECT_EQ(W().Memo_SQL->Color(), 0x102030u);
  EXPECT_EQ(W().Memo_SQL->Font().Color, 0x0000FFu);
  EXPECT_EQ(C().WhereMemo->Color(), 0x00FFFFu);
  EXPECT_EQ(W().Memo_SQL->TabCount(), 6);
  EXPECT_EQ(C().SelectFromMemo->TabCount(), 2);
  EXPECT_TRUE(W().Memo_SQL->ShowEOF());
  EXPECT_TRUE(C().WhereMemo->ShowLineNumber());
  EXPECT_TRUE(W().MemoDataCnt.Visible());
  // 168 is the label's place with the count box shown; with the box hidden it stands at 12. The
  // restored row-count flag therefore has to move the controls too.
  EXPECT_EQ(W().Label_ClickName.Left(), 168);
  EXPECT_EQ(DM().ScreenMode, 0);
  EXPECT_EQ(ScheduleForm->LogFileDir, folder);
  EXPECT_EQ(DM().LayoutInProgress, 0);

  // A reset followed by OK keeps the reset values.
  ShowOptions();
  // Cancel had brought the tab count back to 6, so the 4 expected after OK can only come from this
  // second reset.
  O().Button_SVGA_Set.Click();
  O().Button_Ok.Click();
  EXPECT_EQ(DM().ScreenMode, 1);
  EXPECT_EQ(W().Memo_SQL->TabCount(), 4);
  ExpectGeometry(W(), {9, 6, 552, 787}, "after OK");
}

TEST_F(OptionsTest, EveryCheckBoxAndColourButtonReachesItsSetting) {
  ShowOptions();
  // Each row ties a check box to its flag in the data module, through a member pointer, and to
  // what the editors show. A new option needs one row here.
  struct Check {
    TCheckBox& box;
    bool TDataModule_Quarrymind::*field;
    // A callable and not a value, so that the pane is read after OK. The rows for the condition
    // editor ask both of its memos, and one left behind fails the row.
    std::function<bool()> pane;
  } checks[] = {
      {O().CheckBox_Memo_SQL_Return, &TDataModule_Quarrymind::SQLEnterMark, [&] { return W().Memo_SQL->ShowCR(); }},
      {O().CheckBox_Memo_SQL_EOF, &TDataModule_Quarrymind::SQLEofMark, [&] { return W().Memo_SQL->ShowEOF(); }},
      {O().CheckBox_SQL_LineNo, &TDataModule_Quarrymind::SQLLineNumber,
       [&] { return W().Memo_SQL->ShowLineNumber(); }},
      {O().CheckBox_SQLConEdit_Return, &TDataModule_Quarrymind::SQLConditionEnterMark,
       [&] { return C().SelectFromMemo->ShowCR() && C().WhereMemo->ShowCR(); }},
      {O().CheckBox_SQLCondEditForm_EOF, &TDataModule_Quarrymind::SQLConditionEofMark,
       [&] { return C().SelectFromMemo->ShowEOF() && C().WhereMemo->ShowEOF(); }},
      {O().CheckBox_SQLConEdit_LineNo, &TDataModule_Quarrymind::SQLConditionLineNumber,
       [&] { return C().SelectFromMemo->ShowLineNumber() && C().WhereMemo->ShowLineNumber(); }},
  };
  for (Check& c : checks) c.box.SetChecked(true);
  struct Colour {
    TButton& button;
    TColor TDataModule_Quarrymind::*field;
    std::function<TColor()> pane;
  } colours[] = {
      {O().Button_Back_Color, &TDataModule_Quarrymind::DefinitionBackColor, [&] { return W().Memo_Definition->Color(); }},
      {O().Button_Char_Color, &TDataModule_Quarrymind::DefinitionFontColor,
       [&] { return W().Memo_Definition->Font().Color; }},
      {O().Button_Source_Back_Color, &TDataModule_Quarrymind::SourceBackColor, [&] { return W().Memo_Source->Color(); }},
      {O().Button_Source_Char_Color, &TDataModule_Quarrymind::SourceFontColor,
       [&] { return W().Memo_Source->Font().Color; }},
      {O().Button_SQL_Back_Color, &TDataModule_Quarrymind::SQLBackColor, [&] { return W().Memo_SQL->Color(); }},
      {O().Button_SQL_Char_Color, &TDataModule_Quarrymind::SQLFontColor, [&] { return W().Memo_SQL->Font().Color; }},
      {O().Button_ErrSourceForm_Back_Color, &TDataModule_Quarrymind::ErrSourceFormBackColor,
       [&] { return ErrSourceForm->Memo_ErrSourceData.Color(); }},
      {O().Button_ErrSurceForm_Char_Color, &TDataModule_Quarrymind::ErrSourceFormFontColor,
       [&] { return ErrSourceForm->Memo_ErrSourceData.Font().Color; }},
      {O().Button_SQLConditionEditForm_Back_Color, &TDataModule_Quarrymind::SQLConditionEditFormBackColor,
       [&] { return C().WhereMemo->Color(); }},
      {O().Button_SQLConditionEditForm_Char_Color, &TDataModule_Quarrymind::SQLConditionEditFormFontColor,
       [&] { return C().SelectFromMemo->Font().Color; }},
  };
  {
    qm::ui::DialogScript script;
    // Each button gets a colour of its own, 0x010203, then 0x040506, up to 0x1C1D1E for the tenth,
    // so two buttons wired crosswise would be noticed.
    TColor c = 0x010203;
    for (Colour& k : colours) {
      // The answer has to be queued before the click, because the colour dialog opens and is
      // answered inside Click.
      script.Then(DialogAnswer::ChooseColor(c));
      k.button.Click();
      c += 0x030303;
    }
    // Nothing reaches the panes before OK.
    EXPECT_EQ(W().Memo_SQL->Color(), 0xFFFFFFu);
    O().Button_Ok.Click();
  }
  for (Check& c : checks) {
    SCOPED_TRACE(c.box.Caption());
    EXPECT_TRUE(DM().*c.field);
    EXPECT_TRUE(c.pane());
  }
  // The same sequence starts again and the rows are walked in the same order, so each row meets
  // the colour its button was given.
  TColor expected = 0x010203;
  for (Colour& k : colours) {
    SCOPED_TRACE(k.button.Name);
    EXPECT_EQ(DM().*k.field, expected);
    EXPECT_EQ(k.pane(), expected);
    expected += 0x030303;
  }
}

TEST_F(OptionsTest, ColourCancelledOrDialogCancelledChangesNothing) {
  ShowOptions();
  {
    qm::ui::DialogScript script;
    script.Then(DialogAnswer::Cancel());
    O().Button_SQL_Back_Color.Click();
    EXPECT_EQ(script.Seen().at(0).color, 0xFFFFFFu);  // opened at the sample's colour
  }
  EXPECT_EQ(O().SQL_Back_Color.BackColor(), 0xFFFFFFu);
  {
    qm::ui::DialogScript script;
    script.Then(DialogAnswer::ChooseColor(0x00FF00));
    O().Button_SQL_Back_Color.Click();
  }
  EXPECT_EQ(O().SQL_Char_Color.BackColor(), 0x00FF00u);  // the twin follows
  // The samples are green by now, but a chosen colour waits for OK, so both the pane and the
  // setting must still be white.
  O().Button_Cancel.Click();
  EXPECT_EQ(W().Memo_SQL->Color(), 0xFFFFFFu);
  EXPECT_EQ(DM().SQLBackColor, 0xFFFFFFu);
}

TEST_F(OptionsTest, TabWidthsTakeDigitsClampedToOneToEight) {
  // An empty box means the default 4 and is not clamped like a number: "0" becomes 1, while "9"
  // and "12" both become 8.
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"", 4}, {"0", 1}, {"1", 1}, {"3", 3}, {"8", 8}, {"9", 8}, {"12", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    ShowOptions();
    O().Edit_SQL_TabCount.SetText(c.text);
    O().Edit_SQLConditionEditTabCount.SetText(c.text);
    O().Button_Ok.Click();
    EXPECT_EQ(DM().SQLTabCnt, c.count);
    EXPECT_EQ(DM().SQLConditionTabCnt, c.count);
    EXPECT_EQ(W().Memo_SQL->TabCount(), c.count);
    EXPECT_EQ(C().WhereMemo->TabCount(), c.count);
  }
  // Typed keys: digits and Backspace only.
  for (char key : {'7', '\b'}) EXPECT_TRUE(qm::ui::PressKey(O().Edit_SQL_TabCount, key)) << int(key);
  // PressKey gives false when the key does not get through to the box. The minus sign, the point
  // and the space are refused just like a letter.
  for (char key : {'a', '-', '.', ' '}) EXPECT_FALSE(qm::ui::PressKey(O().Edit_SQLConditionEditTabCount, key)) << key;
  // Delete still edits the box (it types no character).
  O().Edit_SQL_TabCount.SetText("12");
  auto* line = static_cast<QLineEdit*>(O().Edit_SQL_TabCount.Widget());
  // With the cursor at the start, Delete takes the "1" out of "12" and leaves "2".
  line->setCursorPosition(0);
  // The event carries the character 0x7F as its text, so a filter that looked at the text alone
  // would refuse it as a non-digit.
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
  QApplication::sendEvent(line, &del);
  EXPECT_EQ(O().Edit_SQL_TabCount.Text(), "2");
  // An emptied box that loses the focus shows 4 again.
  O().Edit_SQL_TabCount.SetText("");
  // The exit handler is called directly, so the check does not depend on the focus really moving.
  O().Edit_SQL_TabCountExit(nullptr);
  EXPECT_EQ(O().Edit_SQL_TabCount.Text(), "4");
}

TEST_F(OptionsTest, ABadTabWidthIsRefusedAndNothingIsApplied) {
  // One character that is no digit is enough for a refusal, even the leading space of " 3".
  // Numbers out of range, such as "12", are clamped instead.
  for (const char* bad : {"a", "-1", "1a", " 3"}) {
    SCOPED_TRACE(bad);
    ShowOptions();
    // Two valid changes stand beside the bad box. Both must stay unapplied, which shows that the
    // tab widths are checked before any setting is written.
    O().CheckBox_SQL_LineNo.SetChecked(true);
    O().ComboBox_DataCntFlg.SetItemIndex(1);
    O().Edit_SQLConditionEditTabCount.SetText(bad);
    {
      qm::ui::DialogScript script;
      script.Press(DialogButton::Ok);
      O().Button_Ok.Click();
      // An ASSERT, because the next line indexes the first message; it also pins that one bad box
      // gives one message.
      ASSERT_EQ(script.Seen().size(), 1u);
      EXPECT_EQ(script.Seen()[0].text, SJ("タブ数には1から8までの数字を入力してください。"));
    }
    EXPECT_FALSE(DM().SQLLineNumber);
    EXPECT_EQ(DM().DataCount_Flg, 0);
    EXPECT_FALSE(W().MemoDataCnt.Visible());
    // Cancel ends the round, so the next bad text starts from unchanged settings.
    O().Button_Cancel.Click();
  }
}

TEST_F(OptionsTest, DigitKeyFilter) {
  struct Case {
    char key, result;
  } cases[] = {{'7', '7'}, {'0', '0'}, {'9', '9'}, {'\b', '\b'}, {'a', 0}, {'-', 0}, {'.', 0}, {'\r', 0}};
  for (const Case& c : cases) {
    // The filter takes the key by reference and also returns it, so both results are checked on a
    // copy. A refused key becomes 0: '7' stays '7', 'a' turns into 0, and so does Enter.
    char key = c.key;
    EXPECT_EQ(TDataModule_Quarrymind::DigitKeyFilter(key), c.result) << int(c.key);
    EXPECT_EQ(key, c.result);
  }
}

TEST_F(OptionsTest, EnterAppliesAndEscCancelsFromAnyBox) {
  TControl* boxes[] = {&O().ComboBox_DataCntFlg, &O().Edit_SQL_TabCount, &O().Edit_SQLConditionEditTabCount,
                       &O().CheckBox_Memo_SQL_Return, &O().CheckBox_SQLConEdit_LineNo};
  for (TControl* box : boxes) {
    SCOPED_TRACE(box->Name);
    ShowOptions();
    O().Edit_SQL_TabCount.SetText("5");
    // Esc goes first, while the setting is still 4: the typed 5 must be dropped. The dialog is
    // then opened again and Enter must bring the 5 through.
    EXPECT_FALSE(qm::ui::PressKey(*box, 27));
    EXPECT_EQ(DM().SQLTabCnt, 4);
    ShowOptions();
    O().Edit_SQL_TabCount.SetText("5");
    EXPECT_FALSE(qm::ui::PressKey(*box, 13));
    EXPECT_EQ(DM().SQLTabCnt, 5);
    // Put back to 4, since the Esc check for the next box expects it.
    DM().SQLTabCnt = 4;
  }
}

TEST_F(OptionsTest, RowCountChoiceShowsAndHidesTheCountBox) {
  // The second line is there to show that only the first is emptied when the count is switched on.
  W().MemoDataCnt.SetText("12\nrest");
  ShowOptions();
  O().ComboBox_DataCntFlg.SetItemIndex(1);
  O().Button_Ok.Click();
  EXPECT_EQ(DM().DataCount_Flg, 1);
  EXPECT_TRUE(W().MemoDataCnt.Visible());
  EXPECT_TRUE(W().Label_DataCnt.Visible());
  // Showing the box moves both controls right by 156: the label from 12 to 168 and the edit box
  // from 116 to 272.
  EXPECT_EQ(W().Label_ClickName.Left(), 168);
  EXPECT_EQ(W().EditTblViewName.Left(), 272);
  EXPECT_EQ(W().MemoDataCnt.Text(), "\nrest");  // the first line emptied on the change
  EXPECT_EQ(DM().ResultRowCount, -1);
  // A typed text naming neither item is -1: shown, and the count box is not emptied.
  W().MemoDataCnt.SetText("7");
  ShowOptions();
  O().ComboBox_DataCntFlg.SetText(SJ("たぶん"));
  O().Button_Ok.Click();
  // Only 0 hides the box; 1 and -1 both show it. The step here is from 1 to -1, and the "7" has to
  // survive it.
  EXPECT_EQ(DM().DataCount_Flg, -1);
  EXPECT_TRUE(W().MemoDataCnt.Visible());
  EXPECT_EQ(W().MemoDataCnt.Text(), "7");
  ShowOptions();
  O().ComboBox_DataCntFlg.SetItemIndex(0);
  O().Button_Ok.Click();
  EXPECT_FALSE(W().MemoDataCnt.Visible());
  EXPECT_EQ(W().Label_ClickName.Left(), 12);
  EXPECT_EQ(W().EditTblViewName.Left(), 116);
}

TEST_F(OptionsTest, TheLogFolderThroughThePickerAndBackOnCancel) {
  const std::string sub = dir_ + "/picked";
  mkdir(sub.c_str(), 0700);
  ShowOptions();
  // The setting keeps its closing slash, while the box shows the folder without it; hence the last
  // character is cut off.
  EXPECT_EQ(O().Edit_LogDir.Text(), AnsiString(logDir_.substr(0, logDir_.size() - 1)));
  // Queued before the click, because the picker runs its own event loop inside Click. The timer
  // fires in that loop and works the open picker.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(P().Edit1.Text(), AnsiString(logDir_.substr(0, logDir_.size() - 1)));
    ASSERT_TRUE(P().DirectoryListBox1.SetDirectory(sub));
    EXPECT_EQ(P().Edit1.Text(), AnsiString(sub));
    P().Button_OK.Click();
  });
  O().Button_LogPath.Click();
  // The picker's OK changes the setting at once, before the options dialog is confirmed, so Cancel
  // below has to put the old folder back.
  EXPECT_EQ(ScheduleForm->LogFileDir, sub + "/");
  EXPECT_EQ(O().Edit_LogDir.Text(), sub + "/");
  O().Button_Cancel.Click();
  EXPECT_EQ(ScheduleForm->LogFileDir, logDir_);
}

TEST_F(OptionsTest, MissingFoldersAreNamedAndNothingIsCreated) {
  const std::string gone = dir_ + "/gone/";
  ScheduleForm->LogFileDir = gone;
  {
    qm::ui::DialogScript script;
    // The message comes up while the dialog is opening, so its answer must be waiting before
    // ShowOptions.
    script.Press(DialogButton::Ok);
    ShowOptions();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("フォルダが見つかりません：") + gone);
  }
  // The home folder only stands in while the dialog is open. Cancel brings back the missing path
  // exactly as it was, without creating it.
  EXPECT_EQ(ScheduleForm->LogFileDir, HomeFolder());
  EXPECT_FALSE(DirectoryExists(gone));
  O().Button_Cancel.Click();
  EXPECT_EQ(ScheduleForm->LogFileDir, gone);
  // Nothing was created on the way.
  EXPECT_FALSE(DirectoryExists(gone));
}

TEST_F(OptionsTest, FolderPickerResults) {
  const std::string sub = dir_ + "/a b";
  mkdir(sub.c_str(), 0700);
  // The start folder comes both with and without a closing slash and must open at the same place.
  // A picked folder gains one slash, but the root stays "/" and does not become "//".
  struct Case {
    const char* what;
    std::string start, pick;
    bool ok;
    std::string result;
  } cases[] = {
      {"OK on a folder", sub, sub, true, sub + "/"},
      {"OK on the root", sub, "/", true, "/"},
      {"Cancel", sub + "/", dir_, false, sub + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SelectedPath is input and output in one: the start folder before FormShow, the folder
    // browsed to while the picker is open, and the result once a button is clicked.
    P().SelectedPath = c.start;
    P().FormShow(nullptr);
    EXPECT_EQ(P().StartPath, sub);
    ASSERT_TRUE(P().DirectoryListBox1.SetDirectory(c.pick));
    EXPECT_EQ(P().SelectedPath, c.pick);
    (c.ok ? P().Button_OK : P().Button_Cancel).Click();
    EXPECT_EQ(P().SelectedPath, c.result);
  }
  // A missing folder is named; the picker opens at the home folder, and Cancel returns it.
  {
    qm::ui::DialogScript script;
    script.Press(DialogButton::Ok);
    P().SelectedPath = dir_ + "/none/";
    P().FormShow(nullptr);
    EXPECT_EQ(script.Seen().at(0).text, SJ("フォルダが見つかりません：") + dir_ + "/none/");
  }
  const AnsiString home = HomeFolder();
  // StartPath has no closing slash but the home folder does, so one is added for the comparison.
  EXPECT_EQ(P().StartPath + "/", home);
  P().Button_Cancel.Click();
  EXPECT_EQ(P().SelectedPath, home);
  // A folder removed while the picker is open is refused and the picker stays.
  const std::string doomed = dir_ + "/doomed";
  mkdir(doomed.c_str(), 0700);
  P().SelectedPath = doomed;
  P().FormShow(nullptr);
  // The folder goes after FormShow has accepted it, so only the check made by OK can notice.
  rmdir(doomed.c_str());
  qm::ui::DialogScript script;
  script.Press(DialogButton::Ok);
  P().Button_OK.Click();
  EXPECT_EQ(script.Seen().at(0).text, SJ("フォルダが見つかりません：") + doomed);
  // Still without a closing slash: an accepted OK would have added one, so the refusal came before
  // the result was made.
  EXPECT_EQ(P().SelectedPath, doomed);
}

TEST_F(OptionsTest, SettingsSurviveARestartThroughTheRegistry) {
  ShowOptions();
  // The reset has to come before the edits, because it puts the boxes back to their defaults and
  // would turn the 6 below into 4 again.
  O().Button_SVGA_Set.Click();
  O().Edit_SQL_TabCount.SetText("6");
  O().Edit_SQLConditionEditTabCount.SetText("2");
  O().CheckBox_Memo_SQL_EOF.SetChecked(true);
  O().CheckBox_SQLConEdit_Return.SetChecked(true);
  O().ComboBox_DataCntFlg.SetItemIndex(1);
  {
    qm::ui::DialogScript script;
    // The answers are used in the order queued: the first colour goes to the source pane's
    // background, the second to the condition editor's text.
    script.Then(DialogAnswer::ChooseColor(0x336699)).Then(DialogAnswer::ChooseColor(0x00AA00));
    O().Button_Source_Back_Color.Click();
    O().Button_SQLConditionEditForm_Char_Color.Click();
  }
  O().Button_Ok.Click();
  DM().SaveSettings();
  // The next start: everything in memory forgotten, then loaded and applied again.
  DM().SQLTabCnt = DM().SQLConditionTabCnt = DM().DataCount_Flg = DM().ScreenMode = 0;
  DM().SQLEofMark = DM().SQLConditionEnterMark = false;
  DM().SourceBackColor = DM().SQLConditionEditFormFontColor = 0;
  // The window is moved away as well, so the mode 1 geometry checked below has to come from the
  // stored settings.
  W().SetBounds(0, 0, 1000, 700);
  DM().SettingsLoaded = false;
  {
    // No answer is queued, as loading the stored settings should ask nothing.
    qm::ui::DialogScript quiet;
    ASSERT_EQ(DM().LoadSettings(), "OK");
  }
  DM().ApplySettings();
  EXPECT_EQ(DM().ScreenMode, 1);
  EXPECT_EQ(DM().SQLTabCnt, 6);
  EXPECT_EQ(DM().SQLConditionTabCnt, 2);
  EXPECT_TRUE(DM().SQLEofMark);
  EXPECT_TRUE(DM().SQLConditionEnterMark);
  EXPECT_EQ(DM().DataCount_Flg, 1);
  // The fields are checked first and the windows after them, so a failure tells a value that was
  // not loaded from one that was not applied.
  EXPECT_EQ(DM().SourceBackColor, 0x336699u);
  EXPECT_EQ(DM().SQLConditionEditFormFontColor, 0x00AA00u);
  ExpectGeometry(W(), {9, 6, 552, 787}, "main window");
  EXPECT_EQ(W().Memo_Source->Color(), 0x336699u);
  EXPECT_EQ(C().WhereMemo->Font().Color, 0x00AA00u);
  EXPECT_EQ(W().Memo_SQL->TabCount(), 6);
}

}  // namespace
