// Format item and pivot field records, their labels, the kind lists of each editing
// context, the pattern lists, and the token and caption helpers.
#include <gtest/gtest.h>

#include "excel/FormatCodes.h"
#include "excel/LayoutGrids.h"
#include "excel/TextScan.h"

using namespace qm::excel;

namespace {

// Reduces the list to its codes so that contents and order can be compared in one expectation.
std::vector<AnsiString> Codes(const AnsiString& context) {
  std::vector<AnsiString> out;
  for (const FormatKind* k : FormatKindsOfContext(context)) out.push_back(k->code);
  return out;
}

TEST(FormatCodes, EveryKindHasItsRecordListNameAndLabel) {
  struct Case {
    const char* code;
    const char* listName;
    const char* label;
  };
  const Case cases[] = {
      {"001", "ゼロパディング", "〔ゼロパディング〕"},
      {"002", "中央出力", "〔中央出力〕"},
      {"003", "左寄せ出力", "〔左寄せ出力〕"},
      {"004", "右寄せ出力", "〔右寄せ出力〕"},
      {"005", "フォントサイズ", "〔フォントサイズ〕"},
      {"006", "文字列として表示", "〔文字列表示〕"},
      {"007", "日付表示", "〔日付表示〕"},
      {"008", "通貨表示", "〔通貨表示〕"},
      {"009", "パーセンテージ", "〔パーセンテージ〕"},
      {"010", "数値表示(マイナス表示)", "〔数値表示(マイナス表示)〕"},
      {"011", "文字の配置", "〔文字列の位置〕"},
      {"101", "合計", "〔合計〕"},
      {"102", "平均", "〔平均〕"},
      {"103", "グループ合計", "〔グループ合計〕"},
      {"104", "グループ平均", "〔グループ平均〕"},
      {"105", "合計（sum関数埋め込み）", "〔合計（関数埋め込み）〕"},
      {"106", "平均（avg関数埋め込み）", "〔平均（関数埋め込み）〕"},
      {"201", "オートフィット（セル幅）", "〔オートフィット（列幅）〕"},
      {"202", "折り返して表示", "〔折り返して表示〕"},
      {"203", "縮小して表示", "〔縮小して表示〕"},
  };
  // With the count equal and each code looked up below, a kind added to the program without a row
  // here fails the test.
  EXPECT_EQ(AllFormatKinds().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const FormatKind* k = FormatKindOfCode(c.code);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->listName, qm::rtl::Utf8ToCp932(c.listName));
    EXPECT_EQ(k->label, qm::rtl::Utf8ToCp932(c.label));
    // A record is a three-character code with a slash, three parameter fields of three bytes, each
    // closed by a slash, and a final comma: 4 + 3 * 4 + 1 = 17 bytes.
    const AnsiString plain = PlainCode(c.code);
    EXPECT_EQ(plain, AnsiString(c.code) + "/   /   /   /,");
    EXPECT_EQ(plain.size(), 17u);
    EXPECT_EQ(RecordCode(plain), c.code);
  }
  // The parentheses of 010 are single bytes; those of 105 are full-width (two bytes each).
  EXPECT_EQ(FormatKindOfCode("010")->label.size(), 2u + 8u + 1u + 12u + 1u + 2u);
}

TEST(FormatCodes, KindListsFollowTheEditingContext) {
  const std::vector<AnsiString> table = {"001", "002", "003", "004", "011", "005", "006", "010", "008", "007",
                                         "009", "201", "202", "203", "101", "102", "103", "104", "105", "106"};
  EXPECT_EQ(Codes("ExcelSettingForm"), table);
  // The first 14 entries leave out 101 to 106, the totals and averages, so title and row-summary
  // cells are not offered them.
  const std::vector<AnsiString> cell(table.begin(), table.begin() + 14);
  EXPECT_EQ(Codes("ExcelSettingForm_Title"), cell);
  EXPECT_EQ(Codes("ExcelSettingForm_RowSyukei"), cell);
  std::vector<AnsiString> report = cell;
  report.erase(report.begin() + 5);  // no font size in a template cell
  EXPECT_EQ(Codes("ExcelSettingForm_Kotei"), report);
  EXPECT_EQ(Codes("ExcelSettingForm_Kakucho"), report);
  // An unknown context gives an empty list, not the table's list as a fallback.
  EXPECT_TRUE(Codes("ExcelFormatForm").empty());
  EXPECT_TRUE(Codes("").empty());
  // In the report lists "文字列として表示" is the sixth entry.
  EXPECT_EQ(FormatKindsOfContext("ExcelSettingForm_Kakucho")[5]->label, SJ("〔文字列表示〕"));
}

// The padding builder trims its count and aligns it to the left, so " 12 " becomes "12 "; the font
// size, group and pattern builders align to the right, so 10 becomes " 10". A value wider than
// three bytes is refused, because lists are read in steps of 17 bytes and a longer record would
// shift those after it.
TEST(FormatCodes, BuildersAlignTheirParameters) {
  struct Case {
    std::optional<AnsiString> built;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {ZeroPaddingCode("0", "5"), "001/0  /5  /   /,"},
      {ZeroPaddingCode("0", " 12 "), "001/0  /12 /   /,"},
      {ZeroPaddingCode("0", "999"), "001/0  /999/   /,"},
      {ZeroPaddingCode("0", "1000"), nullptr},  // four digits would make 18 bytes
      {ZeroPaddingCode("0", ""), nullptr},
      {ZeroPaddingCode("0", "5a"), nullptr},
      {ZeroPaddingCode("", "5"), nullptr},
      {FontSizeCode("10"), "005/ 10/   /   /,"},
      {FontSizeCode("8"), "005/  8/   /   /,"},
      {FontSizeCode("100"), "005/100/   /   /,"},
      {FontSizeCode("1000"), nullptr},
      {FontSizeCode(SJ("１０")), nullptr},  // two full-width digits are four bytes
      {FontSizeCode(""), nullptr},
      {GroupCode("103", 36), "103/ 36/   /   /,"},
      {GroupCode("103", 6), "103/  6/   /   /,"},
      {GroupCode("104", 40), "104/ 40/   /   /,"},
      {GroupCode("101", 6), nullptr},
      {PatternCode("011", 10), "011/ 10/   /   /,"},
      {PatternCode("007", -1), "007/ -1/   /   /,"},
      {PatternCode("008", 15), "008/ 15/   /   /,"},
      {PatternCode("010", 0), "010/  0/   /   /,"},
      {PatternCode("005", 1), nullptr},
      {BuildFormatItemCode("002"), "002/   /   /   /,"},
      {BuildFormatItemCode("002", "  "), nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    if (!cases[i].expected) {
      // The streamed value is evaluated only when the expectation fails, that is, when built does
      // hold one.
      EXPECT_FALSE(cases[i].built.has_value()) << *cases[i].built;
    } else {
      ASSERT_TRUE(cases[i].built.has_value());
      EXPECT_EQ(*cases[i].built, cases[i].expected);
      EXPECT_EQ(cases[i].built->size(), 17u);
    }
  }
}

TEST(FormatCodes, ListsAreReadAsWholeRecordsWithTheirLabels) {
  // The fourth record has only blank parameters; it still counts as a record and, by its code 104,
  // as a group record.
  const AnsiString list = "002/   /   /   /,005/ 12/   /   /,103/ 36/   /   /,104/   /   /   /,";
  EXPECT_EQ(FormatRecordCount(list), 4);
  EXPECT_EQ(FormatRecordAt(list, 2), "005/ 12/   /   /,");
  EXPECT_EQ(RecordParam(FormatRecordAt(list, 2), 1), " 12");
  // Positions are counted from 1, and one past the end gives an empty string, not an error.
  EXPECT_EQ(FormatRecordAt(list, 5), "");
  EXPECT_EQ(GroupRecordCount(list), 2);
  EXPECT_TRUE(IsGroupRecord(FormatRecordAt(list, 4)));
  EXPECT_FALSE(IsGroupRecord(FormatRecordAt(list, 1)));
  // A rest shorter than a record is ignored; an empty list has nothing.
  EXPECT_EQ(FormatRecordCount(list + "103/ 3"), 4);
  EXPECT_TRUE(FormatRecords("").empty());
  EXPECT_TRUE(FormatLabels("").empty());

  // Labels differ in length, unlike records, so the expected pieces run from bracket to bracket;
  // the ASCII parentheses inside the second label do not split it.
  const AnsiString labels = SJ("〔中央出力〕〔数値表示(マイナス表示)〕〔グループ合計〕");
  ASSERT_EQ(FormatLabels(labels).size(), 3u);
  EXPECT_EQ(FormatLabelAt(labels, 2), SJ("〔数値表示(マイナス表示)〕"));
  EXPECT_EQ(FormatLabelAt(labels, 3), SJ("〔グループ合計〕"));
  EXPECT_EQ(FormatLabelAt(labels, 4), "");

  // A key is handed out with its closing "******,", so callers that want the bare column name have
  // to take that off.
  const AnsiString keys = SJ("DEPTNO******,部署コード******,");
  EXPECT_EQ(GroupKeyAt(keys, 1), "DEPTNO******,");
  EXPECT_EQ(GroupKeyAt(keys, 2), SJ("部署コード******,"));
  EXPECT_EQ(GroupKeyAt(keys, 3), "");
}

TEST(FormatCodes, PatternListsHoldTheirKeys) {
  struct Case {
    const char* code;
    size_t entries;
    int key;
    const char* entry;
  };
  // The key is an index from 0: a list of 7 entries ends at key 6 and one of 16 at key 15.
  const Case cases[] = {
      {"010", 7, 6, "▲1234"},
      {"008", 16, 0, "\\1,234"},  // byte 0x5C
      {"008", 16, 15, "+ = △$1,234.00;- = ▲$1,234.00"},
      {"007", 18, 3, "平成16年12月31日"},
      {"007", 18, 17, "22:33.0"},
      {"009", 6, 5, "0.00000%"},
      {"011", 13, 10, "上詰め[縦位置]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(PatternList(c.code).size(), c.entries);
    EXPECT_EQ(PatternList(c.code)[static_cast<size_t>(c.key)], qm::rtl::Utf8ToCp932(c.entry));
    EXPECT_FALSE(PatternListTitle(c.code).empty());
  }
  EXPECT_EQ(PatternList("008")[0][0], '\x5C');
  // 005 takes a typed number, not a choice from patterns, so it has no list.
  EXPECT_TRUE(PatternList("005").empty());
}

TEST(PivotFieldCodes, RolesAndFunctionsGiveTheirRecords) {
  // The function index is written as one hexadecimal digit, so 10 and 11 become PSA and PSB and
  // the field stays three bytes wide.
  EXPECT_EQ(PivotFieldCodeOf(3, 1), "PF3/PS1/   /   /,");
  EXPECT_EQ(PivotFieldCodeOf(3, 8), "PF3/PS8/   /   /,");
  EXPECT_EQ(PivotFieldCodeOf(1, 0), "PF1/PS0/   /   /,");
  EXPECT_EQ(PivotFieldCodeOf(4, 11), "PF4/PSB/   /   /,");
  EXPECT_EQ(PivotFieldCodeOf(0, 1), "");  // the clearing entry gives no record
  EXPECT_EQ(PivotFieldCodeOf(5, 1), "");
  EXPECT_EQ(PivotFieldCodeOf(1, 12), "");
  EXPECT_EQ(PivotFieldCodeOf(2, 10).size(), 17u);

  const char* roleLabels[] = {"", "〔行フィールド〕", "〔列フィールド〕", "〔データフィールド〕", "〔ページフィールド〕"};
  ASSERT_EQ(PivotRoles().size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(PivotRoles()[i].label, qm::rtl::Utf8ToCp932(roleLabels[i]));
  // These run in parallel with functionCodes below: index i must mean the same function in both
  // arrays and in PivotFunctions().
  const int constants[] = {0, -4157, -4106, -4112, -4136, -4139, -4149, -4113, -4155, -4156, -4164, -4165};
  const char* functionCodes[] = {"PS0", "PS1", "PS2", "PS3", "PS4", "PS5", "PS6", "PS7", "PS8", "PS9", "PSA", "PSB"};
  ASSERT_EQ(PivotFunctions().size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(PivotFunctions()[i].code, AnsiString(functionCodes[i]));
    EXPECT_EQ(PivotFunctions()[i].spreadsheetConstant, constants[i]);
    // A pivot function's label is its list name in brackets. Format kinds carry a label of their
    // own because some differ from the list name, 006 for one.
    EXPECT_EQ(PivotFunctions()[i].label, "\x81\x6B" + PivotFunctions()[i].listName + "\x81\x6C");  // 〔 〕
  }
  EXPECT_EQ(PivotRoleOf("PF3/PS8/   /   /,"), "PF3");
  EXPECT_EQ(PivotFunctionOf("PF3/PS8/   /   /,"), "PS8");
  EXPECT_EQ(PivotRoleOf(""), "");
  // A format record has no PF code in its first field, so it gives no role.
  EXPECT_EQ(PivotRoleOf("103/ 36/   /   /,"), "");
}

TEST(TextScan, DelimitedTokenCountsClosedTokens) {
  struct Case {
    const char* text;
    int n, mode;
    const char* sep;
    const char* expected;
  };
  // n counts from 1, and mode decides whether the token keeps its separator: for n = 2, mode 1
  // gives "B" and mode 0 gives "B******,". An n above the number of closed tokens falls back to
  // the last one, so a caller cannot tell a missing token from the last by the result alone; n = 0
  // gives an empty string.
  const Case cases[] = {
      {"A******,B******,", 1, 1, "******,", "A"},
      {"A******,B******,", 2, 1, "******,", "B"},
      {"A******,B******,", 2, 0, "******,", "B******,"},
      {"A******,B******,", 3, 1, "******,", "B"},  // fewer tokens: the last one found
      {"A******,B", 2, 1, "******,", "A"},         // an unclosed rest is no token
      {"AB", 1, 1, "******,", ""},
      {"", 1, 0, "******,", ""},
      {"a,b,c,", 0, 1, ",", ""},
      {"a,b,c,", 3, 0, ",", "c,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.n));
    EXPECT_EQ(DelimitedToken(c.text, c.n, c.mode, c.sep), c.expected);
  }
  // A separator byte that is the trail byte of a double-byte character does not split:
  // "ソ" is 0x83 0x5C.
  EXPECT_EQ(DelimitedToken(SJ("ソ\\x\\"), 1, 1, "\\"), SJ("ソ"));
  // Two bytes for ソ, one for the backslash and one for x make four bytes but three characters.
  EXPECT_EQ(CharacterCount(SJ("ソ\\x")), 3);
}

// The blanks are (width - 6 * bytes) div 8 and go on the left only: a 10-byte caption in 189
// pixels leaves 129, which gives 16. Five kanji weigh as much as ten letters because bytes are
// counted.
TEST(TextScan, CaptionsAreCentredByTheirBytes) {
  struct Case {
    AnsiString caption;
    int width;
    int blanks;
  };
  const Case cases[] = {
      {"ABCDEFGHIJ", 100, 5},  // 100 - 60 = 40
      {"ABCDEFGHIJ", 66, 0},   // 6 spare pixels
      {"ABCDEFGHIJ", 68, 1},
      {"ABCDEFGHIJ", 60, 0},
      {SJ("物理項目名"), 189, 16},  // 10 bytes: (189 - 60) div 8
      {SJ("Excel項目セッティング"), 400, 34},  // 21 bytes: (400 - 126) div 8
      {"", 64, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(CenterTitle(c.caption, c.width), AnsiString(static_cast<size_t>(c.blanks), ' ') + c.caption);
  }
}

}  // namespace
