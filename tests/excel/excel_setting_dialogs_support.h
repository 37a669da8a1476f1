// The settings window with its dialogs made for one test and set as the global
// instances, and a way to act inside a dialog while it is shown modally.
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

class ExcelDialogsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    format_ = std::make_unique<TExcelFormatForm>(nullptr);
    ExcelFormatForm = format_.get();
    formatEdit_ = std::make_unique<TFormatEditForm>(nullptr);
    FormatEditForm = formatEdit_.get();
    color_ = std::make_unique<TColorForm>(nullptr);
    ColorForm = color_.get();
    pivot_ = std::make_unique<TPivotTableSettingForm>(nullptr);
    PivotTableSettingForm = pivot_.get();
    password_ = std::make_unique<TExcelPassWordSettingForm>(nullptr);
    ExcelPassWordSettingForm = password_.get();
    condition_ = std::make_unique<TSQLConditionEditForm>(nullptr);
    SQLConditionEditForm = condition_.get();
    DM().GpSumColor = 36;
    DM().GpAvgColor = 40;
    DM().TitleBackColorIndex = 15;
    DM().TitleFontColorIndex = 1;
  }
  void TearDown() override {
    for (auto** g : {reinterpret_cast<void**>(&ExcelFormatForm), reinterpret_cast<void**>(&FormatEditForm),
                     reinterpret_cast<void**>(&ColorForm), reinterpret_cast<void**>(&PivotTableSettingForm),
                     reinterpret_cast<void**>(&ExcelPassWordSettingForm),
                     reinterpret_cast<void**>(&SQLConditionEditForm)})
      *g = nullptr;
    condition_.reset();
    password_.reset();
    pivot_.reset();
    color_.reset();
    formatEdit_.reset();
    format_.reset();
    FormsTest::TearDown();
  }

 public:
  TExcelSettingForm& X() { return *excel_; }
  TExcelFormatForm& FF() { return *format_; }
  TFormatEditForm& FE() { return *formatEdit_; }
  TColorForm& CF() { return *color_; }
  TPivotTableSettingForm& PF() { return *pivot_; }
  TExcelPassWordSettingForm& PW() { return *password_; }
  TSQLConditionEditForm& CE() { return *condition_; }

  // Runs act once the next modal loop runs; shown tells whether a form was modal then.
  void WhenModal(TForm& form, std::function<void()> act) {
    shown_ = false;
    QTimer::singleShot(0, [this, &form, act] {
      shown_ = form.Modal();
      act();
      if (form.Modal() && form.ModalResult() == mrNone) form.Close();  // nothing may hang the test
    });
  }
  bool Shown() const { return shown_; }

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
  // The kind list entry of a kind name (UTF-8), -1 when the list lacks it.
  int KindIndex(const char* utf8) {
    for (int i = 0; i < FF().FormatListComboBox.Items.Count(); ++i)
      if (FF().FormatListComboBox.Items[i] == qm::rtl::Utf8ToCp932(utf8)) return i;
    return -1;
  }

  std::unique_ptr<TExcelFormatForm> format_;
  std::unique_ptr<TFormatEditForm> formatEdit_;
  std::unique_ptr<TColorForm> color_;
  std::unique_ptr<TPivotTableSettingForm> pivot_;
  std::unique_ptr<TExcelPassWordSettingForm> password_;
  std::unique_ptr<TSQLConditionEditForm> condition_;
  bool shown_ = false;
};
