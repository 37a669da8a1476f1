// The settings grids as plain rows: loading from an analysed statement, the pivot grid's
// links, inserting and deleting rows with their pivot rows, compacting and packing,
// group items and captions. No widget is made.
#include <gtest/gtest.h>

#include "core/StatementAnalyzer.h"
#include "excel/LayoutGrids.h"

using namespace qm::excel;

namespace {

// The column-analysis grid: row r is one analysed item (name, alias).
class AnalysisGrid : public qm::core::AnalyzeGridPort {
 public:
  explicit AnalysisGrid(std::vector<std::pair<AnsiString, AnsiString>> items) : items_(std::move(items)) {}
  // Rows count from 1 here because row 0 is the caption row. The range check has to come before
  // the index, since row 0 would turn into index -1. Rows outside the items, and columns other
  // than 1 and 2, read as empty text.
  AnsiString Cell(int col, int row) const override {
    if (row < 1 || row > static_cast<int>(items_.size())) return AnsiString();
    const auto& item = items_[static_cast<size_t>(row - 1)];
    return col == 1 ? item.first : col == 2 ? item.second : AnsiString();
  }
  void SetCell(int, int, const AnsiString&) override {}
  // The caption row is counted too, so four items give 5. The floor of 2 means that an empty list
  // still reports one data row, which Cell answers with empty text.
  int RowCount() const override { return std::max<int>(2, static_cast<int>(items_.size()) + 1); }
  void SetRowCount(int) override {}
  void Clear() override { items_.clear(); }

 private:
  std::vector<std::pair<AnsiString, AnsiString>> items_;
};

class LayoutGridsTest : public ::testing::Test {
 protected:
  // The analysis grid is made first because the LayoutGrids is constructed on it. items_, pivot_
  // and state_ belong to the fixture and keep their content when Use runs again. The Queries
  // callback returns a copy of queries_ at each call, so a test can change queries_ later and the
  // next call sees it.
  void Use(std::vector<std::pair<AnsiString, AnsiString>> items) {
    analysis_ = std::make_unique<AnalysisGrid>(std::move(items));
    grids_ = std::make_unique<LayoutGrids>(items_, pivot_, state_, *analysis_);
    grids_->ShowCount = [this](const AnsiString& t) { count_ = t; };
    grids_->Queries = [this] { return queries_; };
  }
  // The pivot grid is synchronised last because its rows mirror the item rows just loaded. Both
  // grids are cleared first, so a test can call this again halfway through and start from the same
  // four rows.
  void LoadEmp() {
    Use({{"EMPNO", ""}, {"ENAME", SJ("氏名")}, {"SAL", SJ("給与")}, {"DEPTNO", ""}});
    grids_->ClearExcelGrid();
    grids_->ClearPivotGrid();
    grids_->LoadItemsFromAnalysis();
    grids_->SyncPivotGrid();
  }
  // Starts behind the caption row, so a grid of 5 rows gives 4 texts.
  std::vector<AnsiString> Column(SettingGrid& g, int col) {
    std::vector<AnsiString> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.Cell(col, r));
    return out;
  }
  // Every item row and its pivot row carry the same link number.
  void ExpectLinked() {
    // The loop reads both grids at the same row, so unequal row counts end the check here. ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(items_.RowCount(), pivot_.RowCount());
    for (int r = 1; r < items_.RowCount(); ++r) {
      SCOPED_TRACE(r);
      // Comparing the same row in both grids holds only while the pivot rows stand in item order.
      // Tests that drag a pivot row compare the columns themselves instead.
      EXPECT_EQ(items_.Cell(kItemLink, r), pivot_.Cell(kPivotLink, r));
      EXPECT_EQ(items_.Cell(kItemName, r), pivot_.Cell(kPivotName, r));
      EXPECT_EQ(items_.Cell(kItemNo, r), RowNumberText(r));
      EXPECT_EQ(pivot_.Cell(kPivotNo, r), RowNumberText(r));
    }
  }

  SettingGrid items_{kItemGridCols, kItemVisibleCols};
  SettingGrid pivot_{kPivotGridCols, kPivotVisibleCols};
  ExcelEngineState state_;
  std::unique_ptr<AnalysisGrid> analysis_;
  // Declared after analysis_, so it is destroyed before the grid it was constructed on.
  std::unique_ptr<LayoutGrids> grids_;
  AnsiString count_;
  // The test fills this by hand to play an open or closed query; no database is involved.
  QueryFieldInfo queries_;
};

TEST_F(LayoutGridsTest, LoadsNamesAndAliasesAndMirrorsThemIntoThePivotGrid) {
  LoadEmp();
  EXPECT_EQ(items_.RowCount(), 5);
  EXPECT_EQ(Column(items_, kItemName), (std::vector<AnsiString>{"EMPNO", "ENAME", "SAL", "DEPTNO"}));
  EXPECT_EQ(Column(items_, kItemAlias), (std::vector<AnsiString>{"", SJ("氏名"), SJ("給与"), ""}));
  // Links are numbered from 1 in load order and held as text.
  EXPECT_EQ(Column(items_, kItemLink), (std::vector<AnsiString>{"1", "2", "3", "4"}));
  EXPECT_EQ(count_, "4");
  EXPECT_EQ(items_.ColWidth(kItemLabels), 400);
  EXPECT_EQ(pivot_.ColWidth(kPivotFunctionLabel), 237);
  ExpectLinked();
  // Nothing open: the item count is Query_Main's field count.
  queries_.mainFieldCount = 4;
  grids_->NumberExcelGridRows();
  EXPECT_EQ(state_.ExcelItemCount, 4);
}

TEST_F(LayoutGridsTest, ManyItemsNarrowTheFormatColumns) {
  std::vector<std::pair<AnsiString, AnsiString>> many;
  for (int i = 1; i <= 17; ++i) many.push_back({"C" + std::to_string(i), ""});
  Use(many);
  grids_->LoadItemsFromAnalysis();
  grids_->SyncPivotGrid();
  // Compared with the five-row grid, the item column loses 12 (400 to 388) and the pivot column 17
  // (237 to 220).
  EXPECT_EQ(items_.ColWidth(kItemLabels), 388);  // 18 rows with the caption row
  EXPECT_EQ(pivot_.ColWidth(kPivotFunctionLabel), 220);
}

TEST_F(LayoutGridsTest, WithoutAnAnalysisOneLinkedEmptyRowStays) {
  Use({});
  grids_->LoadItemsFromAnalysis();
  grids_->SyncPivotGrid();
  EXPECT_EQ(items_.RowCount(), 2);
  EXPECT_EQ(pivot_.RowCount(), 2);
  // Even the empty row gets a link, so the item row and its pivot row form a pair from the start.
  EXPECT_EQ(items_.Cell(kItemLink, 1), "1");
  EXPECT_EQ(pivot_.Cell(kPivotLink, 1), "1");
  state_.ExcelGridRow = 1;
  grids_->InsertExcelGridRow();  // "行追加" does nothing without an analysed statement
  EXPECT_EQ(items_.RowCount(), 2);
}

TEST_F(LayoutGridsTest, InsertKeepsEachPivotSettingWithItsItem) {
  LoadEmp();
  pivot_.SetCell(kPivotRoleLabel, 3, SJ("〔データフィールド〕"));
  pivot_.SetCell(kPivotCode, 3, "PF3/PS1/   /   /,");  // SAL
  items_.SetCell(kItemFormats, 3, "101/   /   /   /,");
  // The new row goes in at row 2, so ENAME moves from 2 to 3 and SAL from 3 to 4. The settings
  // written to row 3 above must then be found in row 4 of both grids.
  state_.ExcelGridRow = 2;
  grids_->InsertExcelGridRow();
  EXPECT_EQ(Column(items_, kItemName), (std::vector<AnsiString>{"EMPNO", "", "ENAME", "SAL", "DEPTNO"}));
  EXPECT_EQ(items_.Cell(kItemFormats, 4), "101/   /   /   /,");
  EXPECT_EQ(items_.Cell(kItemFormats, 2), "");
  EXPECT_EQ(pivot_.Cell(kPivotCode, 4), "PF3/PS1/   /   /,");  // still SAL's
  // Row 3 held SAL's code before the insert and is ENAME's now, so a code left here would have
  // passed to the wrong item.
  EXPECT_EQ(pivot_.Cell(kPivotCode, 3), "");
  ExpectLinked();

  // At the last row a row is appended.
  state_.ExcelGridRow = 5;
  grids_->InsertExcelGridRow();
  // Six rows including the caption become seven; the new blank item is row 6, behind DEPTNO.
  EXPECT_EQ(items_.RowCount(), 7);
  EXPECT_EQ(items_.Cell(kItemName, 6), "");
  ExpectLinked();
}

TEST_F(LayoutGridsTest, InsertOnASingleEmptyRowAddsNothing) {
  Use({{"A", ""}});
  grids_->LoadItemsFromAnalysis();
  grids_->SyncPivotGrid();
  // The analysis has an item here, so the refusal comes from the blank name in the only row. Once
  // the name is back, the same call adds a row.
  items_.SetCell(kItemName, 1, "");
  state_.ExcelGridRow = 1;
  grids_->InsertExcelGridRow();
  EXPECT_EQ(items_.RowCount(), 2);
  items_.SetCell(kItemName, 1, "A");
  grids_->InsertExcelGridRow();
  EXPECT_EQ(items_.RowCount(), 3);
}

TEST_F(LayoutGridsTest, DeleteRemovesTheLinkedPivotRowAfterRowsWereMoved) {
  LoadEmp();
  pivot_.SetCell(kPivotCode, 1, "PF1/PS0/   /   /,");  // EMPNO
  pivot_.SetCell(kPivotCode, 3, "PF3/PS1/   /   /,");  // SAL
  // The pivot order is now SAL, EMPNO, ENAME, DEPTNO. Deleting by position would take ENAME in
  // pivot row 3; only the link leads to SAL in row 1.
  pivot_.MoveRow(3, 1);  // the user drags SAL's pivot row to the top
  items_.SetRow(3);      // SAL in the item grid
  grids_->DeleteExcelGridRow();
  EXPECT_EQ(Column(items_, kItemName), (std::vector<AnsiString>{"EMPNO", "ENAME", "DEPTNO"}));
  EXPECT_EQ(Column(pivot_, kPivotName), (std::vector<AnsiString>{"EMPNO", "ENAME", "DEPTNO"}));
  EXPECT_EQ(pivot_.Cell(kPivotCode, 1), "PF1/PS0/   /   /,");
  // The test sets only the grid's current row, so the deletion itself has to put row 3 into the
  // state.
  EXPECT_EQ(state_.ExcelGridRow, 3);
  EXPECT_EQ(pivot_.Cell(kPivotNo, 3), RowNumberText(3));

  // The last row goes too; the only row left is emptied, never removed.
  for (int i = 0; i < 3; ++i) {
    // Three items are left. The first two passes take the grid from 4 rows to 3 and then 2; the
    // third meets the only data row and just empties it.
    items_.SetRow(1);
    grids_->DeleteExcelGridRow();
  }
  EXPECT_EQ(items_.RowCount(), 2);
  EXPECT_EQ(items_.Cell(kItemName, 1), "");
  EXPECT_EQ(pivot_.RowCount(), 2);
  EXPECT_EQ(pivot_.Cell(kPivotName, 1), "");
}

TEST_F(LayoutGridsTest, DeleteWithTheMouseBelowTheGridMovesTheCurrentRowUp) {
  LoadEmp();
  // Once row 4 is deleted the last row is 3, so the remembered mouse row lies outside the grid.
  // The current row falls back to 3, while the column is still taken from the mouse.
  state_.MouseGridRow = 4;
  state_.MouseGridCol = 2;
  items_.SetRow(4);
  grids_->DeleteExcelGridRow();
  EXPECT_EQ(items_.Row(), 3);
  EXPECT_EQ(items_.Col(), 2);
}

TEST_F(LayoutGridsTest, AnUnlinkedRowOwnsNoPivotRow) {
  LoadEmp();
  // Both links are empty and therefore equal as text. An empty link must not count as a match, or
  // this pivot row would be deleted.
  pivot_.SetCell(kPivotLink, 2, "");
  items_.SetCell(kItemLink, 2, "");
  items_.SetRow(2);
  grids_->DeleteLinkedPivotRow();
  EXPECT_EQ(pivot_.RowCount(), 5);
}

TEST_F(LayoutGridsTest, AnEditedNameReachesTheLinkedPivotRowWhereverItIs) {
  LoadEmp();
  // The pivot order is now EMPNO, SAL, DEPTNO, ENAME. Writing to the item's own row number would
  // overwrite SAL in pivot row 2.
  pivot_.MoveRow(2, 4);  // ENAME's pivot row dragged to the bottom
  items_.SetRow(2);
  items_.SetCell(kItemName, 2, "UPPER(ENAME)");
  items_.SetCell(kItemAlias, 2, "NAME");
  grids_->SyncPivotNames();
  EXPECT_EQ(pivot_.Cell(kPivotName, 4), "UPPER(ENAME)");
  EXPECT_EQ(pivot_.Cell(kPivotAlias, 4), "NAME");
  EXPECT_EQ(pivot_.Cell(kPivotName, 2), "SAL");
}

TEST_F(LayoutGridsTest, CompactAndPackRemoveBlankRows) {
  LoadEmp();
  // A name of spaces counts as blank just like an empty one, so rows 2 and 3 both go and DEPTNO
  // moves from row 4 to 2 with its formats.
  items_.SetCell(kItemName, 2, "  ");
  items_.SetCell(kItemName, 3, "");
  items_.SetCell(kItemFormats, 4, "002/   /   /   /,");
  grids_->CompactExcelGrid();
  EXPECT_EQ(Column(items_, kItemName), (std::vector<AnsiString>{"EMPNO", "DEPTNO"}));
  EXPECT_EQ(items_.Cell(kItemFormats, 2), "002/   /   /   /,");
  EXPECT_EQ(count_, "2");
  // Compacting the items left the pivot grid alone: it still has all four rows, and only the one
  // blanked here disappears.
  pivot_.SetCell(kPivotName, 1, "");
  grids_->CompactPivotGrid();
  EXPECT_EQ(Column(pivot_, kPivotName), (std::vector<AnsiString>{"ENAME", "SAL", "DEPTNO"}));

  items_.SetCell(kItemName, 1, "");
  items_.SetCell(kItemName, 2, "");
  grids_->PackExcelGrid(1);
  EXPECT_EQ(items_.RowCount(), 2);
  EXPECT_EQ(items_.FixedRows(), 1);
  LoadEmp();
  // With 0 the rows go although all four have names, and the remaining row loses its link as well.
  grids_->PackExcelGrid(0);
  EXPECT_EQ(items_.RowCount(), 2);
  EXPECT_EQ(items_.Cell(kItemName, 1), "");
  EXPECT_EQ(items_.Cell(kItemLink, 1), "");
}

TEST_F(LayoutGridsTest, ClearItemFormatsEmptiesEveryItemRow) {
  LoadEmp();
  for (int r = 1; r <= 4; ++r) items_.SetCell(kItemWidth, r, "12");
  // The pivot grid now has two data rows against four items, so item rows 3 and 4 have no pivot
  // row at the same position. They must be cleared all the same.
  pivot_.SetRowCount(3);  // out of step with the item grid
  grids_->ClearItemFormats();
  EXPECT_EQ(Column(items_, kItemWidth), (std::vector<AnsiString>(4)));
  EXPECT_EQ(Column(items_, kItemLink), (std::vector<AnsiString>(4)));
  EXPECT_EQ(items_.Cell(kItemName, 4), "DEPTNO");
}

TEST_F(LayoutGridsTest, GroupItemsTakeTheirKeysAndColours) {
  LoadEmp();
  items_.SetCell(kItemFormats, 1, "104/  6/   /   /,");
  items_.SetCell(kItemGroupKeys, 1, "JOB******,");
  // Of these four entries only 103 and 104 are group items. They take the keys in order, DEPTNO
  // and then MGR, each read up to its stars.
  items_.SetCell(kItemFormats, 3, "002/   /   /   /,103/ 36/   /   /,006/   /   /   /,104/   /   /   /,");
  items_.SetCell(kItemGroupKeys, 3, "DEPTNO******,MGR******,");
  state_.ExcelGroupCount = 0;
  // The count adds up over the calls, hence the reset before the loop: one from row 1 and two from
  // row 3 make 3.
  for (int r = 1; r < items_.RowCount(); ++r) grids_->CountGroupRecords(items_.Cell(kItemFormats, r));
  EXPECT_EQ(state_.ExcelGroupCount, 3);
  // The list gets its size from the count before collecting starts. ExcelGroupNo is the 1-based
  // number of the next entry to fill, so it ends at 4 after three.
  state_.ExcelGroups.assign(3, ExcelGroupItem());
  state_.ExcelGroupNo = 1;
  int textFormats = 0;
  for (int r = 1; r < items_.RowCount(); ++r)
    grids_->CollectGroupItems(items_.Cell(kItemFormats, r), r, [&textFormats] { ++textFormats; });
  EXPECT_EQ(textFormats, 1);
  EXPECT_EQ(state_.ExcelGroupNo, 4);
  struct Expect {
    const char *item, *key, *code, *color;
  };
  const Expect expected[] = {{"1", "JOB", "104", "6"}, {"3", "DEPTNO", "103", "36"}, {"3", "MGR", "104", "36"}};
  for (size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(state_.ExcelGroups[g].ItemNo, expected[g].item);
    EXPECT_EQ(state_.ExcelGroups[g].KeyText, expected[g].key);
    EXPECT_EQ(state_.ExcelGroups[g].Code, expected[g].code);
    EXPECT_EQ(state_.ExcelGroups[g].ColorIndex, expected[g].color);
  }
  // A blank colour: 40 for a sum, 36 for an average.
  state_.ExcelGroupNo = 1;
  grids_->CollectGroupItems("103/   /   /   /,", 2);
  EXPECT_EQ(state_.ExcelGroups[0].ColorIndex, "40");
}

TEST_F(LayoutGridsTest, CaptionsFollowAliasesNamesAndTheQuery) {
  Use({{"EMPNO", ""}, {"ENAME", SJ("氏名")}, {"e.*", "x"}});
  grids_->LoadItemsFromAnalysis();
  queries_.outputOpen = true;
  queries_.outputFieldNames = {"EMPNO", "ENAME", "E_ALL"};
  grids_->NumberExcelGridRows();
  EXPECT_EQ(state_.ExcelItemCount, 3);
  grids_->BuildItemCaptions(false);
  // The star item takes the query's field name even though it has the alias "x"; the others use
  // alias first, then name.
  EXPECT_EQ(state_.ItemCaptions.Items(), (std::vector<AnsiString>{"EMPNO", SJ("氏名"), "E_ALL"}));

  // The query has more fields than the grid has rows ("*" expanded): its field names.
  queries_.outputFieldNames = {"A", "B", "C", "D", "E"};
  grids_->NumberExcelGridRows();
  EXPECT_EQ(state_.ExcelItemCount, 5);
  grids_->BuildItemCaptions(false);
  EXPECT_EQ(state_.ItemCaptions.Items(), (std::vector<AnsiString>{"A", "B", "C", "D", "E"}));
  // A SHOW statement keeps the grid's captions.
  grids_->BuildItemCaptions(true);
  EXPECT_EQ(state_.ItemCaptions.Count(), 5);
  // Captions are indexed from 0, so 1 is the second item. The list keeps five entries for the five
  // fields, and those beyond the three grid rows stay empty.
  EXPECT_EQ(state_.ItemCaptions[1], SJ("氏名"));
  EXPECT_EQ(state_.ItemCaptions[4], "");
}

TEST_F(LayoutGridsTest, AStarIsHeadedByTheQuerysFieldsAnyOtherItemByItsAliasOrName) {
  struct Case {
    const char* name;
    const char* alias;
    const char* field;  // the output query's field name (it carries no aliases)
    const char* caption;
  } cases[] = {
      {"*", "", "ID", "ID"},
      {" * ", "", "ID", "ID"},
      {"e.*", "x", "E_ALL", "E_ALL"},
      {"\"t\".*", "", "A", "A"},
      {"i.price*2", "double_price", "?column?", "double_price"},
      {"s.quantity*s.unit_price", "amount", "unit_price", "amount"},
      {"s.quantity * s.unit_price", "", "unit_price", "s.quantity * s.unit_price"},
      {"count(*)", "n", "count", "n"},
      {"count(*)", "", "count", "count(*)"},
      {"a.b", "", "B", "a.b"},
  };
  // One table row feeds three parallel lists, so index i means the same case in the grid, the
  // query and the expected captions.
  std::vector<std::pair<AnsiString, AnsiString>> items;
  std::vector<AnsiString> fields, expected;
  for (const Case& c : cases) {
    items.push_back({c.name, c.alias});
    fields.push_back(c.field);
    expected.push_back(c.caption);
  }
  Use(items);
  grids_->LoadItemsFromAnalysis();
  queries_.outputOpen = true;
  queries_.outputFieldNames = fields;
  grids_->NumberExcelGridRows();
  // The counts must be equal: with more fields than rows, a SELECT would take all its captions
  // from the query and the cases would no longer test the single items.
  ASSERT_EQ(state_.ExcelItemCount, static_cast<int>(std::size(cases)));
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "SHOW statement" : "SELECT");
    grids_->BuildItemCaptions(show);
    EXPECT_EQ(state_.ItemCaptions.Items(), expected);
  }
}

}  // namespace
