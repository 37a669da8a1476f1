// Workbooks, sheets and ranges: copies, deletes, limits, names and the errors they raise.
#include <gtest/gtest.h>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

// Renders an area as one string: displayed texts run together within a row, "|" between rows and
// "." for an empty text. Row and column loops are 1-based and offset from the area's own corner,
// so an area need not begin at A1.
std::string Grid(const Worksheet& s, const char* area) {
  Range r = s.Range(area);
  std::string out;
  for (int i = 1; i <= r.RowCount(); ++i) {
    for (int j = 1; j <= r.ColumnCount(); ++j) {
      std::string t = s.Cells(r.Row() + i - 1, r.Column() + j - 1).Text();
      out += t.empty() ? "." : t;
    }
    out += i < r.RowCount() ? "|" : "";
  }
  return out;
}

// Writes the column letter and row number into each cell, so B3 holds "b3" and a cell that later
// moves still tells where it came from. The letter is 'a' plus an offset, which gives letters for
// up to 26 columns.
void Fill(const Worksheet& s, int rows, int cols) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) s.Cells(r, c).SetValue(std::string(1, static_cast<char>('a' + c - 1)) + std::to_string(r));
}

// Returns the message of the ESheetError raised by the call. Without one it returns a text that
// contains none of the fragments the callers search for, so a missing error fails their check.
// Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ESheetError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

// Delete is called without a direction, so the shape of the range decides how the gap closes. For
// A1:B2, a3 and b3 rise into row 1 while column C stays put, giving "a3b3c1|..c2|..c3".
TEST(RangeDelete, ShiftFollowsTheShapeOfTheRange) {
  struct Case {
    const char* area;
    const char* after;  // A1:C3 afterwards
  } cases[] = {
      {"A2:C2", "a1b1c1|a3b3c3|..."},     // wider than tall: up
      {"B1:B3", "a1c1.|a2c2.|a3c3."},     // taller than wide: left
      {"B2", "a1b1c1|a2b3c2|a3.c3"},      // one cell: up
      {"A1:B2", "a3b3c1|..c2|..c3"},     // square: up
      {"2:2", "a1b1c1|a3b3c3|..."},       // whole rows: up
      {"A:A", "b1c1.|b2c2.|b3c3."},       // whole columns: left
  };
  // A new application and a freshly filled sheet for each case keep one deletion from changing the
  // grid the next case starts from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    Application app = Application::Create();
    app.Workbooks().Add();
    Worksheet s = app.ActiveSheet();
    Fill(s, 3, 3);
    s.Range(c.area).Delete();
    EXPECT_EQ(Grid(s, "A1:C3"), c.after);
  }
}

TEST(RangeDelete, WholeRowsTakeTheirBreaksMergesAndFormulasAlong) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  Fill(s, 6, 2);
  s.HPageBreaks().Add(s.Range("A3"));
  s.HPageBreaks().Add(s.Range("A6"));
  // The merge goes straight into the sheet's data. Area takes first row, first column, last row,
  // last column, so this is A5:B5.
  Data(s).merges.push_back(Area{5, 1, 5, 2});
  // The formula is set while A6 and B6 still hold the texts "a6" and "b6"; the numbers follow. The
  // "3" expected at the end therefore also depends on the result following later changes to its
  // operands.
  s.Cells(6, 3).SetFormula("=sum(A6:B6)");
  s.Cells(6, 1).SetValue("1");
  s.Cells(6, 2).SetValue("2");
  // EntireRow widens A2:A3 to full rows, so two rows go and what lies below moves up by two: row 5
  // becomes 3 and row 6 becomes 4.
  s.Range("A2:A3").EntireRow().Delete();
  // The break at row 3 vanishes with its row, while the one at row 6 moves to 4. Comparing the
  // whole vector also shows that no stale entry is left behind.
  EXPECT_EQ(Data(s).rowBreaks, std::vector<int>{4});
  EXPECT_EQ(Data(s).merges.size(), 1u);
  EXPECT_EQ(Data(s).merges[0], (Area{3, 1, 3, 2}));
  EXPECT_EQ(s.Cells(4, 3).Formula(), "=sum(A4:B4)");
  EXPECT_EQ(s.Cells(4, 3).Text(), "3");
}

TEST(RangeCopy, EntireRowsKeepValuesStylesHeightsAndMerges) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  s.Cells(1, 1).SetValue(J("見出し"));
  s.Cells(1, 1).Font().SetBold(true);
  s.Range("A2:C2").Interior().SetColorIndex(6);
  s.Cells(2, 2).SetValue("12.5");
  s.Cells(2, 2).SetNumberFormat("0.00");
  s.Cells(2, 3).SetFormula("=sum(B2:B2)");
  Data(s).RowAt(2).customHeight = true;
  Data(s).RowAt(2).height = 30;
  Data(s).merges.push_back(Area{1, 1, 1, 3});
  // A single cell as the target marks the top left corner of the copy. Row 1 lands on row 11 and
  // row 2 on row 12, an offset of ten that styles, heights, merges and formula references must all
  // share.
  s.Range("A1:C2").EntireRow().Copy(s.Range("A11"));
  EXPECT_EQ(U(s.Cells(11, 1).Text()), "見出し");
  EXPECT_TRUE(s.Cells(11, 1).Font().Bold());
  EXPECT_EQ(s.Cells(12, 1).Interior().ColorIndex(), 6);
  EXPECT_EQ(s.Cells(12, 2).Text(), "12.50");
  EXPECT_EQ(s.Cells(12, 3).Formula(), "=sum(B12:B12)");  // relative references move along
  EXPECT_TRUE(Data(s).rows.Find(12)->customHeight);
  EXPECT_FLOAT_EQ(Data(s).rows.Find(12)->height, 30);
  // Asserted rather than expected, because the next line indexes the second element and would read
  // past the end if the merge had not been copied.
  ASSERT_EQ(Data(s).merges.size(), 2u);
  EXPECT_EQ(Data(s).merges[1], (Area{11, 1, 11, 3}));
  // A plain range copy onto another workbook's sheet brings its styles over.
  Workbook other = app.Workbooks().Add();
  // Adding a workbook makes it the active one, so this is a sheet of the new workbook and no
  // longer the one behind s.
  Worksheet t = app.ActiveSheet();
  // B2 goes to D4 and C2 to E4, two columns right and two rows down. The formula's B2:B2 shifts by
  // the same amount and becomes D4:D4.
  s.Range("B2:C2").Copy(t.Range("D4"));
  EXPECT_EQ(t.Cells(4, 4).Text(), "12.50");
  EXPECT_EQ(t.Cells(4, 4).Interior().ColorIndex(), 6);
  EXPECT_EQ(t.Cells(4, 5).Formula(), "=sum(D4:D4)");
}

TEST(SheetCopy, KeepsEverythingAndLandsBehindTheGivenSheet) {
  Application app = Application::Create();
  Workbook templ = app.Workbooks().Add();
  Worksheet src = app.ActiveSheet();
  src.SetName(J("雛形"));
  src.Cells(2, 2).SetValue("2004/12/31");
  src.Cells(2, 2).Font().SetColorIndex(3);
  src.Columns("B:B").SetColumnWidth(20);
  Data(src).RowAt(3).customHeight = true;
  Data(src).RowAt(3).height = 25;
  Data(src).merges.push_back(Area{4, 1, 5, 2});
  // Given in mixed case and without dollar signs; the copy is expected to report it as an absolute
  // address in capitals.
  src.PageSetup().SetPrintArea("A1:ap153");
  src.HPageBreaks().Add(src.Range("A154"));

  Workbook out = app.Workbooks().Add();
  Worksheet first = out.WorkSheets()(1);
  // The first copy lands at position 2 and can keep the name, which is still free in this
  // workbook. The second goes behind it to position 3 and needs a number, since names must differ
  // within one workbook.
  src.Copy(first);
  src.Copy(out.WorkSheets()(2));
  ASSERT_EQ(out.WorkSheets().Count(), 3);
  EXPECT_EQ(U(out.WorkSheets()(2).Name()), "雛形");
  EXPECT_EQ(U(out.WorkSheets()(3).Name()), "雛形 (2)");
  out.WorkSheets()(3).Copy(out.WorkSheets()(3));  // a copy of a copy is numbered on
  EXPECT_EQ(U(out.WorkSheets()(4).Name()), "雛形 (3)");
  out.WorkSheets()(4).Delete();
  EXPECT_EQ(app.ActiveWorkbook(), out);
  // Sheet 4 was the last in the workbook, so after its deletion the sheet before it is the active
  // one.
  EXPECT_EQ(app.ActiveSheet(), out.WorkSheets()(3));
  out.WorkSheets()(1).Delete();
  // With sheet 1 deleted the positions close up, so index 1 now means the first copy, the one that
  // kept the plain name.
  Worksheet copy = out.WorkSheets()(1);
  EXPECT_EQ(copy.Cells(2, 2).Text(), "2004/12/31");
  EXPECT_EQ(copy.Cells(2, 2).Font().ColorIndex(), 3);
  EXPECT_DOUBLE_EQ(copy.Range("B1").ColumnWidth(), 20);
  EXPECT_FLOAT_EQ(Data(copy).rows.Find(3)->height, 25);
  EXPECT_EQ(Data(copy).merges, (std::vector<Area>{Area{4, 1, 5, 2}}));
  EXPECT_EQ(copy.PageSetup().PrintArea(), "$A$1:$AP$153");
  EXPECT_EQ(copy.HPageBreaks().Count(), 1);
  // The copy is independent of its source, which stays as it was.
  copy.Cells(2, 2).SetValue("x");
  EXPECT_EQ(src.Cells(2, 2).Text(), "2004/12/31");
  // Closing the source workbook must leave the copy readable, since it holds its own data. The
  // handle src still exists but refers to a closed sheet, and using it raises an error.
  templ.Close(false);
  EXPECT_EQ(copy.Cells(2, 2).Text(), "x");
  EXPECT_THROW(src.Cells(1, 1).SetValue("y"), ESheetError);  // closed with its workbook
}

TEST(Workbooks, AddFindCloseAndSheetOrder) {
  Application app = Application::Create();
  EXPECT_EQ(app.Workbooks().Count(), 0);
  Workbook a = app.Workbooks().Add(-4167);
  Workbook b = app.Workbooks().Add();
  EXPECT_EQ(a.Name(), "Book1");
  // Lookup by name ignores case: "book2" finds Book2.
  EXPECT_EQ(app.Workbooks()("book2"), b);
  EXPECT_EQ(a.WorkSheets().Count(), 1);
  // Both sheets are added behind sheet 1, so the later one pushes the earlier one along: s2 is
  // first at position 2, then at 3 once s3 arrives.
  Worksheet s2 = a.WorkSheets().Add(a.WorkSheets()(1));
  Worksheet s3 = a.WorkSheets().Add(a.WorkSheets()(1));  // right behind sheet 1
  EXPECT_EQ(a.WorkSheets()(2), s3);
  EXPECT_EQ(a.WorkSheets()(3), s2);
  // Workbook b was added last, yet a is active here, because adding a sheet activates both the
  // sheet and its workbook.
  EXPECT_EQ(app.ActiveWorkbook(), a);
  EXPECT_EQ(app.ActiveSheet(), s3);
  EXPECT_THROW(a.WorkSheets()(4), ESheetError);
  a.Close();
  EXPECT_EQ(app.Workbooks().Count(), 1);
  // Closing the active workbook hands activity to the remaining one. After Quit no workbook is
  // left, and asking for the active one raises an error instead of returning an empty handle.
  EXPECT_EQ(app.ActiveWorkbook(), b);
  EXPECT_THROW(app.Workbooks()("Book1"), ESheetError);
  EXPECT_THROW(b.WorkSheets()(1).Delete(), ESheetError);  // the last sheet stays
  app.Quit();
  EXPECT_EQ(app.Workbooks().Count(), 0);
  EXPECT_THROW(app.ActiveWorkbook(), ESheetError);
}

TEST(Worksheets, NamesTheSpreadsheetRefuses) {
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s = b.WorkSheets()(1);
  // This second sheet exists to occupy the name "Data". The cases below rename s, the first sheet,
  // so "data" collides with it regardless of case.
  b.WorkSheets().Add(s).SetName("Data");
  // The length limit counts characters, not bytes: 31 double-byte characters take 62 bytes and are
  // still accepted, while a 32nd is refused. Likewise, a check for forbidden characters that went
  // byte by byte would wrongly refuse ソート.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"ソート", true},  // its trail byte is 0x5C, not a backslash
      {"1234567890123456789012345678901", true},
      {"12345678901234567890123456789012", false},
      {"データデータデータデータデータデータデータデータデータデータデ", true},  // 31 characters
      {"データデータデータデータデータデータデータデータデータデータデー", false},
      {"a/b", false}, {"a:b", false}, {"a*b", false}, {"a?b", false}, {"[a]", false}, {"'a", false},
      {"\\", false},  // the yen byte
      {"", false},
      {"data", false},  // taken by another sheet
  };
  // The cases share one sheet, so an accepted name stays in force while the following names are
  // tried.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ok) {
      EXPECT_NO_THROW(s.SetName(J(c.name)));
    } else {
      EXPECT_THROW(s.SetName(J(c.name)), ESheetError);
    }
  }
}

TEST(Limits, CellsBeyondTheSheetAreRefusedWithWhere) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  // The last cell of the sheet, in row 1048576 and column 256, is still usable. The calls below
  // step one past each edge.
  EXPECT_NO_THROW(s.Cells(1048576, 256).SetValue("1"));
  // Cells itself raises the error, before any value is read or written. The message has to name
  // both the sheet and the offending row.
  std::string e = ErrorOf([&] { s.Cells(1048577, 1); });
  EXPECT_NE(e.find("Sheet1"), std::string::npos) << e;
  EXPECT_NE(e.find("1048577"), std::string::npos) << e;
  // Here the message is searched for the limit, 256, and not for the column that was asked for,
  // 257.
  EXPECT_NE(ErrorOf([&] { s.Cells(1, 257); }).find("256"), std::string::npos);
  // IV is column 256, so IW is the first column name beyond the sheet.
  EXPECT_NE(ErrorOf([&] { s.Range("IW1"); }).find("IW1"), std::string::npos);
  // Cells takes row before column, so (3, 4) is D3. Errors from setting formats must carry the
  // sheet name and address, and for a range of several cells both of its corners, as in A1:B2.
  EXPECT_NE(ErrorOf([&] { s.Cells(3, 4).Borders(9).SetWeight(7); }).find("Sheet1!D3"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { s.Cells(3, 4).Interior().SetColorIndex(57); }).find("Sheet1!D3"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { s.Range("A1:B2").SetHorizontalAlignment(3); }).find("Sheet1!A1:B2"), std::string::npos);
  EXPECT_THROW(s.Cells(1, 1).SetValue(std::string(32768, 'x')), ESheetError);
  EXPECT_THROW(s.Range("A1").SetColumnWidth(256), ESheetError);
}

TEST(FreezePanes, FreezesAboveAndLeftOfTheSelection) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  // The selection starts at A6, so the rows above row 6 are frozen, and no columns, since nothing
  // lies left of column A.
  s.Range("A6:J6").Select();
  app.ActiveWindow().SetFreezePanes(true);
  // Moving the selection to A1 afterwards must not move the panes: their position is taken when
  // freezing is switched on.
  s.Range(s.Cells(1, 1), s.Cells(1, 1)).Select();
  EXPECT_TRUE(app.ActiveWindow().FreezePanes());
  EXPECT_EQ(Data(s).frozenRow, 6);
  EXPECT_EQ(Data(s).frozenCol, 1);
  app.ActiveWindow().SetFreezePanes(false);
  EXPECT_FALSE(app.ActiveWindow().FreezePanes());
}

TEST(Formats, StylesOfRangesRowsAndColumns) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  Range r = s.Range(s.Cells(5, 2), s.Cells(5, 4));
  r.Borders(9).SetLineStyle(1);
  r.Borders(9).SetWeight(2);
  r.Borders(9).SetColorIndex(-4105);
  // C5 is the middle cell of B5:D5, so the border must have been applied to the cells inside the
  // range as well. The next check makes sure that a different border of the same cell was left
  // alone.
  EXPECT_EQ(s.Cells(5, 3).Borders(9).LineStyle(), 1);
  EXPECT_EQ(s.Cells(5, 3).Borders(8).LineStyle(), -4142);
  s.Cells(1, 1).Characters().Font().SetSize(15);
  s.Cells(1, 1).Characters().Font().SetName(J("ＭＳゴシック"));
  EXPECT_DOUBLE_EQ(s.Cells(1, 1).Font().Size(), 15);
  EXPECT_EQ(U(s.Cells(1, 1).Font().Name()), "ＭＳゴシック");
  // A2 was never formatted. It must keep the default font, which shows that the change to A1 did
  // not leak into a style shared with other cells.
  EXPECT_EQ(U(s.Cells(2, 1).Font().Name()), "ＭＳ Ｐゴシック");
  // A whole column's format reaches cells written into it later.
  s.Columns("C:C").SetNumberFormat("0.0");
  s.Cells(9, 3).SetValue("2");
  EXPECT_EQ(s.Cells(9, 3).Text(), "2.0");
  EXPECT_EQ(s.Cells(5, 3).Borders(9).LineStyle(), 1);  // kept beside the new format
  // Ranges alone are set; the sheet holds no cells for them beyond the range.
  EXPECT_EQ(Data(s).rows.Last(), 9);
}

TEST(AutoFit, WholeColumnsOrTheRangesCellsWithWideCharactersDouble) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  s.Cells(1, 1).SetValue("abcdefghij");               // 10 narrow
  s.Cells(2, 1).SetValue(J("日本語日本語"));           // 6 wide: 12
  s.Cells(3, 2).SetValue("abc");
  s.Cells(4, 2).SetValue("abcdefghijklmnopqrst");     // 20, outside the range below
  s.Cells(3, 2).Font().SetSize(22);                   // double size: 6
  s.Columns("A").AutoFit();
  // The expected width is the widest content in narrow characters plus about 0.63, here 12 from
  // the second row. The tolerance of 0.2 is well below one character, so a miscount by one fails.
  EXPECT_NEAR(s.Range("A1").ColumnWidth(), 12.63, 0.2);
  // Columns() of a cell range measures just the cells in that range, so the 20 characters in B4 do
  // not count yet. Fitting the whole column afterwards includes them and widens it to about 20.63.
  s.Range("B3:B3").Columns().AutoFit();
  EXPECT_NEAR(s.Range("B1").ColumnWidth(), 6.63, 0.2);
  s.Columns("B:B").AutoFit();
  EXPECT_NEAR(s.Range("B1").ColumnWidth(), 20.63, 0.2);
  double before = s.Range("C1").ColumnWidth();
  s.Columns("C:C").AutoFit();  // nothing in it: unchanged
  EXPECT_DOUBLE_EQ(s.Range("C1").ColumnWidth(), before);
}

// Cells made in any order: each reads back where it was put, the cells between close
// neighbours are made as today's rows make them, far ones cost only themselves.
TEST(SparseRows, CellsAnywhereReadBackAndCostWhatTheyHold) {
  struct Case {
    const char* name;
    std::vector<int> cols;
    // An upper bound, as the row may fill small gaps with empty cells. One case states it through
    // Row::kRunGap, so it follows when that constant changes.
    size_t maxCells;  // cells the row may hold
  };
  const Case cases[] = {
      {"left to right", {1, 2, 3, 4, 5}, 16},
      {"right to left", {5, 4, 3, 2, 1}, 5},
      {"first and last column", {1, 256}, 2},
      {"last then first", {256, 1}, 2},
      {"three far apart", {200, 1, 100}, 3},
      {"a gap then its filling", {1, 40, 20, 30, 10}, 5 + 3 * Row::kRunGap},
      {"runs that meet", {1, 2, 30, 31, 3, 29, 16}, 32},
      {"every eighth", {8, 16, 24, 32, 40, 48, 56, 64}, 64},
      {"the same column twice", {7, 7, 250, 250}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row row;
    std::vector<int> put;
    for (int col : c.cols) {
      // The reference is used up before the next call to At, which may grow the row and move its
      // cells.
      Cell& cell = row.At(col);
      cell.kind = CellKind::Number;
      cell.v.number = col;
      put.push_back(col);
      // Every cell put so far is where it was put, after any growth of the row.
      for (int p : put) {
        const Cell* got = row.Find(p);
        // Asserted because the next line dereferences the pointer.
        ASSERT_NE(got, nullptr) << p;
        EXPECT_EQ(got->v.number, p);
      }
    }
    int seen = 0, last = 0;
    // The walk also visits the empty cells made between close neighbours, so only those of kind
    // Number are counted. Starting last at 0 also requires the first column to be at least 1.
    row.ForEach([&](int col, const Cell& cell) {
      EXPECT_GT(col, last);  // left to right, each column once
      last = col;
      if (cell.kind == CellKind::Number) {
        EXPECT_EQ(cell.v.number, col);
        ++seen;
      }
      // Compares addresses: Find must lead to the very cell that the walk passes in, not to an
      // equal one elsewhere.
      EXPECT_EQ(row.Find(col), &cell);
    });
    std::vector<int> distinct = c.cols;
    std::sort(distinct.begin(), distinct.end());
    // unique drops only adjacent duplicates, hence the sort before it. Columns 7, 7, 250, 250
    // become 7, 250, so seen must be 2: a second At on a column returns the existing cell.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(seen, static_cast<int>(distinct.size()));
    EXPECT_EQ(row.LastColumn(), distinct.back());
    EXPECT_EQ(row.first, distinct.front());
    EXPECT_LE(row.cells.size(), c.maxCells);
    // Goes through the full width of the sheet. A column that was not put may be missing or
    // present as an empty filler, but must never show a value.
    for (int col = 1; col <= kMaxCols; ++col) {
      if (!std::binary_search(distinct.begin(), distinct.end(), col) && row.Find(col)) {
        EXPECT_EQ(row.Find(col)->kind, CellKind::Empty) << col;
      }
    }
  }
}

TEST(SparseRows, RowsAnywhereAndDeletedRowsMovingUp) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  // Out of order on purpose, with both ends of the sheet and the neighbours 1024 and 1025. Each
  // cell holds its own row number, so its origin can still be read after it has moved.
  const int rows[] = {1048576, 1, 5000, 3, 1025, 1024, 2, 700000};
  for (int r : rows) s.Cells(r, 3).SetValue(static_cast<double>(r));
  // A reference to the sheet's live data, so the checks after the deletions see the current state.
  const SheetData& d = Data(s);
  EXPECT_EQ(d.rows.Count(), std::size(rows));
  EXPECT_EQ(d.CellCount(), std::size(rows));
  EXPECT_EQ(d.LastRow(), 1048576);
  std::vector<int> order;
  d.rows.ForEach([&](int r, const Row&) { order.push_back(r); });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 1024, 1025, 5000, 700000, 1048576}));
  for (int r : rows) EXPECT_EQ(s.Cells(r, 3).Value().number, r) << r;
  EXPECT_EQ(s.Cells(4, 3).Value().kind, CellValue::Empty);
  // The text of a range of several cells comes out as that of C1, its first cell.
  EXPECT_EQ(s.Range("C1:C1048576").Text(), "1");
  EXPECT_DOUBLE_EQ(app.Sum(s.Range("C:C")), 1048576 + 1 + 5000 + 3 + 1025 + 1024 + 2 + 700000);
  // Rows 2 to 1024 go; those below move up 1023 rows.
  s.Range("A2:A1024").EntireRow().Delete();
  order.clear();
  d.rows.ForEach([&](int r, const Row&) { order.push_back(r); });
  // Rows 2, 3 and 1024 of the eight are gone. Row 1025 becomes 2, 5000 becomes 3977 and 1048576
  // becomes 1047553.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 5000 - 1023, 700000 - 1023, 1048576 - 1023}));
  EXPECT_EQ(s.Cells(2, 3).Value().number, 1025);
  EXPECT_EQ(s.Cells(1048576 - 1023, 3).Value().number, 1048576);
  EXPECT_EQ(d.LastRow(), 1048576 - 1023);
  EXPECT_EQ(d.rows.Count(), 5u);
  // A cell range deleted upwards takes the far cells along without visiting the rows between.
  s.Range("C1:D2").Delete();
  EXPECT_EQ(s.Cells(1, 3).Value().kind, CellValue::Empty);
  EXPECT_EQ(s.Cells(5000 - 1023 - 2, 3).Value().number, 5000);
  EXPECT_EQ(s.Cells(1048576 - 1023 - 2, 3).Value().number, 1048576);
  EXPECT_EQ(s.Cells(1048576 - 1023, 3).Value().kind, CellValue::Empty);
  // Moving cells may leave their old rows behind empty. The five existing rows plus three new ones
  // for the moved cells give the bound of eight.
  EXPECT_LE(d.rows.Count(), 8u);
  // Left: the row's cells right of the range move over.
  s.Cells(1, 250).SetValue("far");
  // Taller than wide, so this closes to the left by one column, and the text in column 250 arrives
  // in 249.
  s.Range("A1:A2").Delete();
  EXPECT_EQ(U(s.Cells(1, 249).Text()), "far");
  EXPECT_EQ(s.Cells(1, 250).Value().kind, CellValue::Empty);
}
