// Texts the code page cannot hold: templates, database values and tags keep their
// characters in the written file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/spreadsheet/Model.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

// Sheet names, cell texts and number formats of the first sheet as openpyxl reads them.
const char* const kReadBack = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets\t" + "|".join(wb.sheetnames))
ws = wb.worksheets[0]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print(c.coordinate + "\t" + str(c.value))
            print(c.coordinate + ".fmt\t" + c.number_format)
)";

}  // namespace

TEST(SheetUnicode, CurrencyAndLocaleTagsKeepTheYenSign) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s = b.WorkSheets()(1);
  struct Case {
    const char* cell;
    const char* format;  // as the program gives it (UTF-8 here, CP932 in the model)
    const char* inFile;  // as the file must hold it
  };
  const Case cases[] = {
      {"A1", "[$\\-411]#,##0", "[$¥-411]#,##0"},                      // the yen byte inside the tag
      {"A2", "\\#,##0;[赤]\\-#,##0", "\"¥\"#,##0;[Red]\"¥\"\\-#,##0"},  // outside a tag: quoted
      {"A3", "[$-411]ggge\"年\"m\"月\"d\"日\"", "[$-411]ggge\"年\"m\"月\"d\"日\""},
  };
  for (const Case& c : cases) {
    s.Range(c.cell).SetValue("1234");
    s.Range(c.cell).SetNumberFormat(J(c.format));
  }
  b.SaveAs(J(dir.File("tags.xlsx").c_str()));
  auto got = sheettest::ReadPairs(sheettest::RunPython(kReadBack, dir.File("tags.xlsx")));
  std::filesystem::copy_file(dir.File("tags.xlsx"), dir.File("template.xlsx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(got[std::string(c.cell) + ".fmt"], c.inFile);
  }
  // A template's tag goes through a copy of its sheet unchanged.
  Workbook t = app.Workbooks().Open(J(dir.File("template.xlsx").c_str()), true);
  t.WorkSheets()(1).Copy(b.WorkSheets()(1));
  b.SaveAs(J(dir.File("copied.xlsx").c_str()));
  EXPECT_EQ(sheettest::ReadPairs(sheettest::RunPython(kReadBack, dir.File("copied.xlsx")))["A1.fmt"], "[$¥-411]#,##0");
  app.Quit();
}

TEST(SheetUnicode, ATemplateOutsideTheCodePageGoesThroughUnchanged) {
  sheettest::TempDir dir;
  const std::string made = dir.File("made.xlsx");
  sheettest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Umsatz €"
ws["A1"] = "Preis in €"
ws["A2"] = 1234.5
ws["A2"].number_format = '#,##0.00 "€"'
ws["A3"] = 99
ws["A3"].number_format = '[$¥-411]#,##0'
ws["A4"] = "𠮷野家 ①〜"
ws["A5"] = "Ünïcödé ß ≠ ∑"
wb.save(sys.argv[1])
)",
                       made);
  Application app = Application::Create();
  Workbook t = app.Workbooks().Open(J(made.c_str()), true);
  EXPECT_TRUE(t.Warnings().empty()) << t.Warnings()[0];
  Workbook b = app.Workbooks().Add();
  t.WorkSheets()(1).Copy(b.WorkSheets()(1));
  b.WorkSheets()(1).Delete();
  Worksheet s = b.WorkSheets()(1);
  s.Cells(6, 1).SetValue(J("ＳＱＬ実行データ"));  // a CP932 text of the program beside them
  s.Cells(7, 1).SetValue(s.Cells(4, 1).Value());  // a value moved keeps its characters
  b.SaveAs(J(dir.File("out.xlsx").c_str()));
  app.Quit();
  auto got = sheettest::ReadPairs(sheettest::RunPython(kReadBack, dir.File("out.xlsx")));
  EXPECT_EQ(got["sheets"], "Umsatz €");
  EXPECT_EQ(got["A1"], "Preis in €");
  EXPECT_EQ(got["A2.fmt"], "#,##0.00 \"€\"");
  EXPECT_EQ(got["A3.fmt"], "[$¥-411]#,##0");
  EXPECT_EQ(got["A4"], "𠮷野家 ①〜");
  EXPECT_EQ(got["A5"], "Ünïcödé ß ≠ ∑");
  EXPECT_EQ(got["A6"], "ＳＱＬ実行データ");
  EXPECT_EQ(got["A7"], "𠮷野家 ①〜");
}

TEST(SheetUnicode, Utf8ValuesAreTypedOrKeptAsText) {
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s = b.WorkSheets()(1);
  struct Case {
    const char* utf8;
    CellValue::Kind kind;
    const char* text;  // CP932 reading, UTF-8 here
    bool unicode;      // Value() carries the text as UTF-8
  };
  const Case cases[] = {
      {"1234", CellValue::Number, "", false},
      {"2024/01/02", CellValue::Date, "", false},
      {"日本語", CellValue::Text, "日本語", false},
      {"€ 12", CellValue::Text, "? 12", true},
      {"〜", CellValue::Text, "～", true},  // WAVE DASH: CP932 gives it back as another character
      {"\xF0\x9F\x98\x80 x", CellValue::Text, "? x", true},
  };
  int row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    Range cell = s.Cells(row++, 1);
    cell.SetValueUtf8(c.utf8);
    const CellValue v = cell.Value();
    EXPECT_EQ(v.kind, c.kind);
    if (c.kind != CellValue::Text) continue;
    EXPECT_EQ(U(v.text), c.text);
    EXPECT_EQ(v.unicode, c.unicode ? std::string(c.utf8) : std::string());
    EXPECT_EQ(CellValue::OfUtf8(c.utf8), v);
  }
  // Bad UTF-8 is stored as the replacement character, never as bytes XML cannot hold.
  s.Cells(9, 1).SetValue(CellValue::OfUtf8("a\xFF" "b"));
  EXPECT_EQ(s.Cells(9, 1).Value().unicode, "a\xEF\xBF\xBD" "b");
  app.Quit();
}

TEST(SheetUnicode, TheSheetHoldsMoreRowsThanTheOldFormat) {
  sheettest::TempDir dir;
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s = b.WorkSheets()(1);
  s.Cells(65537, 1).SetValue("1");
  s.Cells(1048576, 2).SetValue("2");
  s.Cells(1, 3).SetFormula("=SUM(A1:B1048576)");
  EXPECT_EQ(s.Cells(1, 3).Value().number, 3);
  EXPECT_THROW(s.Cells(1048577, 1), ESheetError);
  EXPECT_EQ(s.Range("C:C").RowCount(), 1048576);
  b.SaveAs(J(dir.File("tall.xlsx").c_str()));
  b.Close();
  Workbook back = app.Workbooks().Open(J(dir.File("tall.xlsx").c_str()), true);
  EXPECT_EQ(back.WorkSheets()(1).Cells(1048576, 2).Value().number, 2);
  app.Quit();
}

// Number formats of a template holding characters CP932 cannot hold reach the written
// file as the template has them: on the cells read, on copied sheets and rows, and when
// a cell's format as the file holds it is put on another.
TEST(SheetUnicode, ATemplatesNumberFormatsOutsideTheCodePageStayExact) {
  sheettest::TempDir dir;
  const std::string made = dir.File("formats.xlsx");
  sheettest::RunPython(R"(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for row, fmt in enumerate(['"€"#,##0.00', '#,##0.00 "€"', '[$€-407] #,##0.00', '0.0 "㎏"', '"₩"#,##0', '\\€#,##0'], 1):
    ws.cell(row, 1).value = 1234.5
    ws.cell(row, 1).number_format = fmt
wb.save(sys.argv[1])
)",
                       made);
  const char* const want[] = {"\"€\"#,##0.00", "#,##0.00 \"€\"", "[$€-407] #,##0.00", "0.0 \"㎏\"", "\"₩\"#,##0", "\\€#,##0"};
  Application app = Application::Create();
  Workbook t = app.Workbooks().Open(J(made.c_str()), true);
  Workbook b = app.Workbooks().Add();
  t.WorkSheets()(1).Copy(b.WorkSheets()(1));
  b.WorkSheets()(1).Delete();
  Worksheet s = b.WorkSheets()(1);
  s.Range("A1:A6").EntireRow().Copy(s.Range("A11"));
  for (int r = 1; r <= 6; ++r) {
    s.Cells(20 + r, 2).SetNumberFormatUtf8(s.Cells(r, 1).NumberFormatUtf8());
    s.Cells(20 + r, 2).SetValue(-5.0);
  }
  b.SaveAs(J(dir.File("out.xlsx").c_str()));
  app.Quit();
  auto got = sheettest::ReadPairs(sheettest::RunPython(kReadBack, dir.File("out.xlsx")));
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(want[r - 1]);
    EXPECT_EQ(got["A" + std::to_string(r) + ".fmt"], want[r - 1]);
    EXPECT_EQ(got["A" + std::to_string(10 + r) + ".fmt"], want[r - 1]);
    EXPECT_EQ(got["B" + std::to_string(20 + r) + ".fmt"], want[r - 1]);
  }
  // LibreOffice shows the euro where the template has it.
  const sheettest::CsvGrid shown = sheettest::ParseCsv(sheettest::LibreOfficeCsv(dir.File("out.xlsx"), dir)["Sheet"]);
  EXPECT_EQ(sheettest::At(shown, 20, 1), "-€5.00");
  EXPECT_EQ(sheettest::At(shown, 21, 1), "-5.00 €");
}
