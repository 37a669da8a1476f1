// A screenshot of Pairwell's window for people to look at (QM_SCREENS_DIR/pairwell.png):
// shown in a real window under Xvfb with both programs installed and the session files
// bound to the client edition, saved once the X server shows what the window paints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pairwell/URelationForm.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as not set, so the picture never lands in the root
// folder by accident.
std::string ScreensDir() {
  const char* env = std::getenv("QM_SCREENS_DIR");
  return env && *env ? std::string(env) : std::string(QM_SOURCE_DIR) + "/build/screens";
}

// The folder is written without conversion to CP932, so it should be plain ASCII.
void Register(const char* key, const std::string& dir) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(AnsiString("\\SOFTWARE\\") + key, true));
  reg.WriteString("INSTALLDIR", dir);
}

void SetCommand(const char* ext, const AnsiString& command) {
  TRegistry reg;
  reg.RootKey = HKEY_CLASSES_ROOT;
  ASSERT_TRUE(reg.OpenKey(AnsiString("\\") + ext + "\\shell\\open\\command", true));
  reg.WriteString(ext, command);
}

// Runs in the child started below, on the Xvfb display.
TEST(RelationScreens, ChildShowsTheWindow) {
  // The variable both switches this test on and gives the picture's path. In an ordinary run of
  // all tests it is not set, and the test is skipped.
  const char* out = std::getenv("QM_PAIRWELL_SCREEN_CHILD");
  if (!out || !*out) GTEST_SKIP() << "run by RelationScreensUnderXvfb.SavesTheShot";
  const fs::path root = fs::path(out).parent_path() / ("pairwell-screen-" + std::to_string(::getpid()));
  fs::create_directories(root / "registry");
  // This has to come before the first Register, so that the keys go to this run's own folder.
  setenv("QUARRYMIND_REGISTRY_DIR", (root / "registry").c_str(), 1);
  Register("Quarrymind", "/opt/quarrymind/");
  Register("QuarrymindClient", "/opt/quarrymindclient/");
  SetCommand("qmf", "\"/opt/quarrymindclient/quarrymindclient\" \"%1\"");
  SetCommand("qms", "\"/opt/quarrymind/quarrymind\" \"%1\"");

  TRelationForm form(nullptr);
  form.Show();
  ASSERT_TRUE(form.Visible()) << "the window closed itself: a program was taken as not installed";
  EXPECT_EQ(form.RadioGroup_QMF.ItemIndex(), 1);
  EXPECT_EQ(form.RadioGroup_QMS.ItemIndex(), 0);

  // Until the X server shows exactly what the window paints (mapped, drawn, uncovered).
  QWidget* w = form.Window();
  QImage shown, painted;
  QElapsedTimer clock;
  clock.start();
  bool same = false;
  // Each turn handles events for up to 50 ms and then compares again; after 15 seconds the test
  // gives up and fails.
  while (!same && clock.elapsed() < 15000) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Before the window has a native handle and is exposed, there is nothing on the screen worth
    // comparing.
    if (!w->windowHandle() || !w->windowHandle()->isExposed()) continue;
    painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Both pictures are brought to the same pixel format, so that a difference in format does not
    // count as one in content.
    shown = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    same = !shown.isNull() && shown == painted;
  }
  ASSERT_TRUE(same) << "the X server never showed the window as it paints itself";
  EXPECT_EQ(shown.size(), QSize(440, 210));
  ASSERT_TRUE(shown.save(QString::fromUtf8(out), "PNG"));
  form.Close();
  fs::remove_all(root);
}

TEST(RelationScreensUnderXvfb, SavesTheShot) {
  // The child is this same executable, so the variable's presence stops it from starting a further
  // child.
  if (std::getenv("QM_PAIRWELL_SCREEN_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  fs::create_directories(dir);
  const std::string shot = dir + "/pairwell.png";
  // A picture left by an earlier run must not pass for this one's.
  std::remove(shot.c_str());
  char self[4096] = {};
  // readlink adds no closing zero; the zeroed buffer and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  char tmpl[] = "/tmp/qm-pairwell-shot-XXXXXX";
  const std::string run = mkdtemp(tmpl);
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string log = dir + "/pairwell.log";
  // The platform and the picture's path are set through env, so they hold for the child alone and
  // this process keeps its own Qt platform.
  const std::string cmd = "XDG_RUNTIME_DIR='" + run + "' xvfb-run -a -s '-screen 0 1024x768x24' env QT_QPA_PLATFORM=xcb " +
                          "LSAN_OPTIONS=suppressions='" + supp + "' QM_PAIRWELL_SCREEN_CHILD='" + shot + "' '" + self +
                          "' --gtest_filter=RelationScreens.ChildShowsTheWindow > '" + log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  fs::remove_all(run);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << text;
  // An exit code of 0 is not enough: a skipped test or a filter that matches nothing gives it too.
  // The line with one passed test shows that the child's test did run.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  const QImage img(QString::fromStdString(shot));
  ASSERT_FALSE(img.isNull()) << text;
  EXPECT_EQ(img.size(), QSize(440, 210));
}

}  // namespace
