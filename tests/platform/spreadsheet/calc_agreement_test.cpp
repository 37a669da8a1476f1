// Typed input and displayed texts held against LibreOffice Calc: each table is checked in
// the model and then given to one LibreOffice conversion. Where Calc reads or shows a case
// differently, the table says what Calc makes of it and why ours differs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/TypedInput.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

struct Book {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet sheet = app.ActiveSheet();
};

constexpr double kText = NAN;  // a case that stays text

struct Typed {
  const char* typed;  // UTF-8
  CellValue::Kind kind;
  double number;      // dates without a year: in 2004
  const char* shown;  // Text under the format the input gives the cell
  const char* calc;   // null: Calc makes the same value; else what it makes ("text" or a number)
};

// Dates typed without a year are checked in 2004 (the typing year set by the test) and
// held against Calc in the current year.
const Typed kTyped[] = {
    {"123", CellValue::Number, 123, "123", nullptr},
    {"-12.5", CellValue::Number, -12.5, "-12.5", nullptr},
    {"+5", CellValue::Number, 5, "5", nullptr},
    {"1,234,567", CellValue::Number, 1234567, "1234567", nullptr},
    {"1.5E3", CellValue::Number, 1500, "1.50E+03", nullptr},
    {"1e3", CellValue::Number, 1000, "1.00E+03", nullptr},
    {"1E-3", CellValue::Number, 0.001, "1.00E-03", nullptr},
    {"12 %", CellValue::Number, 0.12, "12%", nullptr},
    {"-5%", CellValue::Number, -0.05, "-5%", nullptr},
    {"(5)", CellValue::Number, -5, "-5", nullptr},
    {"5-", CellValue::Number, -5, "-5", nullptr},
    {"(1,234)", CellValue::Number, -1234, "-1234", nullptr},
    {"1,234-", CellValue::Number, -1234, "-1234", nullptr},
    {"１２３", CellValue::Number, 123, "123", nullptr},
    {"１，２３４", CellValue::Number, 1234, "1234", nullptr},
    {"－１．５", CellValue::Number, -1.5, "-1.5", nullptr},
    {"￥1,234", CellValue::Number, 1234, "\\1,234", nullptr},
    {"￥１，２３４", CellValue::Number, 1234, "\\1,234", nullptr},
    {"-￥1,234", CellValue::Number, -1234, "\\-1,234", nullptr},
    {"1 1/2", CellValue::Number, 1.5, "1 1/2", nullptr},
    {"-1 1/2", CellValue::Number, -1.5, "-1 1/2", nullptr},
    {"0 1/2", CellValue::Number, 0.5, " 1/2", nullptr},
    // Calc gives every typed fraction "# ?/?", which shows 10 1/9; ours keeps two places.
    {"10 1/16", CellValue::Number, 10.0625, "10  1/16", nullptr},
    {"1 1/0", CellValue::Text, kText, "1 1/0", nullptr},
    {"25:30", CellValue::Date, 1.0625, "25:30", nullptr},
    {"25:30:15", CellValue::Date, 1.0626736111111111, "25:30:15", nullptr},
    {"1000:00", CellValue::Date, 41.666666666666664, "1000:00", nullptr},
    {"11:22:33", CellValue::Date, 0.47399305555555554, "11:22:33", nullptr},
    {"1:2", CellValue::Date, 0.043055555555555555, "1:02", nullptr},
    {"12:30:45.5", CellValue::Date, 0.52135995370370374, "12:30:46", nullptr},
    {"2004/12/31", CellValue::Date, 38352, "2004/12/31", nullptr},
    {"2004/1/2", CellValue::Date, 37988, "2004/1/2", nullptr},
    {"2004-12-31", CellValue::Date, 38352, "2004/12/31", nullptr},
    {"04/12/31", CellValue::Date, 38352, "2004/12/31", nullptr},
    // Years of one or two digits fall in 1930 to 2029, as in Calc.
    {"1/2/3", CellValue::Date, 36925, "2001/2/3", nullptr},
    {"01-2-3", CellValue::Date, 36925, "2001/2/3", nullptr},
    {"9/12/31", CellValue::Date, 40178, "2009/12/31", nullptr},
    {"29/2/3", CellValue::Date, 47152, "2029/2/3", nullptr},
    {"30/2/3", CellValue::Date, 10992, "1930/2/3", nullptr},
    {"0/1/2", CellValue::Date, 36527, "2000/1/2", nullptr},
    {"4/2/29", CellValue::Date, 38046, "2004/2/29", nullptr},
    {"5/2/29", CellValue::Text, kText, "5/2/29", nullptr},
    {"1/13/3", CellValue::Text, kText, "1/13/3", nullptr},
    {"1/2/3 4:05", CellValue::Date, 36925.170138888889, "2001/2/3 4:05", nullptr},
    // Calc takes three year digits as the year itself, before the 1900 system; text here.
    {"100/1/2", CellValue::Text, kText, "100/1/2", "-657435"},
    // Calc takes dots between the parts of a date too; typed dates use "/" or "-" here.
    {"1.2.3", CellValue::Text, kText, "1.2.3", "36925"},
    {"2004/12/31 11:22", CellValue::Date, 38352.473611111112, "2004/12/31 11:22", nullptr},
    {"12/31", CellValue::Date, 38352, "12月31日", nullptr},
    {"12-31", CellValue::Date, 38352, "12月31日", nullptr},
    {" 1/2", CellValue::Date, 37988, "1月2日", nullptr},
    {"１２/３１", CellValue::Date, 38352, "12月31日", nullptr},
    {"2004年12月31日", CellValue::Date, 38352, "2004年12月31日", nullptr},
    {"２００４年１２月３１日", CellValue::Date, 38352, "2004年12月31日", nullptr},
    {"12月31日", CellValue::Date, 38352, "12月31日", nullptr},
    {"2004年1月2日 10:00", CellValue::Date, 37988.416666666664, "2004/1/2 10:00", nullptr},
    {"2024-02-29", CellValue::Date, 45351, "2024/2/29", nullptr},
    // The 1900 system: serial 1 is 1900-01-01 and 60 the 1900-02-29 it counts; Calc counts
    // days from 1899-12-30, one more before March 1900, and has no 1900-02-29.
    {"1900/1/1", CellValue::Date, 1, "1900/1/1", "2"},
    {"1900/2/28", CellValue::Date, 59, "1900/2/28", "60"},
    {"1900/2/29", CellValue::Date, 60, "1900/2/29", "text"},
    {"1900/3/1", CellValue::Date, 61, "1900/3/1", nullptr},
    {"1899/12/31", CellValue::Text, kText, "1899/12/31", "1"},  // before the 1900 system
    {"2023/02/29", CellValue::Text, kText, "2023/02/29", nullptr},
    {"13/1", CellValue::Text, kText, "13/1", nullptr},
    {"2004/12", CellValue::Text, kText, "2004/12", nullptr},
    {"12/31/2004", CellValue::Text, kText, "12/31/2004", nullptr},
    {"12:30 PM", CellValue::Text, kText, "12:30 PM", nullptr},
    // Calc rolls hours past 23 after a date over to the next day and takes a minus before
    // a time; both stay text here, as a date and time of day or a time are typed.
    {"2004/12/31 25:00", CellValue::Text, kText, "2004/12/31 25:00", "38353.041666666664"},
    {"-1:30", CellValue::Text, kText, "-1:30", "-0.0625"},
    {"1234567890123456", CellValue::Text, kText, "1234567890123456", "1234567890123456"},  // past 15 digits: text
    {"1e400", CellValue::Text, kText, "1e400", "1.7976931348623157e308"},  // past the double range
    // The yen sign of CP932 (0x5C) is the currency sign typed on a Japanese keyboard; Calc's
    // Japanese currency sign is the full-width one only, and the file test types U+00A5.
    {"\\1,234", CellValue::Number, 1234, "\\1,234", "text"},
    {"$5", CellValue::Text, kText, "$5", nullptr},
    // A leading apostrophe marks a text when typed; Calc's text import keeps it as a character.
    {"'00123", CellValue::Text, kText, "00123", "text"},
    {"TRUE", CellValue::Boolean, 1, "TRUE", nullptr},
    // A value never becomes a formula; Calc's import makes one (the sum of the first two rows).
    {"=sum(A1:A2)", CellValue::Text, kText, "=sum(A1:A2)", "110.5"},
    {"1,23", CellValue::Text, kText, "1,23", nullptr},
    {"12abc", CellValue::Text, kText, "12abc", nullptr},
    {"東京", CellValue::Text, kText, "東京", nullptr},
};

}  // namespace

TEST(TypedInput, AsAJapaneseSpreadsheetReadsIt) {
  SetTypingYear(2004);
  Book b;
  int row = 1;
  for (const Typed& c : kTyped) {
    SCOPED_TRACE(c.typed);
    Range cell = b.sheet.Cells(row++, 1);
    cell.SetValue(J(c.typed));
    CellValue v = cell.Value();
    EXPECT_EQ(v.kind, c.kind);
    if (c.kind == CellValue::Number || c.kind == CellValue::Date) {
      EXPECT_NEAR(v.number, c.number, 1e-9);
    }
    if (c.kind == CellValue::Text) {
      std::string t = c.typed[0] == '\'' ? c.typed + 1 : c.typed;
      EXPECT_EQ(U(v.text), t);
    }
    EXPECT_EQ(U(cell.Text()), c.shown);
  }
  SetTypingYear(0);
}

TEST(TypedInput, HeldAgainstCalcInTheJapaneseLocale) {
  // Calc's text import with the Japanese locale and special numbers detected reads each
  // line as Calc reads a typed entry; the result is read from the workbook it writes.
  sheettest::TempDir dir;
  const std::string input = dir.File("typed.txt");
  {
    std::ofstream out(input);
    for (const Typed& c : kTyped) out << c.typed << "\n";
  }
  const std::string xlsx =
      sheettest::LibreOfficeConvert(input, "xlsx", "Text - txt - csv (StarCalc):9,0,76,1,,1041,false,true", dir);
  ASSERT_FALSE(xlsx.empty());
  const std::string reader = R"PY(import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sheet = z.read('xl/worksheets/sheet1.xml').decode()
for m in re.finditer(r'<c r="A(\d+)"([^>]*?)(?:/>|>(.*?)</c>)', sheet):
    row, attrs, body = m.group(1), m.group(2), m.group(3) or ''
    t = re.search(r't="(\w+)"', attrs)
    v = re.search(r'<v>(.*?)</v>', body)
    kind = t.group(1) if t else 'n'
    print(row + '\t' + ('text' if kind in ('s', 'str', 'inlineStr') else v.group(1) if v else ''))
)PY";
  auto calc = sheettest::ReadPairs(sheettest::RunPython(reader, xlsx));
  SetTypingYear(0);  // dates without a year fall in the current year on both sides
  int row = 1;
  for (const Typed& c : kTyped) {
    SCOPED_TRACE(c.typed);
    AnsiString fmt;
    const CellValue ours = ParseTyped(J(c.typed), fmt);
    const std::string got = calc[std::to_string(row++)];
    const std::string want = c.calc ? c.calc : ours.kind == CellValue::Text ? "text" : "";
    if (want == "text" || got == "text") {
      EXPECT_EQ(got, want);
      continue;
    }
    const double expected = want.empty() ? ours.number : std::strtod(want.c_str(), nullptr);
    EXPECT_NEAR(std::strtod(got.c_str(), nullptr), expected, 1e-9 * std::max(1.0, std::fabs(expected))) << got;
  }
}

namespace {

struct Shown {
  const char* format;  // UTF-8 of the CP932 format text
  double value;
  const char* shown;
  const char* calc;  // null: Calc shows the same; else what it shows
};

const Shown kShown[] = {
    // Conditions choose the section; a section standing for negatives drops the sign.
    {"[<0]\"neg \"0;0", -5, "neg 5", nullptr},
    {"[<0]\"neg \"0;0", 5, "5", nullptr},
    {"[<0]\"neg \"0;\"pos \"0", 0, "pos 0", nullptr},
    {"[>=1000]#,##0,\"K\";0", 1500, "2K", nullptr},
    {"[>=1000]#,##0,\"K\";0", 999, "999", nullptr},
    {"[>=1000]#,##0,\"K\";0", -1500, "1500", nullptr},
    {"[>=1000]#,##0,\"K\";[<0]\"m\"0;\"z\"0", 1500, "2K", nullptr},
    {"[>=1000]#,##0,\"K\";[<0]\"m\"0;\"z\"0", -5, "m5", nullptr},
    {"[>=1000]#,##0,\"K\";[<0]\"m\"0;\"z\"0", 5, "z5", nullptr},
    {"[=0]\"zero\";0.0", 0, "zero", nullptr},
    {"[=0]\"zero\";0.0", 2.25, "2.3", nullptr},
    {"[=0]\"zero\";[<0]\"n\"0.0;0.0", -2.25, "n2.3", nullptr},
    {"[>100]\"big\";[<-100]\"small\"", -200, "small", nullptr},
    {"[>100]\"big\";[<-100]\"small\"", 5, "5", nullptr},
    {"[赤][<=100]0;[青][>100]0", -5, "-5", nullptr},
    {"[赤][<=100]0;[青][>100]0", 150, "150", nullptr},
    // Fractions.
    {"# ?/?", 1.5, "1 1/2", nullptr},
    {"# ?/?", 0.5, " 1/2", nullptr},
    {"# ?/?", 5, "5    ", nullptr},
    {"# ?/?", 0, "0    ", nullptr},
    {"# ?/?", -1.25, "-1 1/4", nullptr},
    {"# ?/?", 10.0625, "10 1/9", nullptr},
    {"# ?/?", 3.99, "4    ", nullptr},
    {"?/?", 1.5, "3/2", nullptr},
    {"?/?", 5, "5/1", nullptr},
    {"?/?", -1.25, "-5/4", nullptr},
    {"?/?", 0.3333333, "1/3", nullptr},
    {"# ?/4", 1.5, "1 2/4", nullptr},
    {"# ?/4", 1.3, "1 1/4", nullptr},
    {"# ?/4", 0.1, "0   ", nullptr},
    {"# ?/4", -2.75, "-2 3/4", nullptr},
    {"# ?/8", 0.96, "1   ", nullptr},
    {"# ?\?/?\?", 3.14159, "3 14/99", nullptr},
    {"# ?\?/?\?", 0.5, "  1/2 ", nullptr},
    {"# ?\?/?\?", 10.0625, "10  1/16", nullptr},
    {"# ?\?/?\?", 7, "7      ", nullptr},
    {"0 ?/?", 0.5, "0 1/2", nullptr},
    // Scaling commas, also after the decimals.
    {"0.0,,\"M\"", 1234567, "1.2M", nullptr},
    {"0.0,,\"M\"", -2500000, "-2.5M", nullptr},
    {"#,##0.0,", 1234567, "1,234.6", nullptr},
    {"0.00,", 1234, "1.23", nullptr},
    {"#,##0,", 1234567, "1,235", nullptr},
    // Engineering notation.
    {"##0.0E+0", 12345, "12.3E+3", nullptr},
    {"##0.0E+0", 0.001234, "1.2E-3", nullptr},
    {"##0.0E+0", 1234567, "1.2E+6", nullptr},
    {"##0.0E+0", 1, "1.0E+0", nullptr},
    {"##0.0E+0", 0, "0.0E+0", nullptr},
    {"##0.0E+0", -12345, "-12.3E+3", nullptr},
    {"##0.0E+0", 999.96, "1.0E+3", nullptr},
    {"##0.00E+00", 12345, "12.35E+03", nullptr},
    {"#0.0E+0", 123456, "12.3E+4", nullptr},
    {"0.00E+00", 12345, "1.23E+04", nullptr},
    // Kanji and full-width numerals.
    {"[DBNum1][$-411]General", 1234, "一千二百三十四", nullptr},
    {"[DBNum1][$-411]General", 10, "十", nullptr},
    {"[DBNum1][$-411]General", 105, "百五", nullptr},
    {"[DBNum1][$-411]General", 20000, "二万", nullptr},
    {"[DBNum1][$-411]General", 123456789, "一億二千三百四十五万六千七百八十九", nullptr},
    {"[DBNum1][$-411]General", 0, "〇", nullptr},
    {"[DBNum1][$-411]General", -5, "-五", nullptr},
    {"[DBNum1][$-411]General", 1.5, "一・五", nullptr},
    {"[DBNum1][$-411]0", 1234, "一千二百三十四", nullptr},
    {"[DBNum2][$-411]General", 1234, "壱阡弐百参拾四", nullptr},
    {"[DBNum2][$-411]General", 105, "百伍", nullptr},
    {"[DBNum2][$-411]General", 20000, "弐萬", nullptr},
    {"[DBNum2][$-411]General", 6789, "六阡七百八拾九", nullptr},
    {"[DBNum3][$-411]General", 1234, "１２３４", nullptr},
    {"[DBNum3][$-411]General", 1.5, "１．５", nullptr},
    {"[DBNum3][$-411]#,##0", 1234567, "１，２３４，５６７", nullptr},
    {"[DBNum1][$-411]yyyy\"年\"m\"月\"d\"日\"", 38352, "二〇〇四年十二月三十一日", nullptr},
    {"[DBNum3][$-411]yyyy\"年\"m\"月\"d\"日\"", 38352, "２００４年１２月３１日", nullptr},
    {"[DBNum1][$-411]m\"月\"d\"日\"", 38352, "十二月三十一日", nullptr},
    // Literal characters inside date sections.
    {"m/d, yyyy", 38352, "12/31, 2004", nullptr},
    {"mmmm d, yyyy", 38352, "December 31, 2004", nullptr},
    {"yyyy.mm.dd", 38352, "2004.12.31", nullptr},
    {"h:mm, yyyy", 38352.5, "12:00, 2004", nullptr},
    {"[$-411]yyyy/m/d(aaa)", 38352, "2004/12/31(金)", nullptr},
    // The 1900 system: serial 60 is the 1900-02-29 it counts; Calc counts days from
    // 1899-12-30 and shows the serials before 61 a day earlier.
    {"yyyy/m/d", 1, "1900/1/1", "1899/12/31"},
    {"yyyy/m/d", 59, "1900/2/28", "1900/2/27"},
    {"yyyy/m/d", 60, "1900/2/29", "1900/2/28"},
    {"yyyy/m/d", 61, "1900/3/1", nullptr},
    {"yyyy/m/d aaa", 7, "1900/1/7 土", "1900/1/6 土"},
};

}  // namespace

TEST(NumberFormats, SectionsFractionsScalingNumeralsAndDateLiterals) {
  for (const Shown& c : kShown) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
    EXPECT_EQ(U(FormatValue(J(c.format), CellValue::OfNumber(c.value))), c.shown);
  }
}

TEST(NumberFormats, TextsHeldAgainstCalc) {
  // The table's cells in a workbook written by the layer, as Calc shows them.
  sheettest::TempDir dir;
  {
    Book b;
    int row = 1;
    for (const Shown& c : kShown) {
      Range cell = b.sheet.Cells(row++, 1);
      cell.SetNumberFormat(J(c.format));
      cell.SetValue(c.value);
    }
    b.book.SaveAs(dir.File("shown.xlsx"));
    b.book.Close();
  }
  const std::string csv = sheettest::LibreOfficeConvert(
      dir.File("shown.xlsx"), "csv:Text - txt - csv (StarCalc):9,34,76,1,,0,false,true,true,false,false", "", dir);
  ASSERT_FALSE(csv.empty());
  std::ifstream in(csv);
  std::string line;
  for (const Shown& c : kShown) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
    if (!std::getline(in, line)) {
      ADD_FAILURE() << "Calc showed fewer rows";
      break;
    }
    EXPECT_EQ(line, c.calc ? c.calc : c.shown);
  }
}

TEST(NumberFormats, AutoFitMeasuresTheDisplayedText) {
  Book b;
  b.sheet.Cells(1, 1).SetNumberFormat("0.0,,\"M\"");
  b.sheet.Cells(1, 1).SetValue(123456789.0);  // "123.5M"
  b.sheet.Cells(1, 2).SetNumberFormat(J("[DBNum1][$-411]General"));
  b.sheet.Cells(1, 2).SetValue(123456789.0);  // 17 kanji, each two wide
  b.sheet.Cells(1, 3).SetNumberFormat(J("[>=1000]#,##0,\"K\";0"));
  b.sheet.Cells(1, 3).SetValue(-1500.0);  // "1500"
  b.sheet.Columns("A:C").AutoFit();
  EXPECT_NEAR(b.sheet.Range("A1").ColumnWidth(), 6.63, 0.2);
  EXPECT_NEAR(b.sheet.Range("B1").ColumnWidth(), 34.63, 0.2);
  EXPECT_NEAR(b.sheet.Range("C1").ColumnWidth(), 4.63, 0.2);
}

// A typed yen amount: the full-width sign (U+FFE5, CP932 0x818F) or the yen byte (0x5C,
// which Unicode names the backslash, the escape of format codes) is the currency sign.
// The file holds the format as the spreadsheet writes its yen currency formats, with the
// yen sign U+00A5; openpyxl, LibreOffice and the model reading the file show ¥1,234.
TEST(TypedInput, ATypedYenAmountShowsTheYenSignInEveryReader) {
  sheettest::TempDir dir;
  const struct {
    const char* typed;
    const char* fileFormat;
    const char* calc;
  } cases[] = {
      {"￥1,234", "\"¥\"#,##0;\"¥\"\\-#,##0", "\"¥1,234\""},
      {"-￥1,234", "\"¥\"#,##0;\"¥\"\\-#,##0", "\"¥-1,234\""},
      {"￥１，２３４．５", "\"¥\"#,##0.00;\"¥\"\\-#,##0.00", "\"¥1,234.50\""},
      {"\\1,234", "\"¥\"#,##0;\"¥\"\\-#,##0", "\"¥1,234\""},
  };
  const std::string path = dir.File("yen.xlsx");
  {
    Book b;
    int row = 1;
    for (const auto& c : cases) b.sheet.Cells(row++, 1).SetValue(J(c.typed));
    b.book.SaveAs(path);
    b.book.Close();
  }
  auto formats = sheettest::ReadPairs(sheettest::RunPython(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        print(c.coordinate + "\t" + c.number_format)
)",
                                                           path));
  std::string calc;
  for (const auto& c : cases) calc += std::string(c.calc) + "\n";
  EXPECT_EQ(sheettest::LibreOfficeCsv(path, dir)["Sheet1"], calc);
  Application app = Application::Create();
  Workbook back = app.Workbooks().Open(path, true);
  int row = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(formats["A" + std::to_string(row)], c.fileFormat);
    Range cell = back.WorkSheets()(1).Cells(row++, 1);
    const std::string shown = U(cell.Text());  // the yen byte of CP932
    std::string want = c.calc;
    for (size_t p; (p = want.find("¥")) != std::string::npos;) want.replace(p, 2, "\\");
    EXPECT_EQ("\"" + shown + "\"", want);
  }
  app.Quit();
}
