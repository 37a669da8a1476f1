// The item-name row of a laid-out report, read back by openpyxl from the window's
// workbook and from a scheduled job's: each item headed by its alias or its name, a star
// by the query's field names (the output query carries no aliases, so a server names an
// expression as it likes: PostgreSQL "?column?", SQLite a column of the expression).
#include <gtest/gtest.h>

#include "excel_output/scheduled_output_fixture.h"

namespace {

class ItemCaptions : public ScheduledOutput {
 protected:
  bool Sample() const { return alias_ == "QuarrymindSample"; }
  // The header row and the data rows, column A on, of both workbooks, each the same.
  void ExpectBothWorkbooks(const std::vector<std::vector<std::string>>& rows) {
    xltest::TempDir dir;
    Run(dir.File("window.xlsx"));
    ASSERT_EQ(opened_.size(), 1u) << DM().TraceCode;
    const JobOutcome job = RunJob(X().TakeSnapshot(), dir.File("job.xlsx"), true);
    ASSERT_TRUE(job.result.written()) << job.stepCode << " " << job.status;
    for (const char* file : {"window.xlsx", "job.xlsx"}) {
      SCOPED_TRACE(file);
      auto cells = ReadAll(dir.File(file));
      for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
          const std::string cell = "Sheet1!" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
          EXPECT_EQ(cells[cell], rows[r][c]) << cell;
        }
      const std::string past = "Sheet1!" + std::string(1, static_cast<char>('A' + rows[0].size())) + "1";
      EXPECT_EQ(cells.count(past), 0u) << past;
    }
  }
};

TEST_P(ItemCaptions, AnItemIsHeadedByItsAliasOrNameAStarByTheQuerysFields) {
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  if (Sample()) {
    Analyse("SELECT s.sale_id, s.quantity*s.unit_price AS amount, s.quantity * s.unit_price\r\n"
            "  FROM sales s WHERE s.sale_id <= 2 ORDER BY s.sale_id");
    ASSERT_EQ(X().ExcelGridRows.Cell(kItemAlias, 2), "amount");
    // The analysis gives an item's name without its blanks.
    ExpectBothWorkbooks({{"s.sale_id", "amount", "s.quantity*s.unit_price"},
                         {"1", "384000", "384000"},
                         {"2", "164002.5", "164002.5"}});
    return;
  }
  Table("qmxl_cap", "id INT, price INT, qty INT", "(1, 10, 3), (2, 25, 2)");
  Analyse("SELECT i.id AS no, i.price*2 AS double_price, i.qty*i.price, i.price\r\n  FROM qmxl_cap i ORDER BY i.id");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemName, 2), "i.price*2");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemAlias, 2), "double_price");
  ExpectBothWorkbooks({{"no", "double_price", "i.qty*i.price", "i.price"}, {"1", "20", "30", "10"}, {"2", "50", "50", "25"}});
}

// On the servers the tests write to.
class StarCaptions : public ItemCaptions {};

TEST_P(StarCaptions, AStarOfOneColumnIsHeadedByItsField) {
  X().EditFastRow.SetText("1");
  X().EditFastCol.SetText("1");
  Table("qmxl_one", "only_col INT", "(7)");
  Analyse("SELECT c.* FROM qmxl_one c");
  ASSERT_EQ(X().ExcelGridRows.Cell(kItemName, 1), "c.*");
  ExpectBothWorkbooks({{"only_col"}, {"7"}});
}

INSTANTIATE_TEST_SUITE_P(Servers, ItemCaptions, ::testing::Values("QmTestPg", "QmTestMaria", "QuarrymindSample"));
INSTANTIATE_TEST_SUITE_P(Servers, StarCaptions, ::testing::Values("QmTestPg", "QmTestMaria"));

}  // namespace
