// Pairwell's window: the install checks, the preselection from the stored commands,
// OK writing the registry keys and a working desktop binding, Cancel writing nothing,
// and the refusals when a program's folder or executable is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pairwell/DesktopBinding.h"
#include "pairwell/URelationForm.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;
using qm::ui::DialogButton;
using qm::ui::DialogIcon;

namespace {

// A file that is missing or can't be opened gives an empty string, not a failure. The wait for
// argv.txt and the comparison of a registry file before and after Cancel both rely on that.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command line of the test's own making; stdout, trailing newline dropped.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  // Only stdout is collected, so callers that want error text too add 2>&1 to the command.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // The status is the one pclose gives, so 0 means the command ran and exited with 0; -1 stands
  // for a shell that could not be started.
  int rc = p ? pclose(p) : -1;
  if (status) *status = rc;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Single quotes keep spaces, $ and double quotes literal for the shell, which the folder and file
// names below contain. The path itself must hold no single quote, as that would end the quoting.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class RelationFormTest : public testing::Test {
 protected:
  // Tests that loop over cases call this again at the top of each case. The folder is emptied
  // first, so no key or file of the case before can decide the next one.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("pairwell-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    // The registry, home and XDG folders all point below root_, which keeps the user's own
    // associations out of the test. The commands started by Shell inherit these variables and so
    // look in the same places as the form.
    setenv("QUARRYMIND_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // The xdg tools choose their way of working by the desktop's name, so a fixed one keeps the
    // answers from depending on where the tests run.
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A stand-in program that records its arguments, one a line, beside itself.
  fs::path InstallProgram(const std::string& folder, const char* exe) {
    fs::path dir = root_ / folder;
    fs::create_directories(dir);
    fs::path prog = dir / exe;
    // The record's path stands in single quotes inside the script, so a folder named with $dir or
    // double quotes is not expanded. The > starts the file anew, so it holds the arguments of the
    // last run only.
    std::ofstream(prog) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "argv.txt").string()
                        << "'\n";
    // Without the execute permission the desktop entry could not start the script.
    fs::permissions(prog, fs::perms::owner_all);
    return dir;
  }
  // With withValue false the key exists but has no INSTALLDIR: the program counts as installed
  // while its folder is unknown. The path is converted because registry strings here are CP932.
  void Register(const char* key, const std::string& dirUtf8, bool withValue = true) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(AnsiString("\\SOFTWARE\\") + key, true));
    if (withValue) reg.WriteString("INSTALLDIR", qm::rtl::Utf8ToCp932(dirUtf8));
  }
  // The command goes into a value named after the extension, not into the key's default value. The
  // preselection is tested against this value alone.
  void SetCommand(const char* ext, const AnsiString& command) {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey(AnsiString("\\") + ext + "\\shell\\open\\command", true));
    reg.WriteString(ext, command);
  }
  std::string Hive(const char* root) { return ReadAll(root_ / "registry" / (std::string(root) + ".reg")); }

  fs::path root_;
};

// It starts with a line break, so each expected message is the program's own line followed by this
// one.
const AnsiString kNoChange = "\n" + SJ("拡張子の関連付けを変更する必要はありません。");

// With neither program registered the message names Quarrymind, the same as when only the client
// is there, so Quarrymind's absence is reported first.
TEST_F(RelationFormTest, EndsWithItsMessageUnlessBothProgramsAreInstalled) {
  struct Case {
    bool quarrymind, client;
    AnsiString text;
  } cases[] = {
      {false, false, SJ("Quarrymindがインストールされていません。") + kNoChange},
      {false, true, SJ("Quarrymindがインストールされていません。") + kNoChange},
      {true, false, SJ("QuarrymindCliantがインストールされていません。") + kNoChange},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.quarrymind) Register("Quarrymind", "/x/");
    if (c.client) Register("QuarrymindClient", "/y/");
    TRelationForm form(nullptr);
    qm::ui::DialogScript script;
    // The answer is queued before Show, because the message comes up while Show is still running.
    script.Press(DialogButton::Ok);
    form.Show();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, c.text);
    EXPECT_EQ(script.Seen()[0].icon, DialogIcon::Information);
    EXPECT_FALSE(form.Visible());
  }
}

// Index 0 is Quarrymind and also the choice when a command names neither program; index 1 is the
// client. So "/opt/q/myquarrymind" gives 0 because its last component is another name, and a
// client command that is not quoted still gives 1.
TEST_F(RelationFormTest, PreselectsTheProgramTheStoredCommandNames) {
  struct Case {
    AnsiString qmf, qms;
    int qmfIndex, qmsIndex;
  } cases[] = {
      {"\"/opt/q/quarrymind\" \"%1\"", "\"/opt/c/quarrymindclient\" \"%1\"", 0, 1},
      {"\"/opt/c/quarrymindclient\" \"%1\"", "\"/opt/q/quarrymind\" \"%1\"", 1, 0},
      // Whole path components only: neither is one of the programs.
      {"\"/opt/quarrymindclient/other\" \"%1\"", "\"/opt/q/myquarrymind\" \"%1\"", 0, 0},
      {"", "/opt/c/quarrymindclient %1", 0, 1},
      // A folder holding quotes: the program runs up to the quoted "%1" at the end.
      {"\"/opt/a \"b\"/quarrymindclient\" \"%1\"", "\"/opt/\"/x\" \"%1\"", 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Register("Quarrymind", "/x/");
    Register("QuarrymindClient", "/y/");
    // The commands have to be stored before the form is made and shown, as the choice is taken
    // from them then.
    SetCommand("qmf", c.qmf);
    SetCommand("qms", c.qms);
    TRelationForm form(nullptr);
    form.Show();
    EXPECT_EQ(form.RadioGroup_QMF.ItemIndex(), c.qmfIndex) << c.qmf;
    EXPECT_EQ(form.RadioGroup_QMS.ItemIndex(), c.qmsIndex) << c.qms;
    form.Close();
  }
}

// Nothing is registered and the form is never shown, so the captions and the starting choice of 0
// can be read without the install message coming up.
TEST_F(RelationFormTest, CaptionsAndStartChoices) {
  TRelationForm form(nullptr);
  EXPECT_EQ(form.Caption(), SJ("ファイル関連付け"));
  EXPECT_EQ(form.Label1.Caption(), SJ("各拡張子のファイルを優先して開く関連付けを行います。"));
  EXPECT_EQ(form.Label2.Caption(), SJ("優先したいアプリケーションを選択してください。"));
  EXPECT_EQ(form.RadioGroup_QMF.Caption(), "*.qmf");
  EXPECT_EQ(form.RadioGroup_QMS.Caption(), "*.qms");
  EXPECT_EQ(form.RadioGroup_QMS.Item0.Caption(), SJ("  Quarrymindで開く"));
  EXPECT_EQ(form.RadioGroup_QMS.Item1.Caption(), SJ("  Quarrymind Cliantで開く"));
  EXPECT_EQ(form.RadioGroup_QMF.ItemIndex(), 0);
  EXPECT_EQ(form.RadioGroup_QMS.ItemIndex(), 0);
  EXPECT_EQ(form.Button_Ok.Caption(), SJ("設定"));
  EXPECT_EQ(form.Button_Cancel.Caption(), SJ("キャンセル"));
}

TEST_F(RelationFormTest, OkBindsBothTypesOnTheDesktopAndInTheStore) {
  // The folder names carry a space and Japanese text here, and $, a space and double quotes in the
  // next line, so that quoting is tried in the registry, the desktop entry and the launch. The
  // closing slash matters: the command is the folder and the program's name joined as they are.
  const std::string qDir = InstallProgram("My Tools 日本/Quarrymind", kQuarrymindExe).string() + "/";
  const std::string cDir = InstallProgram("client $dir \"x\"", kClientExe).string() + "/";
  Register("Quarrymind", qDir);
  Register("QuarrymindClient", cDir);
  fs::create_directories(root_ / "config");
  // An association of another type is there beforehand; it must still be in the file after OK has
  // added its own.
  std::ofstream(root_ / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=other.desktop\n";
  {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    // A subkey and a value named "command" are planted below the type's command key. Neither may
    // be left after OK, which the list of headers and the search for the old value check.
    ASSERT_TRUE(reg.OpenKey("\\qmf\\shell\\open\\command\\command", true));
    ASSERT_TRUE(reg.OpenKey("\\qmf\\shell\\open\\command", false));
    reg.WriteString("command", "old");
  }
  {
    TRelationForm form(nullptr);
    form.Show();
    // Only this type is moved to the client, after Show has made its preselection. With the two
    // types bound to different programs, a mix-up between them would show.
    form.RadioGroup_QMS.SetItemIndex(1);
    qm::ui::DialogScript script;
    script.Press(DialogButton::Ok);
    form.Button_Ok.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].text, SJ("拡張子の関連付けを変更しました。"));
    EXPECT_FALSE(form.Visible());
  }
  // The store holds exactly the keys named for the two types.
  const AnsiString qCmd = "\"" + qm::rtl::Utf8ToCp932(qDir) + "quarrymind\" \"%1\"";
  const AnsiString cCmd = "\"" + qm::rtl::Utf8ToCp932(cDir) + "quarrymindclient\" \"%1\"";
  {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\.qmf", false));
    // The extension's default value names the type key, and that key holds the command: .qmf leads
    // to qmf, then to qmf\shell\open\command.
    EXPECT_EQ(reg.ReadString(""), "qmf");
    ASSERT_TRUE(reg.OpenKey("\\.qms", false));
    EXPECT_EQ(reg.ReadString(""), "qms");
    ASSERT_TRUE(reg.OpenKey("\\qmf\\shell\\open\\command", false));
    EXPECT_EQ(reg.ReadString(""), qCmd);
    // The command is stored twice, as the default value and under the extension's name. The second
    // is the one the next start preselects from.
    EXPECT_EQ(reg.ReadString("qmf"), qCmd);
    ASSERT_TRUE(reg.OpenKey("\\qms\\shell\\open\\command", false));
    EXPECT_EQ(reg.ReadString(""), cCmd);
    EXPECT_EQ(reg.ReadString("qms"), cCmd);
  }
  const std::string hive = Hive("HKEY_CLASSES_ROOT");
  std::vector<std::string> headers;
  std::istringstream lines(hive);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] == '[') headers.push_back(line);
  // The whole list is compared in order, so a leftover key such as command\command fails the test
  // just as a missing one does.
  const std::vector<std::string> expected = {
      "[HKEY_CLASSES_ROOT]", "[HKEY_CLASSES_ROOT\\.qmf]", "[HKEY_CLASSES_ROOT\\.qms]",
      "[HKEY_CLASSES_ROOT\\qmf]", "[HKEY_CLASSES_ROOT\\qmf\\shell]", "[HKEY_CLASSES_ROOT\\qmf\\shell\\open]",
      "[HKEY_CLASSES_ROOT\\qmf\\shell\\open\\command]", "[HKEY_CLASSES_ROOT\\qms]", "[HKEY_CLASSES_ROOT\\qms\\shell]",
      "[HKEY_CLASSES_ROOT\\qms\\shell\\open]", "[HKEY_CLASSES_ROOT\\qms\\shell\\open\\command]"};
  EXPECT_EQ(headers, expected) << hive;
  EXPECT_EQ(hive.find("\"command\""), std::string::npos) << hive;  // the old value went

  // The desktop sees the new types and opens them with the chosen programs.
  EXPECT_EQ(Shell("desktop-file-validate " + Quote(root_ / "data/applications/pairwell-qmf.desktop") + " " +
                Quote(root_ / "data/applications/pairwell-qms.desktop") + " 2>&1"),
            "");
  const fs::path docs = root_ / "書類 と 空白";
  fs::create_directories(docs);
  // The documents have to exist for the type query and the launch. Their names hold spaces,
  // Japanese text and double quotes, which must reach the program unsplit.
  const fs::path qmf = docs / "売上 集計.qmf", qms = docs / "夜間 \"一覧\".qms";
  std::ofstream(qmf) << "select 1\n";
  std::ofstream(qms) << "x\n";
  EXPECT_EQ(Shell("xdg-mime query filetype " + Quote(qmf)), "application/x-quarrymind-qmf");
  EXPECT_EQ(Shell("xdg-mime query filetype " + Quote(qms)), "application/x-quarrymind-qms");
  EXPECT_EQ(Shell("xdg-mime query default application/x-quarrymind-qmf"), "pairwell-qmf.desktop");
  EXPECT_EQ(Shell("xdg-mime query default application/x-quarrymind-qms"), "pairwell-qms.desktop");
  EXPECT_NE(ReadAll(root_ / "config" / "mimeapps.list").find("text/plain=other.desktop\n"), std::string::npos);
  struct Launch {
    const char* entry;
    fs::path file, argvFile;
  } launches[] = {{"pairwell-qmf.desktop", qmf, fs::path(qDir) / "argv.txt"},
                  {"pairwell-qms.desktop", qms, fs::path(cDir) / "argv.txt"}};
  for (const Launch& l : launches) {
    int status = 0;
    Shell("gio launch " + Quote(root_ / "data/applications" / l.entry) + " " + Quote(l.file) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << l.entry;
    // gio starts the program and returns; wait for its record with a deadline.
    for (int i = 0; i < 500 && ReadAll(l.argvFile).empty(); ++i) ::usleep(10000);
    // The script writes one line an argument, so the path and a single line break prove that the
    // program got exactly one argument. The wait before it lasts at most 500 times 10 ms, 5
    // seconds.
    EXPECT_EQ(ReadAll(l.argvFile), l.file.string() + "\n") << l.entry;
  }

  // The next start preselects from the stored commands.
  TRelationForm again(nullptr);
  again.Show();
  EXPECT_EQ(again.RadioGroup_QMF.ItemIndex(), 0);
  EXPECT_EQ(again.RadioGroup_QMS.ItemIndex(), 1);
}

TEST_F(RelationFormTest, CancelWritesNothing) {
  // Both programs are really installed, so a missing executable cannot be the reason that nothing
  // is written.
  Register("Quarrymind", InstallProgram("q", kQuarrymindExe).string() + "/");
  Register("QuarrymindClient", InstallProgram("c", kClientExe).string() + "/");
  const std::string before = Hive("HKEY_CLASSES_ROOT");
  TRelationForm form(nullptr);
  form.Show();
  form.Button_Cancel.Click();
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(Hive("HKEY_CLASSES_ROOT"), before);
  // SetUp makes only the registry folder, so a data folder could come only from the form.
  EXPECT_FALSE(fs::exists(root_ / "data"));
  EXPECT_FALSE(fs::exists(root_ / "config" / "mimeapps.list"));
}

TEST_F(RelationFormTest, RefusesWithoutAFolderOrAnExecutable) {
  struct Case {
    bool folderRecorded, exeInstalled;
    AnsiString text;
  } cases[] = {
      {false, false, SJ("QuarrymindClientのインストールフォルダが登録されていません。\nQuarrymindClientを一度起動してから設定してください。")},
      {true, false, SJ("QuarrymindClientの実行ファイルが見つかりません。\n")},
  };
  for (const Case& c : cases) {
    SetUp();
    Register("Quarrymind", InstallProgram("q", kQuarrymindExe).string() + "/");
    const fs::path cDir = root_ / "c";
    fs::create_directories(cDir);
    // The client's folder exists but is empty. In the first case its path is not recorded; in the
    // second it is, and the search for the executable in it fails.
    Register("QuarrymindClient", cDir.string() + "/", c.folderRecorded);
    TRelationForm form(nullptr);
    form.Show();
    // One type must be given to the client, or its missing parts would not be needed.
    form.RadioGroup_QMF.SetItemIndex(1);
    qm::ui::DialogScript script;
    script.Press(DialogButton::Ok);
    form.Button_Ok.Click();
    ASSERT_EQ(script.Seen().size(), 1u);
    // Only the beginning is compared, as the message may go on after the expected text.
    EXPECT_EQ(script.Seen()[0].text.substr(0, c.text.size()), c.text);
    // Neither the desktop files nor the registry keys may exist, so the refusal has to come before
    // the first write and not halfway through.
    EXPECT_FALSE(fs::exists(root_ / "data"));
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    EXPECT_FALSE(reg.KeyExists("\\.qmf"));
  }
}

// Two layers of escaping apply. In a quoted argument a double quote, $, backquote or backslash
// gets a backslash, and then each backslash is doubled for the entry file. So a"b becomes a\\"b,
// and one backslash becomes four. A percent sign is doubled without quoting, and Japanese text
// needs neither.
TEST(ExecArgument, QuotesAndEscapesAsDesktopEntriesRequire) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/opt/q/quarrymind", "/opt/q/quarrymind"},
      {"/opt/My Tools/quarrymind", "\"/opt/My Tools/quarrymind\""},
      {"/opt/100%/q", "/opt/100%%/q"},
      {"/opt/a\"b/q", "\"/opt/a\\\\\"b/q\""},
      {"/opt/a\\b/q", "\"/opt/a\\\\\\\\b/q\""},
      {"/opt/$x`y/q", "\"/opt/\\\\$x\\\\`y/q\""},
      {"/opt/日本/q", "/opt/日本/q"},
  };
  for (const Case& c : cases) EXPECT_EQ(pairwell::ExecArgument(c.in), c.out) << c.in;
}

}  // namespace
