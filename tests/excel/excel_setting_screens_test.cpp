// Screenshots for people: the settings window in its layouts and each of its dialogs,
// shown in a real window under Xvfb and saved under QM_SCREENS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/excel_setting_dialogs_support.h"

using namespace qm::excel;

namespace {

// The forms hold CP932 byte strings while this source is UTF-8, so Japanese text for their cells,
// edits and memos is converted here.
AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// A variable that is set but empty is treated like an unset one; otherwise the paths built from it
// would start at the root, as in /excel-setting-table.png.
std::string ScreensDir() {
  const char* env = std::getenv("QM_SCREENS_DIR");
  return env && *env ? std::string(env) : std::string(QM_SOURCE_DIR) + "/build/screens";
}

// The child takes these by index while the parent loops over them to delete and check the files,
// so a new name needs its own Shot call, and a changed order changes which picture gets which
// name.
const char* const kShots[] = {"excel-setting-table",       "excel-setting-fixed-form", "excel-setting-extended-list",
                              "excel-setting-pivot-tab",   "excel-format-item-dialog", "excel-format-list-editor",
                              "excel-colour-picker",       "excel-pivot-field-dialog", "excel-password-dialog",
                              "excel-condition-editor"};

class SettingScreens : public ExcelDialogsTest {
 protected:
  // Shows the form (its show handler runs), then shown(), then saves the picture.
  void Shot(TForm& form, const char* name, const std::function<void()>& shown = {}) {
    // Show comes before the callback so that the show handler does not overwrite what the callback
    // sets.
    form.Show();
    if (shown) shown();
    // Fifteen rounds of 40 ms give about 0.6 s in which Qt handles its paint events and the X
    // server draws; a grab right after Show could catch an unpainted window.
    for (int i = 0; i < 15; ++i) {
      QApplication::processEvents();
      usleep(40 * 1000);
    }
    QWidget* w = form.Widget();
    QPixmap shot = w->screen()->grabWindow(w->winId());
    ASSERT_FALSE(shot.isNull()) << name;
    ASSERT_TRUE(shot.save(QString::fromStdString(dir_ + "/" + name + ".png"), "PNG")) << name;
    form.Hide();
  }
  std::string dir_;
};

// Runs in a child under Xvfb.
TEST_F(SettingScreens, ChildShowsTheWindowAndItsDialogs) {
  const char* out = std::getenv("QM_SCREEN_CHILD_DIR");
  if (!out || !*out) GTEST_SKIP() << "run by SettingScreensUnderXvfb.SavesEveryShot";
  dir_ = out;
  Prepare(J("SELECT e.emp_no 社員番号, e.name 氏名, e.salary 給与, e.dept_code 部署コード FROM employees e"));
  X().ExcelGridRows.SetCell(kItemWidth, 3, "12");
  X().ExcelGridRows.SetCell(kItemLabels, 3, J("〔数値表示(マイナス表示)〕〔グループ合計〕"));
  // Labels, records and keys of a row run in step: 010 belongs to the first label and 103 to the
  // second, and the key cell below holds one entry because 103 is the only group record.
  X().ExcelGridRows.SetCell(kItemFormats, 3, "010/  2/   /   /,103/ 36/   /   /,");
  X().ExcelGridRows.SetCell(kItemGroupKeys, 3, "e.dept_code******,");
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText(J("社員一覧"));
  X().EditTitleFormat.SetText(J("〔中央出力〕"));
  X().EditReadPassWord.SetText("secret");
  X().CheckBoxPivotTable.SetChecked(true);
  X().FormShow(nullptr);
  Shot(X(), kShots[0]);
  X().CheckBoxKoteiOut.SetChecked(true);
  Shot(X(), kShots[1]);
  X().CheckBoxKoteiOut.SetChecked(false);
  X().CheckBoxKakuchoIchiran.SetChecked(true);
  Shot(X(), kShots[2]);
  X().CheckBoxKakuchoIchiran.SetChecked(false);
  X().CheckBoxPivotTable.SetChecked(true);
  X().PivotGridRows.SetCell(kPivotRoleLabel, 4, J("〔行フィールド〕"));
  X().PivotGridRows.SetCell(kPivotFunctionLabel, 4, J("〔集計無し〕"));
  X().PivotGridRows.SetCell(kPivotRoleLabel, 3, J("〔データフィールド〕"));
  X().PivotGridRows.SetCell(kPivotFunctionLabel, 3, J("〔合計〕"));
  Shot(X(), kShots[3], [this] {
    X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet2);
    X().PageControl_ExcelSettingChange(nullptr);
  });
  X().PageControl_ExcelSetting.SetActivePage(&X().TabSheet1);

  // The list is filled for the table context before the entry is looked up, because that context
  // offers group totals while the title and template contexts do not.
  X().FillFormatKindList("ExcelSettingForm");
  FF().FormatListComboBox.SetItemIndex(KindIndex("グループ合計"));
  FF().FormatListComboBoxChange(nullptr);
  FF().Param2.SetText("e.dept_code");
  Shot(FF(), kShots[4]);

  FE().FillFrom(J("〔中央出力〕〔フォントサイズ〕〔グループ合計〕"), "002/   /   /   /,005/ 12/   /   /,103/ 36/   /   /,",
                "e.dept_code******,", false);
  Shot(FE(), kShots[5]);

  CF().ColorIndex = 6;
  Shot(CF(), kShots[6]);

  PF().SelFieldKindListComboBox.SetItemIndex(3);
  PF().SelFieldKindListComboBoxChange(nullptr);
  PF().SyukeiListComboBox.SetItemIndex(1);
  Shot(PF(), kShots[7]);

  PW().CurrentPassword = "secret";
  PW().LabelTitle.SetCaption(J("出力ファイル読み込みパスワード設定"));
  Shot(PW(), kShots[8]);
  PW().EditNewPassWord.SetText("new");

  TStringList upper, lower;
  upper.Add(J("SELECT e.emp_no 社員番号, \r\n"));
  upper.Add(J("       e.name 氏名 \r\n"));
  upper.Add(" FROM employees e \r\n");
  lower.Add("WHERE e.salary > 300000\r\n");
  lower.Add("ORDER BY e.dept_code\r\n");
  CE().SelectFromMemo->Lines().Assign(upper);
  CE().WhereMemo->Lines().Assign(lower);
  Shot(CE(), kShots[9]);
}

TEST(SettingScreensUnderXvfb, SavesEveryShot) {
  if (std::getenv("QM_SCREEN_CHILD_DIR")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  [[maybe_unused]] int made = std::system(("mkdir -p '" + dir + "'").c_str());
  // Pictures of an earlier run go first; otherwise they would satisfy the checks at the end even
  // if this run saved nothing.
  for (const char* s : kShots) std::remove((dir + "/" + s + ".png").c_str());
  char self[4096] = {};
  // readlink adds no terminator, so the zeroed buffer and the size less one keep self a valid C
  // string; a failure returns -1 and stops the test here.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string log = dir + "/excel-setting-dialogs.log";
  // QM_SCREEN_CHILD_DIR tells the child both to run and where to save. With -a, xvfb-run picks a
  // free display number, and the child's output goes to the log that the messages below quote.
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" +
                          supp + "' QM_SCREEN_CHILD_DIR='" + dir + "' '" + self +
                          "' --gtest_filter=SettingScreens.ChildShowsTheWindowAndItsDialogs > '" + log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << text;
  // A child that skips its test still exits with 0, so the exit code alone says nothing about the
  // pictures. One that cannot be loaded has width 0 and fails both expectations.
  for (const char* s : kShots) {
    QImage img(QString::fromStdString(dir + "/" + s + ".png"));
    EXPECT_FALSE(img.isNull()) << s << "\n" << text;
    EXPECT_GE(img.width(), 150) << s;
  }
}

}  // namespace
