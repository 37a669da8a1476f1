// Qt's own texts (the file dialogs, standard buttons) read in Japanese beside the
// program's Japanese windows; without Qt's translation file they stay English and
// nothing else changes. A screenshot of the save dialog under Xvfb for people to look at
// (QM_SCREENS_DIR/save-dialog.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;

namespace {

// Asks the Qt library in use for its translation folder, so the test follows the Qt it runs with
// instead of a fixed path.
std::string QtTranslations() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString(); }

std::string Utf8(const QString& s) { return s.toStdString(); }

// What a file dialog shows of Qt's own texts.
struct FileDialogTexts {
  // A text stays empty when its widget is not found, so a missing label shows up as a failed
  // comparison and not as a crash.
  std::string title, lookIn, fileName, fileType;
  std::vector<std::string> buttons;
};

// Finds the widgets by the object names Qt's own file dialog gives them. A dialog drawn by the
// desktop has no such children and would leave everything but the title empty.
FileDialogTexts TextsOf(QFileDialog& d) {
  FileDialogTexts t;
  t.title = Utf8(d.windowTitle());
  if (auto* l = d.findChild<QLabel*>("lookInLabel")) t.lookIn = Utf8(l->text());
  if (auto* l = d.findChild<QLabel*>("fileNameLabel")) t.fileName = Utf8(l->text());
  if (auto* l = d.findChild<QLabel*>("fileTypeLabel")) t.fileType = Utf8(l->text());
  if (auto* box = d.findChild<QDialogButtonBox*>("buttonBox"))
    for (QAbstractButton* b : box->buttons()) t.buttons.push_back(Utf8(b->text()));
  return t;
}

// Runs act on the file dialog once it shows (polled, with a deadline); act must end it.
// Past the deadline the dialog is closed and seen stays false.
void WhenFileDialogShows(std::function<void(QFileDialog&)> act, bool& seen) {
  seen = false;
  auto* timer = new QTimer;
  // Shared with the lambda because the polling goes on after this function has returned.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act, &seen] {
    // Null while no modal window is up, and also when the modal window is of another kind, such as
    // a message box; polling then goes on until the deadline.
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    const bool late = clock->elapsed() > 10000;
    if (!(dialog && dialog->isVisible()) && !late) return;
    // Stopped before act runs: the screenshot test's act processes events itself, and a timer
    // still running would start act a second time inside the first. The timer is deleted later
    // because this code runs from its own signal.
    timer->stop();
    timer->deleteLater();
    if (dialog && !late) {
      seen = true;
      act(*dialog);
    } else if (dialog) {
      // Ends a dialog found only after 10 seconds, so that Execute returns and the test fails on
      // seen instead of hanging.
      dialog->reject();
    }
  });
  timer->start(5);
}

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/qm-qt-ja-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    path_ = mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The translation in these is the one the QApplication loads when it is made.
TEST(QtTranslation, FileDialogsReadInJapanese) {
  qm::ui::EnsureQtApplication();
  TempFolder folder;
  struct Case {
    const char* what;
    bool save;
    const char* title;
    const char* accept;
  };
  const Case cases[] = {
      {"open", false, "開く", "開く(&O)"},
      {"save", true, "名前を付けて保存", "保存(&S)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDialogTexts shown;
    bool seen = false;
    // Set up anew for each case, since the timer serves one dialog and then deletes itself.
    WhenFileDialogShows(
        [&](QFileDialog& d) {
          // The texts are copied while the dialog is still open; the checks below run after it has
          // gone.
          shown = TextsOf(d);
          d.reject();
        },
        seen);
    TOpenDialog open(nullptr);
    TSaveDialog save(nullptr);
    TOpenDialog& dialog = c.save ? save : open;
    dialog.InitialDir = folder.path();
    dialog.Filter = SJ("CSVファイル (*.csv)|*.csv");
    // False because the lambda rejects the dialog, as a user's cancel would.
    EXPECT_FALSE(dialog.Execute());
    ASSERT_TRUE(seen);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.lookIn, "アドレス:");
    EXPECT_EQ(shown.fileName, "ファイル名(&N):");
    EXPECT_EQ(shown.fileType, "ファイルの種類:");
    // Comparing the whole list also fixes the number and order of the buttons: the accepting one,
    // then cancel.
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{c.accept, "キャンセル"}));
  }
}

TEST(QtTranslation, StandardButtonsReadInJapanese) {
  qm::ui::EnsureQtApplication();
  struct Case {
    QDialogButtonBox::StandardButton button;
    const char* text;
  };
  // These are separate texts from the file dialog's: Save is 保存 here but 保存(&S) there, so neither
  // test stands in for the other.
  const Case cases[] = {
      {QDialogButtonBox::Ok, "OK"},           {QDialogButtonBox::Cancel, "キャンセル"},
      {QDialogButtonBox::Yes, "はい(&Y)"},    {QDialogButtonBox::No, "いいえ(&N)"},
      {QDialogButtonBox::Close, "閉じる"},    {QDialogButtonBox::Save, "保存"},
      {QDialogButtonBox::Open, "開く"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QDialogButtonBox box(c.button);
    ASSERT_NE(box.button(c.button), nullptr);
    EXPECT_EQ(Utf8(box.button(c.button)->text()), c.text);
    // The cast works because Qt gives both enums the same values for the same buttons.
    QMessageBox message(QMessageBox::Information, "", "", static_cast<QMessageBox::StandardButton>(c.button));
    ASSERT_NE(message.button(static_cast<QMessageBox::StandardButton>(c.button)), nullptr);
    EXPECT_EQ(Utf8(message.button(static_cast<QMessageBox::StandardButton>(c.button))->text()), c.text);
  }
}

TEST(QtTranslation, WithoutTheFileQtsTextsStayEnglish) {
  qm::ui::DialogScript none;  // no box may say anything of it
  struct Case {
    const char* what;
    const char* content;  // of qtbase_ja.qm; none when null
  };
  const Case cases[] = {{"no file", nullptr}, {"not a translation", "not a Qt translation file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the load below reads it.
    if (c.content) std::ofstream(folder.path() + "/qtbase_ja.qm") << c.content;
    EXPECT_FALSE(qm::ui::LoadQtTranslation(folder.path()));
    // Made after the failed load, as a button takes its text when it is created. English is
    // expected even if Japanese was loaded before, so a failed load must not leave the earlier
    // translation in force.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(Utf8(box.button(QDialogButtonBox::Cancel)->text()), "Cancel");
  }
  EXPECT_TRUE(none.Seen().empty());
  // And Japanese again from Qt's own folder.
  ASSERT_TRUE(qm::ui::LoadQtTranslation(QtTranslations()));
  QDialogButtonBox box(QDialogButtonBox::Cancel);
  EXPECT_EQ(Utf8(box.button(QDialogButtonBox::Cancel)->text()), "キャンセル");
}

std::string ScreensDir() {
  const char* env = std::getenv("QM_SCREENS_DIR");
  // An empty variable counts as unset.
  return env && *env ? std::string(env) : std::string(QM_SOURCE_DIR) + "/build/screens";
}

// Runs in the child started below, on the Xvfb display.
TEST(QtTranslationScreens, ChildShowsTheSaveDialog) {
  const char* out = std::getenv("QM_SAVE_DIALOG_SCREEN_CHILD");
  // An ordinary run of all tests skips this one; the parent test sets the variable to the path of
  // the picture.
  if (!out || !*out) GTEST_SKIP() << "run by QtTranslationScreensUnderXvfb.SavesTheShot";
  qm::ui::EnsureQtApplication();
  TempFolder folder;
  for (const char* name : {"売上.csv", "顧客一覧.csv"}) std::ofstream(folder.path() + "/" + name) << "1\n";
  FileDialogTexts texts;
  bool saved = false, seen = false;
  WhenFileDialogShows(
      [&](QFileDialog& d) {
        texts = TextsOf(d);
        // Until the folder is listed and the X server shows what the dialog paints.
        auto* list = d.findChild<QListView*>("listView");
        QImage shown, painted;
        QElapsedTimer clock;
        clock.start();
        bool same = false;
        while (!same && clock.elapsed() < 15000) {
          QApplication::processEvents(QEventLoop::AllEvents, 50);
          if (!d.windowHandle() || !d.windowHandle()->isExposed()) continue;
          // The folder is listed in the background, so the two files made above may not be there
          // yet; a picture taken now could show an empty list.
          if (!list || list->model()->rowCount(list->rootIndex()) < 2) continue;
          // grab has the dialog paint itself into an image, while grabWindow reads what is on the
          // X server's screen. Both go to one format so that == compares pixels alone.
          painted = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
          shown = d.screen()->grabWindow(d.winId()).toImage().convertToFormat(QImage::Format_RGB32);
          same = !shown.isNull() && shown == painted;
        }
        // After a timeout same is still false and no picture is written.
        saved = same && shown.save(QString::fromUtf8(out), "PNG");
        d.reject();
      },
      seen);
  TSaveDialog save(nullptr);
  save.InitialDir = folder.path();
  save.Filter = SJ("CSVファイル (*.csv)|*.csv");
  EXPECT_FALSE(save.Execute());
  ASSERT_TRUE(seen);
  EXPECT_TRUE(saved) << "the X server never showed the dialog as it paints itself";
  EXPECT_EQ(texts.title, "名前を付けて保存");
  EXPECT_EQ(texts.fileName, "ファイル名(&N):");
  EXPECT_EQ(texts.buttons, (std::vector<std::string>{"保存(&S)", "キャンセル"}));
}

TEST(QtTranslationScreensUnderXvfb, SavesTheShot) {
  // The child inherits this variable, so it can never start a further child.
  if (std::getenv("QM_SAVE_DIALOG_SCREEN_CHILD")) GTEST_SKIP();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_FAIL() << "xvfb-run is not installed";
  const std::string dir = ScreensDir();
  fs::create_directories(dir);
  const std::string shot = dir + "/save-dialog.png";
  // Without this, a picture left from an earlier run could satisfy the last check.
  std::remove(shot.c_str());
  char self[4096] = {};
  // readlink adds no terminating zero; reading one byte less than the zeroed buffer holds keeps
  // one.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  TempFolder run;
  const std::string supp = std::string(QM_SOURCE_DIR) + "/tests/app/xcb_leaks.supp";
  const std::string log = dir + "/save-dialog.log";
  // The parent may run on another Qt platform, so the child is told to use xcb on the display
  // xvfb-run starts; -a picks a free display number. The filter limits it to the one test, and its
  // output goes to the log that the checks print.
  const std::string cmd = "XDG_RUNTIME_DIR='" + run.path() + "' xvfb-run -a -s '-screen 0 1024x768x24' env " +
                          "QT_QPA_PLATFORM=xcb LSAN_OPTIONS=suppressions='" + supp + "' QM_SAVE_DIALOG_SCREEN_CHILD='" +
                          shot + "' '" + self + "' --gtest_filter=QtTranslationScreens.ChildShowsTheSaveDialog > '" +
                          log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(rc, 0) << text;
  // A skipped test also exits with 0 but is reported as 0 passed, so the exit code alone would not
  // prove that the dialog was shown.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull()) << text;
}

}  // namespace
