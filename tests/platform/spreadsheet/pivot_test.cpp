// Pivot tables: the computed table in the model, its definition read back by openpyxl,
// and the table LibreOffice builds from the saved cache, against sums computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

struct Sale {
  const char* region;
  const char* product;
  int year;
  double amount;
};
const Sale kSales[] = {
    {"East", "Pen", 2023, 120}, {"West", "Pen", 2023, 80},  {"East", "Ink", 2024, 45.5}, {"North", "Pen", 2024, 300},
    {"West", "Ink", 2024, 10},  {"East", "Pen", 2024, 7},   {"North", "Ink", 2023, 60},  {"West", "Pen", 2024, 99},
};
const char* const kRegions[] = {"East", "North", "West"};
const int kYears[] = {2023, 2024};

// The sales with their heading at (row, col).
Range WriteSales(Worksheet s, int row = 1, int col = 1) {
  const char* heads[] = {"Region", "Product", "Year", "Amount"};
  for (int c = 0; c < 4; ++c) s.Cells(row, col + c).SetValue(heads[c]);
  int r = row + 1;
  for (const Sale& x : kSales) {
    s.Cells(r, col).SetValue(x.region);
    s.Cells(r, col + 1).SetValue(x.product);
    s.Cells(r, col + 2).SetValue(static_cast<double>(x.year));
    s.Cells(r, col + 3).SetValue(x.amount);
    ++r;
  }
  return s.Range(s.Cells(row, col), s.Cells(r - 1, col + 3));
}

// Sum and average of the amounts of a region and year; empty texts mean every one.
std::pair<double, double> Expected(const std::string& region, int year) {
  double sum = 0;
  int n = 0;
  for (const Sale& x : kSales)
    if ((region.empty() || region == x.region) && (year == 0 || year == x.year)) {
      sum += x.amount;
      ++n;
    }
  return {sum, n ? sum / n : 0};
}

PivotTable Wizard(Worksheet on, const Range& source, const Range& dest, const AnsiString& name, bool rowGrand,
                  bool colGrand, bool saveData = true, int pageOrder = 1) {
  return on.PivotTableWizard(1, source, dest, name, rowGrand, colGrand, saveData, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, pageOrder);
}

std::string Show(const CellValue& v) {
  std::ostringstream o;
  switch (v.kind) {
    case CellValue::Empty: return "";
    case CellValue::Text: return v.unicode.empty() ? U(v.text) : v.unicode;
    default: o << v.number; return o.str();
  }
}

// The cells of an area as CSV lines.
std::string Dump(Worksheet s, int r1, int c1, int r2, int c2) {
  std::string out;
  for (int r = r1; r <= r2; ++r) {
    for (int c = c1; c <= c2; ++c) out += (c > c1 ? "," : "") + Show(s.Cells(r, c).Value());
    out += "\n";
  }
  return out;
}

using sheettest::At;
using Grid = sheettest::CsvGrid;
bool Contains(const Grid& g, const std::string& text) {
  for (const auto& row : g)
    for (const auto& c : row)
      if (c == text) return true;
  return false;
}

TEST(Pivot, EveryFunctionSummarisesTheRecordsOfEachRowAndTheGrandTotal) {
  // Amounts with a text and a blank among them: count counts both non-empty ones,
  // count of numbers only the numbers, the others ignore the text.
  struct Rec {
    const char* key;
    const char* amount;
  } recs[] = {{"a", "4"}, {"a", "-2"}, {"a", "x"}, {"b", "10"}, {"a", "7"}, {"b", ""}, {"b", "2.5"}};
  std::map<std::string, std::vector<double>> nums = {{"a", {4, -2, 7}}, {"b", {10, 2.5}}, {"", {4, -2, 7, 10, 2.5}}};
  std::map<std::string, int> nonEmpty = {{"a", 4}, {"b", 2}, {"", 6}};
  auto stat = [&](int function, const std::string& key) -> double {
    const std::vector<double>& v = nums[key];
    double n = static_cast<double>(v.size()), sum = 0, prod = 1, mn = v[0], mx = v[0];
    for (double x : v) sum += x, prod *= x, mn = std::min(mn, x), mx = std::max(mx, x);
    double ss = 0;
    for (double x : v) ss += (x - sum / n) * (x - sum / n);
    switch (function) {
      case -4157: return sum;
      case -4112: return nonEmpty[key];
      case -4106: return sum / n;
      case -4136: return mx;
      case -4139: return mn;
      case -4149: return prod;
      case -4113: return n;
      case -4155: return std::sqrt(ss / (n - 1));
      case -4156: return std::sqrt(ss / n);
      case -4164: return ss / (n - 1);
      case -4165: return ss / n;
    }
    return NAN;
  };
  const std::pair<int, const char*> functions[] = {
      {-4157, "合計"},        {-4112, "個数"},         {-4106, "平均"},     {-4136, "最大値"},
      {-4139, "最小値"},      {-4149, "積"},           {-4113, "数値の個数"}, {-4155, "標本標準偏差"},
      {-4156, "標準偏差"},    {-4164, "標本分散"},     {-4165, "分散"}};
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  s.Cells(1, 1).SetValue("Key");
  s.Cells(1, 2).SetValue("Amount");
  int r = 2;
  for (const Rec& x : recs) {
    s.Cells(r, 1).SetValue(x.key);
    s.Cells(r, 2).SetValue(x.amount);
    ++r;
  }
  Range src = s.Range(s.Cells(1, 1), s.Cells(r - 1, 2));
  int col = 4;
  for (const auto& [function, caption] : functions) {
    SCOPED_TRACE(caption);
    PivotTable pt = Wizard(s, src, s.Cells(1, col), "F" + std::to_string(function), true, true);
    pt.PivotFields("Key").SetOrientation(1);
    pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, function);
    EXPECT_EQ(U(s.Cells(1, col + 1).Text()), std::string(caption) + " / Amount");
    EXPECT_EQ(U(s.Cells(2, col).Text()), "a");
    EXPECT_EQ(U(s.Cells(4, col).Text()), "総計");
    const std::pair<int, std::string> rows[] = {{2, "a"}, {3, "b"}, {4, ""}};
    for (const auto& [row, key] : rows) {
      CellValue v = s.Cells(row, col + 1).Value();
      ASSERT_EQ(v.kind, CellValue::Number) << row;
      EXPECT_NEAR(v.number, stat(function, key), 1e-9) << row;
    }
    EXPECT_EQ(pt.PivotFields("Amount").Orientation(), 4);
    col += 3;
  }
  // Orientation 4 takes the spreadsheet's own summary: count, as the field holds a text.
  PivotTable pt = Wizard(s, src, s.Cells(10, 1), "D", false, false);
  pt.PivotFields("Amount").SetOrientation(4);
  EXPECT_EQ(U(s.Cells(10, 1).Text()), "個数 / Amount");
  EXPECT_EQ(s.Cells(11, 1).Value().number, 6);
}

TEST(Pivot, RowColumnAndPageFieldsLayOutTheTableWithOrWithoutGrandTotals) {
  struct Case {
    bool rowGrand, colGrand;
    int pageOrder;
    const char* expected;
  } cases[] = {
      {true, true, 1,
       "Product,(すべて),,,\n,,,,\n合計 / Amount,Year,,,\nRegion,2023,2024,総計,\nEast,120,52.5,172.5,\n"
       "North,60,300,360,\nWest,80,109,189,\n総計,260,461.5,721.5,\n,,,,\n"},
      {false, false, 1,
       "Product,(すべて),,,\n,,,,\n合計 / Amount,Year,,,\nRegion,2023,2024,,\nEast,120,52.5,,\n"
       "North,60,300,,\nWest,80,109,,\n,,,,\n,,,,\n"},
      {true, false, 1,
       "Product,(すべて),,,\n,,,,\n合計 / Amount,Year,,,\nRegion,2023,2024,総計,\nEast,120,52.5,172.5,\n"
       "North,60,300,360,\nWest,80,109,189,\n,,,,\n,,,,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rowGrand) + std::to_string(c.colGrand));
    Application app = Application::Create();
    app.Workbooks().Add();
    Worksheet s = app.ActiveSheet();
    Range src = WriteSales(s, 1, 10);
    // Destination at row 3: the page field takes row 1, one row is left blank.
    PivotTable pt = Wizard(s, src, s.Cells(3, 1), "P", c.rowGrand, c.colGrand, true, c.pageOrder);
    pt.PivotFields("Region").SetOrientation(1);
    pt.PivotFields("Year").SetOrientation(2);
    pt.PivotFields("Product").SetOrientation(3);
    pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
    EXPECT_EQ(Dump(s, 1, 1, 9, 5), c.expected);
    EXPECT_EQ(pt.TableRange1().Address(), c.colGrand || c.rowGrand ? (c.colGrand ? "$A$3:$D$8" : "$A$3:$D$7") : "$A$3:$C$7");
  }
  // A second data field puts the data fields on the columns, inside each year; moving
  // a field re-lays the table and clears what it no longer covers.
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  Range src = WriteSales(s, 1, 10);
  PivotTable pt = Wizard(s, src, s.Cells(1, 1), "P", true, true);
  pt.PivotFields("Region").SetOrientation(1);
  pt.PivotFields("Year").SetOrientation(2);
  pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
  pt.AddDataField(pt.PivotFields("Amount"), J("平均額"), -4106);
  EXPECT_EQ(Dump(s, 1, 1, 7, 7),
            ",Year,データ,,,,\n"
            ",2023,,2024,,合計 / Amount の合計,平均額 の合計\n"
            "Region,合計 / Amount,平均額,合計 / Amount,平均額,,\n"
            "East,120,120,52.5,26.25,172.5,57.5\n"
            "North,60,60,300,300,360,180\n"
            "West,80,80,109,54.5,189,63\n"
            "総計,260,86.6667,461.5,92.3,721.5,90.1875\n");
  pt.PivotFields("Year").SetOrientation(0);
  pt.PivotFields("Region").SetOrientation(2);
  EXPECT_EQ(pt.PivotFields("Region").Orientation(), 2);
  EXPECT_EQ(pt.PivotFields("Year").Orientation(), 0);
  EXPECT_EQ(Dump(s, 1, 1, 4, 9),
            ",Region,データ,,,,,,\n"
            ",East,,North,,West,,合計 / Amount の合計,平均額 の合計\n"
            ",合計 / Amount,平均額,合計 / Amount,平均額,合計 / Amount,平均額,,\n"
            ",172.5,57.5,360,180,189,63,721.5,90.1875\n");
  EXPECT_EQ(Dump(s, 5, 1, 8, 7), ",,,,,,\n,,,,,,\n,,,,,,\n,,,,,,\n");
}

TEST(Pivot, RefusesWhatTheSpreadsheetRefuses) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  Range src = WriteSales(s);
  auto fails = [](auto f, const char* needle) {
    try {
      f();
      ADD_FAILURE() << "no failure: " << needle;
    } catch (const ESheetError& e) {
      EXPECT_NE(std::string(e.what()).find(needle), std::string::npos) << e.what();
    }
  };
  fails([&] { s.PivotTableWizard(2, src, s.Cells(1, 8), "X", true, true, true, {}, {}, {}, {}, {}, 1); }, "source type");
  fails([&] { Wizard(s, s.Range("A1:D1"), s.Cells(1, 8), "X", true, true); }, "no records");
  fails([&] { Wizard(s, s.Range("A1:E9"), s.Cells(1, 8), "X", true, true); }, "heading is empty");
  fails([&] { s.PivotTables("P"); }, "no pivot table");
  PivotTable pt = Wizard(s, src, s.Cells(1, 8), "P", true, true);
  fails([&] { Wizard(s, src, s.Cells(20, 8), "p", true, true); }, "already has");
  fails([&] { pt.PivotFields("Nothing"); }, "no field");
  fails([&] { pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, 0); }, "not a summary function");
  fails([&] { pt.AddDataField(pt.PivotFields("Amount"), AnsiString("Region"), -4157); }, "already taken");
  fails([&] { pt.PivotFields("Region").SetOrientation(5); }, "not 0 to 4");
  fails([&] { pt.Format(22); }, "not a pivot table format");
  EXPECT_EQ(s.PivotTables("p").Name(), "P");
  // A table never covers its source: refused at once, or when a page field would put
  // its row on the source's last row, with the fields and cells left as they were.
  fails([&] { Wizard(s, src, s.Cells(5, 2), "In", true, true); }, "cover its own source");
  PivotTable below = Wizard(s, src, s.Cells(11, 1), "Below", true, true);
  below.PivotFields("Region").SetOrientation(1);
  below.AddDataField(below.PivotFields("Amount"), std::nullopt, -4157);
  fails([&] { below.PivotFields("Product").SetOrientation(3); }, "cover its own source");
  EXPECT_EQ(below.PivotFields("Product").Orientation(), 0);
  EXPECT_EQ(U(s.Cells(9, 1).Text()), "West");
  EXPECT_EQ(s.Cells(12, 2).Value().number, 172.5);
  EXPECT_EQ(below.TableRange1().Address(), "$A$11:$B$15");
  // Repeated headings are numbered; the wizard takes the default name when given none.
  s.Cells(1, 2).SetValue("region");
  PivotTable second = Wizard(s, src, s.Cells(30, 8), "", true, true);
  EXPECT_EQ(U(second.Name()), "ピボットテーブル1");
  EXPECT_EQ(second.PivotFields("region2").Name(), "region2");
}

TEST(Pivot, FormatsStyleTheTableAndSurviveARelayout) {
  Application app = Application::Create();
  app.Workbooks().Add();
  Worksheet s = app.ActiveSheet();
  Range src = WriteSales(s, 1, 10);
  PivotTable pt = Wizard(s, src, s.Cells(1, 1), "P", true, true);
  pt.PivotFields("Region").SetOrientation(1);
  pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
  pt.Format(20);  // classic: grey heading, bold grand total, framed
  EXPECT_EQ(s.Cells(1, 1).Interior().ColorIndex(), 15);
  EXPECT_TRUE(s.Cells(5, 1).Font().Bold());
  EXPECT_EQ(s.Cells(5, 1).Borders(8).LineStyle(), 1);
  pt.PivotFields("Year").SetOrientation(2);
  EXPECT_EQ(s.Cells(2, 2).Interior().ColorIndex(), 15);  // the new heading row is styled too
  EXPECT_EQ(s.Cells(6, 1).Interior().ColorIndex(), -4142);
  EXPECT_TRUE(s.Cells(6, 1).Font().Bold());
  pt.Format(21);  // none
  EXPECT_EQ(s.Cells(1, 1).Interior().ColorIndex(), -4142);
  EXPECT_FALSE(s.Cells(6, 1).Font().Bold());
  for (int f = 0; f <= 19; ++f) EXPECT_NO_THROW(pt.Format(f)) << f;
}

// openpyxl: the fields and their axes, the data fields with their functions, the cache
// with its source and records. LibreOffice: the table it builds from the saved cache.
const char* const kDefinition = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    for p in ws._pivots:
        print(f"{ws.title}:name\t{p.name}")
        print(f"{ws.title}:location\t{p.location.ref}")
        print(f"{ws.title}:axes\t" + ",".join(str(f.axis) for f in p.pivotFields))
        print(f"{ws.title}:rows\t" + ",".join(str(f.x) for f in p.rowFields))
        print(f"{ws.title}:cols\t" + ",".join(str(f.x) for f in p.colFields))
        print(f"{ws.title}:pages\t" + ",".join(str(f.fld) for f in p.pageFields))
        print(f"{ws.title}:data\t" + ",".join(f"{d.name}|{d.fld}|{d.subtotal}" for d in p.dataFields))
        print(f"{ws.title}:grand\t{p.rowGrandTotals},{p.colGrandTotals}")
        c = p.cache
        print(f"{ws.title}:cache\t" + ",".join(f.name for f in c.cacheFields))
        print(f"{ws.title}:source\t{c.cacheSource.worksheetSource.sheet}!{c.cacheSource.worksheetSource.ref}")
        print(f"{ws.title}:records\t{c.recordCount},{len(c.records.r) if c.records else 'none'}")
)PY";

TEST(Pivot, SavedTableReadsBackInOpenpyxlAndLibreOfficeBuildsTheSameNumbers) {
  struct Case {
    bool ownSheet, grand, saveData;
  } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ownSheet) + std::to_string(c.grand) + std::to_string(c.saveData));
    Application app = Application::Create();
    Workbook book = app.Workbooks().Add();
    Worksheet data = book.WorkSheets()(1);
    data.SetName(J("売上"));
    Range src = WriteSales(data);
    Worksheet at = data;
    int destCol = 7;
    if (c.ownSheet) {
      at = book.WorkSheets().Add(data);
      at.SetName(J("集計表"));
      destCol = 2;
    }
    PivotTable pt = Wizard(at, src, at.Cells(3, destCol), J("ピボットテーブル1"), c.grand, c.grand, c.saveData);
    pt.PivotFields("Region").SetOrientation(1);
    pt.PivotFields("Year").SetOrientation(2);
    pt.PivotFields("Product").SetOrientation(3);
    pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
    if (!c.ownSheet) pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4106);
    sheettest::TempDir dir;
    const std::string path = dir.File("pivot.xlsx");
    book.SaveAs(path);

    const std::string sheet = c.ownSheet ? "集計表" : "売上";
    auto def = sheettest::ReadPairs(sheettest::RunPython(kDefinition, path));
    EXPECT_EQ(def[sheet + ":name"], "ピボットテーブル1");
    EXPECT_EQ(def[sheet + ":axes"], "axisRow,axisPage,axisCol,None");
    EXPECT_EQ(def[sheet + ":rows"], "0");
    EXPECT_EQ(def[sheet + ":cols"], c.ownSheet ? "2" : "2,-2");
    EXPECT_EQ(def[sheet + ":pages"], "1");
    EXPECT_EQ(def[sheet + ":data"], c.ownSheet ? "合計 / Amount|3|sum" : "合計 / Amount|3|sum,平均 / Amount|3|average");
    EXPECT_EQ(def[sheet + ":grand"], c.grand ? "True,True" : "False,False");
    EXPECT_EQ(def[sheet + ":cache"], "Region,Product,Year,Amount");
    EXPECT_EQ(def[sheet + ":source"], "売上!A1:D9");
    EXPECT_EQ(def[sheet + ":records"], c.saveData ? "8,8" : "None,none");
    EXPECT_EQ(def.count("Sheet2:name") + def.count((c.ownSheet ? "売上" : "集計表") + std::string(":name")), 0u);

    // LibreOffice rebuilds the table from the cache source: find each region's row and
    // each year's column by their labels and check the sums.
    auto csv = sheettest::LibreOfficeCsv(path, dir);
    Grid g = sheettest::ParseCsv(csv[sheet]);
    const size_t left = static_cast<size_t>(destCol - 1);
    size_t head = 0;
    while (head < g.size() && At(g, head, left) != "Region") ++head;
    ASSERT_LT(head, g.size()) << csv[sheet];
    // With two data fields the years stand one row higher, each over its two columns.
    const size_t yearRow = c.ownSheet ? head : head - 1;
    std::map<int, size_t> yearCol;
    for (size_t col = left + 1; col < g[yearRow].size(); ++col)
      for (int y : kYears)
        if (At(g, yearRow, col) == std::to_string(y)) yearCol[y] = col;
    ASSERT_EQ(yearCol.size(), 2u) << csv[sheet];
    for (size_t i = 0; i < 3; ++i) {
      const size_t row = head + 1 + i;
      ASSERT_EQ(At(g, row, left), kRegions[i]) << csv[sheet];
      for (int y : kYears) {
        auto [sum, avg] = Expected(kRegions[i], y);
        EXPECT_NEAR(std::stod(At(g, row, yearCol[y])), sum, 1e-9) << kRegions[i] << y;
        if (!c.ownSheet) {
          EXPECT_NEAR(std::stod(At(g, row, yearCol[y] + 1)), avg, 1e-9) << kRegions[i] << y;
        }
      }
    }
    EXPECT_EQ(At(g, head - (c.ownSheet ? 3 : 4), left), "Product") << csv[sheet];
    EXPECT_EQ(Contains(g, "Total Result"), c.grand) << csv[sheet];
    if (c.grand) {
      const size_t total = head + 4;
      ASSERT_EQ(At(g, total, left), "Total Result") << csv[sheet];
      for (int y : kYears) EXPECT_NEAR(std::stod(At(g, total, yearCol[y])), Expected("", y).first, 1e-9) << y;
    }
    // Our own cells agree with LibreOffice's wherever ours hold a number.
    const Range t = pt.TableRange1();
    for (int r = t.Row(); r < t.Row() + t.RowCount(); ++r)
      for (int col = t.Column(); col < t.Column() + t.ColumnCount(); ++col) {
        CellValue v = at.Cells(r, col).Value();
        if (v.kind != CellValue::Number) continue;
        EXPECT_NEAR(std::stod(At(g, static_cast<size_t>(r - 1), static_cast<size_t>(col - 1))), v.number, 1e-9)
            << r << "," << col;
      }
  }
}

TEST(Pivot, CopiedSheetKeepsTheCellsAndATableWithoutItsSourceIsNotWritten) {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet data = book.WorkSheets()(1);
  Range src = WriteSales(data);
  Worksheet at = book.WorkSheets().Add(data);
  at.SetName("Pivot");
  PivotTable pt = Wizard(at, src, at.Cells(1, 1), "P", true, true);
  pt.PivotFields("Region").SetOrientation(1);
  pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
  at.Copy(at);
  ASSERT_EQ(book.WorkSheets().Count(), 3);
  Worksheet copy = book.WorkSheets()(3);
  EXPECT_EQ(copy.Cells(2, 2).Value().number, Expected("East", 0).first);
  EXPECT_THROW(copy.PivotTables("P"), ESheetError);
  sheettest::TempDir dir;
  book.SaveAs(dir.File("a.xlsx"));
  auto def = sheettest::ReadPairs(sheettest::RunPython(kDefinition, dir.File("a.xlsx")));
  EXPECT_EQ(def["Pivot:name"], "P");
  EXPECT_EQ(def.count(U(copy.Name()) + ":name"), 0u);
  data.Delete();
  book.SaveAs(dir.File("b.xlsx"));
  def = sheettest::ReadPairs(sheettest::RunPython(kDefinition, dir.File("b.xlsx")));
  EXPECT_EQ(def.count("Pivot:name"), 0u);
  EXPECT_EQ(at.Cells(2, 2).Value().number, Expected("East", 0).first);
}


// Two row fields: the outer label once per group, no subtotals; LibreOffice lays the
// rebuilt table out cell for cell the same (with its own total caption).
TEST(Pivot, TwoRowFieldsShowTheOuterLabelOncePerGroupAsLibreOfficeDoes) {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet s = book.WorkSheets()(1);
  Range src = WriteSales(s, 1, 10);
  PivotTable pt = Wizard(s, src, s.Cells(1, 1), "P", true, true);
  pt.PivotFields("Region").SetOrientation(1);
  pt.PivotFields("Product").SetOrientation(1);
  pt.PivotFields("Year").SetOrientation(2);
  pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
  const std::string ours = Dump(s, 1, 1, 9, 5);
  EXPECT_EQ(ours,
            "合計 / Amount,,Year,,\nRegion,Product,2023,2024,総計\nEast,Ink,,45.5,45.5\n,Pen,120,7,127\n"
            "North,Ink,60,,60\n,Pen,,300,300\nWest,Ink,,10,10\n,Pen,80,99,179\n総計,,260,461.5,721.5\n");
  sheettest::TempDir dir;
  book.SaveAs(dir.File("p.xlsx"));
  auto csv = sheettest::LibreOfficeCsv(dir.File("p.xlsx"), dir);
  Grid lo = sheettest::ParseCsv(csv.begin()->second);
  std::string shown;
  for (size_t r = 0; r < 9; ++r)
    for (size_t c = 0; c < 5; ++c) {
      std::string v = At(lo, r, c);
      shown += (v == "Total Result" ? "総計" : v) + (c == 4 ? "\n" : ",");
    }
  EXPECT_EQ(shown, ours);
}


// Dates, blanks and texts as items, a field with a text counted by default: openpyxl
// reads the cache's kinds of values, LibreOffice builds the same counts in the same cells.
TEST(Pivot, DatesBlanksAndTextsAreItemsOfTheirOwn) {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet s = book.WorkSheets()(1);
  const char* rows[][3] = {{"Day", "Who", "Amount"}, {"2024/01/05", "a", "10"}, {"2024/01/05", "", "n/a"},
                           {"2023/12/31", "b", "5"}, {"2024/01/05 10:30", "a", "1.5"}, {"", "b", "2"}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 3; ++c) s.Cells(r + 1, c + 10).SetValue(rows[r][c]);
  PivotTable pt = Wizard(s, s.Range("J1:L6"), s.Cells(1, 1), "P", true, true);
  pt.PivotFields("Day").SetOrientation(1);
  pt.PivotFields("Who").SetOrientation(2);
  pt.PivotFields("Amount").SetOrientation(4);
  EXPECT_EQ(Dump(s, 1, 1, 7, 5),
            "個数 / Amount,Who,,,\nDay,a,b,(空白),総計\n45291,,1,,1\n45296,1,,1,2\n45296.4,1,,,1\n(空白),,1,,1\n"
            "総計,2,2,1,5\n");
  EXPECT_EQ(U(s.Cells(3, 1).Text()), "2023/12/31");
  sheettest::TempDir dir;
  book.SaveAs(dir.File("p.xlsx"));
  auto def = sheettest::ReadPairs(sheettest::RunPython(kDefinition, dir.File("p.xlsx")));
  EXPECT_EQ(def["Sheet1:data"], "個数 / Amount|2|count");
  EXPECT_EQ(def["Sheet1:records"], "5,5");
  Grid lo = sheettest::ParseCsv(sheettest::LibreOfficeCsv(dir.File("p.xlsx"), dir).begin()->second);
  EXPECT_EQ(At(lo, 5, 0), "(empty)");
  for (int r = 3; r <= 7; ++r)
    for (int c = 2; c <= 5; ++c) EXPECT_EQ(At(lo, r - 1, c - 1), Show(s.Cells(r, c).Value())) << r << "," << c;
}

const char* const kUnicodeReader = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
p = ws._pivots[0]
for f in p.cache.cacheFields:
    print(f"cache:{f.name}\t" + "|".join(x.v for x in f.sharedItems._fields if type(x).__name__ == "Text"))
print("data\t" + ",".join(d.name for d in p.dataFields))
for row in ws.iter_rows(max_col=4):
    for c in row:
        if c.value is not None: print(f"{c.coordinate}\t{c.value}")
)PY";

// Texts CP932 cannot hold in the field names, the row, column and page items: the
// cache and the drawn cells keep them, items apart only in such characters stay apart
// (ASCII case still folds), and LibreOffice's refreshed table shows the same sums.
TEST(Pivot, TextsOutsideTheCodePageKeepTheirCharactersInTheCacheAndTheCells) {
  struct Record {
    const char *region, *kind, *shop;
    double amount;
  } const records[] = {{"x€", "Ünï", "店𠀋", 10}, {"x😀", "Ünï", "A", 20},   {"X€", "한국", "A", 5},
                       {"𠀋", "한국", "店𠀋", 7}, {"café", "Ünï", "A", 1.5}, {"x€", "한국", "A", 100},
                       {"日本", "Ünï", "A", 3}};
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet s = book.WorkSheets()(1);
  const char* heads[] = {"Région €", "Kind 😀", "Shop", "Betrag €"};
  for (int c = 0; c < 4; ++c) s.Cells(1, 10 + c).SetValueUtf8(heads[c]);
  int r = 2;
  for (const Record& x : records) {
    s.Cells(r, 10).SetValueUtf8(x.region);
    s.Cells(r, 11).SetValueUtf8(x.kind);
    s.Cells(r, 12).SetValueUtf8(x.shop);
    s.Cells(r++, 13).SetValue(x.amount);
  }
  PivotTable pt = Wizard(s, s.Range("J1:M8"), s.Cells(1, 1), "P", true, true);
  // Fields are found by their CP932 form too, as Name gives it.
  EXPECT_EQ(U(pt.PivotFields(J("Région €")).Name()), "R?gion ?");
  pt.PivotFields(J("Région €")).SetOrientation(1);
  pt.PivotFields(J("Kind 😀")).SetOrientation(2);
  pt.PivotFields("Shop").SetOrientation(3);
  pt.AddDataField(pt.PivotFields(J("Betrag €")), std::nullopt, -4157);
  const std::string ours = Dump(s, 1, 1, 10, 4);
  EXPECT_EQ(ours,
            "Shop,(すべて),,\n,,,\n合計 / Betrag €,Kind 😀,,\nRégion €,한국,Ünï,総計\n𠀋,7,,7\ncafé,,1.5,1.5\n"
            "x€,105,10,115\nx😀,,20,20\n日本,,3,3\n総計,112,34.5,146.5\n");

  sheettest::TempDir dir;
  const std::string path = dir.File("u.xlsx");
  book.SaveAs(path);
  auto def = sheettest::ReadPairs(sheettest::RunPython(kUnicodeReader, path));
  EXPECT_EQ(def["cache:Région €"], "x€|x😀|𠀋|café|日本");
  EXPECT_EQ(def["cache:Kind 😀"], "Ünï|한국");
  EXPECT_EQ(def["cache:Shop"], "店𠀋|A");
  EXPECT_EQ(def["data"], "合計 / Betrag €");
  EXPECT_EQ(def["A4"], "Région €");
  EXPECT_EQ(def["A8"], "x😀");
  EXPECT_EQ(def["C4"], "Ünï");

  // LibreOffice refreshes the table from the source and lays it out cell for cell the
  // same (with its own captions of all items and the total).
  Grid lo = sheettest::ParseCsv(sheettest::LibreOfficeCsv(path, dir).begin()->second);
  std::string shown;
  for (size_t row = 0; row < 10; ++row)
    for (size_t c = 0; c < 4; ++c) {
      const std::string v = At(lo, row, c);
      shown += (v == "Total Result" ? "総計" : v == "- all -" ? "(すべて)" : v) + (c == 3 ? "\n" : ",");
    }
  EXPECT_EQ(shown, ours);
}

}  // namespace
