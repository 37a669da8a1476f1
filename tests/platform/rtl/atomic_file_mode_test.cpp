// The mode a saved file gets: a regular file it replaces keeps its mode; a symbolic link
// in its place is replaced by a new file of the usual mode, whatever the link points to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/AtomicFileWriter.h"

using qm::rtl::AtomicFileWriter;

namespace {

class AtomicFileModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-atomic-mode-XXXXXX";
    dir_ = mkdtemp(tmpl);
    mask_ = umask(022);
  }
  void TearDown() override {
    umask(mask_);
    const std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::string dir_;
  mode_t mask_ = 022;
};

TEST_F(AtomicFileModeTest, ALinkLendsNoModeAndIsReplacedItself) {
  Write(Path("open.txt"), "open", 0777);
  Write(Path("private.txt"), "private", 0600);
  struct Case {
    const char* name;
    std::string linkTo;  // empty: a regular file of mode 0640 is there
    mode_t mode;         // the saved file's
  };
  const Case cases[] = {
      {"device", "/dev/zero", 0644},
      {"open", Path("open.txt"), 0644},
      {"private", Path("private.txt"), 0644},
      {"dangling", Path("nothing.txt"), 0644},
      {"regular", "", 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = Path(std::string(c.name) + ".out");
    if (c.linkTo.empty())
      Write(target, "old", 0640);
    else
      ASSERT_EQ(symlink(c.linkTo.c_str(), target.c_str()), 0);
    AtomicFileWriter w(target, c.name);
    w.Write("new");
    w.Commit();
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(Read(target), "new");
  }
  // What the links pointed to is as it was.
  struct stat st;
  ASSERT_EQ(stat("/dev/zero", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(stat(Path("open.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  EXPECT_EQ(Read(Path("open.txt")), "open");
  EXPECT_EQ(Read(Path("private.txt")), "private");
  EXPECT_NE(access(Path("nothing.txt").c_str(), F_OK), 0);
}

}  // namespace

// A new file takes the process's umask, which the writer reads without changing it.
TEST_F(AtomicFileModeTest, ANewFileFollowsTheUmask) {
  for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(027)}) {
    SCOPED_TRACE(mask);
    umask(mask);
    const std::string target = Path("new-" + std::to_string(mask) + ".txt");
    AtomicFileWriter w(target, "new");
    w.Write("new");
    w.Commit();
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(umask(mask), mask) << "the writer left the umask as it was";
  }
}
