// The settings window over its grid rows: its controls' defaults and limits, the grids
// filled from the analysed statement as the Excel command does it, a check's message,
// and a screenshot of the window under Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "core/forms_support.h"
#include "excel/UExcelSettingForm.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::excel;
using qm::ui::DialogButton;

namespace {

// Binds the shared form fixture to the settings window. X() is short for it, and AnalyseAndPrepare
// gives a test filled grids without a click or a modal loop.
class ExcelSettingFormTest : public FormsTest {
 protected:
  TExcelSettingForm& X() { return *excel_; }
  // What the main window's Excel command does before it shows the window.
  void AnalyseAndPrepare(const AnsiString& sql) {
    // The steps depend on each other. The memo must hold the statement before AnalyzeSelect runs,
    // both grids are emptied before the new items go in, and the pivot grid and the page-break
    // list come last because they are built from those items.
    W().Memo_SQL->SetText(sql);
    DM().AnalyzeSelect();
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().FillPageBreakItems(0);
    // The argument is 0 when the pivot switch is on and 1 when it is off, so it reads the opposite
    // way to a "show" flag.
    X().ShowPivotTab(X().CheckBoxPivotTable.Checked() ? 0 : 1);
  }
};

TEST_F(ExcelSettingFormTest, ControlsStartWithTheirDefaultsAndLimits) {
  for (const LayoutEditInfo& e : AllEdits()) {
    SCOPED_TRACE(e.name);
    TEdit* edit = X().EditOf(e.id);
    ASSERT_NE(edit, nullptr);
    // The count edit is left out of the default check because its text follows the rows in the
    // grid: three items give "3".
    if (e.id != LayoutEdit::DataCnt) {
      EXPECT_EQ(edit->Text(), e.defaultText);
    }
    EXPECT_EQ(edit->MaxLength(), e.maxLength);
    EXPECT_EQ(edit->PasswordChar(), e.password ? '*' : '\0');
    if (e.input == EditInput::ReadOnly) {
      EXPECT_TRUE(edit->ReadOnly());
    }
    if (e.enabledBySwitch) {
      // Compared with the owner switch's present state, not with a fixed value, so a switch that
      // starts on needs its edits enabled and one that starts off needs them disabled.
      EXPECT_EQ(edit->Enabled(), X().SwitchOf(e.owner)->Checked());
    }
  }
  for (const LayoutSwitchInfo& s : AllSwitches()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(X().SwitchOf(s.id)->Checked(), s.defaultChecked);
    EXPECT_EQ(X().SwitchOf(s.id)->Caption(), s.caption);
  }
  EXPECT_EQ(X().ComboBoxAutoFormat.Items.Count(), 23);
  EXPECT_EQ(X().ComboBoxReportFormat.Items.Count(), 23);
  EXPECT_EQ(X().ComboBoxReportFormat.Items[2], "Pivot Talbe Classic");
  EXPECT_EQ(X().ComboBoxRowFormat.ItemIndex(), 0);
  EXPECT_FALSE(X().EditRowFormatColName.Enabled());
  EXPECT_EQ(DM().ExcelState.ItemNameRow, "TRUE");
  // Digit edits take digits only from the keyboard and the clipboard.
  auto* line = static_cast<QLineEdit*>(X().EditFastRow.Widget());
  line->clear();
  // insert() validates the whole result. "1a2" is refused as a unit and not cut down to "12", so
  // the edit is still empty when "3" arrives and ends as "3".
  line->insert("1a2");
  line->insert("3");
  EXPECT_EQ(X().EditFastRow.Text(), "3");
  X().EditFastRow.SetText("x");  // a loaded value is the checks' to refuse
  EXPECT_EQ(X().EditFastRow.Text(), "x");
  X().EditFastRow.SetText("4");
  // Switching the title on enables its edits.
  X().CheckBoxTitle.SetChecked(true);
  EXPECT_TRUE(X().EditTitleFastRow.Enabled());
  X().ComboBoxRowFormat.SetItemIndex(1);
  X().ComboBoxRowFormatChange(nullptr);
  EXPECT_TRUE(X().EditRowFormatColName.Enabled());
  // The grids show their first five columns; the hidden ones are kept with the rows.
  EXPECT_TRUE(X().StringGrid_ExcelSet_Col.View()->isColumnHidden(5));
  EXPECT_FALSE(X().StringGrid_ExcelSet_Col.View()->isColumnHidden(4));
  // The item grid's caption sits in row 0 of column 4 and may be padded, hence the Trim.
  EXPECT_EQ(Trim(X().ExcelGridRows.Cell(4, 0)), SJ("Excel項目セッティング"));
}

TEST_F(ExcelSettingFormTest, TheExcelCommandFillsBothGridsFromTheAnalysis) {
  AnalyseAndPrepare(SJ("SELECT e.name 氏名, e.dept_code, d.部署名 FROM employees e JOIN 部署 d ON d.部署コード = e.dept_code"));
  // Row 0 holds the captions, so three selected columns make four rows. Cells and Cell take the
  // column first and then the row, while the Qt model below takes row, then column.
  ASSERT_EQ(X().StringGrid_ExcelSet_Col.RowCount(), 4);
  EXPECT_EQ(X().StringGrid_ExcelSet_Col.Cells[1][1].str(), "e.name");
  EXPECT_EQ(X().StringGrid_ExcelSet_Col.Cells[2][1].str(), SJ("氏名"));
  EXPECT_EQ(X().StringGrid_ExcelSet_Col.Cells[1][3].str(), SJ("d.部署名"));
  EXPECT_EQ(X().StringGrid_PivotSet_Col.Cells[2][1].str(), SJ("氏名"));
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemLink, 3), "3");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotLink, 3), "3");
  EXPECT_EQ(X().EdtDataCnt.Text(), "3");
  // The page-break list has one entry more than there are items: three items, four entries.
  EXPECT_EQ(X().ComboBoxKaiPageSQL.Items.Count(), 4);
  // The view shows what the model holds.
  QTableView* view = X().StringGrid_ExcelSet_Col.View();
  EXPECT_EQ(view->model()->rowCount(), 4);
  EXPECT_EQ(view->model()->index(1, 1).data().toString(), QString("e.name"));
  // Widths go both ways: the layout sets them on the grid, the user drags a border.
  X().StringGrid_ExcelSet_Col.ColWidths[4] = 300;
  EXPECT_EQ(view->columnWidth(4), 300);
  view->setColumnWidth(1, 150);
  EXPECT_EQ(X().ExcelGridRows.ColWidth(1), 150);
  X().ExcelGridRows.SetRow(2);
  // The current row, 2, goes from both grids: 4 rows become 3 in the item grid, in its view and in
  // the pivot grid.
  X().DeleteExcelGridRow();
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(X().StringGrid_PivotSet_Col.RowCount(), 3);
}

TEST_F(ExcelSettingFormTest, TheExcelCommandShowsTheFilledWindow) {
  W().Memo_SQL->SetText(SJ("SELECT name 氏名, dept_code FROM employees"));
  DM().AnalyzeSelect();
  X().ExcelGridRows.SetRowCount(6);  // left over from an earlier output
  X().ExcelGridRows.SetCell(kItemName, 5, "OLD");
  W().Widget()->show();
  W().BringToFront();
  QApplication::processEvents();
  if (!W().Active()) GTEST_SKIP() << "the platform activates no window";
  bool shown = false;
  int rows = 0;
  // The timer must be queued before the click. The click does not return while the modal window is
  // open, so the lambda runs inside that window's event loop, notes what it sees and closes it.
  // Without the Close() the test would hang.
  QTimer::singleShot(0, [&] {
    shown = X().Modal();
    rows = X().StringGrid_ExcelSet_Col.RowCount();
    X().Close();
  });
  W().SpeedButton6Click(nullptr);
  EXPECT_TRUE(shown);
  // The caption row plus two items. The six rows left from before, with "OLD" in the last, must
  // not survive the command.
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "dept_code");
  EXPECT_EQ(X().PivotGridRows.Cell(kPivotAlias, 1), SJ("氏名"));
  EXPECT_EQ(X().ComboBoxKaiPageSQL.Items.Count(), 3);
}

TEST_F(ExcelSettingFormTest, AFailedCheckShowsItsMessage) {
  // One past the limit of 65535, the smallest value that is too large.
  X().EditFastRow.SetText("65536");
  qm::ui::DialogScript script;
  // The answer is queued before the check runs, because the message box takes its button from the
  // script while the check is still waiting.
  script.Press(DialogButton::Ok);
  EXPECT_EQ(X().CheckTableLayout(), "NG");
  ASSERT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(script.Seen()[0].text, SJ("データの表示位置が65535行目を超えています。配置位置を確認してください。"));
  EXPECT_EQ(DM().TraceCode.substr(0, 4), "PCT_");
  X().EditFastRow.SetText("4");
  X().CheckBoxSheetName.SetChecked(true);
  X().EditSheetName.SetText(SJ("売上"));
  EXPECT_EQ(X().CheckTableLayout(), "OK");
  EXPECT_EQ(ScheduleForm->OutputSheetName, SJ("売上"));
  EXPECT_EQ(DM().ExcelState.ExcelDataFastRow, 4);
}

// ---- the screenshot

std::string ScreensDir() {
  // An unset variable and an empty one are treated alike: both fall back to the build directory
  // under the source tree.
  const char* env = std::getenv("QM_SCREENS_DIR");
  return env && *env ? std::string(env) : std::string(QM_SOURCE_DIR) + "/build/screens";
}

// Runs in a child under Xvfb.
TEST_F(ExcelSettingFormTest, ChildShowsTheFilledWindow) {
  // The variable is both the switch that lets this test run and the path the image is written to.
  const char* out = std::getenv("QM_SCREEN_CHILD");
  if (!out || !*out) GTEST_SKIP() << "run by ExcelSettingFormScreen.SavedUnderXvfb";
  AnalyseAndPrepare(SJ("SELECT e.emp_no 社員番号, e.name 氏名, e.salary 給与, e.dept_code 部署コード FROM employees e"));
  X().ExcelGridRows.SetCell(kItemWidth, 3, "12");
  X().ExcelGridRows.SetCell(kItemLabels, 3, SJ("〔数値表示(マイナス表示)〕〔グループ合計〕"));
  X().ExcelGridRows.SetCell(kItemFormats, 3, "010/  2/   /   /,103/ 36/   /   /,");
  X().ExcelGridRows.SetCell(kItemGroupKeys, 3, "e.dept_code******,");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText(SJ("社員一覧"));
  X().Show();
  // Twenty rounds of 50 ms give the window about one second to be mapped and painted before it is
  // grabbed from the screen.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    usleep(50 * 1000);
  }
  QWidget* w = X().Widget();
  QPixmap shot = w->screen()->grabWindow(w->winId());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(shot.save(QString::fromUtf8(out), "PNG"));
  X().Hide();
}

TEST(ExcelSettingFormScreen, SavedUnderXvfb) {
  if (std::getenv("QM_SCREEN_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  [[maybe_unused]] int made = std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string png = dir + "/excel-setting-window.png";
  // An image from an earlier run is removed first, or it would let a failed run pass.
  std::remove(png.c_str());
  char self[4096] = {};
  // readlink writes no terminating zero. The zeroed buffer and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  // Runs this same executable again, filtered to the one child test, on a virtual display whose
  // number xvfb-run picks itself. Output and errors both go to the log.
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" +
                          supp + "' QM_SCREEN_CHILD='" + png + "' '" + self +
                          "' --gtest_filter=ExcelSettingFormTest.ChildShowsTheFilledWindow > '" + dir +
                          "/excel-setting-window.log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream log(dir + "/excel-setting-window.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The log is read before this check so that a failure prints the child's own output. A skipped
  // child exits with 0 too, which is why the image is loaded and checked as well.
  ASSERT_EQ(rc, 0) << text;
  QImage img(QString::fromStdString(png));
  ASSERT_FALSE(img.isNull()) << text;
  EXPECT_GE(img.width(), 900);
}

}  // namespace
