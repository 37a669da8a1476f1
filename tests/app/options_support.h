// The main window with the windows the settings reach (options dialog, folder picker,
// condition editor, run-log viewer), a private registry store and an existing run-log
// folder, loaded and applied as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <sys/stat.h>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/ui/Dialogs.h"

class OptionsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    condition_ = std::make_unique<TSQLConditionEditForm>(nullptr);
    SQLConditionEditForm = condition_.get();
    log_ = std::make_unique<TLogShowForm>(nullptr);
    LogShowForm = log_.get();
    picker_ = std::make_unique<TPathSettingForm>(nullptr);
    PathSettingForm = picker_.get();
    options_ = std::make_unique<TConditionSetForm>(nullptr);
    ConditionSetForm = options_.get();
    {
      qm::ui::DialogScript quiet;
      ASSERT_EQ(DM().LoadSettings(), "OK");
      DM().ApplySettings();
    }
    logDir_ = dir_ + "/logs/";
    mkdir(logDir_.c_str(), 0700);
    ScheduleForm->LogFileDir = logDir_;
  }
  void TearDown() override {
    options_.reset();
    picker_.reset();
    log_.reset();
    condition_.reset();
    ConditionSetForm = nullptr;
    PathSettingForm = nullptr;
    LogShowForm = nullptr;
    SQLConditionEditForm = nullptr;
    FormsTest::TearDown();
  }
  TConditionSetForm& O() { return *options_; }
  TPathSettingForm& P() { return *picker_; }
  TSQLConditionEditForm& C() { return *condition_; }
  // Shows the options dialog as the menu does, without its modal loop.
  void ShowOptions() { O().FormShow(nullptr); }

  std::string logDir_;
  std::unique_ptr<TSQLConditionEditForm> condition_;
  std::unique_ptr<TLogShowForm> log_;
  std::unique_ptr<TPathSettingForm> picker_;
  std::unique_ptr<TConditionSetForm> options_;
};
