/*
 * Checks how a five-character SQLSTATE becomes a numeric error code and how an engine error
 * carries a list of such errors. The code's high byte is the category and its low byte the
 * subcode. The engine error takes its message from the first entry.
 */
#include "platform/db/DBErrors.h"

#include <gtest/gtest.h>

TEST(DBErrors, ErrorCodeComesFromTheFixedSqlStateTable) {
  // An exact state wins over its class: 42P01 gives 0x2202, while 42999 falls back to class 42 and
  // 0x2E00.
  struct Case {
    const char* state;
    int code;
  } cases[] = {
      {"42P01", 0x2202},  // PostgreSQL: missing table (exact)
      {"42S02", 0x2202},  // MariaDB: missing table
      {"42703", 0x2203},  // missing column
      {"42601", 0x2E01},  // syntax
      {"42999", 0x2E00},  // other class 42
      {"08001", 0x2C01},  // cannot connect
      {"28000", 0x2901},  // bad password (class 28)
      {"23505", 0x2605},  // unique violation
      {"23502", 0x2601},  // other integrity violation
      {"HY000", 0x2101},  // general error (SQLite)
      {"IM002", 0x3102},  // unknown data source
      {"ZZ999", 0x3E01},  // unclassified
      {"", 0x3E01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(ErrorCodeFromSqlState(c.state), c.code);
    TDBError e(c.state, -7, "m");
    // For 0x2202 the category is 0x22 and the subcode 0x02.
    EXPECT_EQ(e.Category(), c.code >> 8);
    EXPECT_EQ(e.SubCode(), c.code & 0xFF);
    EXPECT_EQ(e.NativeError(), -7);
  }
}

TEST(DBErrors, EngineErrorIsADatabaseErrorWithItsOwnClassName) {
  EDBEngineError e({TDBError("42P01", 1, "first"), TDBError("01000", 0, "second")});
  EXPECT_STREQ(e.ClassName(), "EDBEngineError");
  EXPECT_EQ(e.Message, "first");
  ASSERT_EQ(e.ErrorCount(), 2);
  EXPECT_EQ(e.Errors(1).Message(), "second");
  EXPECT_FALSE(e.ConnectionLost());
  // Two entries have the indexes 0 and 1, so 2 is just past the end.
  EXPECT_THROW(e.Errors(2), EDatabaseError);
  EDatabaseError plain("x");
  EXPECT_STREQ(plain.ClassName(), "EDatabaseError");
  const EDatabaseError& base = e;
  EXPECT_STREQ(ExceptionClassName(base), "EDBEngineError");
  EXPECT_TRUE(EDBEngineError({TDBError("08S01", 0, "gone")}).ConnectionLost());
}
