// Table looks of Range.AutoFormat, read back from the saved file with openpyxl.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;

namespace {

// B2:D8: a heading, five records (names, amounts, dates) and a total row with a formula.
// The cells outside the table carry a style of their own that no look may touch.
Worksheet WriteTable(Application& app) {
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  const char* heads[] = {"名前", "金額", "日付"};
  for (int c = 0; c < 3; ++c) s.Cells(2, 2 + c).SetValue(J(heads[c]));
  for (int r = 3; r <= 7; ++r) {
    s.Cells(r, 2).SetValue(J(("担当" + std::to_string(r)).c_str()));
    s.Cells(r, 3).SetValue(std::to_string(r * 1000 + 0.5));
    s.Cells(r, 4).SetValue("2024/01/0" + std::to_string(r));
  }
  s.Cells(8, 2).SetValue(J("合計"));
  s.Cells(8, 3).SetFormula("=sum(C3:C7)");
  s.Cells(1, 1).Interior().SetColorIndex(6);
  s.Cells(9, 3).SetValue("42");
  return s;
}

const char* kDump = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def fill(c):
    f = ws[c].fill
    return f.fgColor.rgb if f.patternType == "solid" else "-"
def font(c):
    f = ws[c].font
    col = f.color.rgb if f.color is not None and f.color.type == "rgb" else "auto"
    return ("B" if f.b else "") + ("I" if f.i else "") + ":" + str(col)
def edges(c):
    b = ws[c].border
    return "/".join(str(e.style) if e.style else "-" for e in (b.top, b.bottom, b.left, b.right))
for c in ("B2", "C2", "B3", "B4", "C3", "C4", "C5", "B8", "C8", "D4", "A1", "C9"):
    print(f"{c}.fill\t{fill(c)}")
    print(f"{c}.font\t{font(c)}")
    print(f"{c}.edges\t{edges(c)}")
    print(f"{c}.fmt\t{ws[c].number_format}")
)PY";

}  // namespace

TEST(AutoFormat, LooksReadBackWithTheirHeadingBodyFirstColumnAndTotal) {
  struct Case {
    int look;
    const char* key;
    const char* value;
  } cases[] = {
      // Classic 2: purple heading, white bold names; silver first column; lined total; frame.
      {2, "C2.fill", "FF800080"},
      {2, "C2.font", "B:FFFFFFFF"},
      {2, "B3.fill", "FFC0C0C0"},
      {2, "C3.fill", "-"},
      {2, "C8.font", "B:auto"},
      {2, "B2.edges", "thin/-/thin/-"},
      {2, "C8.edges", "thin/thin/-/-"},
      // Classic 3: navy heading, silver body and total.
      {3, "B2.font", "BI:FFFFFFFF"},
      {3, "B2.fill", "FF000080"},
      {3, "C5.fill", "FFC0C0C0"},
      // Accounting 1: accounting numbers in the body and the total, dates untouched, a
      // double line under the total.
      {4, "C3.fmt", "_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
      {4, "C8.fmt", "_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
      {4, "D4.fmt", "yyyy/m/d"},
      {4, "C8.edges", "thin/double/-/-"},
      {4, "C2.edges", "-/thin/-/-"},
      // Colour 1: navy heading, first column and total.
      {7, "B4.fill", "FF000080"},
      {7, "C4.fill", "-"},
      {7, "C8.fill", "FF000080"},
      // List 1: bands of two rows: rows 3-4 plain, 5-6 silver.
      {10, "C3.fill", "-"},
      {10, "C4.fill", "-"},
      {10, "C5.fill", "FFC0C0C0"},
      // List 2: bands of one row.
      {11, "C3.fill", "-"},
      {11, "C4.fill", "FFCCFFCC"},
      {11, "C5.fill", "-"},
      // 3D effects 1: silver block, lit top/left, grey lines inside.
      {13, "B2.fill", "FFC0C0C0"},
      {13, "C4.fill", "FFC0C0C0"},
      {13, "C3.edges", "-/thin/-/thin"},
      // Local format 2: ruled grid with a medium frame.
      {16, "B3.edges", "-/thin/medium/thin"},
      {16, "C2.edges", "medium/thin/-/thin"},
      // Local format 3: hair lines between the body rows, thick frame.
      {19, "C4.edges", "-/hair/-/thin"},
      // None: nothing of a look; the value's own format stays.
      {-4142, "C2.fill", "-"},
      {-4142, "C2.font", ":auto"},
      {-4142, "C3.fmt", "General"},
      {-4142, "D4.fmt", "yyyy/m/d"},
  };
  sheettest::TempDir dir;
  int last = 0;
  std::map<std::string, std::string> m;
  for (const Case& c : cases) {
    if (c.look != last) {
      last = c.look;
      Application app = Application::Create();
      Worksheet s = WriteTable(app);
      // Any look replaces an earlier one entirely.
      s.Range("B2:D8").AutoFormat(14);
      s.Range("B2:D8").AutoFormat(c.look);
      const std::string path = dir.File("look" + std::to_string(c.look) + ".xlsx");
      app.ActiveWorkbook().SaveAs(path);
      m = sheettest::ReadPairs(sheettest::RunPython(kDump, path));
      // Cells outside the range keep their own style.
      EXPECT_EQ(m["A1.fill"], "FFFFFF00") << c.look;
      EXPECT_EQ(m["C9.fill"], "-") << c.look;
      EXPECT_EQ(m["C9.edges"], "-/-/-/-") << c.look;
      EXPECT_EQ(m["C9.fmt"], "General") << c.look;
    }
    SCOPED_TRACE(std::to_string(c.look) + " " + c.key);
    EXPECT_EQ(m[c.key], c.value);
  }
}

TEST(AutoFormat, EveryListedLookIsAcceptedAndOthersAreRefused) {
  Application app = Application::Create();
  Worksheet s = WriteTable(app);
  for (int v : {-4142, 1, 2, 3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20, 31, 42}) {
    SCOPED_TRACE(v);
    EXPECT_NO_THROW(s.Range("B2:D8").AutoFormat(v));
  }
  for (int v : {0, 18, 21, 30, 32, 41, -4154, -999999999}) {
    SCOPED_TRACE(v);
    try {
      s.Range("B2:D8").AutoFormat(v);
      ADD_FAILURE() << "accepted";
    } catch (const ESheetError& e) {
      EXPECT_NE(e.Message.find("AutoFormat: " + std::to_string(v) + " is not a table format"), std::string::npos)
          << e.Message;
      EXPECT_NE(e.Message.find("B2"), std::string::npos) << e.Message;
    }
  }
}

TEST(AutoFormat, TotalRowOnlyWhenTheLastRowHoldsAFormulaAndWholeColumnsStopAtTheData) {
  Application app = Application::Create();
  Worksheet s = WriteTable(app);
  s.Cells(8, 3).SetValue("15002.5");  // a plain value: row 8 is a record
  s.Columns("B:D").AutoFormat(7);     // Colour 1: the total row would be navy
  EXPECT_EQ(s.Cells(1, 3).Interior().ColorIndex(), 11);  // the heading is the range's first row
  EXPECT_EQ(s.Cells(8, 3).Interior().ColorIndex(), -4142);
  EXPECT_EQ(s.Cells(8, 2).Interior().ColorIndex(), 11);  // first column
  // Whole columns: the look ends at the last used row (9 here), not at row 65536.
  EXPECT_EQ(s.Cells(9, 2).Interior().ColorIndex(), 11);
  EXPECT_EQ(s.Cells(10, 2).Interior().ColorIndex(), -4142);
  EXPECT_EQ(s.Cells(9, 3).Interior().ColorIndex(), -4142);
}

TEST(AutoFormat, ColumnsAreFittedToTheRangeButNotForNone) {
  Application app = Application::Create();
  Worksheet s = WriteTable(app);
  s.Cells(20, 3).SetValue("a text far wider than any cell of the table");  // outside the range
  const double before = s.Cells(1, 3).ColumnWidth();
  s.Range("B2:D8").AutoFormat(-4142);
  EXPECT_EQ(s.Cells(1, 3).ColumnWidth(), before);
  s.Range("B2:D8").AutoFormat(4);  // accounting figures: wider than the default width
  const double fitted = s.Cells(1, 3).ColumnWidth();
  EXPECT_GT(fitted, before);
  EXPECT_LT(fitted, 30);  // the long text below the table does not count
}
