// The windows the data module's tree and settings routines reach, made for one test
// with a private registry store, and set as the global instances.
#pragma once
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/AllForms.h"
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "excel/UExcelSettingForm.h"
#include "scheduler/UScheduleForm.h"

// Runs action once form is shown modally (from inside its modal loop).
inline void WhenModal(TForm& form, std::function<void()> action, int tries = 0) {
  // The callback holds form by reference and action by copy, so form has to outlive the retries.
  // The first try runs as soon as the event loop turns; the following 500 come 10 ms apart, so a
  // form never shown is reported after about five seconds.
  QTimer::singleShot(tries ? 10 : 0, [&form, action, tries] {
    if (form.Modal())
      action();
    else if (tries < 500)
      WhenModal(form, action, tries + 1);
    else
      ADD_FAILURE() << "the form was never shown modally";
  });
}

// The box the SQL tab shows for a text of more than one statement.
inline AnsiString OneStatementRefusal() {
  return "Message     :" + SJ("SQLタブのSQLは1つずつ実行します。複数のSQLが書かれているため、何も実行しませんでした。"
                              "複数のSQLを順に実行するには、メニューの「ファイル」→「SQLファイルの実行」を使ってください。");
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qm-forms-XXXXXX";
    // mkdtemp writes the unique suffix into tmpl, so each test has its own folder.
    dir_ = mkdtemp(tmpl);
    // Set before the first window exists, so registry access during creation already goes to the
    // private store.
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
    main_ = std::make_unique<TQuarrymind>(nullptr);
    Quarrymind = main_.get();
    // The global pointer is set first, since code run by DoCreate may reach the window through it.
    main_->DoCreate();
    dm_ = std::make_unique<TDataModule_Quarrymind>(nullptr);
    DataModule_Quarrymind = dm_.get();
    dm_->DoCreate();
    err_ = std::make_unique<TErrSourceForm>(nullptr);
    ErrSourceForm = err_.get();
    excel_ = std::make_unique<TExcelSettingForm>(nullptr);
    ExcelSettingForm = excel_.get();
    dataShow_ = std::make_unique<TDataShowForm>(nullptr);
    DataShowForm = dataShow_.get();
    showData_ = std::make_unique<TShowDataForm>(nullptr);
    ShowDataForm = showData_.get();
    schedule_ = std::make_unique<TScheduleForm>(nullptr);
    ScheduleForm = schedule_.get();
    main_->TreeViewDB.SetImages(&dm_->ImageList_Quarrymind);
    main_->DBGrid.SetDataSource(&dm_->DataSource_Quarrymind);
  }
  void TearDown() override {
    // The grid and navigator live in the main window, which outlasts the data module holding their
    // data source, so they are detached while both exist.
    main_->DBGrid.SetDataSource(nullptr);
    main_->DBNavigator1.SetDataSource(nullptr);
    main_->TreeViewDB.Items.Clear();
    Application->OnException = nullptr;
    // The windows go in the reverse of their creation order; the globals are cleared once all are
    // gone.
    schedule_.reset();
    showData_.reset();
    dataShow_.reset();
    excel_.reset();
    err_.reset();
    dm_.reset();
    main_.reset();
    Quarrymind = nullptr;
    DataModule_Quarrymind = nullptr;
    ErrSourceForm = nullptr;
    ExcelSettingForm = nullptr;
    DataShowForm = nullptr;
    ShowDataForm = nullptr;
    ScheduleForm = nullptr;
    std::string cmd = "rm -rf '" + dir_ + "'";
    [[maybe_unused]] int rc = std::system(cmd.c_str());
    unsetenv("QUARRYMIND_REGISTRY_DIR");
  }
 public:
  // Public, because lambdas in the tests' case tables reach the windows through a fixture
  // reference.
  TQuarrymind& W() { return *main_; }
  TDataModule_Quarrymind& DM() { return *dm_; }

  std::string dir_;
  std::unique_ptr<TQuarrymind> main_;
  std::unique_ptr<TDataModule_Quarrymind> dm_;
  std::unique_ptr<TErrSourceForm> err_;
  std::unique_ptr<TExcelSettingForm> excel_;
  std::unique_ptr<TDataShowForm> dataShow_;
  std::unique_ptr<TShowDataForm> showData_;
  std::unique_ptr<TScheduleForm> schedule_;
};
