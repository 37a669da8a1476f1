/*
 * Pins down the string, number, date and string-list helpers by comparing their results with fixed
 * expected values. Positions passed to Pos and Copy count from 1, while string-list indexes count
 * from 0. Text that cannot be converted and dates that do not exist raise EConvertError, and a
 * list index past the end raises EStringListError. Each test builds its own values, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

TEST(SysUtils, TrimAndCase) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \x01"), "  x");
  EXPECT_EQ(UpperCase("select\x83\x61"), "SELECT\x83\x61");  // trail byte 'a' (0x61) is not folded
  EXPECT_EQ(LowerCase("ABC"), "abc");
  EXPECT_TRUE(SameText("From", "FROM"));
}

TEST(SysUtils, PosAndCopyClamp) {
  EXPECT_EQ(Pos("b", "abc"), 2);
  EXPECT_EQ(Pos("z", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start of 0 acts as 1 with the count kept at 2, giving "ab" and not "a".
  EXPECT_EQ(Copy("abc", 0, 2), "ab");
  EXPECT_EQ(Copy("abc", 3, 10), "c");
  EXPECT_EQ(Copy("abc", 4, 1), "");
  EXPECT_EQ(Copy("abc", 1, -1), "");
}

TEST(SysUtils, IntegerConversions) {
  struct Case {
    const char* text;
    bool ok;
    // Left at 0 and unread when ok is false. "2147483648" is one past the largest int and is
    // refused, while "-2147483648" just fits.
    int value;
  } cases[] = {{"42", true, 42}, {" -7 ", true, -7}, {"$1F", true, 31}, {"0x10", true, 16},
               {"", false, 0},   {"12a", false, 0},  {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
      // -99 is no value in the table, so getting it back shows the fallback was used.
      EXPECT_EQ(StrToIntDef(c.text, -99), -99);
    }
  }
  EXPECT_EQ(IntToStr(-15), "-15");
}

TEST(SysUtils, ExceptionClassNames) {
  EConvertError e("x");
  // Called through the base type, ClassName must still name the derived class.
  const Exception& base = e;
  EXPECT_STREQ(base.ClassName(), "EConvertError");
  EXPECT_STREQ(ExceptionClassName(e), "EConvertError");
}

TEST(DateUtils, EncodeDecodeAndFormat) {
  TDateTime t = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 7);
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day 0 is 1899-12-30, so 1899-12-31 is 1 and this date is 2.
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
  struct Case {
    const char* fmt;
    const char* out;
  } cases[] = {
      {"yyyy/mm/dd hh:nn:ss", "2024/02/29 13:05:09"},
      {"YYYY_MM_DD_HH_NN_SS", "2024_02_29_13_05_09"},
      {"hh:mm", "13:05"},  // minutes right after an hour
      {"yy m d h n s zzz", "24 2 29 13 5 9 007"},
      {"'at' hh", "at 13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(FormatDateTime(c.fmt, t), c.out);
  }
  int y, m, d, h, n, s, ms;
  DecodeDate(t, y, m, d);
  DecodeTime(t, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{2024, 2, 29, 13, 5, 9, 7}));
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(StringList, TextSplitsEveryBreakAndJoinsWithCrLf) {
  TStringList l;
  l.SetText("a\r\nb\rc\nd");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], "d");
  // The last line gets a CR LF too, though the input ended without a break.
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_THROW(l.Strings(4), EStringListError);
  EXPECT_EQ(l.IndexOf("C"), 2);
  l.Delete(0);
  l.Insert(0, "z");
  EXPECT_EQ(l[0], "z");
}
