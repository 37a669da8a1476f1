// Saves that fail or are killed part-way: the old file stays as it was and the next
// save leaves no temporary file in the folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/AtomicFileWriter.h"
#include "platform/rtl/SysUtils.h"

using qm::rtl::AtomicFileWriter;

namespace {

class AtomicFileWriterTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-atomic-XXXXXX";
    dir_ = mkdtemp(tmpl);
    AtomicFileWriter::SetUnnamedAllowed(GetParam());
  }
  void TearDown() override {
    AtomicFileWriter::SetUnnamedAllowed(true);
    AtomicFileWriter::SetStageHook(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
  }
  void Save(const char* name, const std::string& text) {
    AtomicFileWriter w(Path(name), name);
    w.Write(text);
    w.Commit();
  }
  // A child process that saves name and is killed at stage (nullptr: in the middle of
  // writing); false when it was not killed.
  bool KilledSave(const char* name, const char* stage) {
    const pid_t pid = fork();
    if (pid == 0) {
      static const char* at;
      at = stage;
      AtomicFileWriter::SetStageHook([](const char* s) {
        if (at && std::string(s) == at) raise(SIGKILL);
      });
      AtomicFileWriter w(Path(name), name);
      w.Write(std::string(1 << 20, 'n'));
      if (!stage) raise(SIGKILL);
      w.Commit();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  std::string dir_;
};

TEST_P(AtomicFileWriterTest, KilledSavesKeepTheOldFileAndTheNextSaveLeavesNoTemporary) {
  Save("out.csv", "old\r\n");
  const char* stages[] = {nullptr, "written", "linked"};
  for (const char* stage : stages) {
    SCOPED_TRACE(stage ? stage : "mid-write");
    ASSERT_TRUE(KilledSave("out.csv", stage));
    EXPECT_EQ(Read(Path("out.csv")), "old\r\n");
    // Killed between link and rename, a named temporary stays until the next save.
    if (stage && std::string(stage) == "linked") {
      EXPECT_EQ(Names().size(), 2u);
    }
    // The next save in the folder, of another file, clears what the killed one left.
    Save("other.csv", "x");
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.csv", "out.csv"}));
    unlink(Path("other.csv").c_str());
  }
}

TEST_P(AtomicFileWriterTest, ARunningSaveKeepsItsTemporaryAndAFailedOneLeavesNothing) {
  Save("a.txt", "old");
  chmod(Path("a.txt").c_str(), 0640);
  {
    AtomicFileWriter running(Path("a.txt"), "a.txt");
    running.Write("new");
    // Another save in the same folder meanwhile.
    Save("b.txt", "b");
    EXPECT_EQ(AtomicFileWriter::RemoveLeftovers(dir_ + "/"), 0);
    running.Commit();
  }
  EXPECT_EQ(Read(Path("a.txt")), "new");
  struct stat st;
  ASSERT_EQ(stat(Path("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode
  {
    AtomicFileWriter dropped(Path("a.txt"), "a.txt");
    dropped.Write("half");
  }
  EXPECT_EQ(Read(Path("a.txt")), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  // A folder that does not exist: the failure names the file.
  try {
    AtomicFileWriter w(dir_ + "/missing/c.txt", "c.txt");
    FAIL() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("c.txt: cannot be created", 0), 0u) << e.what();
  }
}

TEST_P(AtomicFileWriterTest, ACommitAsNewNeverReplacesAFile) {
  Save("log.txt", "old");
  {
    AtomicFileWriter w(Path("log.txt"), "log.txt");
    w.Write("new");
    EXPECT_FALSE(w.CommitAsNew(Path("log.txt")));
    EXPECT_TRUE(w.CommitAsNew(Path("log_2.txt")));
    EXPECT_FALSE(w.CommitAsNew(Path("log_3.txt")));  // once only
  }
  EXPECT_EQ(Read(Path("log.txt")), "old");
  EXPECT_EQ(Read(Path("log_2.txt")), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"log.txt", "log_2.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWriterTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

}  // namespace
