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

// The sales at A1 ("Region", "Product", "Year", "Amount" and the records).
Range WriteSales(Worksheet s) {
  const char* heads[] = {"Region", "Product", "Year", "Amount"};
  for (int c = 1; c <= 4; ++c) s.Cells(1, c).SetValue(heads[c - 1]);
  int r = 2;
  for (const Sale& x : kSales) {
    s.Cells(r, 1).SetValue(x.region);
    s.Cells(r, 2).SetValue(x.product);
    s.Cells(r, 3).SetValue(static_cast<double>(x.year));
    s.Cells(r, 4).SetValue(x.amount);
    ++r;
  }
  return s.Range(s.Cells(1, 1), s.Cells(r - 1, 4));
}

std::string Show(const CellValue& v) {
  std::ostringstream o;
  switch (v.kind) {
    case CellValue::Empty: return "";
    case CellValue::Text: return U(v.text);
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

TEST(Pivot, Explore) {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet s = book.WorkSheets()(1);
  s.SetName("Data");
  Range src = WriteSales(s);
  PivotTable pt = s.PivotTableWizard(1, src, s.Cells(3, 7), "P1", true, true, true, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt, 1);
  pt.PivotFields("Region").SetOrientation(1);
  pt.PivotFields("Year").SetOrientation(2);
  pt.PivotFields("Product").SetOrientation(3);
  pt.AddDataField(pt.PivotFields("Amount"), std::nullopt, -4157);
  std::cout << Dump(s, 1, 7, 12, 12);
  sheettest::TempDir dir;
  std::string path = dir.File("p.xlsx");
  book.SaveAs(path);
  auto csv = sheettest::LibreOfficeCsv(path, dir);
  for (auto& [k, v] : csv) std::cout << k << ":\n" << v;
  std::system(("cp " + path + " /tmp/pivot-explore.xlsx").c_str());
}

}  // namespace
