// Start-up with real processes of the built program, offscreen, each test with its own
// runtime folder, registry store and event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/AnsiString.h"
#include "session/PasswordBlock.h"
#include "session/UDataModule_Code1.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tests wait for the events they expect; this cap only stops a test that would never
// see them, so it is long enough for a heavily loaded machine.
constexpr int kCapMs = 180000;

// Runs the built program in child processes and judges it from outside, by the lines in its event
// log, its exit status and the registry store. Start forks a copy, WaitFor polls the log, Wait
// collects the exit status and Stop ends a copy that would run on. The folders and environment set
// in SetUp are shared by the test process and its children, so both see the same registry. Tests
// of a hand-over wait for "ready" from the first copy before they start another, since a path can
// only be delivered to a published window.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/qm-startup-XXXXXX";
    dir_ = mkdtemp(tmpl);
    runtime_ = dir_ + "/run";
    mkdir(runtime_.c_str(), 0700);
    registry_ = dir_ + "/reg";
    log_ = dir_ + "/events.log";
    // These go into the test process's own environment: the children inherit them, and the
    // TRegistry objects in the tests open the same store.
    setenv("QUARRYMIND_REGISTRY_DIR", registry_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    // A data source of the test's own, for the session files to name.
    std::ofstream(dir_ + "/odbc.ini") << "[QmStartup]\nDriver=SQLite3\nDatabase=" << dir_ << "/startup.db\n";
    const char* ini = std::getenv("ODBCINI");
    // The optional keeps an unset variable apart from one set to nothing, so that TearDown can
    // restore either state.
    oldOdbcIni_ = ini ? std::optional<std::string>(ini) : std::nullopt;
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
  }
  void TearDown() override {
    for (pid_t p : running_) Stop(p);
    if (oldOdbcIni_) setenv("ODBCINI", oldOdbcIni_->c_str(), 1);
    else unsetenv("ODBCINI");
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }

  pid_t Start(const std::vector<std::string>& args, bool withLog = true) {
    pid_t pid = fork();
    // Only the child runs this block. It leaves through _exit, so that a failed start neither runs
    // the test program's exit handlers nor flushes its buffers a second time. Status 120 means the
    // folder could not be entered, 127 that the program could not be run.
    if (pid == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      if (withLog) setenv("QM_TEST_EVENT_LOG", log_.c_str(), 1);
      else unsetenv("QM_TEST_EVENT_LOG");
      // Relative arguments such as "job.qmf" resolve against the test folder because of this.
      if (chdir(dir_.c_str()) != 0) _exit(120);
      // The array holds pointers into args, which stays alive until execv replaces the process;
      // execv needs the closing null.
      std::vector<char*> argv{const_cast<char*>(QM_PROGRAM)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(QM_PROGRAM, argv.data());
      _exit(127);
    }
    running_.push_back(pid);
    return pid;
  }
  // Exit status, or -1 when it did not end within ms.
  int Wait(pid_t pid, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      // WNOHANG keeps the check from blocking, so the time limit below can work. A collected
      // process leaves running_, and its number must not be signalled afterwards. Death by a
      // signal is reported as 128 plus its number, for example 143 for SIGTERM (15).
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // SIGTERM gets five seconds before SIGKILL. A copy left stopped by SIGSTOP does not act on
  // SIGTERM, but SIGKILL still ends it; the second Wait collects it.
  void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    if (Wait(pid, 5000) < 0) {
      kill(pid, SIGKILL);
      Wait(pid, 5000);
    }
  }
  std::vector<std::string> Events() const {
    // The log is read anew on each call, and a log not yet created simply gives no lines.
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  int Count(const std::string& line) const {
    int n = 0;
    // Whole lines are compared, so a line that merely contains the text is not counted.
    for (const auto& l : Events()) n += l == line;
    return n;
  }
  bool WaitFor(const std::string& line, int times, int ms) const {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      // Lines are counted from the start of the test, not from this call: a second copy's "ready"
      // is awaited with times 2.
      if (Count(line) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // A file of that name in the test folder: a schedule of one job (.qms), else a session
  // file of one statement job on the test's own data source.
  std::string Touch(const std::string& name) {
    // Any name without ".qms" gets session content, x.sql included. The temporary stream below
    // closes at the end of its statement, so the file is complete before the path is returned.
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        << (name.find(".qms") != std::string::npos ? std::string("job.qmf,/tmp/,\r\n") : SessionFile());
    return path;
  }
  static std::string SessionFile() {
    const TDataModule_Code1 code;
    // The four key lines and MAKEDATE below all come from this one block, so they belong together.
    const qm::session::StoredPasswordBlock block = qm::session::BuildPasswordBlock(code, {}, code.PasswordSeedOffsets());
    std::string s = "SELECT 1\r\n \r\n";
    s += qm::rtl::Utf8ToCp932(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    s += " /* PROCFLG= 0 \r\n /* DBNAME= QmStartup \r\n";
    const char* const keys[4] = {"PASSWORD", "KWORD", "QWORD", "TWORD"};
    for (int k = 0; k < 4; ++k) s += std::string(" /* ") + keys[k] + "= " + block.lines[static_cast<size_t>(k)] + " \r\n";
    s += " /* SETTING= 0 \r\n /* MAKEDATE= " + block.makeDate + " \r\n /* VERSION= 2.2.0.0 \r\n";
    s += qm::rtl::Utf8ToCp932(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    return s;
  }
  AnsiString TempFilePath() {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    // False means the key is not created when missing. The marker text tells a missing key from an
    // empty value.
    if (!reg.OpenKey("QuarrymindOpen", false)) return "<no key>";
    return reg.ReadString("TempFilePath");
  }

  std::string dir_, runtime_, registry_, log_;
  std::optional<std::string> oldOdbcIni_;
  std::vector<pid_t> running_;
};

TEST_F(StartupTest, FirstCopyOpensItsOwnFileOnFirstActivation) {
  pid_t first = Start({"-x", Touch("plan.qms")});  // the last argument counts
  ASSERT_TRUE(WaitFor("activate-open QMS " + dir_ + "/plan.qms", 1, kCapMs));
  EXPECT_TRUE(WaitFor("schedule-loaded " + dir_ + "/plan.qms", 1, kCapMs));
  EXPECT_EQ(TempFilePath(), "");
  Stop(first);
}

TEST_F(StartupTest, FirstStartRecordsTheInstallationAndMakesTheDataFolders) {
  pid_t first = Start({});
  ASSERT_TRUE(WaitFor("ready", 1, kCapMs));
  std::string program = QM_PROGRAM;
  char real[4096];
  // The recorded folder is compared with the resolved path, so a build folder reached through a
  // symbolic link still matches.
  ASSERT_NE(realpath(program.c_str(), real), nullptr);
  program = real;
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", false));
  // The cut keeps the last slash: /a/b/prog gives /a/b/.
  EXPECT_EQ(reg.ReadString("INSTALLDIR"), program.substr(0, program.rfind('/') + 1));
  const std::string data = dir_ + "/data/quarrymind/";
  EXPECT_EQ(reg.ReadString("LogFileDir"), data + "LogDataFolder/");
  EXPECT_EQ(reg.ReadInteger("XGASVGAMode"), 0);  // the first run's defaults, not a damaged key
  for (const char* folder : {"QuarrymindDataFolder", "ExcelSettingDataFolder", "ExcelDataFolder",
                             "ScheduleDataFolder", "LogDataFolder"}) {
    struct stat st{};
    EXPECT_TRUE(stat((data + folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << folder;
  }
  Stop(first);
}

TEST_F(StartupTest, FirstCopyOpensASessionFileFromItsCommandLine) {
  pid_t first = Start({Touch("job.qmf")});
  ASSERT_TRUE(WaitFor("opened " + dir_ + "/job.qmf", 1, kCapMs));
  Stop(first);
}

TEST_F(StartupTest, SecondStartWithFilesHandsThemOverInOrder) {
  for (const char* f : {"job.qmf", "a.qmf", "b.qms"}) Touch(f);
  pid_t first = Start({});
  ASSERT_TRUE(WaitFor("ready", 1, kCapMs));
  // A relative path is made absolute by the sender; the second copy ends at once.
  pid_t second = Start({"job.qmf", "ignored.qmf"});
  // Status 0 means the path was handed over, not that it was opened; the log lines below show
  // that. Of the two arguments only the first is expected to arrive.
  EXPECT_EQ(Wait(second, kCapMs), 0);
  EXPECT_TRUE(WaitFor("activate-open QMF " + dir_ + "/job.qmf", 1, kCapMs));
  EXPECT_TRUE(WaitFor("opened " + dir_ + "/job.qmf", 1, kCapMs));
  pid_t a = Start({dir_ + "/a.qmf"});
  pid_t b = Start({dir_ + "/b.qms"});
  EXPECT_EQ(Wait(a, kCapMs), 0);
  EXPECT_EQ(Wait(b, kCapMs), 0);
  ASSERT_TRUE(WaitFor("activate-open QMS " + dir_ + "/b.qms", 1, kCapMs));
  EXPECT_TRUE(WaitFor("schedule-loaded " + dir_ + "/b.qms", 1, kCapMs));
  // a.qmf was handed over too; its opening (a login) may end after the schedule's.
  EXPECT_TRUE(WaitFor("opened " + dir_ + "/a.qmf", 1, kCapMs));
  // WaitFor is content with one or more, so the exact counts here catch a file opened twice.
  EXPECT_EQ(Count("activate-open QMF " + dir_ + "/a.qmf"), 1);
  EXPECT_EQ(Count("opened " + dir_ + "/a.qmf"), 1);
  // This file is never created; its kind alone decides that it is ignored.
  pid_t other = Start({dir_ + "/data.csv"});  // another kind: emptied and ignored
  EXPECT_EQ(Wait(other, kCapMs), 0);
  EXPECT_TRUE(WaitFor("activate-ignore " + dir_ + "/data.csv", 1, kCapMs));
  pid_t sql = Start({Touch("x.sql")});  // statement files are not handed over either
  EXPECT_EQ(Wait(sql, kCapMs), 0);
  EXPECT_TRUE(WaitFor("activate-ignore " + dir_ + "/x.sql", 1, kCapMs));
  EXPECT_EQ(TempFilePath(), "");
  EXPECT_EQ(Count("ready"), 1);  // no second window was ever made
  Stop(first);
}

TEST_F(StartupTest, SecondStartWithoutFileRunsAsAFullCopy) {
  pid_t first = Start({});
  ASSERT_TRUE(WaitFor("ready", 1, kCapMs));
  pid_t second = Start({});
  ASSERT_TRUE(WaitFor("ready", 2, kCapMs));
  // Running into the limit is the expected result here, so the wait is short. The copy stays in
  // running_ until it is stopped.
  EXPECT_EQ(Wait(second, 200), -1);  // still running
  EXPECT_EQ(TempFilePath(), "");
  Stop(second);
  Stop(first);
}

TEST_F(StartupTest, HandOffWithoutARunningWindowSaysSoAndFails) {
  // The mutex is held (by this test) but no window is published: the path cannot be
  // delivered, and the second start says so instead of ending as if it had been.
  std::string lock = runtime_ + "/quarrymind";
  mkdir(lock.c_str(), 0700);
  int fd = open((lock + "/QuarrymindQuarrymindQuarrymindQuarrymind.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // The lock lasts as long as fd is open, so fd is closed only after the started copy has ended.
  // LOCK_NB makes a lock already held elsewhere fail the test instead of blocking it.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  pid_t p = Start({dir_ + "/job.qmf"});
  EXPECT_EQ(Wait(p, kCapMs), 1);
  // The whole log is compared, which also proves that this copy never reported "ready".
  EXPECT_EQ(Events(), std::vector<std::string>{"handoff-failed " + dir_ + "/job.qmf"});
  EXPECT_EQ(TempFilePath(), "<no key>");
  close(fd);
}

TEST_F(StartupTest, HandOffsWhileTheRunningCopyIsBusyAreAllOpened) {
  pid_t first = Start({});
  ASSERT_TRUE(WaitFor("ready", 1, kCapMs));
  // A running copy that does not answer (stopped) while five second starts hand over.
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  std::vector<pid_t> seconds;
  for (int i = 0; i < 5; ++i) seconds.push_back(Start({Touch("job" + std::to_string(i) + ".qmf")}));
  // The receiver is stopped and cannot answer, so these exits show that a sender does not wait for
  // it.
  for (pid_t p : seconds) EXPECT_EQ(Wait(p, kCapMs), 0);  // delivered, though not yet opened
  EXPECT_EQ(Count("activate-open QMF " + dir_ + "/job0.qmf"), 0);
  ASSERT_EQ(kill(first, SIGCONT), 0);
  auto opened = [&] {
    std::vector<std::string> lines;
    for (const auto& l : Events())
      if (l.rfind("activate-open", 0) == 0) lines.push_back(l);
    return lines;
  };
  auto until = Clock::now() + std::chrono::milliseconds(kCapMs);
  while (opened().size() < 5 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Read once more after the loop, so that on a timeout the comparison lists the paths that did
  // arrive.
  std::vector<std::string> got = opened(), want;
  for (int i = 0; i < 5; ++i) want.push_back("activate-open QMF " + dir_ + "/job" + std::to_string(i) + ".qmf");
  // The five copies ran side by side and may deliver in any order; want is already sorted, as the
  // names differ in one digit.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);  // every path once, none lost or overwritten
  EXPECT_EQ(TempFilePath(), "");
  Stop(first);
}

TEST_F(StartupTest, RuntimeFolderIsPrivate) {
  pid_t first = Start({});
  ASSERT_TRUE(WaitFor("ready", 1, kCapMs));
  struct stat st {};
  ASSERT_EQ(stat((runtime_ + "/quarrymind").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((runtime_ + "/quarrymind/window-Quarrymind.sock").c_str(), &st), 0);
  // Only the group and other bits of the socket are checked; the owner's may vary.
  EXPECT_EQ(st.st_mode & 077, 0u);
  Stop(first);
}

TEST(StartupScreen, AWindowTitledQuarrymindAppearsUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "no xvfb";
  char tmpl[] = "/tmp/qm-xvfb-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  mkdir((dir + "/run").c_str(), 0700);
  std::string screens = std::string(QM_BINARY_DIR) + "/../screens";
  mkdir(screens.c_str(), 0755);
  std::string script = dir + "/run.sh";
  // The script drops any inherited platform choice, so that Qt opens a real window. It looks for
  // the title up to 600 times with 0.2 seconds between, about two minutes. A failed screenshot is
  // ignored; the last line makes the exit status depend only on whether the window was found.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "unset QT_QPA_PLATFORM\n"
                        << "export XDG_RUNTIME_DIR=" << dir << "/run QUARRYMIND_REGISTRY_DIR=" << dir << "/reg\n"
                        << "'" << QM_PROGRAM << "' & pid=$!\n"
                        << "for i in $(seq 1 600); do\n"
                        << "  id=$(xwininfo -root -tree | grep '\"Quarrymind\"' | awk '{print $1}' | head -n1)\n"
                        << "  [ -n \"$id\" ] && break; sleep 0.2\n"
                        << "done\n"
                        << "[ -n \"$id\" ] && sleep 1 && (import -window \"$id\" '" << screens
                        << "/startup.png' 2>/dev/null || true)\n"
                        << "kill $pid; wait $pid\n"
                        << "[ -n \"$id\" ]\n";
  chmod(script.c_str(), 0700);
  // xvfb-run passes on the script's exit status, so rc is 0 only if the window appeared.
  int rc = std::system(("xvfb-run -a " + script + " >/dev/null 2>&1").c_str());
  [[maybe_unused]] int ignored = std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(rc, 0);
}

}  // namespace
