// A statement run in the main window and saved with the Excel window's own save keeps
// the user's items and clauses: items holding operators and typed literals, aliases
// the statement orders by, a text over lines on the first line of every clause. The
// saved file run as a scheduled job writes the rows the server's own client gives for
// the statement. Against PostgreSQL and MariaDB.
#include "core/client_rows.h"
#include "excel/LayoutGrids.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "session/SessionFiles.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogAnswer;
using qm::ui::DialogScript;

class SavedItems : public RunEngineTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    RunEngineTest::SetUp();
    Use(GetParam());
    if (HasFatalFailure()) return;
    param_ = std::make_unique<TSaveDBParamSetForm>(nullptr);
    SaveDBParamSetForm = param_.get();
    code_ = std::make_unique<TDataModule_Code1>();
    DataModule_Code1 = code_.get();
    node_ = W().TreeViewDB.Items.Add(nullptr, alias_);
    DM().CurrentDatabaseNode = node_;
    DM().ReadAliasDriverName(node_);
    DM().LineBreak = "\r\n";
    pg_ = Is("QmTestPg");
  }
  void TearDown() override {
    DM().Query_Main.Close();
    DataModule_Code1 = nullptr;
    SaveDBParamSetForm = nullptr;
    code_.reset();
    param_.reset();
    RunEngineTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }
  // The statement run in the SQL tab, its items taken into the Excel window, and saved
  // with the window's save (設定の保存(Excel)) into jobs/.
  void RunAndSave(const std::string& sql, const std::string& name) {
    AnsiString pane = qm::rtl::Utf8ToCp932(sql);
    for (size_t at = 0; (at = pane.find('\n', at)) != AnsiString::npos; at += 2) pane.replace(at, 1, "\r\n");
    {
      DialogScript none;
      W().Memo_SQL->SetText(pane);
      DM().AnalyzeSelect();
      ASSERT_EQ(DM().StatementKind, 1) << sql;
      DM().DataCount_Flg = 1;
      DM().OpenAnalyzedSelect();
      ASSERT_TRUE(DM().Query_Main.Active()) << sql;
      // The pane's count is of the rows the server's client gives.
      EXPECT_EQ(Trim(W().MemoDataCnt.Text()),
                IntToStr(static_cast<int>(clienttest::ClientRows(pg_, sql, dir_).size())));
      DM().Query_Main.Close();
      DM().UnquoteAliases();
    }
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    X().EditFastCol.SetText("1");
    X().EditFastRow.SetText("1");
    X().CheckBoxKoumokuName.SetChecked(true);
    DialogScript script;
    script.Then(DialogAnswer::Choose(dir_ + "/jobs/" + name));
    AnswerConnection();
    ASSERT_EQ(DM().SaveSessionFile("1"), 0);
    ASSERT_TRUE(FileExists(dir_ + "/jobs/" + name)) << name;
  }
  // The workbook's rows under its captions (row 1), columns A on, values joined by "|".
  static std::vector<std::string> SheetRows(const std::string& path, size_t columns) {
    std::vector<std::string> rows;
    if (!FileExists(path)) return rows;
    auto cells = sheettest::CellValues(path);
    for (int r = 2;; ++r) {
      std::string row;
      bool any = false;
      for (size_t c = 0; c < columns; ++c) {
        const std::string at = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
        if (cells.count(at)) any = true;
        row += (c ? "|" : "") + cells[at];
      }
      if (!any) return rows;
      rows.push_back(row);
    }
  }

  std::unique_ptr<TSaveDBParamSetForm> param_;
  std::unique_ptr<TDataModule_Code1> code_;
  TTreeNode* node_ = nullptr;
  bool pg_ = false;
};

TEST_P(SavedItems, AnExcelSessionSavedFromTheWindowRunsTheUsersStatement) {
  const std::string t = std::string(Table(pg_ ? "saved_pg" : "saved_maria",
                                          pg_ ? "id INTEGER, v VARCHAR(10), sold DATE"
                                              : "id INTEGER, v VARCHAR(10), sold DATETIME"));
  Exec("INSERT INTO " + t + " VALUES (1, 'a', '2024-02-28'), (2, NULL, '2024-03-01'), (3, 'a  ' " +
       (pg_ ? "|| chr(10) || ' b'" : "") + ", '2024-12-31')");
  if (!pg_) Exec("UPDATE " + t + " SET v = CONCAT('a  ', CHAR(10), ' b') WHERE id = 3");
  const std::string cr = pg_ ? "chr(13)" : "CHAR(13)";
  std::vector<std::string> statements = {
      "SELECT id, id > 1 AS b, id = 2 AS c, id <> 2 AS d, id <= 2 AS e FROM " + t + " ORDER BY id",
      "SELECT id, id BETWEEN 1 AND 2 AS b, v IS NULL AS n, id IN (1, 3) AS i FROM " + t + " ORDER BY id",
      "SELECT id AS k, v AS w FROM " + t + " WHERE id < 3 ORDER BY k DESC",
      pg_ ? "SELECT id, sold + interval '1 day' AS next_day FROM " + t + " ORDER BY id"
          : "SELECT id, sold + INTERVAL 1 DAY AS next_day FROM " + t + " ORDER BY id",
      // A text over lines on the first line of the select list, of FROM, of WHERE and of
      // ORDER BY (each value taken without its CRs, whatever line break is sent).
      "SELECT id, CHAR_LENGTH(REPLACE('x  \n y', " + cr + ", '')) AS lit\n"
      "  FROM (SELECT id, v, CHAR_LENGTH(REPLACE('p  \n q', " + cr + ", '')) AS fl FROM " + t + ") s\n"
      " WHERE fl = 6 AND REPLACE(v, " + cr + ", '') = REPLACE('a  \n b', " + cr + ", '') OR id = 1\n"
      " ORDER BY CASE WHEN CHAR_LENGTH(REPLACE('z  \n', " + cr + ", '')) = 4 THEN id ELSE 0 - id END",
  };
  if (!pg_) statements.push_back("SELECT id /*!, v */ FROM " + t + " WHERE id < 3 ORDER BY id");
  std::vector<Row> rows;
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i]);
    RunAndSave(statements[i], "items" + std::to_string(i) + ".qmf");
    if (HasFatalFailure()) return;
    rows.push_back({"items" + std::to_string(i) + ".qmf", Out("items" + std::to_string(i) + ".xlsx"), {}, false});
  }
  SetRows(rows);
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i]);
    EXPECT_EQ(Status(static_cast<int>(i) + 1), SJ("正常終了")) << Status(static_cast<int>(i) + 1);
    std::vector<std::string> expected = clienttest::ClientRows(pg_, statements[i], dir_);
    ASSERT_FALSE(expected.empty());
    const size_t columns = std::count(expected[0].begin(), expected[0].end(), '|') + 1;
    EXPECT_EQ(SheetRows(Out("items" + std::to_string(i) + ".xlsx"), columns), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, SavedItems, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
}  // namespace qm::scheduler::test
