// The engine message rule: the server's text kept, each quoted value from the data
// shortened to an excerpt without line breaks. Messages are the servers' own (MariaDB
// and PostgreSQL through their ODBC drivers) or shaped like them.
#include <gtest/gtest.h>

#include "core/EngineMessages.h"
#include "platform/rtl/AnsiString.h"

using qm::core::EngineMessageText;
using qm::core::ServerTextFirst;

namespace {

// Counts whole units, not bytes: 40 times a double-byte character is 80 bytes. An n of zero gives
// an empty string.
AnsiString Times(const AnsiString& unit, int n) {
  AnsiString s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// A quoted value may show 32 characters. A longer one keeps at most 29 and gets "...", which makes
// 32 again. An escape counts as the characters it shows and is not split: of 20 line feeds, 14
// remain as "\n", 28 characters, because a fifteenth would reach 30. A doubled quote at positions
// 29 and 30 is dropped whole for the same reason.
TEST(EngineMessages, QuotedValuesBecomeShortExcerptsAndTheRestStays) {
  const AnsiString maria = "[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]";
  // This line break lies outside any quotes and stays a real one, whereas a break inside a value
  // is written out as visible escapes.
  const AnsiString pgEnd = ";\nError while executing the query";
  // The excerpt of these 39 characters ends at "012": 26 letters and 3 digits are the 29 that are
  // kept.
  const AnsiString letters = "abcdefghijklmnopqrstuvwxyz0123456789XYZ";  // 39 characters
  // The limit counts characters, not bytes: 40 of these are cut to 29, which is 58 bytes, and no
  // character is split.
  const AnsiString hyo = qm::rtl::Utf8ToCp932("表");                      // 0x95 0x5C
  // A scan by single bytes would take that trail byte for the closing quote of the column name, so
  // quotes are matched only where a character starts.
  const AnsiString tilde = qm::rtl::Utf8ToCp932("～");                    // 0x81 0x60: its trail byte is "`"
  struct Case {
    const char* name;
    // Whether a quote opens or closes depends on its neighbours. In 'x'y the middle quote is
    // followed by a letter, so it belongs to the value and comes out doubled. The one in
    // "couldn't" follows a letter and opens nothing. Double-byte text on either side does not
    // hinder a quote, as the Japanese message shows. In a DETAIL line the parentheses of f(x) are
    // nested, so they do not end the row, whose excerpt is again 29 characters: 15 up to the
    // letters, then 14 of them.
    AnsiString message, expected;
  } cases[] = {
      {"short single quotes", maria + "Duplicate entry '1' for key 'PRIMARY'",
       maria + "Duplicate entry '1' for key 'PRIMARY'"},
      {"the column of a long value", maria + "Data too long for column 'name' at row 1",
       maria + "Data too long for column 'name' at row 1"},
      {"long single-quoted value", maria + "Duplicate entry '" + letters + "' for key 'PRIMARY'",
       maria + "Duplicate entry 'abcdefghijklmnopqrstuvwxyz012...' for key 'PRIMARY'"},
      {"long double-quoted value", "ERROR: invalid input syntax for type integer: \"" + letters + "\"" + pgEnd,
       "ERROR: invalid input syntax for type integer: \"abcdefghijklmnopqrstuvwxyz012...\"" + pgEnd},
      {"32 characters stay whole", "entry '" + letters.substr(0, 32) + "' for", "entry '" + letters.substr(0, 32) + "' for"},
      {"doubled quotes inside", "near 'it''s here' at line 1", "near 'it''s here' at line 1"},
      {"a doubled quote is not cut in two", "near '" + Times("a", 28) + "''" + Times("b", 8) + "' at line 1",
       "near '" + Times("a", 28) + "...' at line 1"},
      {"the server's own quote inside a value, and a line break",
       maria + "Incorrect integer value: 'x'y\r\nz' for column `qmtest`.`t`.`id` at row 1",
       maria + "Incorrect integer value: 'x''y\\r\\nz' for column `qmtest`.`t`.`id` at row 1"},
      {"an empty value", maria + "Incorrect integer value: '' for column `qmtest`.`t`.`id` at row 1",
       maria + "Incorrect integer value: '' for column `qmtest`.`t`.`id` at row 1"},
      {"CR LF, tabs and other control characters", "Duplicate entry 'a\r\nb\tc\x01' for key 'PRIMARY'",
       "Duplicate entry 'a\\r\\nb\\tc\\x01' for key 'PRIMARY'"},
      {"DEL is a control character", "Duplicate entry 'a\x7F' for key 'PRIMARY'", "Duplicate entry 'a\\x7F' for key 'PRIMARY'"},
      {"escapes count as what they show", "entry '" + Times("\n", 20) + "' for", "entry '" + Times("\\n", 14) + "...' for"},
      {"double-byte text cut on a character", "entry '" + Times(hyo, 40) + "' for key",
       "entry '" + Times(hyo, 29) + "...' for key"},
      {"a trail byte that is a quote ends nothing", "column `a" + tilde + "b` at row 1", "column `a" + tilde + "b` at row 1"},
      {"closed before double-byte text", qm::rtl::Utf8ToCp932("リレーション\"") + letters + qm::rtl::Utf8ToCp932("\"は存在しません"),
       qm::rtl::Utf8ToCp932("リレーション\"abcdefghijklmnopqrstuvwxyz012...\"は存在しません")},
      {"no quotes", "ERROR: value too long for type character varying(5)" + pgEnd,
       "ERROR: value too long for type character varying(5)" + pgEnd},
      {"an apostrophe in a word opens nothing", "Some non-transactional changed tables couldn't be rolled back",
       "Some non-transactional changed tables couldn't be rolled back"},
      {"an unterminated quote runs to the end", "syntax to use near 'SELECT * FROM a_very_long_table WHERE x = 1",
       "syntax to use near 'SELECT * FROM a_very_long_tab..."},
      {"the key of a DETAIL line", "ERROR: duplicate key value violates unique constraint \"t_pkey\"\nDETAIL: Key (id)=(1) already exists." + pgEnd,
       "ERROR: duplicate key value violates unique constraint \"t_pkey\"\nDETAIL: Key (id)=(1) already exists." + pgEnd},
      {"the failing row of a DETAIL line",
       "ERROR: null value in column \"name\" violates not-null constraint\nDETAIL: Failing row contains (3, null, f(x), " + letters +
           "\r\nend)." + pgEnd,
       "ERROR: null value in column \"name\" violates not-null constraint\nDETAIL: Failing row contains (3, null, f(x), abcdefghijklmn...)." +
           pgEnd},
      // Parentheses of the first line are the server's own text (a signature, a type).
      {"a long parenthesis of the first line stays, one of a later line is cut",
       "ERROR: function f(" + letters + ") does not exist\nDETAIL: Key (" + letters + ")=(1)." + pgEnd,
       "ERROR: function f(" + letters + ") does not exist\nDETAIL: Key (abcdefghijklmnopqrstuvwxyz012...)=(1)." + pgEnd},
      {"an empty message", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EngineMessageText(c.message), c.expected);
  }
}

// The driver's and driver manager's tags go behind the server's words of their line.
TEST(EngineMessages, TheServersWordsComeBeforeTheDriversTags) {
  // Two adjacent tags move as one run and keep their order.
  const AnsiString maria = "[ma-3.1.15][10.11.19-MariaDB-0+deb12u1]";
  // Here it stands before a "]" that belongs to the text: only the brackets that open the line are
  // tags, so this one stays with the words.
  const AnsiString hyo = qm::rtl::Utf8ToCp932("表");  // 0x95 0x5C
  struct Case {
    const char* name;
    // The tags follow the words after a single blank, and a blank that stood between them is not
    // kept as well: "[x] text" gives "text [x]". Each line is handled by itself, with the tags
    // placed before its line break, be it CR LF or LF. A line with nothing but tags, or with a
    // bracket that never closes, comes back unchanged.
    AnsiString message, expected;
  } cases[] = {
      {"MariaDB", maria + "Table 'qmtest.t' doesn't exist", "Table 'qmtest.t' doesn't exist " + maria},
      {"the driver manager", "[unixODBC][Driver Manager]Data source name not found",
       "Data source name not found [unixODBC][Driver Manager]"},
      {"a blank after the tags", "[x] text", "text [x]"},
      {"PostgreSQL has none", "ERROR: relation \"t\" does not exist;\nError while executing the query",
       "ERROR: relation \"t\" does not exist;\nError while executing the query"},
      {"each line, its break kept", maria + "first\r\n" + maria + "second\n", "first " + maria + "\r\nsecond " + maria + "\n"},
      {"tags alone stay", maria, maria},
      {"an unclosed bracket is text", "[ma-3.1.15 lost", "[ma-3.1.15 lost"},
      {"a bracket later in the line stays", "near '[a]' at line 1", "near '[a]' at line 1"},
      {"double-byte text", "[x]" + hyo + "]", hyo + "] [x]"},
      {"an empty message", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole result is compared, so a lost line break or an extra blank at the end fails the
    // case too.
    EXPECT_EQ(ServerTextFirst(c.message), c.expected);
  }
}

}  // namespace
