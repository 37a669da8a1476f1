/*
 * Checks, from tables of input and expected text, how database values become text: dates and
 * times, binary data and floating-point numbers. The date converter appends to the caller's
 * string, so its test starts from one that is not empty. The binary test feeds the written text
 * back through the parser, and the floating-point test writes each value in two styles and reads
 * the PostgreSQL one back with the C library. The tests share no state and need no order.
 */
#include "platform/db/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using qm::db::AppendBinaryText;
using qm::db::AppendDateTimeText;
using qm::db::ParseBinaryText;

// The separators become slashes and one space, and a fraction goes only when all its digits are
// zero: ".000000" disappears, but ".500000" keeps its trailing zeros. A bare date gains midnight
// under ftDateTime, while a time found under ftDate is kept. Text of another shape, such as
// "2024-1-2", passes through unchanged.
TEST(ValueText, DatesAndTimesTakeOurShapeAndKeepWhatTheServerAdded) {
  struct Case {
    TFieldType type;
    const char* server;
    const char* text;
  } cases[] = {
      {TFieldType::ftDateTime, "2024-01-02 03:04:05", "2024/01/02 03:04:05"},
      {TFieldType::ftDateTime, "2024-01-02 03:04:05.123456", "2024/01/02 03:04:05.123456"},
      {TFieldType::ftDateTime, "2024-01-02 03:04:05.500000", "2024/01/02 03:04:05.500000"},  // MariaDB's scale
      {TFieldType::ftDateTime, "2024-01-02 03:04:05.000000", "2024/01/02 03:04:05"},  // whole seconds
      {TFieldType::ftDateTime, "2024-01-02 03:04:05.5+09", "2024/01/02 03:04:05.5+09"},
      {TFieldType::ftDateTime, "0044-03-15 03:04:05 BC", "0044/03/15 03:04:05 BC"},
      {TFieldType::ftDateTime, "2024-01-02T03:04:05", "2024/01/02 03:04:05"},
      {TFieldType::ftDateTime, "2024-01-02", "2024/01/02 00:00:00"},  // SQLite keeps what it was given
      {TFieldType::ftDateTime, "12345-01-02 03:04:05", "12345/01/02 03:04:05"},
      {TFieldType::ftDateTime, "infinity", "infinity"},
      {TFieldType::ftDateTime, "-infinity", "-infinity"},
      {TFieldType::ftDateTime, "yesterday", "yesterday"},
      {TFieldType::ftDate, "2024-01-02", "2024/01/02"},
      {TFieldType::ftDate, "0044-03-15 BC", "0044/03/15 BC"},
      {TFieldType::ftDate, "2024-01-02 03:04:05", "2024/01/02 03:04:05"},
      {TFieldType::ftDate, "2024-1-2", "2024-1-2"},
      {TFieldType::ftTime, "03:04:05", "03:04:05"},
      {TFieldType::ftTime, "03:04:05.123456", "03:04:05.123456"},
      {TFieldType::ftTime, "03:04:05.000", "03:04:05"},
      {TFieldType::ftTime, "-838:59:59.5", "-838:59:59.5"},
      {TFieldType::ftTime, "03:04:05+02", "03:04:05+02"},
      {TFieldType::ftTime, "noon", "noon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    std::string out = "x";  // appended, not replaced
    AppendDateTimeText(c.server, c.type, out);
    EXPECT_EQ(out, std::string("x") + c.text);
  }
}

// The text is a backslash and an x, then two hex digits for each byte, so 256 bytes take 2 + 512 =
// 514 characters.
TEST(ValueText, BinaryTextRoundTripsEveryByteAndRefusesOtherText) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string text;
  AppendBinaryText(all, text);
  EXPECT_EQ(text.substr(0, 10), "\\x00010203");
  EXPECT_EQ(text.size(), 2 + 2 * all.size());
  std::string back;
  ASSERT_TRUE(ParseBinaryText(text, back));
  EXPECT_EQ(back, all);
  // The string still holds the 256 bytes of the first parse, so the comparison also shows that
  // parsing replaces the content, where the writers append. Both cases of the x and of the digits
  // are accepted.
  ASSERT_TRUE(ParseBinaryText("\\X0D0aFf", back));
  EXPECT_EQ(back, "\x0d\x0a\xff");
  // The bare prefix is a valid empty value, while a wholly empty string is refused below.
  ASSERT_TRUE(ParseBinaryText("\\x", back));
  EXPECT_EQ(back, "");
  // Each text breaks the form in its own way: nothing at all, no backslash, no prefix, half a
  // byte, a digit that is not hex, a space, and the C prefix.
  for (const char* bad : {"", "x00", "00ff", "\\x0", "\\x0g", "\\x 00", "0x00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseBinaryText(bad, back));
  }
}

// Texts psql and the mariadb client wrote for these values (PostgreSQL 15, MariaDB 10.11):
// each style's exponent thresholds and form, ties PostgreSQL does not take as shortest,
// MariaDB's six digits of a FLOAT; and each text reads back as the value.
TEST(ValueText, FloatingValuesAreTheClientsText) {
  using qm::db::AppendFloatText;
  using qm::db::FloatStyle;
  // A double holds every float exactly, so one field serves both widths. Where single is set, the
  // value is first rounded to a float: 16777217 becomes 16777216, hence "1.6777216e+07" in one
  // style and, cut to six digits, "16777200" in the other.
  struct Case {
    double value;
    bool single;
    const char* pg;
    const char* maria;
  } cases[] = {
      {0, false, "0", "0"},
      {-0.0, false, "-0", "0"},
      {1e-05, false, "1e-05", "0.00001"},
      {0.0001, false, "0.0001", "0.0001"},
      {100000, false, "100000", "100000"},
      {1e14, false, "100000000000000", "100000000000000"},
      {1e15, false, "1e+15", "1e15"},
      {1e16, false, "1e+16", "1e16"},
      {123456789012345, false, "123456789012345", "123456789012345"},
      {1234567890123456.7, false, "1.2345678901234568e+15", "1234567890123456.8"},
      {1e20, false, "1e+20", "1e20"},
      {1.0 / 3, false, "0.3333333333333333", "0.3333333333333333"},
      {1.7976931348623157e308, false, "1.7976931348623157e+308", "1.7976931348623157e308"},
      {2.2250738585072014e-308, false, "2.2250738585072014e-308", "2.2250738585072014e-308"},
      {5e-324, false, "5e-324", "5e-324"},
      {1e-7, false, "1e-07", "0.0000001"},
      {1.5e-15, false, "1.5e-15", "0.0000000000000015"},
      {1.5e-16, false, "1.5e-16", "1.5e-16"},
      {-1e-5, false, "-1e-05", "-0.00001"},
      {4.9082299e19, false, "4.9082299000000004e+19", "4.9082299e19"},
      {0.1f, true, "0.1", "0.1"},
      {1.0f / 3, true, "0.33333334", "0.333333"},
      {100000, true, "100000", "100000"},
      {1e6, true, "1e+06", "1000000"},
      {1234567, true, "1.234567e+06", "1234570"},
      {16777217, true, "1.6777216e+07", "16777200"},
      {123456789, true, "1.2345679e+08", "123457000"},
      {1e15, true, "1e+15", "1e15"},
      {3.4028235e38f, true, "3.4028235e+38", "3.40282e38"},
      {1.17549435e-38f, true, "1.1754944e-38", "1.17549e-38"},
      {1e-45f, true, "1e-45", "1.4013e-45"},
      {1234567890, true, "1.2345679e+09", "1234570000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pg);
    std::string pg, maria;
    AppendFloatText(c.value, c.single, FloatStyle::kPostgres, pg);
    AppendFloatText(c.value, c.single, FloatStyle::kMariaDb, maria);
    EXPECT_EQ(pg, c.pg);
    EXPECT_EQ(maria, c.maria);
    // Only the PostgreSQL text is read back, since six digits such as "0.333333" do not identify a
    // float. The reading function must match the width: "0.33333334" gives the same float through
    // strtof but a different double through strtod. Negative zero compares equal to zero here, so
    // its sign is checked by the text alone.
    if (c.single)
      EXPECT_EQ(std::strtof(pg.c_str(), nullptr), static_cast<float>(c.value));
    else
      EXPECT_EQ(std::strtod(pg.c_str(), nullptr), c.value);
  }
  // NaN is unequal even to itself and would fail the table's read-back, so the special values are
  // compared as text only.
  const double nan = std::nan("");
  for (const auto& [v, text] : std::vector<std::pair<double, const char*>>{
           {nan, "NaN"}, {HUGE_VAL, "Infinity"}, {-HUGE_VAL, "-Infinity"}}) {
    std::string pg;
    AppendFloatText(v, false, FloatStyle::kPostgres, pg);
    EXPECT_EQ(pg, text);
  }
}
