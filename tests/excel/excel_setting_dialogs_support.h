// The settings window's dialogs made for one test and set as the global instances, and
// a way to act inside a dialog while it is shown modally.
#pragma once
#include <QTimer>
#include <functional>
#include <memory>

#include "core/forms_support.h"
#include "excel/UColorForm.h"
#include "excel/UExcelFormatForm.h"
#include "excel/UExcelPassWordSettingForm.h"
#include "excel/UFormatEditForm.h"
#include "excel/UPivotTableSettingForm.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/rtl/SysUtils.h"

// Made after the settings window and the data module, gone before them.
class ExcelDialogs {
 public:
  ExcelDialogs()
      : format_(std::make_unique<TExcelFormatForm>(nullptr)),
        formatEdit_(std::make_unique<TFormatEditForm>(nullptr)),
        color_(std::make_unique<TColorForm>(nullptr)),
        pivot_(std::make_unique<TPivotTableSettingForm>(nullptr)),
        password_(std::make_unique<TExcelPassWordSettingForm>(nullptr)),
        condition_(std::make_unique<TSQLConditionEditForm>(nullptr)) {
    ExcelFormatForm = format_.get();
    FormatEditForm = formatEdit_.get();
    ColorForm = color_.get();
    PivotTableSettingForm = pivot_.get();
    ExcelPassWordSettingForm = password_.get();
    SQLConditionEditForm = condition_.get();
    TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
    dm.GpSumColor = 36;
    dm.GpAvgColor = 40;
    dm.TitleBackColorIndex = 15;
    dm.TitleFontColorIndex = 1;
  }
  ~ExcelDialogs() {
    ExcelFormatForm = nullptr;
    FormatEditForm = nullptr;
    ColorForm = nullptr;
    PivotTableSettingForm = nullptr;
    ExcelPassWordSettingForm = nullptr;
    SQLConditionEditForm = nullptr;
  }

  TExcelFormatForm& FF() { return *format_; }
  TFormatEditForm& FE() { return *formatEdit_; }
  TColorForm& CF() { return *color_; }
  TPivotTableSettingForm& PF() { return *pivot_; }
  TExcelPassWordSettingForm& PW() { return *password_; }
  TSQLConditionEditForm& CE() { return *condition_; }

  // Runs act once the next modal loop runs; Shown tells whether the form was modal then.
  void WhenModal(TForm& form, std::function<void()> act) {
    shown_ = false;
    QTimer::singleShot(0, [this, &form, act] {
      shown_ = form.Modal();
      act();
      if (form.Modal() && form.ModalResult() == mrNone) form.Close();  // nothing may hang the test
    });
  }
  bool Shown() const { return shown_; }
  // The kind list entry of a kind name (UTF-8), -1 when the list lacks it.
  int KindIndex(const char* utf8) {
    for (int i = 0; i < FF().FormatListComboBox.Items.Count(); ++i)
      if (FF().FormatListComboBox.Items[i] == qm::rtl::Utf8ToCp932(utf8)) return i;
    return -1;
  }

 private:
  std::unique_ptr<TExcelFormatForm> format_;
  std::unique_ptr<TFormatEditForm> formatEdit_;
  std::unique_ptr<TColorForm> color_;
  std::unique_ptr<TPivotTableSettingForm> pivot_;
  std::unique_ptr<TExcelPassWordSettingForm> password_;
  std::unique_ptr<TSQLConditionEditForm> condition_;
  bool shown_ = false;
};

class ExcelDialogsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    dialogs_ = std::make_unique<ExcelDialogs>();
  }
  void TearDown() override {
    dialogs_.reset();
    FormsTest::TearDown();
  }

 public:
  TExcelSettingForm& X() { return *excel_; }
  TExcelFormatForm& FF() { return dialogs_->FF(); }
  TFormatEditForm& FE() { return dialogs_->FE(); }
  TColorForm& CF() { return dialogs_->CF(); }
  TPivotTableSettingForm& PF() { return dialogs_->PF(); }
  TExcelPassWordSettingForm& PW() { return dialogs_->PW(); }
  TSQLConditionEditForm& CE() { return dialogs_->CE(); }
  void WhenModal(TForm& form, std::function<void()> act) { dialogs_->WhenModal(form, std::move(act)); }
  bool Shown() const { return dialogs_->Shown(); }
  int KindIndex(const char* utf8) { return dialogs_->KindIndex(utf8); }

  // The grids as the Excel command leaves them for an analysed statement.
  void Prepare(const AnsiString& sql) {
    W().Memo_SQL->SetText(sql);
    DM().AnalyzeSelect();
    DM().SqlTextState = 2;
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().FillPageBreakItems(0);
  }

  std::unique_ptr<ExcelDialogs> dialogs_;
};
