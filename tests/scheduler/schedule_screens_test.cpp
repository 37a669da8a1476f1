// Screenshots under Xvfb for people to look at: the schedule window in both screen
// layouts during a run, with a failed, a running and an unchecked row
// (build/screens/schedule-window-xga.png, schedule-window-svga.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdlib>
#include <string>

#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

std::string ScreensDir() { return std::string(QM_BINARY_DIR) + "/../screens"; }

const char* const kShots[] = {"schedule-window-xga.png", "schedule-window-svga.png"};

void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool Shoot(TForm& form, const std::string& name) {
  form.Window()->show();
  form.Window()->raise();
  Settle();
  const std::string cmd = "import -window " + std::to_string(form.Window()->winId()) + " '" + ScreensDir() + "/" +
                          name + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

class ScheduleScreens : public ScheduleTest {};

TEST_F(ScheduleScreens, Shots) {
  if (!std::getenv("QM_SCHEDULE_SCREENS_CHILD")) GTEST_SKIP() << "run by ScheduleScreensUnderXvfb";
  qm::ui::DialogScript none;
  const char* modes[] = {"xga", "svga"};
  for (int mode = 0; mode < 2; ++mode) {
    S().ScreenMode = mode;
    clock_.Set(2025, 3, 10, 10, 12);
    S().FormShow(nullptr);
    S().Show();
    Rows({{"sales.qmf", "/data/qm/", "/out/sales.xlsx"},
          {SJ("在庫ァ集計.qmf"), "/data/qm/", "/out/stock.xlsx"},
          {"cleanup.qmf", "/data/qm/", ""},
          {"import.qmf", "/data/qm/", "/in/orders.csv"},
          {"export.qmf", "/data/qm/", "/out/all.csv"},
          {"", "", ""}});
    const char* run[2][4] = {{"2025/03/10 10:00:00", "2025/03/10 10:00:02", "", "ファイルが存在しません。確認してください。 CES_270006"},
                             {"2025/03/10 10:00:02", "", "", ""}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) G().SetCell(kJobStart + c, r + 1, qm::rtl::Utf8ToCp932(run[r][c]));
    // A seven-digit count fits its column whole.
    const char* done[4] = {"2025/03/09 22:00:00", "2025/03/09 22:03:10", "1500001", "正常終了"};
    for (int c = 0; c < 4; ++c) G().SetCell(kJobStart + c, 5, qm::rtl::Utf8ToCp932(done[c]));
    G().SetCell(kJobState, 1, "1");  // failed: red
    G().SetCell(kJobState, 3, "2");  // login not checked: aqua
    S().EditFirstHour.SetText("10");
    S().EditFirstMinute.SetText("00");
    S().Memo1.SetText("5");
    S().Memo2.SetText("2");
    S().Button_Exec.SetCaption(SJ("中止"));
    S().StatusBar1.SetSimpleText(SJ("スケジュール実行中… [2/5]"));
    S().RunActive = 1;
    S().RunRow = 1;  // row 2 runs: lime
    S().RepaintScheduleGrid();
    EXPECT_TRUE(Shoot(S(), std::string("schedule-window-") + modes[mode] + ".png"));
    S().RunActive = 0;
    S().Window()->hide();
    Settle();
  }
}

TEST(ScheduleScreensUnderXvfb, SavesTheShots) {
  if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0) GTEST_SKIP() << "no xvfb";
  const std::string screens = ScreensDir();
  std::system(("mkdir -p '" + screens + "'").c_str());
  for (const char* name : kShots) std::remove((screens + "/" + name).c_str());
  char tmpl[] = "/tmp/qm-shots-XXXXXX";
  const std::string run = mkdtemp(tmpl);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string cmd = "XDG_RUNTIME_DIR='" + run + "' QM_SCHEDULE_SCREENS_CHILD=1 xvfb-run -a -s '-screen 0 1280x1024x24' " +
                          "env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" + supp + "' /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=ScheduleScreens.Shots > '" + screens +
                          "/schedule-screens.log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::system(("rm -rf '" + run + "'").c_str());
  EXPECT_EQ(rc, 0);
  for (const char* name : kShots) EXPECT_TRUE(FileExists(screens + "/" + name)) << name;
}

}  // namespace
}  // namespace qm::scheduler::test
