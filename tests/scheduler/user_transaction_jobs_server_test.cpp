// Inside a transaction the user opened in the SQL tab, the window's session saves and
// the scheduled jobs they make leave it to the user: the jobs run on a connection of
// their own and see only what was committed, the window's connection gets only reads of
// the program's own (as the server's record of it shows), and another session sees,
// after the user's COMMIT or ROLLBACK, exactly the user's rows. Against PostgreSQL and
// MariaDB.
#include <QApplication>
#include <QMainWindow>

#include "app/UCSVSettingForm.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "server_log_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogButton;
using qm::ui::DialogScript;

class UserTransactionJobs : public WindowSaveTest {
 protected:
  void SetUp() override {
    WindowSaveTest::SetUp();
    if (HasFatalFailure()) return;
    t_ = Table(pg_ ? "utxn_pg" : "utxn_maria", "id INTEGER, v VARCHAR(10)");
    Exec("INSERT INTO " + t_ + " VALUES (1, 'a'), (2, 'b')");
    serverlog::Enable(pg_, dir_);
    logged_ = true;
    node_ = AddAliasNode();
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    if (logged_) serverlog::Disable(pg_, dir_);
    DM().Query_Main.Close();
    DM().Table_Quarrymind.Close();
    WindowSaveTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }
  // A statement typed in the SQL tab and run by its run command: the box it shows, if
  // one is expected.
  std::vector<AnsiString> RunInTab(const std::string& sql, bool box = true) {
    W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(sql));
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript script;
    if (box) script.Press(DialogButton::Ok);
    W().SpeedButton11Click(nullptr);
    std::vector<AnsiString> boxes;
    for (const auto& seen : script.Seen()) boxes.push_back(seen.text);
    return boxes;
  }
  // The main window's state saved into jobs/ by its save command of the mode.
  void Save(const char* mode, const std::string& name) {
    DialogScript script;
    if (std::string(mode) == "3") script.Press(DialogButton::Yes);
    script.Then(qm::ui::DialogAnswer::Choose(dir_ + "/jobs/" + name));
    if (std::string(mode) != "1") AnswerCsv(true);
    AnswerConnection();
    ASSERT_EQ(DM().SaveSessionFile(mode), 0);
    ASSERT_TRUE(FileExists(dir_ + "/jobs/" + name)) << name;
  }
  AnsiString SeenByOther() {
    TDatabase other;
    other.SetDatabaseName("QmJobsTxnOther");
    other.SetAliasName(alias_);
    other.Open();
    TQuery q;
    q.SetDatabaseName("QmJobsTxnOther");
    q.SQL.Add("SELECT id FROM " + t_ + " ORDER BY id");
    q.Open();
    AnsiString out;
    for (; !q.Eof(); q.Next()) out += q.Fields[0].AsString() + ";";
    q.Close();
    other.Close();
    return out;
  }

  AnsiString t_;
  TTreeNode* node_ = nullptr;
  bool logged_ = false;
};

TEST_P(UserTransactionJobs, SavesAndTheirJobsLeaveTheUsersTransactionToTheUser) {
  const std::string begin = pg_ ? "BEGIN" : "START TRANSACTION";
  const std::string insert = "INSERT INTO " + std::string(t_) + " VALUES (80, 'w')";
  const std::string session = std::string(Select(pg_ ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()")[0]);
  if (pg_) Exec("SET log_statement = 'all'");
  const AnsiString done = SJ("SQLを実行しました。");
  int round = 0;
  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    const std::string n = std::to_string(round++);
    Exec("DELETE FROM " + t_ + " WHERE id > 2");
    ASSERT_EQ(RunInTab(begin).size(), 1u);
    ASSERT_EQ(RunInTab(insert).size(), 1u);
    EXPECT_TRUE(RunInTab("SELECT id, v FROM " + std::string(t_) + " ORDER BY id", false).empty());
    ASSERT_TRUE(DM().Query_Main.Active());
    // The three saves: CSV from the window, Excel, and Excel's CSV.
    Save("2", "csv" + n + ".qmf");
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().EditFastCol.SetText("1");
    X().EditFastRow.SetText("1");
    X().CheckBoxKoumokuName.SetChecked(true);
    Save("1", "xl" + n + ".qmf");
    Save("3", "xlcsv" + n + ".qmf");
    DM().Query_Main.Close();
    // The jobs run on their own connection: the user's row is not theirs to see.
    SetRows({{"csv" + n + ".qmf", Out("csv" + n + ".csv"), {}, false},
             {"xl" + n + ".qmf", Out("xl" + n + ".xlsx"), {}, false},
             {"xlcsv" + n + ".qmf", Out("xlcsv" + n + ".csv"), {}, false}});
    {
      DialogScript none;
      RunNow(false);
      EXPECT_TRUE(none.Seen().empty());
    }
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r << ": " << Status(r);
    EXPECT_EQ(ReadBytes(Out("csv" + n + ".csv")), "id,v\r\n1,a\r\n2,b\r\n");
    EXPECT_EQ(SeenByOther(), "1;2;");
    const std::vector<AnsiString> ended = RunInTab(end);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find(done), AnsiString::npos) << ended[0];
    EXPECT_EQ(SeenByOther(), std::string(end) == "COMMIT" ? "1;2;80;" : "1;2;");
    serverlog::ExpectOnlyOwnReadsInside(serverlog::Logged(pg_, dir_, session), begin, end, {insert}, pg_);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, UserTransactionJobs, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
}  // namespace qm::scheduler::test
