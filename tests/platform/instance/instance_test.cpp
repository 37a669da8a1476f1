// The single-instance layer on its own: the named lock, the hand-off queue's records and
// the published window's socket, in a private runtime folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/instance/Instance.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty runtime folder, so locks, queue records and sockets of one test are not
// found by the next.
class InstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // are static. The object is made once and reused, as a process may have only one.
    static int argc = 1;
    static char name[] = "instance_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    // The process id keeps test programs that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("qm-instance-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    // Published titles are given up before their socket files are deleted with the folder, so the
    // next test can publish the same title.
    qm::instance::UnpublishWindows();
    fs::remove_all(root_);
  }
  fs::path Folder() const { return root_ / "quarrymind"; }
  fs::path root_;
  static inline QCoreApplication* app_ = nullptr;
};

// The call returns a handle in both cases; only the error code tells a new lock from an existing
// one, so it is read directly after each call.
TEST_F(InstanceTest, TheSecondHolderOfANamedLockIsToldItExists) {
  const std::string name = "Quarrymind lock " + std::to_string(::getpid());
  ASSERT_NE(CreateMutexA(nullptr, false, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  ASSERT_NE(CreateMutexA(nullptr, false, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Another name is another lock, its file kept in the folder whatever the name holds.
  ASSERT_NE(CreateMutexA(nullptr, false, "../x"), nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // Taken literally, the name "../x" would put its file here, one level above the lock folder.
  EXPECT_FALSE(fs::exists(root_ / "x.lock"));
  int locks = 0;
  for (const auto& e : fs::directory_iterator(Folder())) locks += e.path().extension() == ".lock";
  // One file for each distinct name: the second holder of the first lock adds none.
  EXPECT_EQ(locks, 2);
}

TEST_F(InstanceTest, HandedOverPathsComeOutWholeAndInTheirOrder) {
  // A space, a line break, a two-byte character ending in a backslash byte, and "%41", which an
  // unwanted percent-decoding would turn into "A".
  const std::vector<std::string> paths = {"/data/a b.qmf", "/data/two\nlines.qms", "/data/\x95\x5c.qmf", "/data/%41.qmf"};
  for (const std::string& p : paths) ASSERT_TRUE(qm::instance::QueueHandOff(p, 1000)) << p;
  // The NUL ends a record in the queue, so this path would come out as two. The explicit length 9
  // keeps the NUL inside the string.
  EXPECT_FALSE(qm::instance::QueueHandOff(std::string("/data/a\0b", 9), 1000)) << "a path with a NUL is refused";
  for (const std::string& p : paths) {
    std::string got;
    ASSERT_TRUE(qm::instance::TakeHandOff(got, 1000));
    EXPECT_EQ(got, p);
  }
  std::string got;
  EXPECT_FALSE(qm::instance::TakeHandOff(got, 1000)) << "the queue is empty";
}

TEST_F(InstanceTest, ARecordCutShortByACrashIsTakenAsItStands) {
  // Called for its effect: the folder must exist, because a file stream does not create
  // directories.
  qm::instance::RuntimeFolder();
  // 15 characters, the NUL that ends the first record, and 9 characters with no NUL after them
  // make 25.
  std::ofstream(Folder() / "handoff.queue", std::ios::binary) << std::string("/data/first.qmf\0/data/cut", 25);
  std::string got;
  ASSERT_TRUE(qm::instance::TakeHandOff(got, 1000));
  EXPECT_EQ(got, "/data/first.qmf");
  ASSERT_TRUE(qm::instance::TakeHandOff(got, 1000));
  EXPECT_EQ(got, "/data/cut");
  EXPECT_FALSE(qm::instance::TakeHandOff(got, 1000));
}

TEST_F(InstanceTest, AStaleSocketIsReplacedAndALiveOwnerKeepsItsTitle) {
  const std::string title = "Quarrymind";
  // The socket file a killed program left behind: bound, never listened on, never removed.
  const std::string path = qm::instance::RuntimeFolder() + "window-Quarrymind.sock";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy leaves the last byte alone, and the structure was zeroed, so the path stays
    // terminated.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  EXPECT_EQ(FindWindowA(nullptr, title.c_str()), nullptr) << "nobody answers on a stale socket";
  ASSERT_TRUE(qm::instance::PublishWindow(title, {}));
  EXPECT_FALSE(qm::instance::PublishWindow(title, {})) << "a live owner keeps its title";
  EXPECT_NE(FindWindowA(nullptr, title.c_str()), nullptr);
  // The longer title shares its beginning with the published one, so this shows that whole titles
  // are compared.
  EXPECT_EQ(FindWindowA(nullptr, "Quarrymind2"), nullptr);
}

}  // namespace
