// The output workbook of one row or a range of rows, the workbook passwords of a row's
// session file (read back by the main window's reader), and the row check of the
// scheduled Excel output.
#include <sys/stat.h>

#include "add_job_support.h"
#include "session/SessionReader.h"

namespace qm::scheduler::test {
namespace {

const AnsiString kReadFailed = SJ(
    "Message     :設定ファイル読み出し中にエラーが発生しました。設定ファイルにエラーがある可能性があります。確認してください。 スケジュール番号「");

class RowOutput : public AddJobTest {
 protected:
  // Rows for the given files of the jobs folder, each with output "<file>.xlsx" and the
  // alias QmTestMaria in its hidden column (the files name QmTestPg).
  void JobRowsOf(const std::vector<std::string>& files) {
    std::vector<std::vector<AnsiString>> rows;
    for (const std::string& f : files) rows.push_back({f, folder_, f + ".xlsx"});
    Rows(rows);
    for (int r = 1; r <= static_cast<int>(files.size()); ++r) G().SetCell(kJobAlias, r, "QmTestMaria");
  }
  void Select(int current, int end) {
    S().StringGridSchedule.SetRow(current);
    S().SelectionStartRow = current;
    S().SelectionEndRow = end;
  }
  std::vector<AnsiString> Outputs() {
    std::vector<AnsiString> v;
    for (int r = 1; r < G().RowCount(); ++r) v.push_back(G().Cell(kJobOutput, r));
    return v;
  }
  // The passwords the main window's reader decodes from the file (P, K, Q, T).
  std::array<AnsiString, 4> ReadBack(const std::string& path) {
    qm::session::SessionReadEnv env;
    env.aliasNames = {"QmTestPg"};
    env.driverOf = [](const AnsiString&) { return AnsiString("PostgreSQL Unicode"); };
    env.code = code_.get();
    env.seedOffsets = code_->PasswordSeedOffsets();
    TStringList lines;
    lines.LoadFromFile(path);
    qm::session::SessionContent content;
    EXPECT_EQ(qm::session::ReadSessionText(lines.Items(), env, content), "");
    std::array<AnsiString, 4> out;
    for (size_t i = 0; i < 4; ++i) out[i] = content.passwords[i].str();
    return out;
  }
};

TEST_F(RowOutput, ARangeWithFaultyRowsIsRefusedWithOneRecordPerRow) {
  Session("a.qmf", "1", "QmTestPg");
  Session("csv.qmf", "2", "QmTestPg");
  Break(Session("broken.qmf", "1", "QmTestPg"), " /* PROCFLG= 1 ", " /* procflg= 1 ");
  struct Case {
    std::vector<std::string> files;
    int current, end;
    std::vector<const char*> records;
  } cases[] = {
      {{"a.qmf", "missing.qmf", "a.qmf"}, 1, 3, {"スケジュール番号「2」： 設定ファイルが存在しません。確認してください。"}},
      {{"broken.qmf", "csv.qmf", "a.qmf"},
       3,
       1,
       {"スケジュール番号「1」： データ解析エラー CST_10001", "スケジュール番号「2」： Excel出力ファイル以外の設定ファイルエラー。"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + " " + c.files[1]);
    notices_.seen.clear();
    JobRowsOf(c.files);
    Select(c.current, c.end);
    const std::vector<AnsiString> before = Outputs();
    S().N20Click(nullptr);
    AnsiString want = SJ("下記のエラーがあるため設定できません。確認してください。") + "\r\n\r\n";
    for (const char* r : c.records) want += "[" + qm::rtl::Utf8ToCp932(r) + "]\r\n";
    ASSERT_EQ(notices_.seen.size(), 1u);
    EXPECT_EQ(notices_.seen[0].text, want);
    EXPECT_EQ(notices_.seen[0].type, mtCustom) << "a plain box without icon";
    EXPECT_EQ(Outputs(), before);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(G().Cell(kJobAlias, r), "QmTestMaria") << "a check changes no row's alias";
  }
  // A folder that does not exist is named as such.
  Rows({{"a.qmf", AnsiString(folder_ + "gone/"), ""}});
  Select(1, 1);
  notices_.seen.clear();
  S().N17Click(nullptr);
  ASSERT_EQ(notices_.seen.size(), 1u);
  EXPECT_NE(notices_.seen[0].text.find(SJ("スケジュール番号「1」： パスが存在しません。確認してください。")), std::string::npos);
}

TEST_F(RowOutput, TheChosenWorkbookGoesToEveryRowOfTheRange) {
  Session("a.qmf", "1", "QmTestPg");
  JobRowsOf({"a.qmf", "a.qmf", "a.qmf", "a.qmf", "a.qmf", "a.qmf"});
  // Dragged upwards from row 5 to row 2: rows 2 to 5; the dialog opens on row 5's file.
  Select(5, 2);
  {
    DialogScript script;
    script.Then(DialogAnswer::Choose("/data/a.xls"));
    S().N20Click(nullptr);
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_EQ(script.Seen()[0].kind, DialogKind::SaveDialog);
    EXPECT_EQ(script.Seen()[0].text, "a.qmf.xlsx");
  }
  EXPECT_EQ(Outputs(), (std::vector<AnsiString>{"a.qmf.xlsx", "/data/a.xls", "/data/a.xls", "/data/a.xls",
                                                "/data/a.xls", "a.qmf.xlsx"}));
  // One row; a cancelled dialog changes nothing; a blank row asks nothing.
  Select(6, 6);
  {
    DialogScript script;
    script.Then(DialogAnswer::CancelFile()).Then(DialogAnswer::Choose("/data/b.xlsx"));
    S().N17Click(nullptr);
    EXPECT_EQ(G().Cell(kJobOutput, 6), "a.qmf.xlsx");
    S().N17Click(nullptr);
    EXPECT_EQ(G().Cell(kJobOutput, 6), "/data/b.xlsx");
    EXPECT_EQ(G().Cell(kJobOutput, 5), "/data/a.xls");
  }
  G().SetRowCount(8);
  Select(7, 7);
  S().N17Click(nullptr);
  EXPECT_TRUE(notices_.seen.empty());
}

TEST_F(RowOutput, WorkbookPasswordsChangedInTheRowsSessionFile) {
  qm::session::SessionPasswords plain;
  plain.password = "dbpass";
  plain.templateRead = "hina1";
  plain.outputRead = "read1";
  const std::string path = Session("pw.qmf", "1", "QmTestPg", plain);
  const std::string before = ReadBytes(path);
  JobRowsOf({"pw.qmf"});
  G().SetCell(kJobPassword, 1, "row password");
  Select(1, 1);
  // As after a "決定" in the login dialog: the passwords are decoded all the same.
  for (int lastDialog : {1, 0}) {
    SCOPED_TRACE(lastDialog);
    const AnsiString oldRead = lastDialog == 1 ? "read1" : "read2";
    const AnsiString newRead = lastDialog == 1 ? "read2" : "read3";
    S().ParamSetResult = lastDialog;
    // The second time a write password is set where there was none.
    const AnsiString write = lastDialog == 1 ? "" : "write1";
    WhenModal(*PassWordSetForm, [oldRead, newRead, write] {
      TPassWordSetForm& f = *PassWordSetForm;
      f.EditOldReadPassWord.SetText(oldRead);
      f.EditNewReadPassWord.SetText(newRead);
      f.EditKakuninReadPassWord.SetText(newRead);
      f.EditNewWritePassWord.SetText(write);
      f.EditKakuninWritePassWord.SetText(write);
      f.Button_Ok.Click();
    });
    {
      DialogScript script;
      script.Press(DialogButton::Yes).Press(DialogButton::Ok);
      S().ExcelPassWordReSetClick(nullptr);
      ASSERT_EQ(script.Seen().size(), 2u) << "the dialog asked and saved";
    }
    EXPECT_TRUE(notices_.seen.empty());
    EXPECT_EQ(ReadBack(path), (std::array<AnsiString, 4>{"dbpass", "hina1", newRead, write}));
    EXPECT_EQ(S().ParamSetResult, lastDialog);
  }
  // Every line but the password block's is kept byte for byte; the file stays private.
  auto kept = [](const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      end = end == std::string::npos ? text.size() : end + 2;
      const std::string line = text.substr(at, end - at);
      bool block = false;
      for (const char* k : {"PASSWORD=", "KWORD=", "QWORD=", "TWORD=", "MAKEDATE="}) block = block || line.find(k) != std::string::npos;
      if (!block) out += line;
      at = end;
    }
    return out;
  };
  EXPECT_EQ(kept(ReadBytes(path)), kept(before));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(G().Cell(kJobPassword, 1), "row password");
  EXPECT_EQ(G().Cell(kJobAlias, 1), "QmTestMaria");
}

TEST_F(RowOutput, ThePasswordCommandRefusesRowsItCannotServe) {
  Session("csv.qmf", "2", "QmTestPg");
  Break(Session("broken.qmf", "1", "QmTestPg"), " /* VERSION= 2.2.0.0 ", " /* VERSION=  ");
  struct Case {
    const char* file;
    AnsiString message;
  } cases[] = {
      {"csv.qmf", SJ("Message     :Excel出力設定ﾌｧｲﾙではありません。確認してください。 スケジュール番号「1」")},
      {"missing.qmf", kReadFailed + "1" + SJ("」")},
      {"broken.qmf", kReadFailed + "1" + SJ("」")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    notices_.seen.clear();
    JobRowsOf({c.file});
    Select(1, 1);
    DialogScript script;  // no dialog may open
    S().ExcelPassWordReSetClick(nullptr);
    ASSERT_EQ(notices_.seen.size(), 1u);
    EXPECT_EQ(notices_.seen[0].text, c.message);
    EXPECT_EQ(notices_.seen[0].type, mtCustom);
  }
}

TEST_F(RowOutput, TheRowCheckOfTheScheduledOutput) {
  Session("a.qmf", "1", "QmTestPg");
  struct Case {
    const char* file;
    const char* output;
    const char* procflg;
    int expected;
  } cases[] = {
      {"a.qmf", "/data/a.xlsx", "1", 0}, {"a.qmf", "   ", "1", 2}, {"a.qmf", "", "3", 0},
      {"missing.qmf", "/data/a.xlsx", "1", 1}, {"missing.qmf", "", "3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " [" + c.output + "] " + c.procflg);
    Rows({{c.file, folder_, c.output}});
    S().JobSettings.PROCFLG = c.procflg;
    EXPECT_EQ(S().CheckRowFiles(1), c.expected);
  }
}

}  // namespace
}  // namespace qm::scheduler::test
