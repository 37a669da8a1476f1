// A layout edited in the settings window through its handlers and dialogs (items,
// formats, group rows, colours, title, the statement's condition) and run against
// PostgreSQL; then saved as a session file, reloaded and run again.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "excel/excel_setting_dialogs_support.h"
#include "excel_output_fixture.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace {

// The fill colours and the alignments the window's formats give.
const char* const kLookReader = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.fill is not None and c.fill.fill_type == 'solid':
                col = c.fill.fgColor
                print(f"{ws.title}!{c.coordinate}:fill\t{col.rgb if col.type == 'rgb' else col.indexed}")
            if c.alignment is not None and c.alignment.horizontal:
                print(f"{ws.title}!{c.coordinate}:align\t{c.alignment.horizontal}")
)";

AnsiString J(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

class SettingWindowOnPg : public ExcelOutput {
 protected:
  void SetUp() override {
    ExcelOutput::SetUp();
    dialogs_ = std::make_unique<ExcelDialogs>();
    params_ = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = params_.get();
  }
  void TearDown() override {
    SaveDBParamSetForm = nullptr;
    params_.reset();
    dialogs_.reset();
    ExcelOutput::TearDown();
  }
  // Runs the output into path; the values and the looks of its cells.
  std::map<std::string, std::string> RunInto(const std::string& path) {
    Run(path);
    EXPECT_TRUE(std::filesystem::exists(path)) << DM().TraceCode;
    auto cells = Read(path);
    for (const auto& [k, v] : xltest::ReadPairs(xltest::RunPython(kLookReader, path))) cells[k] = v;
    return cells;
  }
  void EditLayout();
  ExcelDialogs& D() { return *dialogs_; }

  std::unique_ptr<ExcelDialogs> dialogs_;
  std::unique_ptr<TSaveDBParamSetForm> params_;
};

// The layout, edited as a user edits it.
void SettingWindowOnPg::EditLayout() {
  Table("qmxl_w", "deptno INT, ename VARCHAR(10), sal INT", "(10, 'A', 100), (10, 'B', 200), (20, 'C', 50), (20, 'D', 30)");
  Analyse("SELECT deptno, ename, sal\r\n  FROM qmxl_w");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemName, 3), "sal");

  // The condition editor adds the WHERE and ORDER BY clauses below the FROM line.
  D().WhenModal(D().CE(), [&] {
    D().CE().WhereMemo->Lines().Clear();
    D().CE().WhereMemo->Lines().Add("WHERE sal > 40\r\n");
    D().CE().WhereMemo->Lines().Add("ORDER BY deptno, ename\r\n");
    D().CE().Button_OK.Click();
  });
  X().SQLWhere1Click(nullptr);
  ASSERT_EQ(DM().SqlTextState, 3);

  // Item 2 centred and item 3 summed by department, through the format item dialog.
  auto addFormat = [&](int row, const char* kind, const AnsiString& key) {
    X().ExcelGridRows.SetRow(row);
    X().ExcelGridRows.SetCol(kItemLabels);
    D().WhenModal(D().FF(), [=, this] {
      D().FF().FormatListComboBox.SetItemIndex(D().KindIndex(kind));
      D().FF().FormatListComboBoxChange(nullptr);
      if (!key.empty()) D().FF().Param2.SetText(key);
      D().FF().Button_Ok.Click();
    });
    X().StringGrid_ExcelSet_ColDblClick(nullptr);
  };
  addFormat(2, "中央出力", "");
  addFormat(3, "グループ合計", "deptno");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemGroupKeys, 3), "deptno******,");
  // The item-name row yellow through the colour picker; a title.
  D().WhenModal(D().CF(), [&] {
    D().CF().PanelMouseDown(3 + 2 * TColorForm::SwatchOf(6));
    D().CF().Button_Ok.Click();
  });
  X().Button_TitleRow_ColorClick(nullptr);
  ASSERT_EQ(DM().TitleBackColorIndex, 6);
  X().CheckBoxTitle.SetChecked(true);
  X().EditTitle.SetText(J("部署別"));
  X().EditTitleFastRow.SetText("2");
  X().EditTitleFastCol.SetText("2");
}

TEST_P(SettingWindowOnPg, ALayoutEditedInTheWindowGivesItsWorkbook) {
  EditLayout();
  xltest::TempDir dir;
  auto cells = RunInto(dir.File("first.xlsx"));
  const std::map<std::string, std::string> expected = {
      {"Sheet1!B2", "部署別"}, {"Sheet1!B4", "deptno"}, {"Sheet1!C4", "ename"}, {"Sheet1!D4", "sal"},
      {"Sheet1!B5", "10"},     {"Sheet1!C5", "A"},      {"Sheet1!D5", "100"},   {"Sheet1!C6", "B"},
      {"Sheet1!D6", "200"},    {"Sheet1!D7", "300"},    {"Sheet1!B8", "20"},    {"Sheet1!C8", "C"},
      {"Sheet1!D8", "50"},     {"Sheet1!D9", "50"}};
  for (const auto& [cell, value] : expected) EXPECT_EQ(cells[cell], value) << cell;
  EXPECT_EQ(cells.count("Sheet1!C10"), 0u);  // D was left out by the condition
  EXPECT_EQ(cells.count("Sheet1!D10"), 0u);
  EXPECT_FALSE(cells["Sheet1!D7:fill"].empty());
  EXPECT_EQ(cells["Sheet1!B4:fill"], "FFFFFF00");  // the picker's yellow
  EXPECT_EQ(cells["Sheet1!C5:align"], "center");   // item 2 centred
  EXPECT_EQ(cells["Sheet1!C6:align"], "center");
}

TEST_P(SettingWindowOnPg, ALayoutSavedAndReloadedWritesTheSameWorkbook) {
  EditLayout();
  xltest::TempDir dir;
  auto cells = RunInto(dir.File("first.xlsx"));
  // Saved as a session file, the layout reloads and writes the same workbook.
  const std::string session = dir.File("layout.qmf");
  {
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      TSaveDBParamSetForm& f = *SaveDBParamSetForm;
      if (!f.Modal() || f.ModalResult() != mrNone) return;
      // The connection the session file keeps: this alias and the test login.
      f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias_));
      f.ComboBox_DBNameChange(nullptr);
      const char* user = std::getenv("QM_TEST_DB_USER");
      const char* password = std::getenv("QM_TEST_DB_PASSWORD");
      f.EditUserName.SetText(user ? user : "qmtest");
      f.EditPassWord.SetText(password ? password : "");
      f.Button_Ok.Click();
    });
    closer.start(20);
    DialogScript script;
    script.Then(DialogAnswer::Choose(AnsiString(session)));
    X().N6Click(nullptr);
    if (script.Seen().empty()) {
      qm::ui::DialogRequest unused;
      unused.kind = qm::ui::DialogKind::SaveDialog;
      script.Answer(unused);
    }
  }
  ASSERT_TRUE(std::filesystem::exists(session)) << DM().TraceCode;
  X().Button_InitialClick(nullptr);
  X().Button_Delete_AllClick(nullptr);
  DM().TitleFormatCode.clear();
  {
    // Loaded while the window is not on screen, the reader shows it: close it again.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (X().Modal() && X().ModalResult() == mrNone) X().Close();
    });
    closer.start(20);
    DialogScript script;
    script.Then(DialogAnswer::Choose(AnsiString(session)));
    X().N7Click(nullptr);
  }
  EXPECT_EQ(ScheduleForm->ExcelSettingDataDir, AnsiString(session));
  EXPECT_EQ(X().ExcelGridRows.Cell(kItemFormats, 3), "103/ 36/   /   /,");
  EXPECT_EQ(X().EditTitle.Text(), J("部署別"));
  auto again = RunInto(dir.File("second.xlsx"));
  EXPECT_EQ(again, cells);
}

// A save that fails names its file and its cause, as the main window's does.
TEST_P(SettingWindowOnPg, AFailedSaveNamesItsFileAndCause) {
  EditLayout();
  xltest::TempDir dir;
  const std::string session = dir.File("locked.qmf");
  { std::ofstream(session) << "old"; }
  std::filesystem::permissions(session, std::filesystem::perms::owner_read);
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    TSaveDBParamSetForm& f = *SaveDBParamSetForm;
    if (!f.Modal() || f.ModalResult() != mrNone) return;
    f.ComboBox_DBName.SetItemIndex(f.ComboBox_DBName.Items.IndexOf(alias_));
    f.ComboBox_DBNameChange(nullptr);
    f.EditUserName.SetText("u");
    f.EditPassWord.SetText("p");
    f.Button_Ok.Click();
  });
  closer.start(20);
  DialogScript script;
  script.Then(DialogAnswer::Choose(AnsiString(session))).Press(DialogButton::Ok);
  X().N6Click(nullptr);
  closer.stop();
  ASSERT_EQ(script.Seen().size(), 2u);
  const AnsiString said = script.Seen()[1].text;
  const AnsiString head = SJ("設定保存中にエラーが発生しました。") + "\r\n" + SJ("ファイル：") + AnsiString(session) + "\r\n";
  EXPECT_EQ(said.substr(0, head.size()), head) << said;
  EXPECT_GT(said.size(), head.size()) << "no cause";
  std::filesystem::permissions(session, std::filesystem::perms::owner_all);
  std::ifstream in(session);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
}

INSTANTIATE_TEST_SUITE_P(Servers, SettingWindowOnPg, ::testing::Values("QmTestPg"));

}  // namespace
