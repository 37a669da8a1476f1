// The password change dialog on real session files: the checks of each group, the
// rewrite of the format section's password lines, the statement and column lines left
// byte for byte, and every failure shown with the file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/ui/Dialogs.h"
#include "session/PasswordBlock.h"
#include "session/SessionFileLines.h"
#include "session/UPassWordSetForm.h"
#include "session_support.h"

using namespace qm::session;
using qm::ui::DialogButton;
using qm::ui::DialogScript;

namespace {

// Binary mode keeps CR LF as stored, which the byte-for-byte comparisons rely on. A path that
// can't be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Truncates, so a second call replaces what an earlier step left. The stream is closed on return,
// so the form reads the finished file.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The value of key as the reader takes it: the text after "=", trimmed.
AnsiString ValueOf(const std::string& file, const char* key) {
  std::istringstream in(file);
  std::string line;
  AnsiString found;
  while (std::getline(in, line)) {
    // getline cuts at LF alone, so the CR of a CR LF line is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The loop runs on after a match, so a key that occurs twice gives its last value. A matching
    // line without "=" gives the whole line, because npos + 1 wraps to 0.
    if (SettingLineKey(line) == key) found = Trim(line.substr(line.find('=') + 1));
  }
  return found;
}

// Adds 1 for a line whose key matches. It shows a key inserted twice, which ValueOf hides by
// returning the last one.
int CountKey(const std::string& file, const char* key) {
  std::istringstream in(file);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += SettingLineKey(line) == key;
  return n;
}

// Fixture for one session file and one form. A test writes the file with SessionFile, hands its
// path and plain passwords to the form with Open, types into the edits, presses OK under a
// DialogScript, and then compares bytes or reads the passwords back with Decoded. googletest makes
// a new fixture object for each test, so path_, block_ and form_ are not shared between tests.
class PassWordSetFormTest : public PrivateRegistry {
 protected:
  void SetUp() override {
    PrivateRegistry::SetUp();
    path_ = dir_ + "/job.qmf";
  }
  // A session file of an Excel job whose passwords are plain; withExcelLines false
  // leaves out KWORD, QWORD and TWORD as files of version 1.0 have it.
  std::string SessionFile(const SessionPasswords& plain, bool withExcelLines = true) {
    const TDataModule_Code1 code;
    // The block holds four stored texts and the making time they were scrambled with. They belong
    // together: the texts decode only with the MAKEDATE written further down.
    block_ = BuildPasswordBlock(code, plain, code.PasswordSeedOffsets());
    std::string s;
    s += "SELECT PASSWORD, NAME\r\n";          // a statement line naming the key
    s += "  FROM USERS -- " + SJ("「パスワード」") + "\r\n";
    s += "   WHERE PASSWORD = 'x' \r\n";
    for (int i = 0; i < 4; ++i) s += " \r\n";
    s += SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    s += " /* PROCFLG= 1 \r\n /* DATABASE= ORACLE \r\n /* DBNAME= QmOracle \r\n /* USER_NAME= SCOTT \r\n";
    s += " /* PASSWORD= " + block_.lines[0] + " \r\n";
    s += " /* CSVTABLENAME=  \r\n /* CSVCOLNAME=  \r\n";
    if (withExcelLines) {
      // The block's index order is PASSWORD, KWORD, QWORD, TWORD, but QWORD is written before
      // KWORD here. A rewrite that went by position instead of by key would swap the two
      // passwords.
      s += " /* QWORD= " + block_.lines[2] + " \r\n";
      s += " /* KWORD= " + block_.lines[1] + " \r\n";
      s += " /* TWORD= " + block_.lines[3] + " \r\n";
    }
    s += " /* DATAFASTCOL= 1 \r\n /* TITLEBOLD= FALSE \r\n /* SETTING= 0 \r\n";
    s += " /* PASSWORD@@@@@@@  */ \r\n";  // the column line of an item named PASSWORD
    s += " /* MAKEDATE= " + block_.makeDate + " \r\n";
    s += withExcelLines ? " /* VERSION= 2.2.0.0 \r\n" : " /* VERSION= 1.0.0.0 \r\n";
    s += SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    WriteAll(path_, s);
    // Returned as well as written, so a test can compare the file with its starting bytes later.
    return s;
  }
  // Gives the form the job's plain passwords and then shows it. FormShow empties the edits, so a
  // test has to type after this call, not before it.
  void Open(const SessionPasswords& current) {
    form_.Job.SessionFilePath = path_;
    form_.Job.JobPassword = current.password;
    form_.Job.JobTemplateReadPassword = current.templateRead;
    form_.Job.JobOutputReadPassword = current.outputRead;
    form_.Job.JobOutputWritePassword = current.outputWrite;
    form_.FormShow(nullptr);
  }
  // The passwords the file holds now, read back as the session reader does.
  SessionPasswords Decoded(const std::string& file) {
    const TDataModule_Code1 code;
    SessionPasswords io;
    const char* keys[4] = {"PASSWORD", "KWORD", "QWORD", "TWORD"};
    // The key order must match the block's index order. io holds the stored texts first and is
    // decoded in place, so the same object is returned with plain passwords.
    for (int i = 0; i < 4; ++i) io[i] = ValueOf(file, keys[i]);
    const AnsiString d = ValueOf(file, "MAKEDATE");
    StoredPasswordSource source{"2.1.0.0", d, TDataModule_Code1::SeedNumber(d), code.PasswordSeedOffsets()};
    // An empty result means that the block was decoded. This is EXPECT because ASSERT returns
    // without a value and so can't be used in a function that returns one.
    EXPECT_EQ(DecodeSessionPasswords(code, source, io), "");
    return io;
  }
  static std::string StatementPart(const std::string& file) { return file.substr(0, file.find(" /* ")); }

  std::string path_;
  StoredPasswordBlock block_;
  TPassWordSetForm form_{nullptr};
};

// The arguments follow the order of the keys in Decoded: PASSWORD, KWORD, QWORD, TWORD.
SessionPasswords Plain(const char* p, const char* k, const char* q, const char* t) {
  SessionPasswords s;
  s.password = p;
  s.templateRead = k;
  s.outputRead = q;
  s.outputWrite = t;
  return s;
}

// Changes the template password, clears the output write password and leaves the output read group
// empty. The job's own password has no edits in the form, so "tiger" and "read1" have to survive
// the new scrambling.
TEST_F(PassWordSetFormTest, RewritesThePasswordLinesAndLeavesEveryOtherLine) {
  const SessionPasswords current = Plain("tiger", "hina1", "read1", "write1");
  const std::string before = SessionFile(current);
  Open(current);
  form_.EditOldHinaReadPassWord.SetText("hina1");
  form_.EditNewHinaReadPassWord.SetText("Hina-2!");
  form_.EditKakuninHinaReadPassWord.SetText("Hina-2!");
  // The output write group with the right old password and empty new ones: cleared.
  form_.EditOldWritePassWord.SetText("write1");
  {
    DialogScript script;
    // The answers are used in the order the dialogs appear: Yes to the overwrite question, Ok to
    // the report that the file was saved.
    script.Press(DialogButton::Yes).Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[0].text, SJ("変更を上書き保存します。よろしいですか？"));
    EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Information);
    EXPECT_EQ(script.Seen()[1].text, SJ("         保存しました。         "));
  }
  const std::string after = ReadAll(path_);
  const SessionPasswords now = Decoded(after);
  EXPECT_EQ(now.password, "tiger");
  EXPECT_EQ(now.templateRead, "Hina-2!");
  EXPECT_EQ(now.outputRead, "read1");
  EXPECT_EQ(now.outputWrite, "");
  // A full date-time text such as "2024/03/04 05:06:07" has 19 characters.
  EXPECT_EQ(ValueOf(after, "MAKEDATE").size(), 19u);
  // The statement names PASSWORD twice, so this fails if the rewrite touches lines outside the
  // format section.
  EXPECT_EQ(StatementPart(after), StatementPart(before));
  // Line by line: only the six rewritten lines differ, and in place.
  std::vector<std::string> a, b;
  for (auto [text, out] : {std::pair{&before, &b}, std::pair{&after, &a}}) {
    std::istringstream in(*text);
    // Splitting at LF leaves the CR in the line, so a changed line break shows up as a difference
    // too.
    for (std::string l; std::getline(in, l);) out->push_back(l);
  }
  // Equal counts mean that no line was added or dropped, so the same index is the same line in
  // both files.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const AnsiString key = SettingLineKey(b[i]);
    const bool rewritten = key == "PASSWORD" || key == "KWORD" || key == "QWORD" || key == "TWORD" ||
                           key == "MAKEDATE" || key == "VERSION";
    // The "@@" test keeps the column line of the item named PASSWORD in the comparison, whatever
    // key SettingLineKey gives for it.
    if (!rewritten || b[i].find("@@") != std::string::npos) {
      EXPECT_EQ(a[i], b[i]) << "line " << i;
    }
  }
  struct stat st {};
  // WriteAll sets no mode of its own, so this checks what the save leaves: read and write for the
  // owner, nothing for others. The mask 0777 removes the file type bits.
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file of version 1.0 has no KWORD, QWORD or TWORD line to rewrite, so saving has to insert them
// and raise VERSION to 2.2.0.0.
TEST_F(PassWordSetFormTest, MissingExcelLinesGoAfterTheLastPasswordOrCsvLine) {
  const SessionPasswords current = Plain("tiger", "", "", "");
  SessionFile(current, false);
  Open(current);
  form_.EditNewReadPassWord.SetText("q1");
  form_.EditKakuninReadPassWord.SetText("q1");
  {
    DialogScript script;
    script.Press(DialogButton::Yes).Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
  }
  const std::string after = ReadAll(path_);
  const size_t csv = after.find(" /* CSVCOLNAME=");
  // npos is the largest size_t, so a missing QWORD or TWORD line passes the comparison where it
  // stands on the right but fails the next one, where it stands on the left.
  const size_t k = after.find(" /* KWORD="), q = after.find(" /* QWORD="), t = after.find(" /* TWORD=");
  ASSERT_NE(k, std::string::npos);
  EXPECT_LT(csv, k);
  EXPECT_LT(k, q);
  EXPECT_LT(q, t);
  EXPECT_LT(t, after.find(" /* DATAFASTCOL="));
  // The CSVCOLNAME line is 17 characters long, so its CR LF is found at 17, and 17 + 2 = 19 has to
  // be the distance to KWORD. A line in between would make the distance larger.
  EXPECT_EQ(after.substr(csv, k - csv).find("\r\n") + 2, k - csv);  // right after the CSV line
  EXPECT_EQ(ValueOf(after, "VERSION"), "2.2.0.0");
  EXPECT_EQ(Decoded(after).outputRead, "q1");
  EXPECT_EQ(CountKey(after, "KWORD"), 1);
}

TEST_F(PassWordSetFormTest, ChecksStopAtTheFirstFailingGroupAndChangeNothing) {
  const SessionPasswords current = Plain("tiger", "Hina", "read1", "write1");
  const std::string before = SessionFile(current);
  // One refused input: type fills the edits of an opened form, and message is the expected text in
  // UTF-8, or null where just the icon is checked.
  struct Case {
    const char* what;
    std::function<void(TPassWordSetForm&)> type;
    const char* message;
    TEdit TPassWordSetForm::*focus;
  } cases[] = {
      {"old template password in another case",
       [](TPassWordSetForm& f) { f.EditOldHinaReadPassWord.SetText("hina"); },
       "Message: 設定されている「雛形読み込みパスワード」と一致しません。確認してください。",
       &TPassWordSetForm::EditOldHinaReadPassWord},
      {"confirmation differs in one character",
       [](TPassWordSetForm& f) {
         // The old password is right, so the check gets as far as the confirmation.
         f.EditOldReadPassWord.SetText("read1");
         f.EditNewReadPassWord.SetText("abc");
         f.EditKakuninReadPassWord.SetText("abd");
       },
       "Message: 「出力ファイル読み込みパスワード」と確認用のパスワードが一致しません。確認してください。",
       &TPassWordSetForm::EditKakuninReadPassWord},
      {"template wrong and write group mismatched: only the template message",
       [](TPassWordSetForm& f) {
         // Both groups are wrong: "x" is not the template password, and the write group's
         // confirmation is empty. One dialog with the template text shows that the checks stop
         // there.
         f.EditOldHinaReadPassWord.SetText("x");
         f.EditOldWritePassWord.SetText("write1");
         f.EditNewWritePassWord.SetText("a");
       },
       "Message: 設定されている「雛形読み込みパスワード」と一致しません。確認してください。",
       &TPassWordSetForm::EditOldHinaReadPassWord},
      {"a blank in the new password",
       [](TPassWordSetForm& f) {
         // The old password and the confirmation both match, which leaves the blank as the reason
         // for the refusal.
         f.EditOldWritePassWord.SetText("write1");
         f.EditNewWritePassWord.SetText("a b");
         f.EditKakuninWritePassWord.SetText("a b");
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one form, so Open also clears what the previous case typed. The file needs
    // no new writing, since the last check of each case finds it unchanged.
    Open(current);
    c.type(form_);
    DialogScript script;
    script.Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
    // A single dialog means that the overwrite question was not reached.
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Warning);
    if (c.message) {
      EXPECT_EQ(script.Seen()[0].text, qm::rtl::Utf8ToCp932(c.message));
    }
    EXPECT_EQ(ReadAll(path_), before);
  }
  // All nine empty: nothing at all.
  Open(current);
  // No answer is prepared, because neither a question nor a report is expected when nothing was
  // typed.
  DialogScript quiet;
  form_.Button_OkClick(nullptr);
  EXPECT_TRUE(quiet.Seen().empty());
}

// Typed passwords must not stay in a form that is shown again. The limit of 15 characters and the
// mask character are checked on the same form.
TEST_F(PassWordSetFormTest, EditsAreClearedOnEveryShow) {
  form_.EditOldHinaReadPassWord.SetText("typed");
  form_.EditKakuninWritePassWord.SetText("typed");
  form_.FormShow(nullptr);
  EXPECT_EQ(form_.EditOldHinaReadPassWord.Text(), "");
  EXPECT_EQ(form_.EditKakuninWritePassWord.Text(), "");
  EXPECT_EQ(form_.EditNewReadPassWord.MaxLength(), 15);
  EXPECT_EQ(form_.EditNewReadPassWord.PasswordChar(), '*');
}

TEST_F(PassWordSetFormTest, AnsweringNoOrAFailingSaveLeavesTheFile) {
  const SessionPasswords current = Plain("tiger", "", "", "");
  const std::string before = SessionFile(current);
  // The job has no template password, so the old edit stays empty and a new password with its
  // confirmation is enough to reach the overwrite question.
  auto type = [&] {
    Open(current);
    form_.EditNewHinaReadPassWord.SetText("k");
    form_.EditKakuninHinaReadPassWord.SetText("k");
  };
  {
    type();
    DialogScript script;
    script.Press(DialogButton::No);
    form_.Button_OkClick(nullptr);
    EXPECT_EQ(ReadAll(path_), before);
  }
  {
    // Readable but not writable: the file loads and the question appears, and the failure comes
    // after Yes, so the second dialog is the error.
    chmod(path_.c_str(), 0400);
    type();
    DialogScript script;
    script.Press(DialogButton::Yes).Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_EQ(script.Seen()[1].icon, qm::ui::DialogIcon::Error);
    EXPECT_EQ(ReadAll(path_), before);
    // Makes the file writable again for the WriteAll of the next block.
    chmod(path_.c_str(), 0600);
  }
  {
    // A file without its format section: shown, and written nowhere.
    WriteAll(path_, "SELECT 1\r\n");
    type();
    DialogScript script;
    script.Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(ReadAll(path_), "SELECT 1\r\n");
  }
  {
    // Sets the path directly instead of calling type(), because Open would put path_ back. The
    // directory doesn't exist, so the error comes in place of the question.
    form_.Job.SessionFilePath = dir_ + "/gone/job.qmf";
    form_.EditNewHinaReadPassWord.SetText("k");
    form_.EditKakuninHinaReadPassWord.SetText("k");
    DialogScript script;
    script.Press(DialogButton::Ok);
    form_.Button_OkClick(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].icon, qm::ui::DialogIcon::Error);
  }
}

TEST(SessionFileLines, KeepsEachLineBreakAsStored) {
  // mkdtemp writes the new name over the X characters, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/qm-lines-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/a.qmf";
  // One break of each kind, CR LF, LF and a lone CR, and a last line with no break: four lines in
  // all.
  const std::string data = "a\r\nb\nc\rd";
  WriteAll(path, data);
  SessionFileLines lines = SessionFileLines::Load(path);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines.text[3], "d");
  lines.Save(path);
  EXPECT_EQ(ReadAll(path), data);
  // Index 4 equals the count, so this appends. The old last line "d" had no break and has to get
  // CR LF, or "e" would run into it.
  lines.Insert(4, "e");
  lines.Save(path);
  EXPECT_EQ(ReadAll(path), data + "\r\ne\r\n");
  // The leading blanks may be missing or several, a blank before "=" is not part of the key, and a
  // line without "=" still has one.
  const struct {
    const char* line;
    const char* key;
  } keys[] = {{" /* PASSWORD= x ", "PASSWORD"}, {"/* KWORD=", "KWORD"}, {"   /* TWORD =a", "TWORD"},
              {" /* ", ""}, {" /* SETTING", "SETTING"}};
  for (const auto& k : keys) EXPECT_EQ(SettingLineKey(k.line), k.key) << k.line;
  std::filesystem::remove_all(dir);
}

}  // namespace
