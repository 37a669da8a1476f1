// Screenshots under Xvfb for people to look at: the main window in SVGA mode, the
// options dialog and the folder picker (build/screens/).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdlib>
#include <string>

#include "options_support.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string ScreensDir() { return std::string(QM_BINARY_DIR) + "/../screens"; }

void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Shows one window alone and saves what the X server shows of it.
bool Shoot(TForm& form, const std::string& name) {
  form.Window()->show();
  form.Window()->raise();
  Settle();
  const std::string cmd = "import -window " + std::to_string(form.Window()->winId()) + " '" + ScreensDir() + "/" +
                          name + "' 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0;
  form.Window()->hide();
  Settle();
  return ok;
}

class OptionsScreens : public OptionsTest {};

// Runs in the child started below, on the Xvfb display.
TEST_F(OptionsScreens, Shots) {
  if (!std::getenv("QM_OPTIONS_SCREENS_CHILD")) GTEST_SKIP() << "run by OptionsScreens.UnderXvfb";
  qm::ui::DialogScript none;  // a box would abort the child rather than wait unseen
  DM().ResetSettings(1);
  DM().ApplySettings();
  ScheduleForm->LogFileDir = logDir_;
  W().Memo_SQL->SetText("SELECT ID,\r\n       NAME\r\n  FROM CUSTOMERS\r\n WHERE ID > 10");
  W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
  DM().UpdateSqlButtons();
  EXPECT_TRUE(Shoot(W(), "main-svga.png"));
  W().Window()->hide();
  O().FormShow(nullptr);
  EXPECT_TRUE(Shoot(O(), "options-dialog.png"));
  P().SelectedPath = ScheduleForm->LogFileDir;
  P().FormShow(nullptr);
  EXPECT_TRUE(Shoot(P(), "folder-picker.png"));
}

TEST(OptionsScreensUnderXvfb, SavesTheThreeShots) {
  if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0) GTEST_SKIP() << "no xvfb";
  const std::string screens = ScreensDir();
  std::system(("mkdir -p '" + screens + "'").c_str());
  for (const char* name : {"main-svga.png", "options-dialog.png", "folder-picker.png"})
    std::remove((screens + "/" + name).c_str());
  char tmpl[] = "/tmp/qm-shots-XXXXXX";
  const std::string run = mkdtemp(tmpl);
  // The X11 platform's own libraries keep a few allocations to the end; ours are checked.
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string cmd = "XDG_RUNTIME_DIR='" + run + "' QM_OPTIONS_SCREENS_CHILD=1 xvfb-run -a -s '-screen 0 1024x768x24' " +
                          "env QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" + supp + "' /proc/" +
                          std::to_string(getpid()) + "/exe --gtest_filter=OptionsScreens.Shots > '" + screens +
                          "/options-screens.log' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::system(("rm -rf '" + run + "'").c_str());
  EXPECT_EQ(rc, 0);
  for (const char* name : {"main-svga.png", "options-dialog.png", "folder-picker.png"})
    EXPECT_TRUE(FileExists(screens + "/" + name)) << name;
}

}  // namespace
