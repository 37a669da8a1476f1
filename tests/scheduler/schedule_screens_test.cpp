// Screenshots under Xvfb, for people to look at and checked as shown: the schedule
// window in both screen layouts during a run, with a failed, a running and an unchecked
// row in their colours and order (build/screens/schedule-window-xga.png, -svga.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

std::string ScreensDir() { return std::string(QM_BINARY_DIR) + "/../screens"; }

const char* const kShots[] = {"schedule-window-xga.png", "schedule-window-svga.png"};

// The rows of the three fill colours as the screen shows them: pixels of each and the
// topmost line they are on.
struct Fills {
  int red = 0, lime = 0, aqua = 0;
  int redTop = INT_MAX, limeTop = INT_MAX, aquaTop = INT_MAX;
  bool All() const { return red > 0 && lime > 0 && aqua > 0; }
};

Fills Look(const QImage& image) {
  Fills f;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y) & 0xFFFFFF;
      auto count = [y](int& n, int& top) {
        ++n;
        top = std::min(top, y);
      };
      if (p == 0xFF0000) count(f.red, f.redTop);
      else if (p == 0x00FF00) count(f.lime, f.limeTop);
      else if (p == 0x00FFFF) count(f.aqua, f.aquaTop);
    }
  return f;
}

// Shows the window and saves what the screen shows of it, again until the rows' colours
// are on it (the window mapped, painted and flushed) or 10 s have passed.
bool Shoot(TForm& form, const std::string& name, Fills& seen) {
  form.Window()->show();
  form.Window()->raise();
  const std::string path = ScreensDir() + "/" + name;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QWindow* handle = form.Window()->windowHandle();
    if (!handle || !handle->isExposed()) continue;
    const std::string cmd = "import -window " + std::to_string(form.Window()->winId()) + " '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) continue;
    const QImage image(QString::fromStdString(path));
    if (image.isNull()) continue;
    seen = Look(image);
    if (seen.All()) return true;
  }
  return false;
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
    Fills seen;
    EXPECT_TRUE(Shoot(S(), std::string("schedule-window-") + modes[mode] + ".png", seen))
        << "red " << seen.red << ", lime " << seen.lime << ", aqua " << seen.aqua;
    // The failed row 1 above the running row 2 above the unchecked row 3, each a whole row.
    EXPECT_LT(seen.redTop, seen.limeTop);
    EXPECT_LT(seen.limeTop, seen.aquaTop);
    const int rowWidth = S().StringGridSchedule.Widget()->width() / 2;
    for (int n : {seen.red, seen.lime, seen.aqua}) EXPECT_GT(n, rowWidth * 10);
    S().RunActive = 0;
    S().Window()->hide();
    QApplication::processEvents();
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
