// The viewers of the main window with the windows they reach, over an Oracle alias of
// the recording driver, with a private registry and a fresh folder for files.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/AllForms.h"
#include "core/forms_support.h"
#include "platform/db/RecordingDriver.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"

// Gives each test a set of viewer windows wired together as the program expects them. SetUp first
// runs FormsTest::SetUp, then creates the forms, points the program's global form variables at
// them and makes QmOracle the current alias. Tests queue rows on fake_, choose an object with Unit
// and reach the windows through the short accessors. TearDown undoes this before
// FormsTest::TearDown runs.
class ViewersTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    fake_->AddDataSource("QmOracle", "ORACLE");
    errMenu_ = std::make_unique<TDataModule_ErrSourceForm>(nullptr);
    // The global only borrows the form, as do the ones below; the unique_ptr members own them.
    DataModule_ErrSourceForm = errMenu_.get();
    log_ = std::make_unique<TLogShowForm>(nullptr);
    LogShowForm = log_.get();
    about_ = std::make_unique<TAboutBox>(nullptr);
    AboutBox = about_.get();
    manual_ = std::make_unique<TInstructionManualForm>(nullptr);
    InstructionManualForm = manual_.get();
    dataShow_->FormCreate(nullptr);
    alias_ = W().TreeViewDB.Items.Add(nullptr, "QmOracle");
    DM().CurrentDatabaseNode = alias_;
    DM().DriverName = "ORACLE";
  }
  void TearDown() override {
    // Forms go in the reverse order of their creation, and the globals are cleared so that nothing
    // later finds a deleted form through them.
    manual_.reset();
    about_.reset();
    log_.reset();
    errMenu_.reset();
    InstructionManualForm = nullptr;
    AboutBox = nullptr;
    LogShowForm = nullptr;
    DataModule_ErrSourceForm = nullptr;
    FormsTest::TearDown();
  }
  // A program unit of kind under the alias, selected as the tree would.
  TTreeNode* Unit(const AnsiString& kind, const AnsiString& name) {
    // Builds the path alias, kind, object, such as QmOracle / Package Body / PKG_ORDERS. Each call
    // adds a new kind node, even for a kind already there.
    TTreeNode* k = W().TreeViewDB.Items.AddChild(alias_, kind);
    TTreeNode* o = W().TreeViewDB.Items.AddChild(k, name);
    DM().SelectedObjectNode = o;
    return o;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // Binary mode keeps CP932 bytes and line ends as given. The temporary stream closes at the end
    // of the statement, so the file is complete when its path is returned; a file of the same name
    // is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  TErrSourceForm& E() { return *err_; }
  TDataModule_ErrSourceForm& EM() { return *errMenu_; }
  TLogShowForm& L() { return *log_; }

  std::shared_ptr<qm::db::RecordingDriver> fake_ = std::make_shared<qm::db::RecordingDriver>();
  // Must stay after fake_, which it is built from: members are initialised in the order they are
  // declared.
  qm::db::ScopedDriver use_{fake_};
  std::unique_ptr<TDataModule_ErrSourceForm> errMenu_;
  std::unique_ptr<TLogShowForm> log_;
  std::unique_ptr<TAboutBox> about_;
  std::unique_ptr<TInstructionManualForm> manual_;
  TTreeNode* alias_ = nullptr;
};
