// The object tree: kinds by driver name, alias, kind and object nodes, a selected
// table's rows and the column-analysis grid, on the recording double (Oracle) and on
// the real servers scripts/test starts.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "core/DatabaseKind.h"
#include "core/StatementAnalyzer.h"
#include "forms_support.h"
#include "platform/db/RecordingDriver.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using DM = TDataModule_Quarrymind;
using qm::db::RecordingDriver;

namespace {

// A name that fits several kinds goes to the first in the order Oracle, PostgreSQL, MySQL, SQLite,
// wherever the words stand: "SQLite for MariaDB" is MySQL although SQLite comes first in the text.
// A name that fits none, the empty one included, is generic.
TEST(DatabaseKind, DecidedByTheUpperCasedDriverNameAndGivesTheDialect) {
  using qm::core::DbKind;
  using qm::db::SqlDialect;
  struct Case {
    const char* driver;
    DbKind kind;
    SqlDialect dialect;
  } cases[] = {
      {"ORACLE", DbKind::kOracle, SqlDialect::Oracle},
      {"Oracle in OraClient11g_home1", DbKind::kOracle, SqlDialect::Oracle},
      {"PostgreSQL Unicode", DbKind::kPostgres, SqlDialect::PostgreSql},
      {"MySQL (MariaDB Connector)", DbKind::kMySql, SqlDialect::MySql},
      {"MariaDB ODBC 3.1 Driver", DbKind::kMySql, SqlDialect::MySql},  // counts as MySQL
      {"mysql odbc 8.0", DbKind::kMySql, SqlDialect::MySql},
      {"Oracle for Postgres", DbKind::kOracle, SqlDialect::Oracle},  // tested in this order
      {"PostgreSQL via MySQL", DbKind::kPostgres, SqlDialect::PostgreSql},
      {"SQLite for MariaDB", DbKind::kMySql, SqlDialect::MySql},
      {"SQLite3", DbKind::kSqlite, SqlDialect::Sqlite},
      {"sqlite3 odbc", DbKind::kSqlite, SqlDialect::Sqlite},
      {"Microsoft Access Driver (*.mdb)", DbKind::kGeneric, SqlDialect::Generic},
      {"", DbKind::kGeneric, SqlDialect::Generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    EXPECT_EQ(DM::DatabaseKind(c.driver), c.kind);
    EXPECT_EQ(qm::core::SqlDialectOfDriver(c.driver), c.dialect);
    EXPECT_EQ(qm::core::SqlDialectOf(c.kind), c.dialect);
  }
}

// An inner blank line stays as an empty piece, but a line feed at the end opens no further piece:
// "A\n\nB\n" gives three pieces, not four.
TEST(ErrorText, SplitsAtLineFeeds) {
  struct Case {
    AnsiString text;
    std::vector<AnsiString> lines;
  } cases[] = {
      {"A\n\nB\n", {"A", "", "B"}},
      {"", {}},
      {"\nA", {"", "A"}},
      {"A\r\nB", {"A\r", "B"}},  // the carriage return stays in its piece
      {"one", {"one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DM::SplitErrorText(c.text), c.lines);
  }
}

class TreeTest : public FormsTest {
 protected:
  TTreeView& Tree() { return W().TreeViewDB; }
  TTreeNode* Alias(const AnsiString& name) {
    for (int i = 0; i < Tree().Items.TopCount(); ++i)
      if (Tree().Items.Top(i)->Text() == name) return Tree().Items.Top(i);
    return nullptr;
  }
  // A null parent gives null, so nested calls such as Child(Child(alias, "Table"), "EMP") need no
  // check in between; Click reports the null at the end.
  TTreeNode* Child(TTreeNode* n, const AnsiString& text) {
    for (int i = 0; n && i < n->Count(); ++i)
      if (n->Item(i)->Text() == text) return n->Item(i);
    return nullptr;
  }
  std::vector<AnsiString> Children(TTreeNode* n) {
    std::vector<AnsiString> out;
    for (int i = 0; n && i < n->Count(); ++i) out.push_back(n->Item(i)->Text());
    return out;
  }
  // A left click on a node as the main window handles it.
  void Click(TTreeNode* n) {
    // The assertion leaves only Click; the calling test runs on after the recorded failure.
    ASSERT_NE(n, nullptr);
    // The handler is passed the tree and not the node, so the selection has to be made first.
    Tree().SetSelected(n);
    W().TreeViewDBClick(&Tree());
  }
  TStringGrid& Analyze() { return W().StringGrid_AnalyzeSQL; }
};

class OracleTreeTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_->AddDataSource("QmOracle", "ORACLE");
    // The empty pattern fits any statement and gives no rows. The narrower patterns registered
    // after it have to take precedence, or the table list and the rows of EMP would come back
    // empty.
    fake_->When("", RecordingDriver::Rows({"C1", "C2", "C3", "C4", "C5", "C6", "C7"}, {}));  // catalog steps
    fake_->When("WHERE OBJECT_TYPE = 'TABLE'",
                RecordingDriver::Rows({"OBJECT_NAME"}, {{"DEPT"}, {"EMP"}, {"Table"}}));
    fake_->When("FROM \"EMP\"", RecordingDriver::Rows({"EMPNO", "ENAME"}, {{"7369", "SMITH"}, {"7499", "ALLEN"}}));
    fake_->When("FROM \"Table\"", RecordingDriver::Rows({"C1"}, {{"x"}}));
    DM().LoadAliasTree();
  }
  // Members are made before SetUp runs, so the double is already the driver when the windows are
  // created. use_ is declared second because it is built from fake_.
  std::shared_ptr<RecordingDriver> fake_ = std::make_shared<RecordingDriver>();
  qm::db::ScopedDriver use_{fake_};
};

TEST_F(OracleTreeTest, AliasGetsTheElevenKindNodesWithTheirImages) {
  TTreeNode* alias = Alias("QmOracle");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->ImageIndex, 0);
  Click(alias);
  EXPECT_EQ(DM().DriverName, "ORACLE");
  EXPECT_EQ(DM().CurrentDatabaseNode, alias);
  // An alias click records the database node only; the kind node stays null until a kind is
  // clicked.
  EXPECT_EQ(DM().SelectedNode, nullptr);
  EXPECT_EQ(DM().SqlTextState, 2);
  EXPECT_EQ(Tree().Selected(), alias);
  const struct {
    const char* text;
    int image;
  } kinds[] = {{"Table", 1},   {"View", 9},    {"Procedure", 6}, {"Function", 10}, {"Package", 4}, {"Package Body", 5},
               {"Synonym", 8}, {"Trigger", 7}, {"Index", 11},    {"Type", 12},     {"DB Link", 3}};
  // The count together with the lookup of each name shows that the alias has these eleven kinds
  // and no others.
  EXPECT_EQ(alias->Count(), 11);
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.text);
    TTreeNode* n = Child(alias, k.text);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->ImageIndex, k.image);
    EXPECT_EQ(n->SelectedIndex, k.image);
  }
  // A second click on the filled alias changes nothing.
  Click(alias);
  EXPECT_EQ(alias->Count(), 11);
}

TEST_F(OracleTreeTest, KindNodeIsFilledOnceFromTheObjectList) {
  TTreeNode* alias = Alias("QmOracle");
  Click(alias);
  TTreeNode* tables = Child(alias, "Table");
  // Drops the statements of the alias click, so that the first one recorded belongs to the kind
  // node.
  fake_->ClearCalls();
  Click(tables);
  ASSERT_FALSE(fake_->Statements().empty());
  const AnsiString sql = fake_->Statements()[0];
  EXPECT_NE(sql.find("OBJECT_TYPE"), AnsiString::npos);
  EXPECT_NE(sql.find("'TABLE'"), AnsiString::npos);
  EXPECT_EQ(Children(tables), (std::vector<AnsiString>{"DEPT", "EMP", "Table"}));
  EXPECT_EQ(Tree().Selected(), tables);  // the kind node is selected again
  EXPECT_EQ(DM().SelectedNode, tables);
  EXPECT_EQ(DM().SelectedParentNode, tables);
  fake_->ClearCalls();
  Click(tables);
  // The children already present serve as the cache: the second click sends no statement.
  EXPECT_TRUE(fake_->Statements().empty());
  EXPECT_EQ(tables->Count(), 3);
}

TEST_F(OracleTreeTest, SelectedTableShowsItsRowsAndColumns) {
  TTreeNode* alias = Alias("QmOracle");
  Click(alias);
  Click(Child(alias, "Table"));
  Click(Child(Child(alias, "Table"), "EMP"));
  EXPECT_EQ(DM().SqlTextState, 1);
  EXPECT_EQ(W().EditTblViewName.Text(), "EMP");
  EXPECT_EQ(DM().DataSource_Quarrymind.DataSet(), &DM().Table_Quarrymind);
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  EXPECT_EQ(W().DBGrid.ColumnCount(), 2);
  // The opening statement names the table as a quoted identifier.
  bool quoted = false;
  for (const AnsiString& s : fake_->Statements()) quoted = quoted || s.find("FROM \"EMP\"") != AnsiString::npos;
  EXPECT_TRUE(quoted);
  EXPECT_EQ(DM().SelectText, "SELECT ");
  // One heading row and one row for each of the two columns of EMP. Cells is indexed by column
  // first, then row.
  ASSERT_EQ(Analyze().RowCount(), 3);
  EXPECT_EQ(Analyze().Cells[1][0].str(), AnsiString(27, ' ') + SJ("物理項目名"));
  EXPECT_EQ(Analyze().Cells[2][0].str(), AnsiString(36, ' ') + SJ("別名"));
  EXPECT_EQ(Analyze().Cells[0][1].str(), "   1");
  EXPECT_EQ(Analyze().Cells[1][1].str(), "EMPNO");
  EXPECT_EQ(Analyze().Cells[1][2].str(), "ENAME");
  EXPECT_EQ(Analyze().Cells[2][2].str(), "");
  EXPECT_EQ(Analyze().FixedRows(), 1);
  EXPECT_EQ(Analyze().FixedCols(), 1);
}

TEST_F(OracleTreeTest, ObjectNamedLikeAKindIsAnObject) {
  TTreeNode* alias = Alias("QmOracle");
  Click(alias);
  TTreeNode* tables = Child(alias, "Table");
  Click(tables);
  TTreeNode* odd = Child(tables, "Table");
  ASSERT_NE(odd, nullptr);
  fake_->ClearCalls();
  Click(odd);
  EXPECT_FALSE(odd->HasChildren());  // not filled as a kind node
  EXPECT_EQ(DM().SelectedObjectNode, odd);
  // The parent kind stays in SelectedNode while the object itself goes to SelectedObjectNode,
  // though both nodes carry the text "Table".
  EXPECT_EQ(DM().SelectedNode, tables);
  EXPECT_EQ(DM().Table_Quarrymind.TableName(), "Table");
  EXPECT_TRUE(DM().Table_Quarrymind.Active());
}

TEST_F(OracleTreeTest, AnalysisGridAdapterClearsAsClearAnalyzeGrid) {
  qm::core::AnalyzeGridPort& grid = DM::AnalyzeGrid();
  grid.SetRowCount(5);
  grid.SetCell(1, 3, "X");
  grid.Clear();
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(1, 3), "");
  EXPECT_EQ(Analyze().Cells[2][0].str(), AnsiString(36, ' ') + SJ("別名"));
}

// Whatever fixed rows and columns the grid had, and however many rows the view showed,
// the cleared grid has one of each and the view two rows.
TEST_F(OracleTreeTest, AnalysisGridClearRestoresOneFixedRowAndColumn) {
  // The cases start below and above the two rows a clear leaves, and with more fixed rows (3 and
  // 4) than two rows can hold, so the clear has to reduce the fixed rows as well.
  struct Case {
    int rows, fixedCols, fixedRows;
  } cases[] = {{1, 0, 0}, {5, 0, 3}, {5, 2, 1}, {300, 1, 1}, {300, 2, 4}};
  qm::core::AnalyzeGridPort& grid = DM::AnalyzeGrid();
  TStringGrid& g = Analyze();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, fixed " << c.fixedCols << "/" << c.fixedRows);
    // The row count goes first, as the previous case left two rows, too few for 3 or 4 fixed ones.
    g.SetRowCount(c.rows);
    g.SetFixedCols(c.fixedCols);
    g.SetFixedRows(c.fixedRows);
    g.SetCell(0, 1, "1");
    // Lets the view take in the rows before the clear; the second call does the same for the
    // cleared grid.
    QApplication::processEvents();
    grid.Clear();
    QApplication::processEvents();
    EXPECT_EQ(g.FixedCols(), 1);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.Cells[0][1].str(), "");
    EXPECT_EQ(g.Cells[1][0].str(), AnsiString(27, ' ') + SJ("物理項目名"));
    EXPECT_EQ(g.View()->model()->rowCount(), 2);
  }
}

TEST_F(OracleTreeTest, ErrorLinesGoToTheMessagesViewer) {
  // Two records become four lines, A, a blank, B and C: each record is split at its line feeds and
  // the pieces are joined, so the feed closing the first record adds no blank line before C.
  fake_->When("USER_ERRORS", RecordingDriver::Rows({"TEXT"}, {{"A\n\nB\n"}, {"C"}}));
  DM().Query_GetErrLine.SetDatabaseName("QmOracle");
  DM().Query_GetErrLine.SQL.Add("SELECT TEXT FROM USER_ERRORS");
  DM().Query_GetErrLine.Open();
  DM().ShowErrorLines();
  EXPECT_EQ(ShowDataForm->Memo_Data.Text(), "A\n\nB\nC");
  EXPECT_EQ(ShowDataForm->Caption(), SJ("ＥｒｒＭｅｓｓａｇｅ"));
  EXPECT_TRUE(ShowDataForm->Visible());
  ShowDataForm->Close();
  DM().ClearErrPositionGrid();
  TStringGrid& g = ErrSourceForm->StringGrid_ErrPosition;
  EXPECT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.Cells[1][0].str(), SJ("行"));
  EXPECT_EQ(g.Cells[3][0].str(), AnsiString(48, ' ') + SJ("エラー内容"));
}

// ---- the real servers

const char* Env(const char* name) {
  // An unset variable becomes an empty string, so callers can test the first character without
  // checking for null.
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Server {
  const char* alias;
  // Used as the suffix of the test name, which has to be letters, digits or underscores.
  const char* kindImageNote;
  int tableImage;
};

class ServerTreeTest : public TreeTest, public ::testing::WithParamInterface<Server> {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ForceUtf8Locale();
    // A fatal failure here skips the test body, but TearDown still runs; drops_ is then empty and
    // nothing is dropped.
    if (!*Env("ODBCINI") || !*Env("QM_TEST_DB_USER"))
      GTEST_FAIL() << "The test database servers are not running: run scripts/test (it starts them).";
    DM().LoadAliasTree();
    alias_ = Alias(GetParam().alias);
    if (!alias_) GTEST_FAIL() << GetParam().alias << " is not configured: run scripts/test.";
  }
  void TearDown() override {
    // An open table could hold a lock that blocks the DROP, so it is closed first, and the drops
    // run while the data module still exists.
    DM().Table_Quarrymind.Close();
    for (const AnsiString& t : drops_) Exec("DROP TABLE " + t);
    TreeTest::TearDown();
  }
  void Exec(const AnsiString& sql) {
    TQuery q;
    q.SetSessionName("SessionDB");
    q.SetDatabaseName(GetParam().alias);
    // Keeps a colon in the statement from being read as a parameter.
    q.ParamCheck = false;
    q.SQL.Add(sql);
    q.ExecSQL();
  }
  TTreeNode* alias_ = nullptr;
  std::vector<AnsiString> drops_;
};

TEST_P(ServerTreeTest, ListsTablesAndShowsTheRowsOfOne) {
  const bool sample = std::string(GetParam().alias) == "QuarrymindSample";
  // The process id keeps runs at the same time on one server apart; the sample has its own table
  // and is only read.
  const AnsiString table = sample ? AnsiString("employees") : AnsiString("qm_tree_") + IntToStr(getpid());
  if (!sample) {
    Exec("CREATE TABLE " + table + " (id INTEGER, name VARCHAR(20))");
    // Noted right after the CREATE, so that a failing INSERT still leaves the table to be dropped.
    drops_.push_back(table);
    Exec("INSERT INTO " + table + " VALUES (1, 'a')");
    Exec("INSERT INTO " + table + " VALUES (2, '" + SJ("表") + "')");
  }
  Click(alias_);
  ASSERT_EQ(Children(alias_), std::vector<AnsiString>{"Table"});
  TTreeNode* kind = alias_->Item(0);
  EXPECT_EQ(kind->ImageIndex, GetParam().tableImage);
  Click(kind);
  const bool pg = std::string(GetParam().alias) == "QmTestPg";
  // PostgreSQL tables are listed with their schema, so qm_tree_123 appears as public.qm_tree_123.
  const AnsiString name = pg ? "public." + table : table;
  TTreeNode* node = Child(kind, name);
  ASSERT_NE(node, nullptr) << "not listed: " << name;
  if (sample) {
    EXPECT_NE(Child(kind, SJ("部署")), nullptr);
    EXPECT_NE(Child(kind, "sales"), nullptr);
  }
  Click(node);
  ASSERT_TRUE(DM().Table_Quarrymind.Active());
  TDBDataSet& ds = DM().Table_Quarrymind;
  EXPECT_EQ(ds.RecordCount(), sample ? 5 : 2);
  EXPECT_EQ(W().DBGrid.ColumnCount(), sample ? 7 : 2);
  // One row more than columns, for the heading: 8 for the sample, 3 for the others.
  EXPECT_EQ(Analyze().RowCount(), W().DBGrid.ColumnCount() + 1);
  EXPECT_EQ(UpperCase(Analyze().Cells[1][1].str()), sample ? "EMP_ID" : "ID");
  if (sample) {
    ds.First();
    EXPECT_EQ(ds.Fields[1].AsString(), SJ("山田 太郎"));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTreeTest,
                         ::testing::Values(Server{"QuarrymindSample", "generic", 0}, Server{"QmTestPg", "pg", 1},
                                           Server{"QmTestMaria", "maria", 0}),
                         [](const auto& info) { return std::string(info.param.kindImageNote); });

}  // namespace
