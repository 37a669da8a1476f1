// A fresh start on the test servers' data sources: before any click the statement runs on
// the data source the tree highlights, as its kind of database, and on no other server.
// The servers' own records tell where it went: MariaDB's general log and the PostgreSQL
// server's log of the test login's statements.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/AllForms.h"
#include "app/ProgramStartup.h"
#include "core/forms_support.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "shell_support.h"

using shelltest::Env;
using shelltest::Output;
using shelltest::ReadFile;

namespace {

class FirstPick : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("ODBCINI").empty()) GTEST_FAIL() << "The test database servers are not running: run scripts/test.";
    ForceUtf8Locale();
    char tmpl[] = "/tmp/qm-pick-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("QUARRYMIND_REGISTRY_DIR", dir_.c_str(), 1);
    marker_ = "qm-pick-" + std::to_string(getpid()) + "-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    // Both servers record the test login's statements from here on.
    Admin(false, "SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = ON;");
    Admin(true, "ALTER ROLE " + Env("QM_TEST_DB_USER") + " IN DATABASE " + Env("QM_TEST_DB_NAME") +
                    " SET log_statement = 'all';");
    logged_ = true;
  }
  void TearDown() override {
    if (Application) Application->Destroy();
    if (logged_) {
      Admin(false, "SET GLOBAL general_log = OFF;");
      Admin(true, "ALTER ROLE " + Env("QM_TEST_DB_USER") + " IN DATABASE " + Env("QM_TEST_DB_NAME") +
                      " RESET log_statement;");
    }
    [[maybe_unused]] int rc = std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // SQL as the servers' administrator, on standard input.
  void Admin(bool pg, const std::string& sql) {
    const std::string dir = Env("QM_SERVERS_DIR");
    const std::string file = dir_ + "/admin.sql";
    std::ofstream(file, std::ios::binary) << sql << "\n";
    const std::string cmd =
        pg ? "psql -X -q -v ON_ERROR_STOP=1 -h '" + dir + "/pgsock' -p " + Env("QM_PG_PORT") + " -U postgres -d " +
                 Env("QM_TEST_DB_NAME") + " <'" + file + "' >/dev/null"
           : "mariadb --no-defaults --socket='" + dir + "/mariarun/maria.sock' -uroot <'" + file + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << sql;
  }
  // The statements MariaDB's general log holds with this text (the query asking for it
  // holds the text only in two pieces).
  int MariaLogged(const std::string& text) {
    const std::string dir = Env("QM_SERVERS_DIR");
    const std::string file = dir_ + "/count.sql";
    const size_t half = text.size() / 2;
    std::ofstream(file, std::ios::binary)
        << "SELECT COUNT(*) FROM mysql.general_log WHERE command_type IN ('Query', 'Execute') AND "
           "CONVERT(argument USING utf8mb4) LIKE CONCAT('%', '"
        << text.substr(0, half) << "', '" << text.substr(half) << "', '%');\n";
    const std::string out = Output("mariadb --no-defaults --batch --skip-column-names --socket='" + dir +
                                   "/mariarun/maria.sock' -uroot <'" + file + "'");
    return out.empty() ? -1 : std::atoi(out.c_str());
  }
  // Whether the PostgreSQL server's log holds this text.
  bool PgLogged(const std::string& text) {
    return ReadFile(Env("QM_SERVERS_DIR") + "/pg/server.log").find(text) != std::string::npos;
  }
  // The statement typed on the SQL tab and run with F4 (the menu command that F4 is).
  void RunWithF4(const std::string& marker) {
    Quarrymind->PageControl_Quarrymind.SetActivePage(&Quarrymind->TabSheetSQL);
    Quarrymind->Memo_SQL->SetText(
        "SELECT '" + marker + "' AS n FROM information_schema.schemata WHERE schema_name = 'information_schema'");
    QApplication::setActiveWindow(Quarrymind->Widget());
    QApplication::processEvents();
    qm::ui::DialogScript script;  // no box
    ASSERT_EQ(Quarrymind->SQL1.ShortCut(), TextToShortCut("F4"));
    Quarrymind->SQL1.Click();
    EXPECT_EQ(Quarrymind->EditTblViewName.Text(), SJ("ＳＱＬ実行データ"));
    EXPECT_EQ(Quarrymind->MemoDataCnt.Text(), "1");
  }

  std::string dir_, marker_;
  bool logged_ = false;
};

TEST_F(FirstPick, BeforeAnyClickTheHighlightedDataSourceRunsTheStatementAsItsKind) {
  qm::ui::EnsureQtApplication();
  CreateAllForms();
  Quarrymind->Show();
  QApplication::processEvents();
  TTreeView& tree = Quarrymind->TreeViewDB;
  ASSERT_GE(tree.Items.TopCount(), 3);
  // The test servers' list, sorted: a MariaDB source comes first and is highlighted.
  TTreeNode* first = tree.Items.Top(0);
  ASSERT_EQ(first->Text(), "QmTestMaria");
  EXPECT_EQ(tree.Selected(), first);
  EXPECT_EQ(DataModule_Quarrymind->CurrentDatabaseNode, first);
  EXPECT_EQ(DataModule_Quarrymind->DriverName, "MySQL (MariaDB Connector)");
  // Counted, the statement runs once as MariaDB counts it (by the rows its run read), not
  // once more inside a SELECT COUNT(*) as on a generic source.
  DataModule_Quarrymind->DataCount_Flg = 1;
  DataModule_Quarrymind->ApplyRowCountBoxAndRefreshPanes();
  RunWithF4(marker_ + "-a");
  EXPECT_EQ(MariaLogged(marker_ + "-a"), 1);
  EXPECT_FALSE(PgLogged(marker_ + "-a"));

  // Picked by a click, PostgreSQL runs the next one, and MariaDB does not see it.
  TTreeNode* pg = nullptr;
  for (int i = 0; i < tree.Items.TopCount(); ++i)
    if (tree.Items.Top(i)->Text() == "QmTestPg") pg = tree.Items.Top(i);
  ASSERT_NE(pg, nullptr);
  tree.SetSelected(pg);
  Quarrymind->TreeViewDBClick(&tree);
  RunWithF4(marker_ + "-b");
  EXPECT_EQ(MariaLogged(marker_ + "-b"), 0);
  EXPECT_TRUE(PgLogged(marker_ + "-b"));

  // Moved back by the keys, the selection runs there again, as MariaDB.
  tree.SetSelected(first);
  EXPECT_EQ(DataModule_Quarrymind->DriverName, "MySQL (MariaDB Connector)");
  RunWithF4(marker_ + "-c");
  EXPECT_EQ(MariaLogged(marker_ + "-c"), 1);
  EXPECT_FALSE(PgLogged(marker_ + "-c"));
}

}  // namespace
