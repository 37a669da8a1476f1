// Typed input, Text under formats, the worksheet functions and the formulas of the writer.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;
using sheettest::U;

namespace {

// Members are initialised in the order they are declared, and each needs the one before: the
// workbook comes from app, and ActiveSheet() is asked only after Add() has made a workbook. Moving
// sheet above book would ask for the active sheet of an application with no workbook.
struct Book {
  Application app = Application::Create();
  Workbook book = app.Workbooks().Add();
  Worksheet sheet = app.ActiveSheet();
};

}  // namespace

// Each input goes to a row of its own, so the format one input gives its cell cannot affect how
// the next is read or shown. The cases then check the kind, the stored number and the displayed
// text separately, because these can differ: "1.5E3" stores 1500 but shows "1.50E+03".
TEST(TypedInput, TextsBecomeNumbersDatesOrStayText) {
  struct Case {
    const char* typed;
    CellValue::Kind kind;
    // Dates are day serials with the time as a fraction of a day: 11:22:33 is 40953 seconds, and
    // 40953 / 86400 gives 0.473993. For Text cases the 0 is only a filler and is not compared.
    double number;
    const char* shown;  // Text under the format the input gives the cell
  } cases[] = {
      {"123", CellValue::Number, 123, "123"},
      {"-12.5", CellValue::Number, -12.5, "-12.5"},
      {" 42 ", CellValue::Number, 42, "42"},
      {"1,234,567", CellValue::Number, 1234567, "1234567"},
      {"00123", CellValue::Number, 123, "123"},
      {"1.5E3", CellValue::Number, 1500, "1.50E+03"},
      {"12%", CellValue::Number, 0.12, "12%"},
      {"123456789012345", CellValue::Number, 123456789012345.0, "1.23457E+14"},
      {"1234567890123456", CellValue::Text, 0, "1234567890123456"},  // 16 digits stay text
      {"0.30000000000000004", CellValue::Number, 0.30000000000000004, "0.3"},
      {"2004/12/31 11:22:33", CellValue::Date, 38352.47399305556, "2004/12/31 11:22"},
      {"2004/12/31", CellValue::Date, 38352, "2004/12/31"},
      {"2024-02-29", CellValue::Date, 45351, "2024/2/29"},
      {"11:22:33", CellValue::Date, 0.47399305555555554, "11:22:33"},
      {"2023/02/29", CellValue::Text, 0, "2023/02/29"},  // no such day
      {"TRUE", CellValue::Boolean, 1, "TRUE"},
      {"=sum(A1:A2)", CellValue::Text, 0, "=sum(A1:A2)"},  // values never become formulas
      {"1,23", CellValue::Text, 0, "1,23"},
      {"12abc", CellValue::Text, 0, "12abc"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", CellValue::Text, 0, "\xE6\x9D\xB1\xE4\xBA\xAC"},  // 東京
  };
  Book b;
  int row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Range cell = b.sheet.Cells(row++, 1);
    cell.SetValue(J(c.typed));
    CellValue v = cell.Value();
    EXPECT_EQ(v.kind, c.kind);
    // The tolerance is far below one second, which is about 1.16e-5 of a day, so a time that is
    // off by a second still fails.
    if (c.kind == CellValue::Number || c.kind == CellValue::Date) {EXPECT_NEAR(v.number, c.number, 1e-9);}
    // Input that stays text must come back exactly as typed. Spaces are dropped only when the rest
    // reads as a number, as in " 42 ".
    if (c.kind == CellValue::Text) {
      EXPECT_EQ(U(v.text), c.typed);
    }
    // Display may hide what the value keeps: "2004/12/31 11:22:33" stores its seconds but shows
    // only "11:22".
    EXPECT_EQ(U(cell.Text()), c.shown);
  }
}

// The "@" format has to be on the cells before the values arrive, because input is interpreted
// when it is set. Without it "00123" would become the number 123 and "2004/12/31" a date.
TEST(TypedInput, TextFormatKeepsTheTextAndAnEmptyTextEmptiesTheCell) {
  Book b;
  Range r = b.sheet.Range("A1:A3");
  r.SetNumberFormat("@");
  b.sheet.Cells(1, 1).SetValue("00123");
  b.sheet.Cells(2, 1).SetValue("2004/12/31");
  EXPECT_EQ(b.sheet.Cells(1, 1).Value(), CellValue::OfText("00123"));
  EXPECT_EQ(b.sheet.Cells(2, 1).Text(), "2004/12/31");
  EXPECT_EQ(b.sheet.Cells(2, 1).NumberFormat(), "@");
  // An empty text clears the value even under "@", so the cell becomes Empty rather than a Text of
  // length zero.
  b.sheet.Cells(1, 1).SetValue("");
  EXPECT_EQ(b.sheet.Cells(1, 1).Value().kind, CellValue::Empty);
  EXPECT_EQ(b.sheet.Cells(1, 1).NumberFormat(), "@");  // the format stays
}

// Copying through Value() passes a typed CellValue, so nothing is parsed again. A2 has no "@"
// format, yet it keeps "00123"; the same characters set as a plain string would turn into 123. B2
// was given no format either and still shows its number as a date and time.
TEST(TypedInput, MovedValuesKeepTheirKind) {
  Book b;
  b.sheet.Range("A1").SetNumberFormat("@");
  b.sheet.Cells(1, 1).SetValue("00123");
  b.sheet.Cells(1, 2).SetValue("2004/12/31 11:22:33");
  b.sheet.Cells(2, 1).SetValue(b.sheet.Cells(1, 1).Value());
  b.sheet.Cells(2, 2).SetValue(b.sheet.Cells(1, 2).Value());
  EXPECT_EQ(b.sheet.Cells(2, 1).Text(), "00123");
  EXPECT_EQ(b.sheet.Cells(2, 2).Text(), "2004/12/31 11:22");
}

// The cases cover choice of section, rounding and date codes. A negative value takes the second
// section and loses its own sign, so -5 under "0;[赤]0" shows "5" and a minus appears only if the
// section writes one. Halves round away from zero: 0.125 under "0%" gives "13%". "_)" and "_ "
// each leave one space, and colour tags add no text.
TEST(NumberFormats, TextAsDisplayedUnderTheWritersFormats) {
  struct Case {
    const char* format;  // UTF-8 of the CP932 format text; "\\" is the yen byte 0x5C
    double value;
    const char* shown;
  } cases[] = {
      {"General", 1234.5, "1234.5"},
      {"General", 1.0 / 3, "0.333333333"},
      {"General", 123456789012.0, "1.23457E+11"},
      {"0_);[赤](0)", 1234, "1234 "},
      {"0_);[赤](0)", -1234, "(1234)"},
      {"0_);(0)", 0, "0 "},
      {"0;[赤]0", -5, "5"},
      {"0_ ", 7.6, "8 "},
      {"0_ ;[赤]-0", -7, "-7"},
      {"0_ ;[赤]-0", 7, "7 "},
      {"0;\"△ \"0", -3, "△ 3"},
      {"0;\"▲ \"0", 3, "3"},
      {"\\#,###", 1234567, "\\1,234,567"},
      {"\\#,###", 1234.5, "\\1,235"},
      {"\\#,###.00", 0.5, "\\.50"},
      {"\\#,###;[赤]\\-#,###", -1234, "\\-1,234"},
      {"\\#,###.0;[赤]\\#,###.0", -1234.56, "\\1,234.6"},
      {"$#,###.00;[赤]-$#,###.00", -2.5, "-$2.50"},
      {"\"△\" \\#,###;\"▲\" \\#,###", -1000, "▲ \\1,000"},
      {"0%", 0.125, "13%"},
      {"0.00%", 0.12345, "12.35%"},
      {"00000", 42, "00042"},
      {"yyyy/m/d h:mm", 38352.47399305556, "2004/12/31 11:22"},
      {"yyyy/m/d h:mm:ss", 38352.47399305556, "2004/12/31 11:22:33"},
      {"yyyy\"年\"m\"月\"d\"日\"", 38352, "2004年12月31日"},
      {"ggge\"年\"m\"月\"d\"日\"", 45292, "令和6年1月1日"},
      {"ggge\"年\"m\"月\"d\"日\"", 32516, "平成1年1月8日"},
      {"m\"月\"d\"日\"", 38352, "12月31日"},
      {"m/d/yy", 38352, "12/31/04"},
      {"d-mmm-yy", 38352, "31-Dec-04"},
      {"d-mmm", 38352, "31-Dec"},
      {"mmm-yy", 38352, "Dec-04"},
      {"h:mm AM/PM", 0.75, "6:00 PM"},
      {"h:mm:ss AM/PM", 0.25, "6:00:00 AM"},
      {"h\"時\"mm\"分\"", 0.5, "12時00分"},
      {"h\"時\"mm\"分\"ss\"秒\"", 0.47399305555555554, "11時22分33秒"},
      {"mm:ss", 0.47399305555555554, "22:33"},
      {"mm:ss.0", 1.5 / 86400, "00:01.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Dates go in as plain numbers, so the format alone makes them dates: 38352 under "d-mmm"
    // gives "31-Dec". "m" depends on its neighbours, being minutes beside "ss" and the month in
    // "m/d/yy". Era years count from the start of the era, so 45292 (2024/1/1) is 令和6年 and 32516
    // (1989/1/8), the first day of its era, is 平成1年.
    EXPECT_EQ(U(FormatValue(J(c.format), CellValue::OfNumber(c.value))), c.shown);
  }
  // Number sections do not touch texts, and "@" shows a number in its plain form.
  EXPECT_EQ(FormatValue("@", CellValue::OfNumber(5)), "5");
  EXPECT_EQ(FormatValue("0.00", CellValue::OfText("abc")), "abc");
}

// The yen byte is a currency sign here, not an escape: "\-" becomes a quoted "¥" followed by an
// escaped minus. Colour names and G/標準 turn into their English words, and an era format gains the
// [$-411] locale tag. Formats with none of these pass through unchanged.
TEST(NumberFormats, JapaneseFormsAreStoredInEnglish) {
  struct Case {
    const char* local;
    const char* stored;
  } cases[] = {
      {"0_);[赤](0)", "0_);[Red](0)"},
      {"\\#,###;[赤]\\-#,###", "\"¥\"#,###;[Red]\"¥\"\\-#,###"},
      {"\"△\" \\#,###;\"▲\" \\#,###", "\"△\" \"¥\"#,###;\"▲\" \"¥\"#,###"},
      {"ggge\"年\"m\"月\"d\"日\"", "[$-411]ggge\"年\"m\"月\"d\"日\""},
      {"yyyy/m/d h:mm", "yyyy/m/d h:mm"},
      {"0.00E+00", "0.00E+00"},
      {"h:mm AM/PM", "h:mm AM/PM"},
      {"G/標準", "General"},
      {"[青]0;[緑]-0", "[Blue]0;[Green]-0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    // The result is compared without U() because the stored form is UTF-8 already, whereas the
    // input has to go through J().
    EXPECT_EQ(TranslateFormat(J(c.local)), c.stored);
  }
}

// Of the six inputs, three count: 10, 20.5 and the date, which adds its serial 38352. "abc", the
// empty cell and TRUE are left out of both the sum and the divisor, so the average divides by 3.
TEST(WorksheetFunctions, SumAndAverageIgnoreTextsAndEmptyCells) {
  Book b;
  const char* values[] = {"10", "abc", "", "20.5", "TRUE", "2004/12/31"};
  for (int i = 0; i < 6; ++i) b.sheet.Cells(i + 1, 1).SetValue(values[i]);
  Range r = b.sheet.Range("A1:A6");
  EXPECT_DOUBLE_EQ(b.app.Sum(r), 10 + 20.5 + 38352);
  EXPECT_DOUBLE_EQ(b.app.Average(r), (10 + 20.5 + 38352) / 3);
  EXPECT_DOUBLE_EQ(b.app.Sum(b.sheet.Range("B1:B9")), 0);
  // With no numbers in the range a sum is 0, but an average has nothing to divide by and throws.
  EXPECT_THROW(b.app.Average(b.sheet.Range("B1:B9")), ESheetError);
}

TEST(WorksheetFunctions, DecimalsThatCancelOutSumToZeroAsCalcSumsThem) {
  // Decimal amounts whose sum is 0: added as they come, their binary forms leave 7.3e-12
  // (shown "7.27596E-12"); Calc's SUM of the same cells gives 0, and so does the sum formula.
  Book b;
  const char* amounts[] = {"-13813.0019793781", "21732.0020526884", "29651.0021259987", "-37570.002199309"};
  for (int i = 0; i < 4; ++i) b.sheet.Cells(i + 1, 1).SetValue(amounts[i]);
  // The comparison is exact on purpose; a tolerance would also accept the leftover of plain
  // addition.
  EXPECT_EQ(b.app.Sum(b.sheet.Range("A1:A4")), 0.0);
  EXPECT_EQ(b.app.Average(b.sheet.Range("A1:A4")), 0.0);
  b.sheet.Cells(5, 1).SetFormula("=sum(A1:A4)");
  EXPECT_EQ(b.sheet.Cells(5, 1).Text(), "0");
  // Sums that do not cancel keep every place the values give.
  b.sheet.Cells(1, 2).SetValue(0.1);
  // The tiny value sits between two that cancel. Near 0.1 doubles are about 1.4e-17 apart, so
  // adding from left to right would round 1e-13 by some 3e-18, far outside the 1e-26 allowed
  // below.
  b.sheet.Cells(2, 2).SetValue(1e-13);
  b.sheet.Cells(3, 2).SetValue(-0.1);
  EXPECT_NEAR(b.app.Sum(b.sheet.Range("B1:B3")), 1e-13, 1e-26);
}

// Formulas follow later changes to their cells. A5:C5 hold 10, 20 and 30, so D5 is 60, D6 is 20
// and D7, which adds those two results, is 80.
TEST(Formulas, SumAndAverageAreComputedAndFollowTheirCells) {
  Book b;
  for (int c = 1; c <= 3; ++c) b.sheet.Cells(5, c).SetValue(std::to_string(c * 10));
  b.sheet.Cells(5, 4).SetFormula("=sum(A5:C5)");
  b.sheet.Cells(6, 4).SetFormula("=AVERAGE(A5:C5)");
  b.sheet.Cells(7, 4).SetFormula("=sum(D5:D6)");  // a formula over formulas
  EXPECT_DOUBLE_EQ(b.sheet.Cells(5, 4).Value().number, 60);
  EXPECT_EQ(b.sheet.Cells(6, 4).Text(), "20");
  EXPECT_DOUBLE_EQ(b.sheet.Cells(7, 4).Value().number, 80);
  // A5 is now text and drops out of the sum, leaving 20 + 30 = 50 although D5 was not set again.
  b.sheet.Cells(5, 1).SetValue("x");
  EXPECT_DOUBLE_EQ(b.sheet.Cells(5, 4).Value().number, 50);
  EXPECT_EQ(b.sheet.Cells(5, 4).Formula(), "=sum(A5:C5)");
  // An average of no numbers shows the spreadsheet's error value.
  b.sheet.Cells(8, 4).SetFormula("=AVERAGE(X1:X3)");
  // A formula cell reports the missing numbers as its displayed value, while Application's Average
  // throws for the same situation.
  EXPECT_EQ(b.sheet.Cells(8, 4).Text(), "#DIV/0!");
  // What the model cannot compute is refused with the cell named.
  try {
    b.sheet.Cells(9, 4).SetFormula("=A1*2");
    // FAIL() leaves the test at once, so the self-reference check at the end runs only if this
    // formula was refused.
    FAIL();
  } catch (const ESheetError& e) {
    EXPECT_NE(std::string(e.what()).find("Sheet1!D9"), std::string::npos) << e.what();
  }
  EXPECT_THROW(b.sheet.Cells(5, 5).SetFormula("=sum(A5:E5)"), ESheetError);  // its own cell
}
