// Output runs as objects: the settings window's run and an unattended one in the same
// process, each on its own connection, and a click on the window's button while an
// output runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "excel/OutputRun.h"
#include "excel_output/excel_output_fixture.h"

namespace {

// The unattended prompter that also does something while the output asks its question.
class PromptingWhile : public UnattendedPrompter {
 public:
  using UnattendedPrompter::UnattendedPrompter;
  std::function<void()> During;
  bool Confirm(const AnsiString& text) override {
    if (During) During();
    return UnattendedPrompter::Confirm(text);
  }
};

class OutputRuns : public ExcelOutput {
 protected:
  void SetUp() override {
    ExcelOutput::SetUp();
    job_.SetSessionName("QmOutputJob");
    db_.SetSessionName("QmOutputJob");
    db_.SetDatabaseName("OutputJob");
    db_.SetAliasName(alias_);
    const char* user = std::getenv("QM_TEST_DB_USER");
    const char* password = std::getenv("QM_TEST_DB_PASSWORD");
    if (!user || !password) GTEST_FAIL() << "The test database's login is not set: run scripts/test.";
    db_.Params.Add(AnsiString("USER NAME=") + user);
    db_.Params.Add(AnsiString("PASSWORD=") + password);
    db_.Open();
  }
  void TearDown() override {
    db_.Close();
    ExcelOutput::TearDown();
  }
  // What a job's session file gives: a table, its items, the layout's defaults.
  OutputSnapshot JobSnapshot(const AnsiString& table, const std::vector<AnsiString>& items) {
    OutputSnapshot s;
    s.layout.Items.SetRowCount(static_cast<int>(items.size()) + 1);
    for (size_t i = 0; i < items.size(); ++i) s.layout.Items.SetCell(kItemName, static_cast<int>(i) + 1, items[i]);
    s.statement.sqlTextState = 1;
    s.statement.tableName = table;
    s.statement.sessionName = "QmOutputJob";
    s.statement.databaseName = "OutputJob";
    s.statement.driverName = db_.DriverName();
    return s;
  }
  TSession job_;
  TDatabase db_;
};

TEST_P(OutputRuns, WindowRunAndUnattendedRunEachWriteTheirOwnWorkbook) {
  Table("qmxl_runs", "id INT, name VARCHAR(10), amount INT", "(1, 'a', 10), (2, 'b', 20), (3, 'c', 5)");
  xltest::TempDir dir;

  // The window's output: its boxes answered by the dialog script.
  SelectTable("qmxl_runs");
  Item(1, "name");
  Item(2, "amount", PlainCode("101"));
  Run(dir.File("window"));
  ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
  EXPECT_EQ(opened_[0], dir.File("window") + ".xlsx");

  // The unattended output: its own engine state, query and connection; the boxes it
  // would have shown are kept as its status.
  PromptingWhile prompter(AnsiString(dir.File("job.xlsx")));
  OutputRun run(JobSnapshot("qmxl_runs", {"id", "amount"}), prompter, {}, 'C');
  prompter.StepCode = &run.StepCode();
  bool ownConnection = false;
  int reported = 0;
  run.OnProgress = [&](int n, int total, const AnsiString&, bool) {
    reported = n;
    EXPECT_EQ(total, 3);
    ownConnection = run.Query().Database() == &db_;
  };
  const OutputResult r = run.Run();
  ASSERT_TRUE(r.written()) << r.stepCode << " " << prompter.StatusText();
  EXPECT_EQ(r.path, dir.File("job.xlsx"));
  EXPECT_EQ(prompter.SavedPath(), dir.File("job.xlsx"));
  EXPECT_TRUE(ownConnection);
  EXPECT_EQ(reported, 3);
  ASSERT_EQ(prompter.Entries().size(), 1u);
  EXPECT_EQ(prompter.Entries()[0].text, SJ("[選択項目数：2個、データ数：3データ]をExcel出力してよろしいですか？"));
  EXPECT_EQ(opened_.size(), 1u);  // nothing opened for an unattended output
  EXPECT_FALSE(run.Query().Active());

  // The window's state is its own: the unattended run left it as the window's run did.
  EXPECT_EQ(ScheduleForm->ExcelDataDir, dir.File("window") + ".xlsx");
  EXPECT_NE(&run.State(), &DM().ExcelState);

  auto window = Read(dir.File("window") + ".xlsx");
  const std::map<std::string, std::string> windowCells = {{"Sheet1!B4", "name"}, {"Sheet1!C4", "amount"},
                                                         {"Sheet1!B5", "a"},    {"Sheet1!C5", "10"},
                                                         {"Sheet1!B7", "c"},    {"Sheet1!C8", "35"}};
  for (const auto& [cell, value] : windowCells) EXPECT_EQ(window[cell], value) << cell;
  auto jobCells = Read(dir.File("job.xlsx"));
  const std::map<std::string, std::string> expectedJob = {{"Sheet1!B4", "id"}, {"Sheet1!C4", "amount"},
                                                          {"Sheet1!B5", "1"},  {"Sheet1!C5", "10"},
                                                          {"Sheet1!B7", "3"},  {"Sheet1!C7", "5"}};
  for (const auto& [cell, value] : expectedJob) EXPECT_EQ(jobCells[cell], value) << cell;
  EXPECT_EQ(jobCells.count("Sheet1!C8"), 0u);  // no total asked for
}

TEST_P(OutputRuns, ClickDuringAnOutputDoesNotStartASecondOneOnItsState) {
  Table("qmxl_busy", "id INT, name VARCHAR(10)", "(1, 'a'), (2, 'b')");
  SelectTable("qmxl_busy");
  Item(1, "name");
  xltest::TempDir dir;
  PromptingWhile prompter(AnsiString(dir.File("busy.xlsx")));
  std::vector<qm::ui::DialogRequest> during;
  prompter.During = [&] {
    EXPECT_TRUE(OutputRun::Running(DM().ExcelState));
    EXPECT_TRUE(ScheduleForm->WindowOutputRunning());
    EXPECT_FALSE(OutputRun::Running(ScheduleForm->ExcelState));
    DialogScript script;
    script.Press(DialogButton::Ok);
    X().Button_Excel_Out.Click();
    during = script.Seen();
  };
  // An output on the window's engine state, as the window's own would be.
  qm::excel::OutputWorkspace ws;
  ws.state = &DM().ExcelState;
  OutputRun run(JobSnapshot("qmxl_busy", {"id", "name"}), prompter, ws, 'C');
  const OutputResult r = run.Run();
  ASSERT_TRUE(r.written()) << r.stepCode;
  // The window said so and wrote nothing; its output query was never touched.
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0].text, OutputRun::BusyText());
  EXPECT_EQ(during[0].icon, qm::ui::DialogIcon::Warning);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(DM().Query_Excel_Out.SQL.Lines().Count() == 0);
  EXPECT_FALSE(OutputRun::Running(DM().ExcelState));
  EXPECT_FALSE(ScheduleForm->WindowOutputRunning());
  // A second run on its own snapshot starts once the first has ended.
  UnattendedPrompter again(AnsiString(dir.File("again.xlsx")));
  EXPECT_TRUE(OutputRun(JobSnapshot("qmxl_busy", {"name"}), again, {}, 'C').Run().written());
  EXPECT_EQ(Read(dir.File("again.xlsx"))["Sheet1!B6"], "b");
  // An output on a state of its own runs while another one waits on its user.
  UnattendedPrompter inner(AnsiString(dir.File("inner.xlsx")));
  bool innerWritten = false;
  PromptingWhile outer(AnsiString(dir.File("outer.xlsx")));
  outer.During = [&] { innerWritten = OutputRun(JobSnapshot("qmxl_busy", {"id"}), inner, {}, 'C').Run().written(); };
  EXPECT_TRUE(OutputRun(JobSnapshot("qmxl_busy", {"name"}), outer, ws, 'C').Run().written());
  EXPECT_TRUE(innerWritten) << inner.StatusText();
  EXPECT_EQ(Read(dir.File("inner.xlsx"))["Sheet1!B5"], "1");
}

INSTANTIATE_TEST_SUITE_P(Servers, OutputRuns, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
