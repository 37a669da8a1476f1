#include "platform/db/ValueText.h"

#include <gtest/gtest.h>

#include <string>

using qm::db::AppendBinaryText;
using qm::db::AppendDateTimeText;
using qm::db::ParseBinaryText;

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

TEST(ValueText, BinaryTextRoundTripsEveryByteAndRefusesOtherText) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string text;
  AppendBinaryText(all, text);
  EXPECT_EQ(text.substr(0, 10), "\\x00010203");
  EXPECT_EQ(text.size(), 2 + 2 * all.size());
  std::string back;
  ASSERT_TRUE(ParseBinaryText(text, back));
  EXPECT_EQ(back, all);
  ASSERT_TRUE(ParseBinaryText("\\X0D0aFf", back));
  EXPECT_EQ(back, "\x0d\x0a\xff");
  ASSERT_TRUE(ParseBinaryText("\\x", back));
  EXPECT_EQ(back, "");
  for (const char* bad : {"", "x00", "00ff", "\\x0", "\\x0g", "\\x 00", "0x00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseBinaryText(bad, back));
  }
}
