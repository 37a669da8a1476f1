// Opening a file with xdg-open: the recorder, and the stand-ins on PATH that open it, fail,
// are missing or keep running.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/shell/Shell.h"

TEST(ShellExecute, RecorderTakesTheCallInsteadOfRunningIt) {
  std::vector<qm::shell::ShellCall> calls;
  qm::shell::SetRecorder([&](const qm::shell::ShellCall& c) { calls.push_back(c); });
  EXPECT_GT(ShellExecuteA(nullptr, "OPEN", "/tmp/book; rm -rf x.xlsx", nullptr, nullptr, SW_SHOWMAXIMIZED), 32);
  qm::shell::SetRecorder(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "OPEN");
  EXPECT_EQ(calls[0].file, "/tmp/book; rm -rf x.xlsx");
  EXPECT_EQ(calls[0].showCmd, SW_SHOWMAXIMIZED);
}

TEST(ShellExecute, MissingFileOrOtherVerbStartsNothing) {
  EXPECT_EQ(ShellExecuteA(nullptr, "OPEN", "/nonexistent/quarrymind/book.xlsx", nullptr, nullptr, SW_SHOWMAXIMIZED), 2);
  EXPECT_EQ(ShellExecuteA(nullptr, "PRINT", "/tmp", nullptr, nullptr, SW_SHOWNORMAL), 31);
}

namespace {

// A folder with a stand-in xdg-open (or none) put first on PATH for one test.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-opener-XXXXXX";
    dir_ = mkdtemp(tmpl);
    book_ = dir_ + "/book ; $(x).xlsx";
    std::ofstream(book_) << "PK";
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    qm::shell::SetRecorder(nullptr);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    qm::shell::SetOpenerDeadline(std::chrono::seconds(5));
    std::filesystem::remove_all(dir_);
  }
  // PATH holds only the folder; body is the stand-in's script (none: no xdg-open at all).
  void Use(const std::string& body) {
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directories(bin);
    if (!body.empty()) {
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n" << body << "\n";
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    if (body.empty()) setenv("PATH", bin.c_str(), 1);
  }
  int Open() { return ShellExecuteA(nullptr, "OPEN", book_.c_str(), "", "", SW_SHOWMAXIMIZED); }
  std::string dir_, book_, oldPath_;
};

TEST_F(Opener, OnlyAnOpenerThatEndsWellCountsAsOpened) {
  const struct {
    const char* what;
    std::string script;  // empty: no xdg-open on the PATH
    bool opened;
  } cases[] = {
      {"opens and ends", "printf '%s' \"$1\" > '" + dir_ + "/arg'; exit 0", true},
      {"no method available", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false},
      {"killed", "kill -9 $$", false},
      {"missing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ + "/bin");
    std::filesystem::remove(dir_ + "/arg");
    Use(c.script);
    const int rc = Open();
    if (c.opened) {
      EXPECT_GT(rc, 32);
    } else {
      EXPECT_EQ(rc, 31);
    }
  }
  // The path reached it as one argument, as it is.
  Use("printf '%s' \"$1\" > '" + dir_ + "/arg'; [ $# -eq 1 ]");
  EXPECT_GT(Open(), 32);
  std::ifstream in(dir_ + "/arg");
  std::string arg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(arg, book_);
}

TEST_F(Opener, OneThatStartsTheViewerInItsForegroundCountsAsOpenedAtTheDeadline) {
  // The stand-in runs on (as xdg-open does with the viewer in its foreground) until the
  // test lets it end.
  const std::string go = dir_ + "/go", done = dir_ + "/done";
  Use("exec >/dev/null 2>&1; while [ ! -e '" + go + "' ]; do sleep 0.05; done; : >'" + done + "'; exit 5");
  qm::shell::SetOpenerDeadline(std::chrono::milliseconds(300));
  // No timer fires inside the wait (a schedule falling due would start inside the
  // caller's command): one due meanwhile fires once the call has returned.
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  bool fired = false;
  QTimer::singleShot(50, [&] { fired = true; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_GT(Open(), 32);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(4));
  EXPECT_FALSE(fired) << "a timer fired inside the wait";
  const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fired && std::chrono::steady_clock::now() < due) QCoreApplication::processEvents();
  EXPECT_TRUE(fired);
  // Let go, it ends (and is reaped) after the call.
  std::ofstream(go) << "";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
  EXPECT_TRUE(std::filesystem::exists(done));
}

}  // namespace
