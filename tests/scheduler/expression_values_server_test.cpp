// Floating and decimal values of MariaDB expressions (MAX, MIN, SUM, IFNULL, UNION, + 0
// over FLOAT, FLOAT(M,D), DOUBLE(M,D), DOUBLE and DECIMAL columns) as `mariadb --batch`
// writes them: in the SQL tab's grid, the window's CSV export, and the CSV and Excel jobs
// saved by the window's own save commands and run by the scheduler.
#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <sstream>

#include "app/UCSVSettingForm.h"
#include "core/CsvTransfer.h"
#include "core/client_rows.h"
#include "platform/spreadsheet/sheet_support.h"
#include "run_engine_support.h"
#include "scheduler/USaveDBParamSetForm.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

// The separator added at the end keeps an empty last value, which getline would otherwise drop:
// "5||" is read as "5|||" and gives "5", "" and "". An empty row gives one empty value.
std::vector<std::string> Split(const std::string& row, char by) {
  std::vector<std::string> out;
  std::istringstream in(row + by);
  for (std::string v; std::getline(in, v, by);) out.push_back(v);
  return out;
}

// Takes one statement through the window's outputs. RunInTab has to come first: GridRows reads the
// dataset it leaves open, and SaveExcel fills the job's items from the analysis of that statement.
class ExpressionValues : public WindowSaveTest {
 protected:
  void SetUp() override {
    WindowSaveTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the window is used.
    if (HasFatalFailure()) return;
    node_ = AddAliasNode();
    W().PageControl_Quarrymind.SetActivePage(&W().TabSheetSQL);
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
  }
  void TearDown() override {
    DM().Query_Main.Close();
    WindowSaveTest::TearDown();
  }
  TExcelSettingForm& X() { return *excel_; }

  void RunInTab(const std::string& sql) {
    W().Memo_SQL->SetText(qm::rtl::Utf8ToCp932(sql));
    W().Memo_SQL->Model().Modified = true;
    QApplication::setActiveWindow(W().Window());
    QApplication::processEvents();
    // A script without answers: the run is expected to show no dialog, and the text of the first
    // one shown becomes the failure message.
    DialogScript none;
    W().SpeedButton11Click(nullptr);
    EXPECT_TRUE(none.Seen().empty()) << (none.Seen().empty() ? AnsiString() : none.Seen()[0].text);
  }
  // The grid's rows, every one read, values joined by "|".
  std::vector<std::string> GridRows() {
    // Going to the last record fetches the whole result. FetchedRowCount counts only what has been
    // read, so without this the loop could end early.
    DM().Query_Main.Last();
    std::vector<std::string> rows;
    for (int r = 0; r < DM().Query_Main.FetchedRowCount(); ++r) {
      std::string row;
      for (int k = 0; k < DM().Query_Main.FieldCount(); ++k)
        row += (k ? "|" : "") + std::string(DM().Query_Main.CellDisplayText(r, k));
      rows.push_back(row);
    }
    return rows;
  }
  // Saves the statement now in the tab as a session file of the given mode. The answers are queued
  // before the save because the dialogs come up inside it. A failed ASSERT leaves only this
  // function, not the test that called it.
  void Save(const char* mode, const std::string& name) {
    DialogScript script;
    script.Then(qm::ui::DialogAnswer::Choose(dir_ + "/jobs/" + name));
    // Mode "1", the Excel job, is saved without an answer for the CSV settings.
    if (std::string(mode) != "1") AnswerCsv(false);
    AnswerConnection();
    ASSERT_EQ(DM().SaveSessionFile(mode), 0);
    ASSERT_TRUE(FileExists(dir_ + "/jobs/" + name)) << name;
  }
  void SaveExcel(const std::string& name) {
    X().ClearExcelGrid();
    X().ClearPivotGrid();
    X().LoadItemsFromAnalysis();
    X().SyncPivotGrid();
    // Starting at column 1, row 1 and without item names puts the first client value in A1, which
    // the cell addresses computed in the test rely on.
    X().EditFastCol.SetText("1");
    X().EditFastRow.SetText("1");
    X().CheckBoxKoumokuName.SetChecked(false);
    Save("1", name);
  }

  TTreeNode* node_ = nullptr;
};

// Every value as the client writes it, the workbook's number cells holding the number of
// that text; the same rows whether an output reads the statement whole or in pieces.
TEST_P(ExpressionValues, AreTheClientsTextOnEveryPath) {
  const std::string t = std::string(Table(
      "exprvals", "id INT, f FLOAT(7,4), e DOUBLE(10,3), p FLOAT, d DOUBLE, n DECIMAL(10,4), u FLOAT(7,4) UNSIGNED"));
  Exec("INSERT INTO " + t +
       " VALUES (1, 123.4567, -0.001, 0.1, 1e20, 123.4567, 1.5), (2, -48.4735, 2.5, 1.5, 0.1, -48.4735, 2),"
       " (3, 1.5, 100000, 3.4e38, 1e-7, 0, 0), (4, -0.0001, 9999999.999, -1e-10, -1.5e300, -0.0001, 999.9999),"
       " (5, NULL, NULL, NULL, NULL, NULL, NULL)");
  // Rows are compared by position, so each statement either sorts its rows or gives a single one.
  // In the unions, id + 10 keeps the halves apart: 1 to 5, then 11 to 15.
  const std::vector<std::string> statements = {
      "SELECT id, f, e, p, d, n FROM " + t + " ORDER BY id",
      "SELECT MAX(f), MIN(f), SUM(f), MAX(e), MIN(e), SUM(e), MAX(p), SUM(p), MIN(d), MAX(n), SUM(n) FROM " + t,
      "SELECT id % 2 AS g, MAX(f) AS mf, MIN(e) AS me, SUM(p) AS sp, SUM(n) AS sn FROM " + t + " GROUP BY id % 2 ORDER BY 1",
      "SELECT id, f + 0 AS a, IFNULL(f, 0) AS b, f * 1.0 AS c, e + 0 AS g, IFNULL(e, 0) AS h, p + 0 AS q, d + 0 AS r,"
      " n + 0 AS s, IFNULL(n, 0) AS v FROM " + t + " ORDER BY id",
      "SELECT id, f FROM " + t + " UNION ALL SELECT id + 10, ROUND(f, 1) FROM " + t + " ORDER BY 1",
      "SELECT id, e FROM " + t + " UNION ALL SELECT id + 10, ROUND(e, 1) FROM " + t + " ORDER BY 1",
      "SELECT id, ROUND(d, 2) AS r2, ROUND(p, 3) AS r3 FROM " + t + " ORDER BY id",
  };
  std::vector<std::vector<std::string>> client, grid, exported;
  std::vector<Row> jobs;
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i]);
    const std::string n = std::to_string(i);
    client.push_back(clienttest::ClientRows(false, statements[i], dir_));
    // With no client rows the cell comparison further down would loop over nothing and pass.
    ASSERT_FALSE(client.back().empty());
    RunInTab(statements[i]);
    ASSERT_TRUE(DM().Query_Main.Active());
    grid.push_back(GridRows());
    // GridRows has left the dataset on its last record; the export still has to give the rows from
    // the first one on.
    qm::core::ExportDataSetCsv(DM().Query_Main, Out("window" + n + ".csv"), {",", false});
    Save("2", "csv" + n + ".qmf");
    SaveExcel("xl" + n + ".qmf");
    // Two jobs a statement, CSV first: statement i has schedule rows 2i + 1 and 2i + 2, so
    // statement 3 has rows 7 and 8. The status checks depend on this order.
    jobs.push_back({"csv" + n + ".qmf", Out("job" + n + ".csv"), {}, false});
    jobs.push_back({"xl" + n + ".qmf", Out("job" + n + ".xlsx"), {}, false});
    DM().Query_Main.Close();
  }
  SetRows(jobs);
  {
    DialogScript none;
    RunNow(false);
    EXPECT_TRUE(none.Seen().empty());
  }
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i]);
    const std::string n = std::to_string(i);
    EXPECT_EQ(grid[i], client[i]) << "the grid";
    std::string csv;
    for (std::string row : client[i]) {
      // A plain replacement is enough because the values are numbers or empty and need no quoting.
      // A row "5||" becomes "5,,".
      std::replace(row.begin(), row.end(), '|', ',');
      csv += row + "\r\n";
    }
    EXPECT_EQ(ReadBytes(Out("window" + n + ".csv")), csv) << "the window's CSV export";
    EXPECT_EQ(Status(static_cast<int>(2 * i + 1)), SJ("正常終了"));
    EXPECT_EQ(ReadBytes(Out("job" + n + ".csv")), csv) << "the CSV job";
    EXPECT_EQ(Status(static_cast<int>(2 * i + 2)), SJ("正常終了"));
    auto cells = sheettest::CellValues(Out("job" + n + ".xlsx"));
    for (size_t r = 0; r < client[i].size(); ++r) {
      const std::vector<std::string> values = Split(client[i][r], '|');
      for (size_t c = 0; c < values.size(); ++c) {
        // Row 0, column 1 is Sheet1!B1. One letter is enough: the widest statement has 11 columns,
        // A to K.
        const std::string at = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
        // A NULL may be a missing cell or an empty one; both are read as empty text here.
        const std::string cell = cells.count(at) ? cells[at] : std::string();
        if (values[c].empty()) {
          EXPECT_EQ(cell, "") << at;
          continue;
        }
        // Compared as numbers, since the cell's text may be written differently: 2.5 and 2.5000
        // are equal. There is no tolerance, so both texts must read as the same double.
        EXPECT_EQ(std::strtod(cell.c_str(), nullptr), std::strtod(values[c].c_str(), nullptr))
            << "the Excel job's " << at << ": " << cell << ", the client's " << values[c];
      }
    }
  }
}

// The name is fixed, so a second alias here would need a name made from its parameter: test names
// in a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Servers, ExpressionValues, ::testing::Values("QmTestMaria"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("Maria"); });

}  // namespace
}  // namespace qm::scheduler::test
