/*
 * Builds and reads fixed-width text records that describe cell formats and pivot fields, and holds
 * the lists a user picks them from. Builders pad each parameter to three bytes and refuse what
 * does not fit; readers then find records and parameters by byte offset alone, so one record of a
 * wrong length would shift those behind it. Labels and group keys vary in length and are cut at
 * their closing mark instead. The lists are built on first use and not changed afterwards, which
 * lets lookups hand out pointers and references into them.
 */
#include "excel/FormatCodes.h"

#include "excel/TextScan.h"
#include "platform/rtl/SysUtils.h"

namespace qm::excel {

namespace {

// Source form of a kind, with its texts as UTF-8 literals. AllFormatKinds converts both names to
// CP932 but passes the code pointer on as it is, so the code must stay a literal.
struct KindSource {
  const char* code;
  const char* listName;
  const char* label;
};

// In the order of the table context's kind list.
const KindSource kKinds[] = {
    {"001", "ゼロパディング", "〔ゼロパディング〕"},
    {"002", "中央出力", "〔中央出力〕"},
    {"003", "左寄せ出力", "〔左寄せ出力〕"},
    {"004", "右寄せ出力", "〔右寄せ出力〕"},
    {"011", "文字の配置", "〔文字列の位置〕"},
    {"005", "フォントサイズ", "〔フォントサイズ〕"},
    {"006", "文字列として表示", "〔文字列表示〕"},
    {"010", "数値表示(マイナス表示)", "〔数値表示(マイナス表示)〕"},
    {"008", "通貨表示", "〔通貨表示〕"},
    {"007", "日付表示", "〔日付表示〕"},
    {"009", "パーセンテージ", "〔パーセンテージ〕"},
    {"201", "オートフィット（セル幅）", "〔オートフィット（列幅）〕"},
    {"202", "折り返して表示", "〔折り返して表示〕"},
    {"203", "縮小して表示", "〔縮小して表示〕"},
    {"101", "合計", "〔合計〕"},
    {"102", "平均", "〔平均〕"},
    {"103", "グループ合計", "〔グループ合計〕"},
    {"104", "グループ平均", "〔グループ平均〕"},
    {"105", "合計（sum関数埋め込み）", "〔合計（関数埋め込み）〕"},
    {"106", "平均（avg関数埋め込み）", "〔平均（関数埋め込み）〕"},
};
// Counts a prefix of kKinds, from 001 up to 203. A new cell kind has to go in front of 101, and
// this number has to grow with it, or FormatKindsOfContext cuts the list at the wrong place.
constexpr int kCellKinds = 14;  // 001 to 203: the formats of one cell, without totals and groups

std::vector<AnsiString> Sj(std::initializer_list<const char*> utf8) {
  std::vector<AnsiString> out;
  for (const char* s : utf8) out.push_back(qm::rtl::Utf8ToCp932(s));
  return out;
}

// Held as UTF-8 and converted before the search, because label texts are CP932.
const char kLabelClose[] = "〕";

// Empty text is refused, and so are signs, inner blanks and double-byte digits.
bool AllDigits(const AnsiString& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

const char* const kGroupKeySeparator = "******,";

// The vector is filled once and never resized, so the pointers given out by FormatKindOfCode and
// FormatKindsOfContext stay valid.
const std::vector<FormatKind>& AllFormatKinds() {
  static const std::vector<FormatKind> kinds = [] {
    std::vector<FormatKind> v;
    for (const KindSource& k : kKinds) v.push_back({k.code, qm::rtl::Utf8ToCp932(k.listName), qm::rtl::Utf8ToCp932(k.label)});
    return v;
  }();
  return kinds;
}

// The code must match exactly; blanks around it make the lookup fail.
const FormatKind* FormatKindOfCode(const AnsiString& code) {
  for (const FormatKind& k : AllFormatKinds())
    if (code == k.code) return &k;
  return nullptr;
}

std::vector<const FormatKind*> FormatKindsOfContext(const AnsiString& context) {
  const std::vector<FormatKind>& all = AllFormatKinds();
  std::vector<const FormatKind*> out;
  if (context == "ExcelSettingForm") {
    for (const FormatKind& k : all) out.push_back(&k);
  } else if (context == "ExcelSettingForm_Title" || context == "ExcelSettingForm_RowSyukei") {
    for (int i = 0; i < kCellKinds; ++i) out.push_back(&all[static_cast<size_t>(i)]);
  } else if (context == "ExcelSettingForm_Kotei" || context == "ExcelSettingForm_Kakucho") {
    // Font size is skipped inside the prefix, which leaves 13 kinds in their usual order. The code
    // is wrapped in an AnsiString so that the text is compared and not two char pointers.
    for (int i = 0; i < kCellKinds; ++i)
      if (AnsiString(all[static_cast<size_t>(i)].code) != "005") out.push_back(&all[static_cast<size_t>(i)]);
  }
  return out;
}

// Refuses a wrong length instead of padding or cutting it, so callers pad first. "005" with " 12"
// gives "005/ 12/   /   /,": 3+1+3+1+3+1+3 bytes plus the closing "/," make 17.
std::optional<AnsiString> BuildFormatItemCode(const AnsiString& code, const AnsiString& p1, const AnsiString& p2) {
  if (code.size() != 3 || p1.size() != kParamWidth || p2.size() != kParamWidth) return std::nullopt;
  return code + "/" + p1 + "/" + p2 + "/   /,";
}

// The length of the code is not tested here: only a three-byte code yields a 17-byte record.
AnsiString PlainCode(const AnsiString& code) { return code + "/   /   /   /,"; }

// Text that is already too long comes back uncut, so BuildFormatItemCode can refuse it rather than
// store a shortened value.
AnsiString PadLeftToWidth(const AnsiString& text, int width) {
  const int n = static_cast<int>(text.size());
  return n >= width ? text : AnsiString(static_cast<size_t>(width - n), ' ') + text;
}

AnsiString PadRightToWidth(const AnsiString& text, int width) {
  const int n = static_cast<int>(text.size());
  return n >= width ? text : text + AnsiString(static_cast<size_t>(width - n), ' ');
}

// Every negative key is stored as -1. A key above 999 would give four bytes, which PatternCode
// rules out beforehand.
AnsiString PatternKeyText(int key) { return PadLeftToWidth(IntToStr(key < 0 ? -1 : key)); }

std::optional<AnsiString> ZeroPaddingCode(const AnsiString& padChar, const AnsiString& count) {
  const AnsiString pad = Trim(padChar);
  // The padding character is measured in bytes after trimming, so a blank or a double-byte
  // character is refused. "0" and "5" give "001/0  /5  /   /,".
  const AnsiString n = Trim(count);
  // A count of four or more digits would push the record past 17 bytes.
  if (pad.size() != 1 || !AllDigits(n) || n.size() > static_cast<size_t>(kParamWidth)) return std::nullopt;
  return BuildFormatItemCode("001", pad + "  ", PadRightToWidth(n));
}

// Only the length is tested here, so "10.5" is refused for its four bytes while letters pass;
// CheckFormatList in the layout checks looks at the digits and the range.
std::optional<AnsiString> FontSizeCode(const AnsiString& size) {
  const AnsiString s = Trim(size);
  if (s.empty() || s.size() > static_cast<size_t>(kParamWidth)) return std::nullopt;
  return BuildFormatItemCode("005", PadLeftToWidth(s));
}

// Accepts just the five codes that have a pattern list. The key is not compared with the length of
// that list.
std::optional<AnsiString> PatternCode(const AnsiString& code, int patternKey) {
  if (code != "007" && code != "008" && code != "009" && code != "010" && code != "011") return std::nullopt;
  if (patternKey > 999) return std::nullopt;
  return BuildFormatItemCode(code, PatternKeyText(patternKey));
}

// Unlike a pattern key, a negative index is refused here. Index 7 for code 103 gives "103/  7/   /
// /,".
std::optional<AnsiString> GroupCode(const AnsiString& code, int colorIndex) {
  if ((code != "103" && code != "104") || colorIndex < 0 || colorIndex > 999) return std::nullopt;
  return BuildFormatItemCode(code, PadLeftToWidth(IntToStr(colorIndex)));
}

// The division drops an incomplete tail: 40 bytes count as two records.
int FormatRecordCount(const AnsiString& list) { return static_cast<int>(list.size()) / kRecordLength; }

AnsiString FormatRecordAt(const AnsiString& list, int n) {
  if (n < 1 || n > FormatRecordCount(list)) return AnsiString();
  // Record 2 starts at offset 17 and ends with byte 33.
  return list.substr(static_cast<size_t>((n - 1) * kRecordLength), kRecordLength);
}

std::vector<AnsiString> FormatRecords(const AnsiString& list) {
  std::vector<AnsiString> out;
  for (int n = 1; n <= FormatRecordCount(list); ++n) out.push_back(FormatRecordAt(list, n));
  return out;
}

AnsiString RecordCode(const AnsiString& record) { return record.substr(0, 3); }

AnsiString RecordParam(const AnsiString& record, int n) {
  // A record cut short gives an empty parameter instead of a partial one.
  if (n < 1 || n > 3 || record.size() < static_cast<size_t>(kRecordLength)) return AnsiString();
  // Three code bytes and a slash come first, so parameters 1, 2 and 3 start at offsets 4, 8 and
  // 12. Padding blanks are kept, and callers trim them before reading a number.
  return record.substr(static_cast<size_t>(4 * n), kParamWidth);
}

bool IsGroupRecord(const AnsiString& record) {
  const AnsiString code = RecordCode(record);
  return code == "103" || code == "104";
}

// The pivot check adds these counts up to learn how many key columns stand behind the data.
int GroupRecordCount(const AnsiString& list) {
  int n = 0;
  for (const AnsiString& r : FormatRecords(list))
    if (IsGroupRecord(r)) ++n;
  return n;
}

std::vector<AnsiString> FormatLabels(const AnsiString& labels) {
  return SplitClosedTokens(labels, qm::rtl::Utf8ToCp932(kLabelClose), true);
}

// Splits the whole text on each call; a loop over many labels does better to call FormatLabels
// once.
AnsiString FormatLabelAt(const AnsiString& labels, int n) {
  const std::vector<AnsiString> all = FormatLabels(labels);
  return n >= 1 && n <= static_cast<int>(all.size()) ? all[static_cast<size_t>(n - 1)] : AnsiString();
}

AnsiString GroupKeyAt(const AnsiString& keys, int n) {
  const std::vector<AnsiString> all = SplitClosedTokens(keys, kGroupKeySeparator, true);
  return n >= 1 && n <= static_cast<int>(all.size()) ? all[static_cast<size_t>(n - 1)] : AnsiString();
}

// The position in a list is the key stored in records, as "010/  3" means "-1234". Inserting or
// reordering entries would change what stored records mean, so new patterns belong at the end.
const std::vector<AnsiString>& PatternList(const AnsiString& code) {
  static const std::vector<AnsiString> number =
      Sj({"(1234)[マイナス赤表示]", "(1234)", "1234[マイナス赤表示]", "-1234", "-1234[マイナス赤表示]", "△1234",
          "▲1234"});
  // "\" is the byte 0x5C, shown as the yen sign by Japanese fonts.
  static const std::vector<AnsiString> currency =
      Sj({"\\1,234", "\\1,234.0", "\\1,234.00", "\\-1,234[マイナス赤表示]", "\\-1,234.0[マイナス赤表示]",
          "\\-1,234.00[マイナス赤表示]", "\\1,234[マイナス赤表示]", "\\1,234.0[マイナス赤表示]",
          "\\1,234.00[マイナス赤表示]", "$1,234.00", "-$1,234.00[マイナス赤表示]", "$1,234.00[マイナス赤表示]",
          "+ = △\\1,234;- = ▲\\1,234", "+ = △\\1,234.0;- = ▲\\1,234.0", "+ = △\\1,234.00;- = ▲\\1,234.00",
          "+ = △$1,234.00;- = ▲$1,234.00"});
  static const std::vector<AnsiString> date =
      Sj({"2004/12/31 11:22", "2004/12/31 11:22:33", "2004/12/31", "平成16年12月31日", "2004年12月31日", "12月31日",
          "12/31/04", "12-Dec-04", "12-Dec", "Dec-04", "11:22 AM", "11:22:33 AM", "11:22", "11:22:33", "11時22分",
          "11時22分33秒", "22:33", "22:33.0"});
  static const std::vector<AnsiString> percent = Sj({"0%", "0.0%", "0.00%", "0.000%", "0.0000%", "0.00000%"});
  static const std::vector<AnsiString> position =
      Sj({"標準[横位置]", "左詰(インデント)[横位置]", "中央詰め[横位置]", "右詰[横位置]", "繰り返し[横位置]",
          "両端揃え[横位置]", "選択範囲内で中央[横位置]", "均等割り付け[横位置]", "下詰め[縦位置]", "中央詰め[縦位置]",
          "上詰め[縦位置]", "両端揃え[縦位置]", "均等割り付け[縦位置]"});
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<AnsiString> none;
  if (code == "010") return number;
  if (code == "008") return currency;
  if (code == "007") return date;
  if (code == "009") return percent;
  if (code == "011") return position;
  return none;
}

AnsiString PatternListTitle(const AnsiString& code) {
  if (code == "010") return SJ("数値");
  if (code == "008") return SJ("通貨表示");
  if (code == "007") return SJ("日付表示");
  if (code == "009") return SJ("パーセンテージ");
  if (code == "011") return SJ("文字列の位置");
  return AnsiString();
}

const std::vector<PivotRole>& PivotRoles() {
  // The clearing entry takes index 0, which makes the index of the others equal to the digit of
  // their PF code.
  static const std::vector<PivotRole> roles = {
      {"", SJ("対象外(クリア)"), ""},
      {"PF1", SJ("行フィールド"), SJ("〔行フィールド〕")},
      {"PF2", SJ("列フィールド"), SJ("〔列フィールド〕")},
      {"PF3", SJ("データフィールド"), SJ("〔データフィールド〕")},
      {"PF4", SJ("ページフィールド"), SJ("〔ページフィールド〕")},
  };
  return roles;
}

const std::vector<PivotFunction>& PivotFunctions() {
  // The index equals the last character of the code read as a hexadecimal digit, so PSA is 10 and
  // PSB is 11. PivotFieldCodeOf relies on this order.
  static const std::vector<PivotFunction> functions = {
      {"PS0", SJ("集計無し"), SJ("〔集計無し〕"), 0},
      {"PS1", SJ("合計"), SJ("〔合計〕"), -4157},
      {"PS2", SJ("平均"), SJ("〔平均〕"), -4106},
      {"PS3", SJ("データの個数"), SJ("〔データの個数〕"), -4112},
      {"PS4", SJ("最大値"), SJ("〔最大値〕"), -4136},
      {"PS5", SJ("最小値"), SJ("〔最小値〕"), -4139},
      {"PS6", SJ("積"), SJ("〔積〕"), -4149},
      {"PS7", SJ("数値の個数"), SJ("〔数値の個数〕"), -4113},
      {"PS8", SJ("標本標準偏差"), SJ("〔標本標準偏差〕"), -4155},
      {"PS9", SJ("標準偏差"), SJ("〔標準偏差〕"), -4156},
      {"PSA", SJ("標本分散"), SJ("〔標本分散〕"), -4164},
      {"PSB", SJ("分散"), SJ("〔分散〕"), -4165},
  };
  return functions;
}

// Has the same 17-byte shape as a format item, with the role in the place of the code and the
// function as first parameter. Neither length is tested.
AnsiString PivotFieldCode(const AnsiString& role, const AnsiString& function) {
  return role + "/" + function + "/   /   /,";
}

AnsiString PivotFieldCodeOf(int roleIndex, int functionIndex) {
  const auto& roles = PivotRoles();
  const auto& functions = PivotFunctions();
  // Index 0 clears the field, so it yields no record. Role 1 with function 1 gives "PF1/PS1/   /
  // /,".
  if (roleIndex < 1 || roleIndex >= static_cast<int>(roles.size())) return AnsiString();
  if (functionIndex < 0 || functionIndex >= static_cast<int>(functions.size())) return AnsiString();
  return PivotFieldCode(roles[static_cast<size_t>(roleIndex)].code, functions[static_cast<size_t>(functionIndex)].code);
}

// An unknown role gives empty text, which is how a format item such as "001/..." is told from a
// pivot record.
AnsiString PivotRoleOf(const AnsiString& record) {
  const AnsiString role = record.substr(0, 3);
  return PivotRoleOfCode(role) ? role : AnsiString();
}

AnsiString PivotFunctionOf(const AnsiString& record) {
  // Seven bytes reach to the end of the function: role, slash, function.
  if (record.size() < 7 || !PivotRoleOfCode(record.substr(0, 3))) return AnsiString();
  const AnsiString function = record.substr(4, 3);
  return PivotFunctionOfCode(function) ? function : AnsiString();
}

const PivotRole* PivotRoleOfCode(const AnsiString& role) {
  // The clearing entry has an empty code and is passed over, so an empty role finds nothing
  // instead of that entry.
  for (const PivotRole& r : PivotRoles())
    if (*r.code && role == r.code) return &r;
  return nullptr;
}

const PivotFunction* PivotFunctionOfCode(const AnsiString& function) {
  for (const PivotFunction& f : PivotFunctions())
    if (function == f.code) return &f;
  return nullptr;
}

}  // namespace qm::excel
