// The output query's statement without a server: the table example on an Oracle
// alias, and group records whose first key expression is empty.
#include <gtest/gtest.h>

#include "core/forms_support.h"
#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"

using namespace qm::excel;

namespace {

class OutputQuery : public FormsTest {
 protected:
  // The text sent, line by line (its lines are joined by LF).
  std::vector<AnsiString> Lines() {
    std::vector<AnsiString> out;
    const AnsiString text = DM().Query_Excel_Out.SQL.Text();
    size_t start = 0;
    for (size_t eol; (eol = text.find('\n', start)) != AnsiString::npos; start = eol + 1)
      out.push_back(text.substr(start, eol - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
  }
  void Prepare() {
    TTreeNode* alias = W().TreeViewDB.Items.Add(nullptr, "ORA");
    DM().CurrentDatabaseNode = alias;
    DM().SelectedObjectNode = W().TreeViewDB.Items.AddChild(alias, "EMP");
    DM().DriverName = "ORACLE";
    DM().SqlTextState = 1;
    excel_->ExcelGridRows.SetRowCount(3);
    excel_->ExcelGridRows.SetCell(kItemName, 1, "ENAME");
    excel_->ExcelGridRows.SetCell(kItemName, 2, "SAL");
  }
};

TEST_F(OutputQuery, TableItemsWithAGroupKeyOnOracle) {
  Prepare();
  excel_->ExcelGridRows.SetCell(kItemFormats, 2, *GroupCode("103", 36));
  excel_->ExcelGridRows.SetCell(kItemGroupKeys, 2, "DEPTNO******,");
  DM().ExcelState.ExcelGroupCount = 1;
  DM().ExcelState.ExcelGroups.assign(1, {});
  EXPECT_EQ(excel_->BuildOutputQuery(), "");
  // The table is not open: every item is taken for one of its columns. The key
  // expression is the user's and stays as written.
  EXPECT_EQ(Lines(), (std::vector<AnsiString>{" SELECT ", "  \"ENAME\" ", " , \"SAL\" ",
                                              " , DEPTNO AS GP_COUNT_COLUM_1", " FROM \"EMP\""}));
  EXPECT_EQ(DM().ExcelState.ExcelGroups[0].KeyField, "2");
  EXPECT_EQ(DM().Query_Excel_Out.DatabaseName(), "ORA");
  EXPECT_TRUE(DM().TraceCode.empty());
}

TEST_F(OutputQuery, AnEmptyFirstKeyExpressionLeavesOutEveryGroupExpression) {
  Prepare();
  excel_->ExcelGridRows.SetCell(kItemFormats, 1, *GroupCode("103", 36));
  excel_->ExcelGridRows.SetCell(kItemGroupKeys, 1, "******,");
  excel_->ExcelGridRows.SetCell(kItemFormats, 2, *GroupCode("104", 36));
  excel_->ExcelGridRows.SetCell(kItemGroupKeys, 2, "DEPTNO******,");
  DM().ExcelState.ExcelGroupCount = 2;
  DM().ExcelState.ExcelGroups.assign(2, {});
  EXPECT_EQ(excel_->BuildOutputQuery(), "");
  EXPECT_EQ(Lines(), (std::vector<AnsiString>{" SELECT ", "  \"ENAME\" ", " , \"SAL\" ", " FROM \"EMP\""}));
}

}  // namespace
