/*
 * Exercises a registry kept in text files, one .reg file per hive, through the TRegistry calls.
 * The fixture points the store at a fresh folder through an environment variable before a test
 * makes its first TRegistry. Tests then work from both sides: they write through one object and
 * read through another, and they inspect or plant the file's text directly. The later tests look
 * at what a write does to the folder, at batches that gather many writes into one, and at two
 * processes writing together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/RegFile.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

// With a folder of its own, each test starts without hives, so a key is there only if the test
// made it or wrote the file.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qmregXXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUARRYMIND_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  // Reads the file as it is on disk, past the store, which shows whether a change has been written
  // yet. A missing file gives an empty string.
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
  // The second argument decides whether a missing key is created. On an empty store the plain open
  // fails, and the same call with true succeeds.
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
  // Kinds are not converted into each other: reading a string as a number throws, and so does the
  // reverse.
  EXPECT_THROW(r.ReadInteger("QuarrymindDataDir"), ERegistryException);  // wrong kind
  EXPECT_THROW(r.ReadString("FormTop"), ERegistryException);
  EXPECT_TRUE(r.ValueExists("FormTop"));
  EXPECT_TRUE(r.DeleteValue("FormTop"));
  EXPECT_FALSE(r.ValueExists("FormTop"));

  std::string text = HiveText("HKEY_CURRENT_USER");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // header comes first.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Quarrymind]"), std::string::npos);
  // Numbers are stored as 32 unsigned bits in eight hex digits: -5 is 0x100000000 - 5 =
  // 0xfffffffb.
  EXPECT_NE(text.find("\"Negative\"=dword:fffffffb"), std::string::npos);
  // SJ yields CP932 bytes while this plain literal is UTF-8, so the file holds UTF-8 and the store
  // converts in both directions.
  EXPECT_NE(text.find("\"QuarrymindDataDir\"=\"/ホーム/データ/\""), std::string::npos);
}

TEST_F(RegistryStore, HivesAreSeparateAndKeysNest) {
  TRegistry r;
  r.RootKey = HKEY_CLASSES_ROOT;
  EXPECT_FALSE(r.KeyExists("QuarrymindOpen"));
  // Creating a key does not open it, so the open that follows is needed before the write.
  ASSERT_TRUE(r.CreateKey("QuarrymindOpen"));
  ASSERT_TRUE(r.OpenKey("QuarrymindOpen", false));
  r.WriteString("TempFilePath", "/tmp/a.qmf");

  TRegistry u;
  EXPECT_FALSE(u.KeyExists("QuarrymindOpen"));  // not in HKEY_CURRENT_USER

  TRegistry n;
  n.RootKey = HKEY_CLASSES_ROOT;
  // All four levels are missing and are created by the one call.
  ASSERT_TRUE(n.OpenKey("qmf\\shell\\open\\command", true));
  // This object has a key open, so the leading backslash is needed to start from the root of the
  // hive.
  EXPECT_TRUE(n.KeyExists("\\qmf\\shell"));
  // Deleting a key takes everything below it along, while its neighbour QuarrymindOpen stays.
  EXPECT_TRUE(n.DeleteKey("\\qmf"));
  EXPECT_FALSE(n.KeyExists("\\qmf\\shell\\open\\command"));
  EXPECT_TRUE(n.KeyExists("\\QuarrymindOpen"));
}

TEST_F(RegistryStore, StringsWithQuotesBackslashesAndLineBreaksSurvive) {
  using namespace std::string_literals;
  // The s suffix keeps NULs inside and at the end, which a plain literal would lose. The path ends
  // in a backslash that, left unescaped, would swallow the closing quote, and the first character
  // of the Japanese text has a backslash as its second CP932 byte.
  const AnsiString values[] = {"a\"b", "c:\\dir\\", "line1\r\nline2", "", SJ("表示"), "end\0\0"s, "\0"s, "a\0b"s};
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

// The file is planted by hand. A dword takes at most eight hex digits and no sign, so "zz", nine
// digits, nothing and "-1" are unreadable. A hex(1) value is UTF-16 text as two-digit bytes, so
// "4g", "410" and an odd count of three bytes are too. Good lines before and after them still
// read.
TEST_F(RegistryStore, AnUnreadableValueFailsAloneAndIsDroppedAtTheNextWrite) {
  {
    std::ofstream out(dir_ + "/HKEY_CURRENT_USER.reg");
    out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Quarrymind]\n"
        << "\"Before\"=dword:00000007\n"
        << "\"Letters\"=dword:zz\n"
        << "\"TooLong\"=dword:123456789\n"
        << "\"Empty\"=dword:\n"
        << "\"Signed\"=dword:-1\n"
        << "\"BadHex\"=hex(1):4g,00,00,00\n"
        << "\"OddHex\"=hex(1):41,00,00\n"
        << "\"LongHex\"=hex(1):410,00,00,00\n"
        << "\"Text\"=\"kept\"\n"
        << "\"Eight\"=dword:FFFFFFFF\n";
  }
  const char* bad[] = {"Letters", "TooLong", "Empty", "Signed", "BadHex", "OddHex", "LongHex"};
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(r.ReadInteger("Before"), 7);
  // All 32 bits set read back as -1, and capital hex digits are accepted.
  EXPECT_EQ(r.ReadInteger("Eight"), -1);
  EXPECT_EQ(r.ReadString("Text"), "kept");
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    // A missing string reads as empty, but a damaged one throws for either kind, so the caller can
    // tell damage from absence.
    EXPECT_THROW(r.ReadInteger(name), ERegistryException);
    EXPECT_THROW(r.ReadString(name), ERegistryException);
  }
  // Writing one value rewrites the whole hive from what could be read, and that is where the
  // damaged lines disappear.
  r.WriteInteger("FormTop", 3);
  const std::string text = HiveText("HKEY_CURRENT_USER");
  for (const char* name : bad) EXPECT_EQ(text.find(std::string("\"") + name + "\""), std::string::npos) << name;
  EXPECT_NE(text.find("\"Before\"=dword:00000007"), std::string::npos);
  EXPECT_NE(text.find("\"Text\"=\"kept\""), std::string::npos);
  EXPECT_EQ(r.ReadInteger("FormTop"), 3);
  r.WriteInteger("Letters", 5);  // a good value of that name can be written again
  EXPECT_EQ(r.ReadInteger("Letters"), 5);
}

TEST_F(RegistryStore, NamesThatWouldBreakTheFileLayoutAreRefused) {
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  w.WriteString("Safe", "1");
  // Written as it stands, the second name would end its own line and open a section for a key
  // named Other. The last check of this test makes sure no such key appeared.
  const AnsiString badNames[] = {"a\nb", "x\"]\n[HKEY_CURRENT_USER\\Other]\n\"y", "cr\r", "tab\t"};
  for (const auto& name : badNames) {
    SCOPED_TRACE(name);
    EXPECT_THROW(w.WriteString(name, "v"), ERegistryException);
    EXPECT_THROW(w.WriteInteger(name, 1), ERegistryException);
    // A separate object makes the attempts, so w keeps its key open for the next name.
    TRegistry k;
    EXPECT_FALSE(k.OpenKey("SOFTWARE\\" + name, true));
    EXPECT_FALSE(k.CreateKey("SOFTWARE\\" + name));
  }
  // Brackets and quotes are ordinary characters of names.
  TRegistry b;
  // The backslash still separates levels here: the keys are "Odd]Key[" and, below it, "x]".
  ASSERT_TRUE(b.OpenKey("SOFTWARE\\Odd]Key[\\x]", true));
  b.WriteString("name]\"[", "v1");
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Odd]Key[\\x]", false));
  EXPECT_EQ(r.ReadString("name]\"["), "v1");
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(r.ReadString("Safe"), "1");
  EXPECT_FALSE(r.KeyExists("\\Other"));
}

TEST_F(RegistryStore, TemporariesOfInterruptedWritesAreRemovedByTheNextWrite) {
  // Two leftovers with different suffixes must both go, while notes.txt shows that the clean-up
  // picks files by name and does not empty the folder.
  for (const char* stale : {"HKEY_CURRENT_USER.reg.tmp.1", "HKEY_CURRENT_USER.reg.tmp.99999999"})
    std::ofstream(dir_ + "/" + stale) << "Windows Registry";
  std::ofstream(dir_ + "/notes.txt") << "not ours";
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  w.WriteInteger("X", 1);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
  EXPECT_TRUE(fs::exists(dir_ + "/notes.txt"));
}

TEST_F(RegistryStore, FilesArePrivateAndNoTemporaryIsLeft) {
  TRegistry w;
  ASSERT_TRUE(w.OpenKey("SOFTWARE\\Quarrymind", true));
  w.WriteInteger("X", 1);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/HKEY_CURRENT_USER.reg").c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be reading and writing for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

TEST_F(RegistryStore, ABatchWritesEveryValueOfItsScopeInOneRewrite) {
  {
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", true));
    r.WriteString("Kept", "old");
  }
  // The counter runs on through the whole process, so only its growth from here means anything.
  const int before = qm::reg::LockedHive::Stores();
  {
    TRegistryBatch batch;
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", true));
    for (int i = 0; i < 50; ++i) r.WriteInteger("V" + std::to_string(i), i);
    {
      TRegistryBatch inner;  // joins the outer scope
      ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Quarrymind\\Sub", true));
      r.WriteString("Text", "x");
      // An inner commit writes nothing by itself; the count checked below is still the old one,
      // and the outer commit stores both levels' changes together.
      inner.Commit();
    }
    // Reads inside the scope see the changes; the file does not yet.
    EXPECT_EQ(r.ReadString("Text"), "x");
    EXPECT_EQ(HiveText("HKEY_CURRENT_USER").find("V49"), std::string::npos);
    EXPECT_EQ(qm::reg::LockedHive::Stores(), before);
    batch.Commit();
    EXPECT_EQ(qm::reg::LockedHive::Stores(), before + 1);
  }
  // Leaving the scope after a commit does not store a second time.
  EXPECT_EQ(qm::reg::LockedHive::Stores(), before + 1);
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(r.ReadInteger("V49"), 49);
  EXPECT_EQ(r.ReadString("Kept"), "old");
  // Without a leading backslash the name is taken below the key already open, so r stands at Sub
  // from here on, and "After" is later written there.
  EXPECT_TRUE(r.OpenKey("Sub", false));
  EXPECT_EQ(r.ReadString("Text"), "x");
  // A scope that changed nothing, or only opened keys that exist, rewrites nothing.
  {
    TRegistryBatch batch;
    TRegistry q;
    ASSERT_TRUE(q.OpenKey("SOFTWARE\\Quarrymind", true));
    EXPECT_EQ(q.ReadInteger("V1"), 1);
  }
  EXPECT_EQ(qm::reg::LockedHive::Stores(), before + 1);
  // A scope left by an exception keeps what it wrote, and the lock is free again.
  try {
    TRegistryBatch batch;
    TRegistry q;
    ASSERT_TRUE(q.OpenKey("SOFTWARE\\Quarrymind", true));
    q.WriteString("Late", "y");
    // Commit was not called, so it is the end of the scope during unwinding that stores "Late".
    throw std::runtime_error("stop");
  } catch (const std::runtime_error&) {
  }
  r.WriteString("After", "z");
  EXPECT_EQ(r.ReadString("After"), "z");
  TRegistry q;
  ASSERT_TRUE(q.OpenKey("SOFTWARE\\Quarrymind", false));
  EXPECT_EQ(q.ReadString("Late"), "y");
}

// Every write reads the hive, changes it and replaces the file. Without a lock around the whole
// sequence, a process could put back an older copy and lose the other's value.
TEST_F(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
  const char* helper = QM_REGISTRY_HELPER;
  const int kCount = 150;
  pid_t pids[2];
  const char* prefixes[2] = {"A", "B"};
  for (int p = 0; p < 2; ++p) {
    // Both helpers are started before either is waited for, so they overlap. They inherit the
    // environment and so use this test's folder.
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      execl(helper, helper, prefixes[p], std::to_string(kCount).c_str(), static_cast<char*>(nullptr));
      // Reached only if the helper could not be started. _exit leaves without flushing buffers or
      // running exit handlers copied from the test program.
      _exit(127);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit, so a helper killed by a signal fails
    // here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("SOFTWARE\\Quarrymind\\Race", false));
  for (const char* prefix : prefixes)
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(r.ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
}
