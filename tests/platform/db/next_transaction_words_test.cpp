// Whether a statement sent on a MariaDB connection may have set a level or access mode
// for the next transaction alone (a word scan of the whole text, in doubt yes).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/db/odbc/OdbcInternal.h"

using qm::db::odbc::MayBeSetForNextTransaction;

TEST(NextTransactionWords, AWordOrTheWordBeforeItTells) {
  const std::pair<const char*, bool> cases[] = {
      {"SET TRANSACTION ISOLATION LEVEL READ COMMITTED", true},
      {"set transaction read only", true},
      {"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", false},
      {"SET GLOBAL TRANSACTION READ WRITE", false},
      {"START TRANSACTION", false},
      {"start\t\r\n transaction", false},            // blanks between keep the word before
      {"SET SESSION/**/TRANSACTION READ ONLY", true},  // any other character forgets it
      {"SET SESSION, TRANSACTION", true},
      {"SET @x = 1; TRANSACTION", true},
      {"SESSION TRANSACTION TRANSACTION", true},  // the word before the second is TRANSACTION
      {"CALL p()", true},
      {"call p", true},
      {"EXECUTE s", true},
      {"INSERT INTO t VALUES ('call me')", true},  // quotes are not passed over: in doubt, yes
      {"SELECT recall, callx, x_call, $call, call$, call1 FROM t", false},
      {"SELECT executed, transactions FROM t", false},
      {"SELECT \x82\x62" "CALL FROM t", false},  // a byte of 0x80 or more is part of the word
      {"SELECT CALL\x82\x62 FROM t", false},
      {"", false},
  };
  for (const auto& [sql, set] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(MayBeSetForNextTransaction(sql), set);
  }
}

// A word after a long literal (one word of the scan) is still seen.
TEST(NextTransactionWords, AWordAfterALongLiteralIsStillSeen) {
  std::string sql = "INSERT INTO t VALUES (1, '";
  sql.append(size_t(16) << 20, 'x');
  sql += "')";
  EXPECT_FALSE(MayBeSetForNextTransaction(sql));
  sql += "; CALL p()";
  EXPECT_TRUE(MayBeSetForNextTransaction(sql));
}
