#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qmregXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUARRYMIND_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  std::string HiveText(const char* name) {
    std::ifstream in(dir_ + "/" + name + ".reg");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(RegistryStore, ValuesOfBothKindsAndTheReadRules) {
  TRegistry w;
  ASSERT_FALSE(w.OpenKey("SOFTWARE\\Quarrymind", false));
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  w.WriteString("QuarrymindDataDir", SJ("/ホーム/データ/"));
  w.WriteInteger("FormTop", 42);
  w.WriteInteger("Negative", -5);
  w.WriteBool("SQLEofMark", true);
  w.CloseKey();

  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(r.ReadString("QuarrymindDataDir"), SJ("/ホーム/データ/"));
  EXPECT_EQ(r.ReadString("quarryminddatadir"), SJ("/ホーム/データ/"));  // names ignore case
  EXPECT_EQ(r.ReadInteger("FormTop"), 42);
  EXPECT_EQ(r.ReadInteger("Negative"), -5);
  EXPECT_TRUE(r.ReadBool("SQLEofMark"));
  EXPECT_EQ(r.ReadString("Missing"), "");                 // a missing string reads empty
  EXPECT_THROW(r.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(r.ReadBool("Missing"), ERegistryException);
  EXPECT_THROW(r.ReadInteger("QuarrymindDataDir"), ERegistryException);  // wrong kind
  EXPECT_THROW(r.ReadString("FormTop"), ERegistryException);
  EXPECT_TRUE(r.ValueExists("FormTop"));
  EXPECT_TRUE(r.DeleteValue("FormTop"));
  EXPECT_FALSE(r.ValueExists("FormTop"));

  std::string text = HiveText("HKEY_CURRENT_USER");
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Quarrymind]"), std::string::npos);
  EXPECT_NE(text.find("\"Negative\"=dword:fffffffb"), std::string::npos);
  EXPECT_NE(text.find("\"QuarrymindDataDir\"=\"/ホーム/データ/\""), std::string::npos);
}

TEST_F(RegistryStore, HivesAreSeparateAndKeysNest) {
  TRegistry r;
  r.RootKey = HKEY_CLASSES_ROOT;
  EXPECT_FALSE(r.KeyExists("QuarrymindOpen"));
  ASSERT_TRUE(r.CreateKey("QuarrymindOpen"));
  ASSERT_TRUE(r.OpenKey("QuarrymindOpen", false));
  r.WriteString("TempFilePath", "/tmp/a.qmf");

  TRegistry u;
  EXPECT_FALSE(u.KeyExists("QuarrymindOpen"));  // not in HKEY_CURRENT_USER

  TRegistry n;
  n.RootKey = HKEY_CLASSES_ROOT;
  ASSERT_TRUE(n.OpenKey("qmf\\shell\\open\\command", true));
  EXPECT_TRUE(n.KeyExists("\\qmf\\shell"));
  EXPECT_TRUE(n.DeleteKey("\\qmf"));
  EXPECT_FALSE(n.KeyExists("\\qmf\\shell\\open\\command"));
  EXPECT_TRUE(n.KeyExists("\\QuarrymindOpen"));
}

TEST_F(RegistryStore, StringsWithQuotesBackslashesAndLineBreaksSurvive) {
  const AnsiString values[] = {"a\"b", "c:\\dir\\", "line1\r\nline2", "", SJ("表示")};
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  for (size_t i = 0; i < std::size(values); ++i) w.WriteString("V" + std::to_string(i), values[i]);
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", false));
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.ReadString("V" + std::to_string(i)), values[i]);
  }
}

TEST_F(RegistryStore, FilesArePrivateAndNoTemporaryIsLeft) {
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  w.WriteInteger("X", 1);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/HKEY_CURRENT_USER.reg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  const char* helper = QM_REGISTRY_HELPER;
  const int kCount = 150;
  pid_t pids[2];
  const char* prefixes[2] = {"A", "B"};
  for (int p = 0; p < 2; ++p) {
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      execl(helper, helper, prefixes[p], std::to_string(kCount).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind\\Race", false));
  for (const char* prefix : prefixes)
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(r.ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
}
