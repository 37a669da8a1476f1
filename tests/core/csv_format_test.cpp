// Lines of the delimited text files: separators, splitting, blank handling, line ends
// and what an export notes about values that do not come back as written.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/CsvFormat.h"

using namespace qm::core;

namespace {

// Checks both directions of the delimited text format: cutting a text into lines, lines into
// pieces and pieces into values, and building lines from values while counting those that would
// not read back the same. Much of it concerns CP932, where the second byte of a character can
// equal a separator. Strings copies the views that the split functions return into AnsiStrings, so
// that they can be compared with the expected lists.
std::vector<AnsiString> Strings(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

// Only "#9" and "#8" are translated here; other texts, longer ones included, are the separator as
// they stand. "-1" gives the same mode as "0".
TEST(CsvFormat, SeparatorTextsStandForTabAndBlank) {
  EXPECT_EQ(CsvSeparator("#9"), "\t");
  EXPECT_EQ(CsvSeparator("#8"), " ");
  EXPECT_EQ(CsvSeparator(","), ",");
  EXPECT_EQ(CsvSeparator("::"), "::");
  EXPECT_EQ(CsvBlankModeOf("-1"), CsvBlankMode::NullInsert);
  EXPECT_EQ(CsvBlankModeOf("0"), CsvBlankMode::NullInsert);
  EXPECT_EQ(CsvBlankModeOf("1"), CsvBlankMode::TrimInsert);
  EXPECT_EQ(CsvBlankModeOf("2"), CsvBlankMode::AsRead);
}

// A line with n separators gives n + 1 pieces, so an empty line is one empty piece and a separator
// at the end adds an empty one. Matching runs from the left: in "a::b:::c" the first two of the
// three colons separate and the third opens the last piece, ":c".
TEST(CsvFormat, SplitsAtEverySeparatorWhereACharacterStarts) {
  struct Case {
    const char* what;
    AnsiString line, sep;
    std::vector<AnsiString> expected;
  } cases[] = {
      {"comma", "1,,x", ",", {"1", "", "x"}},
      {"tab", "a\tb c\t", "\t", {"a", "b c", ""}},
      {"longer separator skipped whole", "a::b:::c", "::", {"a", "b", ":c"}},
      {"no separator", "abc", ",", {"abc"}},
      {"empty line", "", ",", {""}},
      // "　" (0x81 0x40) ends in the byte of "@": only the real "@" splits.
      {"@ inside a double-byte character", SJ("あ　い@う"), "@", {SJ("あ　い"), SJ("う")}},
      // "ソ" is 0x83 0x5C.
      {"backslash separator after a trail byte", SJ("ソ\\x"), "\\", {SJ("ソ"), "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Strings(SplitCsvLine(c.line, c.sep)), c.expected);
  }
}

// NullInsert makes NULL of an empty or blank piece but leaves the blanks around " a ". TrimInsert
// cuts them off, and "  " becomes an empty text, not NULL. AsRead changes nothing.
TEST(CsvFormat, BlankHandlingOfImportedValues) {
  struct Case {
    const char* piece;
    CsvBlankMode mode;
    bool isNull;
    const char* text;
  } cases[] = {
      {"", CsvBlankMode::NullInsert, true, ""},    {"  \t", CsvBlankMode::NullInsert, true, ""},
      {" a ", CsvBlankMode::NullInsert, false, " a "}, {" a ", CsvBlankMode::TrimInsert, false, "a"},
      {"  ", CsvBlankMode::TrimInsert, false, ""}, {"", CsvBlankMode::AsRead, false, ""},
      {" a ", CsvBlankMode::AsRead, false, " a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.piece + "' mode " + std::to_string(static_cast<int>(c.mode)));
    const auto v = CsvImportValue(c.piece, c.mode);
    EXPECT_EQ(v.isNull, c.isNull);
    EXPECT_EQ(v.text, c.text);
  }
}

TEST(CsvFormat, TextLinesEndAtCrLfCrOrLf) {
  EXPECT_EQ(Strings(SplitTextLines("a\r\nb\rc\nd")), (std::vector<AnsiString>{"a", "b", "c", "d"}));
  // "\r\n" is one line end, so the two in a row enclose a single empty line, and the one at the
  // end of the text opens no further line.
  EXPECT_EQ(Strings(SplitTextLines("a\r\n\r\nb\r\n")), (std::vector<AnsiString>{"a", "", "b"}));
  // Unlike an empty line in SplitCsvLine, which is one empty piece, an empty text has no lines.
  EXPECT_TRUE(SplitTextLines("").empty());
}

TEST(CsvFormat, LinesJoinValuesAndCountWhatCannotComeBack) {
  CsvLineBuilder b(",");
  b.Add("id");
  b.Add(SJ("名前"));
  b.EndLine();
  b.Add("1");
  b.AddNull();
  b.Add("a,b");
  b.EndLine();
  b.Add("x\r\ny");
  b.Add("");
  b.EndLine();
  // Values are written without quotes, so "a,b" turns a line of three values into one that splits
  // into four pieces. A NULL and an empty text both leave nothing between the separators.
  EXPECT_EQ(b.Text(), "id," + SJ("名前") + "\r\n1,,a,b\r\nx\r\ny,\r\n");
  // The notes count values, not characters: "x\r\ny" counts once although it holds both CR and LF.
  EXPECT_EQ(b.Notes().separatorValues, 1);
  EXPECT_EQ(b.Notes().lineBreakValues, 1);
  EXPECT_TRUE(b.Notes().Any());
  // One value may count for both; the multi-byte separator is looked for whole.
  CsvLineBuilder tab("\t");
  tab.Add("a\tb\rc");
  tab.Add(SJ("表"));  // 0x95 0x5C: no tab, no break
  EXPECT_EQ(tab.Notes().separatorValues, 1);
  EXPECT_EQ(tab.Notes().lineBreakValues, 1);
  CsvLineBuilder two("||");
  two.Add("a|b");
  // Counts once as a separator value and once as a line-break value; the single "|" in the value
  // before it counts as neither.
  two.Add("a||b\n");
  EXPECT_EQ(two.Notes().separatorValues, 1);
  EXPECT_EQ(two.Notes().lineBreakValues, 1);
  CsvLineBuilder at("@");
  at.Add(SJ("全角　空白"));  // 0x81 0x40 is not "@"
  EXPECT_FALSE(at.Notes().Any());
}

}  // namespace
