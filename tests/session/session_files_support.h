// The windows the session-file writer and reader reach, over two aliases of the
// recording driver, with a fixed making time and a private folder for files.
#pragma once
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/db/RecordingDriver.h"
#include "platform/ui/Dialogs.h"
#include "session/PasswordBlock.h"
#include "session/SessionFiles.h"

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SessionFilesTest : public FormsTest {
 protected:
  static constexpr const char* kMakeDate = "2024/04/05 06:07:32";

  void SetUp() override {
    FormsTest::SetUp();
    fake_->AddDataSource("QmA", "PostgreSQL Unicode");
    fake_->AddDataSource("QmB", "MySQL ODBC 8.0 Unicode Driver");
    csv_ = std::make_unique<TCSVSettingForm>(nullptr);
    CSVSettingForm = csv_.get();
    param_ = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param_.get();
    code_ = std::make_unique<TDataModule_Code1>();
    DataModule_Code1 = code_.get();
    a_ = W().TreeViewDB.Items.Add(nullptr, "QmA");
    b_ = W().TreeViewDB.Items.Add(nullptr, "QmB");
    W().TreeViewDB.SetSelected(a_);
    DM().CurrentDatabaseNode = a_;
    DM().DriverName = "PostgreSQL Unicode";
    qm::session::MakeDateClock() = [] { return AnsiString(kMakeDate); };
  }
  void TearDown() override {
    qm::session::MakeDateClock() = qm::session::NewMakeDate;
    code_.reset();
    param_.reset();
    csv_.reset();
    DataModule_Code1 = nullptr;
    SaveDBParamSetForm = nullptr;
    CSVSettingForm = nullptr;
    FormsTest::TearDown();
  }

  TExcelSettingForm& X() { return *excel_; }
  TScheduleForm& S() { return *schedule_; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }

  // Two items of the table EMP chosen in the tree: EMP_NO as "No" (pivot row 1) and NAME
  // with alias2; pivot row 2 gets role2 and link2 (a link no item has: unlinked).
  void EmpItems(const AnsiString& alias2, const AnsiString& role2, const AnsiString& link2) {
    TTreeNode* kind = W().TreeViewDB.Items.AddChild(a_, "Table");
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(kind, "EMP");
    DM().SqlTextState = 1;
    DM().StatementKind = 1;
    qm::excel::SettingGrid& g = X().ExcelGridRows;
    g.SetRowCount(3);
    const AnsiString rows[2][8] = {{"", "EMP_NO", "No", "10", SJ("数値"), "005/  1/   /   /,", "", "1"},
                                   {"", "NAME", alias2, "20", "", "", "A", "2"}};
    for (int r = 0; r < 2; ++r)
      for (int c = 1; c < 8; ++c) g.SetCell(c, r + 1, rows[r][c]);
    qm::excel::SettingGrid& p = X().PivotGridRows;
    p.SetRowCount(3);
    const AnsiString pivot[2][7] = {{"", "EMP_NO", "No", SJ("行"), SJ("合計"), "PF1/   /   /   /,", "1"},
                                    {"", "NAME", alias2, role2, "", role2.empty() ? "" : "PF2/   /   /   /,", link2}};
    for (int r = 0; r < 2; ++r)
      for (int c = 1; c < 7; ++c) p.SetCell(c, r + 1, pivot[r][c]);
  }
  // Answers the connection dialog with alias, user and password.
  void AnswerConnection(const AnsiString& alias, const AnsiString& user, const AnsiString& password) {
    WhenModal(*SaveDBParamSetForm, [alias, user, password] {
      TSaveDBParamSetForm& f = *SaveDBParamSetForm;
      f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias));
      f.ComboBox_DBNameChange(nullptr);
      f.EditUserName.SetText(user);
      f.EditPassWord.SetText(password);
      f.Button_Ok.Click();
    });
  }
  // Answers the CSV options dialog with the list's entry index and the header switch.
  void AnswerCsv(int separator, bool header, int blanks = -1) {
    WhenModal(*CSVSettingForm, [separator, header, blanks] {
      TCSVSettingForm& f = *CSVSettingForm;
      f.RadioButton1.SetChecked(true);
      f.ComboBox_Format.SetItemIndex(separator);
      f.CheckBox_Title.SetChecked(header);
      f.ComboBox_DataFormat.SetItemIndex(blanks);
      f.Button_OKClick(nullptr);
    });
  }
  // Closes the Excel settings window once the reader shows it.
  void CloseExcelWhenShown() {
    WhenModal(*ExcelSettingForm, [] { ExcelSettingForm->Button_Cancel.Click(); });
  }

  // The file the writer must produce: statement lines, the four blank lines, the section
  // with values (every key not given empty, KCBKEY "0"), the column lines, the making
  // time and version of the block.
  std::string Expected(const std::vector<std::string>& statement, std::map<std::string, AnsiString> values,
                       const std::vector<std::string>& columns, const qm::session::SessionPasswords& plain) {
    qm::session::StoredPasswordBlock block;
    EXPECT_TRUE(qm::session::EncodePasswordBlock(*code_, plain, kMakeDate, code_->PasswordSeedOffsets(), block));
    if (!values.count("KCBKEY")) values["KCBKEY"] = "0";
    values["PASSWORD"] = block.lines[0];
    values["KWORD"] = block.lines[1];
    values["QWORD"] = block.lines[2];
    values["TWORD"] = block.lines[3];
    std::string s;
    for (const auto& l : statement) s += l + "\r\n";
    for (int i = 0; i < 4; ++i) s += " \r\n";
    s += SJ(" /* ここから下はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    for (const char* key : qm::session::SettingKeys()) s += std::string(" /* ") + key + "= " + values[key] + " \r\n";
    s += " /* SETTING= 0 \r\n";
    for (const auto& c : columns) s += " /* " + c + "  */ \r\n";
    s += std::string(" /* MAKEDATE= ") + block.makeDate + " \r\n";
    s += " /* VERSION= 2.2.0.0 \r\n";
    s += SJ(" /* ここから上はフォーマット設定です。変更しないでください。*/  ") + "\r\n";
    return s;
  }

  std::shared_ptr<qm::db::RecordingDriver> fake_ = std::make_shared<qm::db::RecordingDriver>();
  qm::db::ScopedDriver use_{fake_};
  std::unique_ptr<TCSVSettingForm> csv_;
  std::unique_ptr<TSaveDBParamSetForm> param_;
  std::unique_ptr<TDataModule_Code1> code_;
  TTreeNode* a_ = nullptr;
  TTreeNode* b_ = nullptr;
};
