// The window's Excel output sends each item as the user wrote it: blanks around
// operators (id - -1 is no comment), MariaDB's select modifiers before the first item,
// quoted aliases as written (ORDER BY "K" still reads); each item is headed by its alias
// as the server names the column (x for MariaDB's AS 'x'). The workbook's rows are the
// engine's client's rows of the statement.
#include <gtest/gtest.h>

#include "core/client_rows.h"
#include "excel_output/scheduled_output_fixture.h"

namespace {

class WrittenItems : public ScheduledOutput {
 protected:
  // The statement analysed and output by the window and by a job of its settings; each
  // workbook's rows (values joined by "|") under its captions.
  void ExpectRows(const std::string& sql, const std::vector<std::string>& captions) {
    SCOPED_TRACE(sql);
    std::vector<std::string> expected = clienttest::ClientRows(Pg(), sql, dir_.Path());
    ASSERT_FALSE(expected.empty());
    Analyse(sql);
    X().EditFastRow.SetText("1");
    X().EditFastCol.SetText("1");
    X().CheckBoxKoumokuName.SetChecked(true);
    const std::string window = dir_.File("window" + std::to_string(n_) + ".xlsx");
    const std::string job = dir_.File("job" + std::to_string(n_) + ".xlsx");
    ++n_;
    opened_.clear();
    Run(window);
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    const JobOutcome ran = RunJob(X().TakeSnapshot(), job, true);
    ASSERT_TRUE(ran.result.written()) << ran.stepCode << " " << ran.status;
    for (const std::string& file : {window, job}) {
      SCOPED_TRACE(file);
      auto cells = ReadAll(file);
      std::vector<std::string> heads, rows;
      for (size_t c = 0; c < captions.size(); ++c)
        heads.push_back(cells["Sheet1!" + std::string(1, static_cast<char>('A' + c)) + "1"]);
      EXPECT_EQ(heads, captions);
      for (int r = 2; r < 2 + static_cast<int>(expected.size()) + 1; ++r) {
        std::string row;
        bool any = false;
        for (size_t c = 0; c < captions.size(); ++c) {
          const std::string at = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
          any = any || cells.count(at);
          row += (c ? "|" : "") + cells[at];
        }
        if (any) rows.push_back(row);
      }
      EXPECT_EQ(rows, expected);
    }
  }

  xltest::TempDir dir_;
  int n_ = 0;
};

TEST_P(WrittenItems, OperatorsModifiersAndQuotedAliasesReachTheServerAsWritten) {
  Table("qmxl_written", "id INT, a INT, b INT", "(1, 2, -3), (2, -5, 7), (3, 0, 1)");
  if (Pg()) {
    ExpectRows("SELECT id, id - -1 AS x FROM qmxl_written ORDER BY id", {"id", "x"});
    ExpectRows("SELECT -a - -b AS y FROM qmxl_written ORDER BY id", {"y"});
    ExpectRows("SELECT 'v' || -id AS w FROM qmxl_written ORDER BY id", {"w"});
    ExpectRows("SELECT id AS \"K\", a FROM qmxl_written ORDER BY \"K\" DESC", {"K", "a"});
    ExpectRows("SELECT DISTINCT a + b \"Sum\" FROM qmxl_written ORDER BY \"Sum\"", {"Sum"});
    return;
  }
  ExpectRows("SELECT id, id - -1 AS x, id --1 AS z FROM qmxl_written ORDER BY id", {"id", "x", "z"});
  ExpectRows("SELECT SQL_NO_CACHE id, a FROM qmxl_written ORDER BY id", {"id", "a"});
  ExpectRows("SELECT sql_calc_found_rows Straight_Join HIGH_PRIORITY SQL_BUFFER_RESULT id FROM qmxl_written ORDER BY id",
             {"id"});
  ExpectRows("SELECT DISTINCTROW SQL_SMALL_RESULT SQL_CACHE a, b FROM qmxl_written ORDER BY a", {"a", "b"});
  ExpectRows("SELECT SQL_BIG_RESULT ALL id AS 'x', a AS `K` FROM qmxl_written ORDER BY `K`", {"x", "K"});
}

// A row edited in the item grid is sent as the grid reads: a new alias after the item's
// text as written, a new name as typed; the rows left alone as written.
TEST_P(WrittenItems, AGridEditIsSentAsTheGridReads) {
  Table("qmxl_written", "id INT, a INT, b INT", "(1, 2, -3)");
  Analyse("SELECT id - -1 AS x, a + b AS s, b /* c */ * 2 FROM qmxl_written ORDER BY 1");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "a+b");
  X().ExcelGridRows.SetCell(kItemAlias, 2, "total");
  X().ExcelGridRows.SetCell(kItemName, 3, "b * 3");
  X().BuildOutputQuery();
  std::string sent;
  const TStringList lines = SentLines();
  for (int i = 0; i < lines.Count(); ++i) sent += std::string(lines[i]) + "\n";
  EXPECT_NE(sent.find("id - -1 AS x"), std::string::npos) << sent;
  EXPECT_NE(sent.find(Pg() ? "a + b AS total" : "a + b AS `total`"), std::string::npos) << sent;
  EXPECT_NE(sent.find("b * 3"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("AS s"), std::string::npos) << sent;
}

INSTANTIATE_TEST_SUITE_P(Servers, WrittenItems, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
