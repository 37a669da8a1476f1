// Hostile and qualified names on PostgreSQL and MariaDB, from the tree through the
// session-file writer to the unattended run: a column whose name is a piece of SQL and
// an alias that closes its quotes read back as data and change nothing; an import into
// a qualified or dotted table writes into that table; a refused import shows no more of
// the file's data than a short excerpt; a hand-edited folder without its final "/" still
// finds the job.
#include "app/UCSVSettingForm.h"
#include "core/CsvTransfer.h"
#include "excel/LayoutGrids.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"
#include "session/SessionFiles.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogAnswer;
using qm::ui::DialogScript;

class QuotedNames : public WindowSaveTest {
 protected:
  void SetUp() override {
    WindowSaveTest::SetUp();
    if (HasFatalFailure()) return;
    alias_node_ = AddAliasNode();
    tables_ = W().TreeViewDB.Items.AddChild(alias_node_, "Table");
    tag_ = pg_ ? "pg" : "maria";
    q_ = pg_ ? "\"" : "`";
  }
  void TearDown() override {
    DM().Table_Quarrymind.Close();
    WindowSaveTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }
  AnsiString Quoted(const AnsiString& name) const { return qm::core::QuoteIdentifier(name, q_); }
  // A table of the test under a name that needs quoting, dropped at the end.
  void QuotedTable(const AnsiString& quotedName, const AnsiString& columns) {
    try {
      Exec("DROP TABLE " + quotedName);
    } catch (const std::exception&) {
    }
    Exec("CREATE TABLE " + quotedName + " (" + columns + ")");
    cleanup_.push_back("DROP TABLE " + quotedName);
  }
  // The table clicked in the tree, as the main window shows it, its columns in the
  // analysis grid.
  void Pick(const AnsiString& treeName) {
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(tables_, treeName);
    DM().ShowTableRows(alias_node_, treeName);
    DM().SqlTextState = 1;
    DM().StatementKind = 1;
    DM().BuildSelectFromGrid();
  }
  // A session file of the main window's state, saved into jobs/ by the writer.
  void Save(const char* mode, const std::string& name, const std::string& csvFile = {}) {
    DialogScript script;
    if (std::string(mode) == "3") script.Press(qm::ui::DialogButton::Yes);
    if (!csvFile.empty()) script.Then(DialogAnswer::Choose(csvFile));
    script.Then(DialogAnswer::Choose(dir_ + "/jobs/" + name));
    if (std::string(mode) != "1") AnswerCsv(false);
    AnswerConnection();
    ASSERT_EQ(DM().SaveSessionFile(mode), 0);
    ASSERT_TRUE(FileExists(dir_ + "/jobs/" + name)) << name;
  }
  // Rows of session files already in jobs/.
  void SavedRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<Row> r;
    for (const auto& [name, output] : rows) r.push_back({name, output, {}, false});
    SetRows(r);
  }
  TTreeNode* alias_node_ = nullptr;
  TTreeNode* tables_ = nullptr;
  std::string tag_;
  AnsiString q_;
};

// A column named like a select list that moves a sequence, and an alias that closes its
// own quotes to do the same, picked from the tree and saved as CSV and Excel jobs.
TEST_P(QuotedNames, ColumnNamesAndAliasesFromTheTreeReadTheColumnsAndChangeNothing) {
  const AnsiString seq = "qmq_seq_" + tag_;
  try {
    Exec("DROP SEQUENCE " + seq);
  } catch (const std::exception&) {
  }
  Exec("CREATE SEQUENCE " + seq);
  cleanup_.push_back("DROP SEQUENCE " + seq);
  const AnsiString setval = pg_ ? "setval('" + seq + "', 999)" : "setval(" + seq + ", 999)";
  const AnsiString column = setval + " AS x, id";
  const AnsiString alias = pg_ ? "a\" , " + setval + " AS \"b" : "a` , " + setval + " AS `b";
  const AnsiString table = "qmq_cols_" + tag_;
  QuotedTable(table, Quoted(column) + " INTEGER, id INTEGER");
  Exec("INSERT INTO " + table + " VALUES (1, 10), (2, 20)");
  auto sequence = [&] {
    return Select(pg_ ? "SELECT last_value FROM " + seq : "SELECT next_not_cached_value FROM " + seq);
  };
  const std::vector<AnsiString> before = sequence();

  Pick(pg_ ? "public." + table : table);
  ASSERT_EQ(W().StringGrid_AnalyzeSQL.Cell(1, 1), column);
  // CSV of the analysis grid, the second item given the alias.
  W().StringGrid_AnalyzeSQL.SetCell(2, 2, alias);
  Save("2", "grid.qmf");
  W().StringGrid_AnalyzeSQL.SetCell(2, 2, "");
  // The Excel grid's items, as a CSV job and as an Excel job with the item names shown.
  X().ClearExcelGrid();
  X().LoadItemsFromAnalysis();
  X().SyncPivotGrid();
  X().ExcelGridRows.SetCell(qm::excel::kItemAlias, 2, alias);
  Save("3", "items.qmf");
  X().EditFastCol.SetText("2");
  X().EditFastRow.SetText("4");
  X().CheckBoxKoumokuName.SetChecked(true);
  Save("1", "book.qmf");

  SavedRows({{"grid.qmf", Out("grid.csv")}, {"items.qmf", Out("items.csv")}, {"book.qmf", Out("book.xlsx")}});
  DialogScript none;
  RunNow(false);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r;
  EXPECT_EQ(ReadBytes(Out("grid.csv")), "1,10\r\n2,20\r\n");
  EXPECT_EQ(ReadBytes(Out("items.csv")), "1,10\r\n2,20\r\n");
  auto cells = sheettest::CellValues(Out("book.xlsx"));
  EXPECT_EQ(cells["Sheet1!B4"], qm::rtl::Cp932ToUtf8(column));
  EXPECT_EQ(cells["Sheet1!C4"], qm::rtl::Cp932ToUtf8(alias));
  EXPECT_EQ(cells["Sheet1!B5"], "1");
  EXPECT_EQ(cells["Sheet1!C5"], "10");
  EXPECT_EQ(cells["Sheet1!B6"], "2");
  EXPECT_EQ(cells["Sheet1!C6"], "20");
  EXPECT_EQ(cells.count("Sheet1!D5"), 0u);
  EXPECT_EQ(sequence(), before);
}

// A table in another schema (PostgreSQL) or whose name holds a "." (MariaDB) saved as
// an import job: its rows go into that table and into no other.
TEST_P(QuotedNames, AnImportJobWritesIntoTheTableItNames) {
  std::vector<AnsiString> decoys;
  AnsiString treeName, target;
  if (pg_) {
    try {
      Exec("CREATE SCHEMA qmq_s");
      cleanup_.push_back("DROP SCHEMA qmq_s");
    } catch (const std::exception&) {
    }
    target = "qmq_s.\"Mixed Case\"";
    treeName = "qmq_s.Mixed Case";
    decoys = {"public.\"Mixed Case\""};
  } else {
    const AnsiString db = Select("SELECT DATABASE()").at(0);
    target = "`" + db + ".qmq_dot`";
    treeName = db + ".qmq_dot";
    decoys = {"qmq_dot"};
  }
  QuotedTable(target, "id INTEGER, name VARCHAR(10)");
  for (const AnsiString& d : decoys) QuotedTable(d, "id INTEGER, name VARCHAR(10)");
  WriteBytes(Out("in.csv"), "1,a\r\n2,b\r\n");
  Pick(treeName);
  Save("4", "load.qmf", Out("in.csv"));
  const std::string saved = ReadBytes(dir_ + "/jobs/load.qmf");
  EXPECT_NE(saved.find(" /* CSVTABLENAME= " + std::string(treeName) + " \r\n"), std::string::npos) << saved;
  // Written before: the tree's form, and the quoted form, read the same.
  const std::string quotedForm = pg_ ? "\"qmq_s\".\"Mixed Case\"" : "\"" + std::string(treeName) + "\"";
  SetRows({{"load.qmf", "", {}, false},
           {"tree.qmf", Out("in.csv"), Import(treeName, Out("in.csv"))},
           {"quoted.qmf", Out("in.csv"), Import(quotedForm, Out("in.csv"))}});
  RunNow(false);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(Status(r), SJ("正常終了")) << r << " " << Status(r);
  EXPECT_EQ(Select("SELECT id, name FROM " + target + " ORDER BY id, name"),
            (std::vector<AnsiString>{"1|a", "1|a", "1|a", "2|b", "2|b", "2|b"}));
  for (const AnsiString& d : decoys) EXPECT_EQ(Select("SELECT COUNT(*) FROM " + d), std::vector<AnsiString>{"0"}) << d;
}

// A file whose first line is not CSV but a secret file's, read into an integer column:
// the row's status, the run log and the import's own failure name the line and show no
// more of what it holds than the short excerpt of the value the server quotes.
TEST_P(QuotedNames, ARefusedImportShowsOnlyAnExcerptOfTheFilesData) {
  const AnsiString table = Table("secret_" + tag_, "id INTEGER, name VARCHAR(10)");
  const std::string secret = "root:x:0:0:root:/root:/bin/bash:TopSecret-7f3a";
  const std::string excerpt = secret.substr(0, 29) + "...";
  WriteBytes(File("secret.txt"), secret + "\n");
  ASSERT_EQ(symlink(File("secret.txt").c_str(), Out("linked.csv").c_str()), 0);
  WriteBytes(Out("long.csv"), "1,a\r\n2,TopSecret-longer-than-ten\r\n");
  SetRows({{"secret.qmf", Out("linked.csv"), Import(std::string(table), Out("linked.csv"), "#9")},
           {"long.qmf", Out("long.csv"), Import(std::string(table), Out("long.csv"))}});
  RunNow(false);
  const AnsiString first = Status(1), second = Status(2);
  EXPECT_EQ(first.substr(0, Cp("CSVファイルインポートエラー <<「1」行目：").size()), Cp("CSVファイルインポートエラー <<「1」行目："))
      << first;
  EXPECT_NE(first.find(excerpt), AnsiString::npos) << first;
  EXPECT_EQ(second.substr(0, Cp("CSVファイルインポートエラー <<「2」行目：").size()), Cp("CSVファイルインポートエラー <<「2」行目："))
      << second;
  const std::string log = ReadBytes(S().LastRunLogPath);
  for (const std::string& text : {std::string(first), std::string(second), log}) {
    EXPECT_EQ(text.find("TopSecret"), std::string::npos) << text;
  }
  // The main window's import reads the same cause.
  TTable t;
  t.SetSessionName("SessionDB");
  t.SetDatabaseName(alias_);
  t.SetQualifiedName("", table);
  t.Open();
  qm::core::CsvImportOptions options;
  const std::vector<AnsiString> fields = qm::core::ImportFieldsOf(t, options);
  t.Close();
  options.separator = "\t";
  TDatabase& db = S().Session_Quarrymind.OpenDatabase(alias_);
  try {
    qm::core::ImportCsvFile(db, t, fields, Out("linked.csv"), options);
    ADD_FAILURE() << "the import went in";
  } catch (const qm::core::ECsvImportError& e) {
    EXPECT_EQ(e.Line, 1);
    EXPECT_NE(e.Cause.find(excerpt), AnsiString::npos) << e.Cause;
    EXPECT_EQ(e.Cause.find("TopSecret"), AnsiString::npos) << e.Cause;
  }
  EXPECT_EQ(Select("SELECT COUNT(*) FROM " + table), std::vector<AnsiString>{"0"});
}

// A schedule edited by hand: the folder without its final "/".
TEST_P(QuotedNames, AJobFolderWithoutItsFinalSlashStillNamesTheJob) {
  const AnsiString table = Table("slash_" + tag_, "id INTEGER");
  SetRows({{"add.qmf", "", Statement("INSERT INTO " + std::string(table) + " VALUES (5)")}});
  AnsiString folder = G().Cell(kJobFolder, 1);
  ASSERT_EQ(folder.back(), '/');
  folder.pop_back();
  G().SetCell(kJobFolder, 1, folder);
  RunNow(false);
  EXPECT_EQ(Status(1), SJ("正常終了"));
  EXPECT_EQ(Select("SELECT id FROM " + table), std::vector<AnsiString>{"5"});
}

INSTANTIATE_TEST_SUITE_P(Servers, QuotedNames, ::testing::Values("QmTestPg", "QmTestMaria"),
                         [](const auto& info) { return std::string(info.param).substr(6); });

}  // namespace
}  // namespace qm::scheduler::test
