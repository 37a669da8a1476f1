// The schedule window with its login dialog and the workbook-password dialog, over the
// real test servers' aliases, and session files of every job kind written as the
// session-file writer lays them out.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/Forms.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "schedule_support.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "session/PasswordBlock.h"
#include "session/SessionFiles.h"
#include "session/UDataModule_Code1.h"
#include "session/UPassWordSetForm.h"

namespace qm::scheduler::test {

using qm::ui::DialogAnswer;
using qm::ui::DialogButton;
using qm::ui::DialogKind;
using qm::ui::DialogScript;

inline const char* Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

class AddJobTest : public ScheduleTest {
 protected:
  static constexpr const char* kMakeDate = "2024/04/05 06:07:32";

  void SetUp() override {
    ScheduleTest::SetUp();
    ForceUtf8Locale();
    const char* ini = std::getenv("ODBCINI");
    if (!ini || !*ini) GTEST_FAIL() << "the test database servers are not running: run scripts/test (it starts them)";
    param_ = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param_.get();
    passwords_ = std::make_unique<TPassWordSetForm>(nullptr);
    PassWordSetForm = passwords_.get();
    code_ = std::make_unique<TDataModule_Code1>();
    DataModule_Code1 = code_.get();
    folder_ = dir_ + "/jobs/";
    mkdir(folder_.c_str(), 0700);
  }
  void TearDown() override {
    S().Database1.Close();
    DataModule_Code1 = nullptr;
    PassWordSetForm = nullptr;
    SaveDBParamSetForm = nullptr;
    code_.reset();
    passwords_.reset();
    param_.reset();
    ScheduleTest::TearDown();
  }
  TSaveDBParamSetForm& P() { return *param_; }
  static AnsiString User() { return Env("QM_TEST_DB_USER", "qmtest"); }
  static AnsiString Password() { return Env("QM_TEST_DB_PASSWORD", "qmtest-pass"); }

  // A session file of job kind procflg on alias, in the writer's layout; the
  // passwords stored scrambled. Returns its path.
  std::string Session(const std::string& name, const char* procflg, const char* alias,
                      const qm::session::SessionPasswords& plain = {}, const char* statement = "SELECT 1 AS one",
                      std::map<std::string, AnsiString> values = {}) {
    qm::session::StoredPasswordBlock block;
    EXPECT_TRUE(qm::session::EncodePasswordBlock(*code_, plain, kMakeDate, code_->PasswordSeedOffsets(), block));
    values.emplace("PROCFLG", procflg);
    values.emplace("DBNAME", alias);
    values.emplace("DATABASE", "PostgreSQL Unicode");
    values.emplace("DATAFASTCOL", "2");
    values.emplace("DATAFASTROW", "4");
    values.emplace("TITLEBACKCOLOR", "15");
    values.emplace("TITLEFONTCOLOR", "1");
    values.emplace("TITLEBOLD", "FALSE");
    values.emplace("KOUMOKUNAME", "TRUE");
    values.emplace("KCBKEY", "0");
    values["PASSWORD"] = block.lines[0];
    values["KWORD"] = block.lines[1];
    values["QWORD"] = block.lines[2];
    values["TWORD"] = block.lines[3];
    std::string s = std::string(statement) + "\r\n";
    for (int i = 0; i < 4; ++i) s += " \r\n";
    s += SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    for (const char* key : qm::session::SettingKeys()) s += std::string(" /* ") + key + "= " + values[key] + " \r\n";
    s += " /* SETTING= 0 \r\n";
    s += std::string(" /* MAKEDATE= ") + block.makeDate + " \r\n";
    s += " /* VERSION= 2.2.0.0 \r\n";
    s += SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    const std::string path = folder_ + name;
    WriteBytes(path, s);
    return path;
  }

  // The file at path with its first text from replaced by to (a broken setting line).
  static void Break(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadBytes(path);
    text.replace(text.find(from), from.size(), to);
    WriteBytes(path, text);
  }

  // The login dialog, once it shows: alias chosen from the list, user and password typed,
  // then "決定".
  void AnswerLogin(const AnsiString& alias, const AnsiString& user, const AnsiString& password) {
    WhenModal(P(), [this, alias, user, password] {
      TComboBox& list = P().ComboBox_DBName;
      list.SetItemIndex(list.Items.IndexOf(alias));
      P().ComboBox_DBNameChange(nullptr);
      P().EditUserName.SetText(user);
      P().EditPassWord.SetText(password);
      P().Button_Ok.Click();
    });
  }
  void CancelLogin() {
    WhenModal(P(), [this] { P().Button_Cancel.Click(); });
  }
  // Closed by its frame: neither button.
  void CloseLogin() {
    WhenModal(P(), [this] { P().Close(); });
  }
  // The cells of a row, columns 1 to 11.
  std::vector<AnsiString> RowCells(int row) {
    std::vector<AnsiString> v;
    for (int c = 1; c <= kJobColumnCount; ++c) v.push_back(G().Cell(c, row));
    return v;
  }

  std::string folder_;
  std::unique_ptr<TSaveDBParamSetForm> param_;
  std::unique_ptr<TPassWordSetForm> passwords_;
  std::unique_ptr<TDataModule_Code1> code_;
};

}  // namespace qm::scheduler::test
