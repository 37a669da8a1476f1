// The CSV options dialog and the error list window, without a database.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTimer>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/ui/Dialogs.h"

using qm::ui::DialogButton;
using qm::ui::DialogIcon;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

namespace {

// Drives the CSV options dialog through its controls and handlers and checks what OK and Cancel
// leave in ScheduleForm: the separator, the header and data choices, and a result code. FormsTest
// sets up the surroundings first; then a new dialog is built for the test and published through
// the global CSVSettingForm. Handlers are mostly called directly, while the modal test acts from
// inside the dialog's own event loop. The error list test at the end needs only the plain
// FormsTest fixture.
class CsvSettingFormTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = form_.get();
  }
  void TearDown() override {
    // The dialog is destroyed before the base teardown, the reverse of the setup order, and the
    // global is then cleared so it doesn't dangle.
    form_.reset();
    CSVSettingForm = nullptr;
    FormsTest::TearDown();
  }
  TCSVSettingForm& F() { return *form_; }
  // The cast is unchecked, so pass only controls whose widget is a QAbstractButton. Qt's click()
  // does nothing on a disabled button.
  void Click(TControl& c) { static_cast<QAbstractButton*>(c.Widget())->click(); }
  std::unique_ptr<TCSVSettingForm> form_;
};

TEST_F(CsvSettingFormTest, StartsWithTheListChosenAndTheHeaderOn) {
  EXPECT_TRUE(F().RadioButton1.Checked());
  EXPECT_FALSE(F().RadioButton2.Checked());
  // No item is selected although the box shows the comma text, so index -1 has to count as comma
  // too.
  EXPECT_EQ(F().ComboBox_Format.ItemIndex(), -1);
  EXPECT_EQ(F().ComboBox_Format.Text(), SJ("カンマ区切り"));
  EXPECT_FALSE(F().Edit_Format.Enabled());
  EXPECT_TRUE(F().CheckBox_Title.Checked());
  EXPECT_EQ(F().ComboBox_DataFormat.Text(), SJ("Nullインサート"));
  EXPECT_EQ(F().Button_OK.Caption(), SJ("決定"));
}

TEST_F(CsvSettingFormTest, ListChoicesGiveTheirSeparatorTexts) {
  // Index 1 gives the two characters "#9", not a control character.
  const std::pair<int, const char*> cases[] = {{-1, ","}, {0, ","}, {1, "#9"}, {2, " "}, {3, "@"}};
  for (auto [index, sep] : cases) {
    SCOPED_TRACE(index);
    F().ComboBox_Format.SetItemIndex(index);
    EXPECT_EQ(F().GetSelectedDelimiter(), sep);
    F().Button_OKClick(nullptr);
    EXPECT_EQ(ScheduleForm->CSVSEPCHAR, sep);
    EXPECT_EQ(ScheduleForm->CsvSettingResult, 1);
  }
}

TEST_F(CsvSettingFormTest, TypedSeparatorEnablesOkOnlyWhenNotEmpty) {
  Click(F().RadioButton2);
  EXPECT_FALSE(F().RadioButton1.Checked());
  EXPECT_FALSE(F().ComboBox_Format.Enabled());
  EXPECT_TRUE(F().Edit_Format.Enabled());
  EXPECT_FALSE(F().Button_OK.Enabled());
  F().Edit_Format.SetText("::");
  // The handler is called by hand so that the check for an empty text has run, whether or not
  // SetText raises the event.
  F().Edit_Format.OnChange(&F().Edit_Format);
  EXPECT_TRUE(F().Button_OK.Enabled());
  F().CheckBox_Title.SetChecked(false);
  F().ComboBox_DataFormat.SetItemIndex(1);
  F().Button_OKClick(nullptr);
  EXPECT_EQ(ScheduleForm->CSVSEPCHAR, "::");
  EXPECT_EQ(ScheduleForm->CSVCOLNAME, "FALSE");
  EXPECT_EQ(ScheduleForm->CSVTREAT, "1");

  // An empty separator is refused and the result stays as it was.
  F().Edit_Format.SetText("");
  // OK gives 1 and Cancel gives 2, so a 0 that survives the click shows that the refusal wrote no
  // result.
  ScheduleForm->CsvSettingResult = 0;
  DialogScript script;
  script.Press(DialogButton::Ok);
  F().Button_OKClick(nullptr);
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].kind, DialogKind::MessageDlg);
  EXPECT_EQ(script.Seen()[0].icon, DialogIcon::Warning);
  EXPECT_EQ(script.Seen()[0].text, SJ("区切り文字が設定されていません。設定してください。"));
  EXPECT_EQ(ScheduleForm->CsvSettingResult, 0);

  Click(F().RadioButton1);
  EXPECT_TRUE(F().ComboBox_Format.Enabled());
  EXPECT_FALSE(F().Edit_Format.Enabled());
  EXPECT_TRUE(F().Button_OK.Enabled());
}

TEST_F(CsvSettingFormTest, ShowFitsTheModeAndCancelEmptiesTheSeparator) {
  struct Case {
    const char* mode;
    int height;
    bool blanks;
  } cases[] = {{"IMPORT", 250, true}, {"EXPORT", 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DM().CsvDialogMode = c.mode;
    ScheduleForm->CSVSEPCHAR = ",";
    int height = 0;
    bool shown = false;
    // ShowModal returns only once the dialog closes, so the timer is queued beforehand. It fires
    // inside the modal loop, reads the state while the window is up and then cancels.
    QTimer::singleShot(0, [&] {
      height = F().Height();
      shown = F().ComboBox_DataFormat.Visible() && F().Label1.Visible();
      Click(F().Button_Cancel);
    });
    F().ShowModal();
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(shown, c.blanks);
    EXPECT_EQ(ScheduleForm->CSVSEPCHAR, "");
    EXPECT_EQ(ScheduleForm->CsvSettingResult, 2);
  }
}

using ErrSqlFormTest = FormsTest;

TEST_F(ErrSqlFormTest, ClearsToTwoRowsWithCentredTitles) {
  TErrSQLForm list(nullptr);
  list.StringGrid_Err.SetRowCount(4);
  list.StringGrid_Err.Cells[1][3] = "x";
  list.ClearErrorGrid();
  EXPECT_EQ(list.StringGrid_Err.RowCount(), 2);
  EXPECT_EQ(list.StringGrid_Err.ColCount(), 3);
  EXPECT_EQ(list.StringGrid_Err.FixedRows(), 1);
  EXPECT_EQ(list.StringGrid_Err.Cell(1, 1), "");
  // (257 - 6 * 7) div 8 = 26 blanks, (339 - 6 * 16) div 8 = 30.
  EXPECT_EQ(list.StringGrid_Err.Cell(1, 0), AnsiString(26, ' ') + SJ("実行SQL"));
  EXPECT_EQ(list.StringGrid_Err.Cell(2, 0), AnsiString(30, ' ') + SJ("エラーメッセージ"));
  list.StringGrid_Err.ColWidths[1] = 40;
  // At 40 pixels the title no longer fits: 40 - 6 * 7 = -2, so the handler must put no blanks
  // before it.
  list.StringGrid_ErrMouseUp(nullptr, mbLeft, 0, 0, 0);
  EXPECT_EQ(list.StringGrid_Err.Cell(1, 0), SJ("実行SQL"));
}

}  // namespace
