// Sessions saved from the main window hold the statement the user ran: the statement run
// in the SQL tab (after a table was picked in the tree), saved by the window's own save
// commands through their dialogs, read back and run as scheduled jobs. The CSV job's file
// is the main window's export of the same statement, byte for byte; the Excel job of a
// statement the analysis does not cut writes the server's rows. Against PostgreSQL and
// MariaDB.
#include <QApplication>
#include <QMainWindow>

#include "app/UCSVSettingForm.h"
#include "core/CsvTransfer.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

class SavedStatement : public WindowSaveTest {
 protected:
  void SetUp() override {
    WindowSaveTest::SetUp();
    if (HasFatalFailure()) return;
    t_ = Table(pg_ ? "saved_pg" : "saved_maria", "id INTEGER, v VARCHAR(10)");
    Exec("INSERT INTO " + t_ + " VALUES (1, 'ab'), (2, 'xy'), (3, NULL)");
    node_ = AddAliasNode();
    tables_ = W().TreeViewDB.Items.AddChild(node_, "Table");
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    DM().Table_Quarrymind.Close();
    WindowSaveTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }
  // The test's table clicked in the tree, as the tree shows it.
  void Pick() {
    const AnsiString name = pg_ ? "public." + t_ : t_;
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(tables_, name);
    DM().ShowTableRows(node_, name);
    DM().SqlTextState = qm::core::kSqlTextTable;
    DM().StatementKind = qm::core::kSelectStatement;
    DM().BuildSelectFromGrid();
  }
  // The statement typed in the SQL tab and run by its run command.
  void RunInTab(const std::string& sql) {
    W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(sql));
    W().Memo_SQL->Model().Modified = true;
    // The run command runs in the active main window (a save's dialog took it).
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    DialogScript none;
    W().SpeedButton11Click(nullptr);
    EXPECT_TRUE(none.Seen().empty()) << (none.Seen().empty() ? AnsiString() : none.Seen()[0].text);
  }
  // The main window's state saved into jobs/ by its save command of the mode.
  void Save(const char* mode, const std::string& name) {
    DialogScript script;
    script.Then(qm::ui::DialogAnswer::Choose(dir_ + "/jobs/" + name));
    if (std::string(mode) != "1") AnswerCsv(true);
    AnswerConnection();
    ASSERT_EQ(DM().SaveSessionFile(mode), 0);
    ASSERT_TRUE(FileExists(dir_ + "/jobs/" + name)) << name;
  }

  AnsiString t_;
  TTreeNode* node_ = nullptr;
  TTreeNode* tables_ = nullptr;
};

TEST_P(SavedStatement, TheSavedJobRunsTheStatementTheUserRan) {
  const std::string t = t_;
  struct Case {
    const char* title;
    std::string sql;
    bool whole;                      // the analysis gives no select list of it
    std::vector<std::string> rows;   // of an Excel job, values joined by ","
  };
  std::vector<Case> cases = {
      {"no FROM", "SELECT 1 AS one, 'x' AS two", true, {"one,two", "1,x"}},
      {"WITH", "WITH c AS (SELECT id FROM " + t + ") SELECT id FROM c ORDER BY id", true, {"id", "1", "2", "3"}},
      {"a parenthesised UNION", "(SELECT 1 AS a) UNION ALL (SELECT 2)", true, {"a", "1", "2"}},
      {"operators with aliases",
       "SELECT id, id > 1 AS b, id BETWEEN 1 AND 2 AS c, v IS NULL AS d, id IN (1, 2) AS e FROM " + t + " ORDER BY id",
       false,
       {}},
      {"over lines, ORDER BY an alias", "SELECT id AS k,\n       v AS w\n  FROM " + t + "\n ORDER BY k DESC", false, {}},
  };
  if (pg_)
    cases.push_back({"interval literal", "SELECT interval '1 day' AS iv, id FROM " + t + " ORDER BY id", false, {}});
  else
    cases.push_back(
        {"INTERVAL arithmetic", "SELECT '2024-02-28' + INTERVAL 1 DAY AS d, id FROM " + t + " ORDER BY id", false, {}});

  std::vector<std::pair<std::string, std::string>> saved;  // file, output
  std::vector<std::string> window;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    const std::string n = std::to_string(i);
    Pick();
    RunInTab(c.sql);
    ASSERT_TRUE(DM().Query_Main.Active()) << c.sql;
    qm::core::ExportDataSetCsv(DM().Query_Main, Out("window" + n + ".csv"), {",", true});
    window.push_back(ReadBytes(Out("window" + n + ".csv")));
    Save("2", "csv" + n + ".qmf");
    saved.emplace_back("csv" + n + ".qmf", Out("job" + n + ".csv"));
    if (c.whole) {
      // The file holds the statement as it ran, not one made of the grid or the table.
      const std::string file = ReadBytes(dir_ + "/jobs/csv" + n + ".qmf");
      EXPECT_EQ(file.substr(0, c.sql.size() + 2), c.sql + "\r\n");
      X().ClearExcelGrid();
      X().ClearPivotGrid();
      X().LoadItemsFromAnalysis();
      X().SyncPivotGrid();
      X().EditFastCol.SetText("1");
      X().EditFastRow.SetText("1");
      X().CheckBoxKoumokuName.SetChecked(true);
      Save("1", "xl" + n + ".qmf");
      EXPECT_EQ(ReadBytes(dir_ + "/jobs/xl" + n + ".qmf").substr(0, c.sql.size() + 2), c.sql + "\r\n");
      saved.emplace_back("xl" + n + ".qmf", Out("job" + n + ".xlsx"));
    }
    DM().Query_Main.Close();
  }
  std::vector<Row> rows;
  for (const auto& [file, output] : saved) rows.push_back({file, output, {}, false});
  SetRows(rows);
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  int row = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    const std::string n = std::to_string(i);
    ++row;
    EXPECT_EQ(Status(row), SJ("正常終了")) << Status(row);
    EXPECT_EQ(ReadBytes(Out("job" + n + ".csv")), window[i]);
    if (!c.whole) continue;
    ++row;
    EXPECT_EQ(Status(row), SJ("正常終了")) << Status(row);
    auto cells = sheettest::CellValues(Out("job" + n + ".xlsx"));
    const int columns = static_cast<int>(std::count(c.rows[0].begin(), c.rows[0].end(), ',')) + 1;
    std::vector<std::string> written;
    for (int r = 1; r <= static_cast<int>(c.rows.size()) + 1; ++r) {
      std::string line;
      bool any = false;
      for (int col = 0; col < columns; ++col) {
        const std::string at = "Sheet1!" + std::string(1, static_cast<char>('A' + col)) + std::to_string(r);
        any = any || cells.count(at);
        line += (col ? "," : "") + (cells.count(at) ? cells[at] : std::string());
      }
      if (any) written.push_back(line);
    }
    EXPECT_EQ(written, c.rows);
  }
}

// A text over lines goes with the one line break from every path: stored by the SQL tab
// and by a statement job it is the same value, and the SELECT of each path that names it
// finds both rows.
TEST_P(SavedStatement, ATextOverLinesIsOneValueOnEveryPath) {
  const std::string t = t_;
  {
    DialogScript script;
    script.Press(qm::ui::DialogButton::Ok);
    W().Memo_SQL->SetText("INSERT INTO " + t_ + " VALUES (10, 'x  \r\n y')");
    W().SpeedButton11Click(nullptr);
  }
  const std::vector<std::string> where = {"SELECT id FROM " + t, "WHERE id > 0", "  AND v = 'x  ", " y'", "ORDER BY id"};
  JobFile book = Book("", 1), csv = Export("", ",", false);
  book.statement = csv.statement = where;
  SetRows({{"insert.qmf", "", {"0", {"INSERT INTO " + t + " VALUES (20, 'x  ", " y')"}, {}, "", ""}},
           {"csv.qmf", Out("where.csv"), csv},
           {"book.qmf", Out("where.xlsx"), book},
           {"update.qmf", "", {"0", {"UPDATE " + t + " SET id = id + 1", " WHERE v = 'x  ", " y'"}, {}, "", ""}}});
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r << " " << Status(r);
  // The server's values: the same five characters, one line feed among them.
  const AnsiString lf = pg_ ? "position(chr(10) in v)" : "LOCATE(CHAR(10), v)";
  EXPECT_EQ(Select("SELECT id, LENGTH(v), " + lf + " FROM " + t_ + " WHERE id > 3 ORDER BY id"),
            (std::vector<AnsiString>{"11|6|4", "21|6|4"}));
  // The jobs found both rows before the update moved them.
  EXPECT_EQ(ReadBytes(Out("where.csv")), "10\r\n20\r\n");
  auto cells = sheettest::CellValues(Out("where.xlsx"));
  EXPECT_EQ(cells["Sheet1!B5"], "10");
  EXPECT_EQ(cells["Sheet1!B6"], "20");
  // The SQL tab's analysed SELECT finds both, as does its count.
  DM().DataCount_Flg = 1;
  RunInTab("SELECT id FROM " + t + "\nWHERE id > 0\n  AND v = 'x  \n y'\nORDER BY id");
  ASSERT_TRUE(DM().Query_Main.Active());
  std::vector<AnsiString> ids;
  for (DM().Query_Main.First(); !DM().Query_Main.Eof(); DM().Query_Main.Next())
    ids.push_back(DM().Query_Main.Fields[0].AsString());
  EXPECT_EQ(ids, (std::vector<AnsiString>{"11", "21"}));
  EXPECT_EQ(Trim(W().MemoDataCnt.Text()).substr(0, 1), "2");
}

INSTANTIATE_TEST_SUITE_P(Servers, SavedStatement, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "QmTestPg" ? "Pg" : "Maria";
                         });

}  // namespace
}  // namespace qm::scheduler::test
