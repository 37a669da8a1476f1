/*
 * Describes the edits, switches and combo boxes of the output layout in constant tables, and holds
 * one complete set of their values in LayoutValues. Each table is built on its first call and then
 * shared by reference. The constructor fills a new LayoutValues with the tables' defaults, while
 * EditInfo, SwitchInfo and ComboInfo look entries up by enum value. Copying, moving and destroying
 * a LayoutValues also take care that password texts are overwritten rather than left in memory.
 */
#include "excel/LayoutSettings.h"

#include "excel/LayoutGrids.h"

namespace qm::excel {

namespace {

// The literals are UTF-8 and the program's texts are CP932, so Japanese entries have to pass
// through here or through U before they are compared or shown.
std::vector<AnsiString> Sj(std::initializer_list<const char*> utf8) {
  std::vector<AnsiString> out;
  for (const char* s : utf8) out.push_back(qm::rtl::Utf8ToCp932(s));
  return out;
}

AnsiString U(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// Marks an edit that depends on no switch. AllSwitches has no entry for it, so test for it before
// calling SwitchInfo.
constexpr LayoutSwitch kNone = LayoutSwitch::Count;

}  // namespace

const std::vector<AnsiString>& AutoFormatEntries() {
  static const std::vector<AnsiString> v = Sj({"", "None", "PTNone", "3DEffects1", "3DEffects2", "Accounting1",
                                               "Accounting2", "Accounting3", "Accounting4", "Classic1", "Classic2",
                                               "Classic3", "ClassicPivotTable", "Color1", "Color2", "Color3", "List1",
                                               "List2", "List3", "LocalFormat1", "LocalFormat2", "LocalFormat3",
                                               "LocalFormat4"});
  return v;
}

const std::vector<AnsiString>& ReportFormatEntries() {
  // Built in a lambda so that the finished list can be const. Three fixed entries come first,
  // which puts Report1 at index 3, Table1 at index 13 and Table10 at index 22.
  static const std::vector<AnsiString> v = [] {
    std::vector<AnsiString> e = {"", "None", "Pivot Talbe Classic"};
    for (int i = 1; i <= 10; ++i) e.push_back("Report" + std::to_string(i));
    for (int i = 1; i <= 10; ++i) e.push_back("Table" + std::to_string(i));
    return e;
  }();
  return v;
}

const std::vector<AnsiString>& RowFormatEntries() {
  static const std::vector<AnsiString> v = Sj({"", "合計", "平均"});
  return v;
}

// Unlike the other entry lists here, this one has no blank first entry, so index 0 is already a
// real choice.
const std::vector<AnsiString>& PageLayoutEntries() {
  static const std::vector<AnsiString> v = Sj({"上から下", "左から右"});
  return v;
}

// Entries must stand in the order of the LayoutEdit enum, because EditInfo uses the enum value as
// an index. Labels do not identify an entry: the table and pivot halves share several, and two of
// the password edits have the same one, so go by id or key. Several edits can name one switch, as
// the title text, its row and its column all name S::Title. EdtDataCnt alone has an empty key. The
// sheet name edits carry 31, the same number as kMaxSheetNameChars.
const std::vector<LayoutEditInfo>& AllEdits() {
  using E = LayoutEdit;
  using S = LayoutSwitch;
  const EditInput D = EditInput::Digits, A = EditInput::Any, C = EditInput::CellAddress, R = EditInput::ReadOnly;
  static const std::vector<LayoutEditInfo> v = {
      {E::FastRow, "EditFastRow", U("データ配置行"), "4", 0, D, false, "DATAFASTROW", false, kNone, false},
      {E::FastCol, "EditFastCol", U("データ配置列"), "2", 0, D, false, "DATAFASTCOL", false, kNone, false},
      {E::Title, "EditTitle", "", "", 0, A, false, "TITLE", true, S::Title, false},
      {E::TitleFastRow, "EditTitleFastRow", U("Title配置行"), "2", 0, D, false, "TITLEROW", true, S::Title, false},
      {E::TitleFastCol, "EditTitleFastCol", U("Title配置列"), "1", 0, D, false, "TITLECOL", true, S::Title, false},
      {E::SheetName, "EditSheetName", "", "", 31, A, false, "SHEETNAME", true, S::SheetName, false},
      {E::DateFastRow, "EditDateFastRow", U("時刻配置行"), "2", 0, D, false, "MAKEDATEROW", true, S::Date, false},
      {E::DateFastCol, "EditDateFastCol", U("時刻配置列"), "5", 0, D, false, "MAKEDATECOL", true, S::Date, false},
      {E::TitleFormat, "EditTitleFormat", U("項目行（1列目）フォーマット"), "", 31, R, false, "FROWSETTING", false, kNone, false},
      {E::TitleFast, "EditTitleFast", U("開始列"), "", 0, D, false, "FROWFASTCOL", false, kNone, false},
      {E::TitleEnd, "EditTitleEnd", U("～終了列"), "", 0, D, false, "FROWENDCOL", false, kNone, false},
      {E::RowFormatColName, "EditRowFormatColName", U("集計列名"), "", 0, A, false, "RFCOLNAME", false, kNone, false},
      {E::RowFormat, "EditRowFormat", U("フォーマット"), "", 31, R, false, "RFNAME", false, kNone, false},
      {E::HinaEndCell, "EditHinaEndCell", U("雛形終了セル"), "ap153", 0, C, false, "KOTEIHINACELL", false, kNone, false},
      {E::KurikaeshiFarst, "EditKurikaeshiFarst", U("繰り返し開始セル"), "B5", 0, C, false, "KCFC", false, kNone, false},
      {E::KurikaeshiEnd, "EditKurikaeshiEnd", U("繰り返し終了セル"), "I5", 0, C, false, "KCEC", false, kNone, false},
      {E::KCRowCnt, "EditKCRowCnt", U("改ﾍﾟｰｼﾞ行数"), "4", 0, D, false, "KCPC", false, kNone, false},
      {E::HinaFileName, "EditHinaFileName", U("雛形ファイル"), "", 0, R, false, "PATTERNFILE", false, kNone, false},
      {E::ReadHinaPassWord, "EditReadHinaPassWord", U("読み取りパスワード"), "", 15, R, true, "KWORD", false, kNone, false},
      {E::ReadPassWord, "EditReadPassWord", U("読み取りパスワード"), "", 15, R, true, "QWORD", false, kNone, false},
      {E::WritePassWord, "EditWritePassWord", U("書き込みパスワード"), "", 15, R, true, "TWORD", false, kNone, false},
      {E::DataCnt, "EdtDataCnt", U("項目数"), "", 0, R, false, "", false, kNone, false},
      {E::FastRowPivotTable, "EditFastRowPivotTable", U("データ配置行"), "4", 0, D, false, "PTDATAFASTROW", false, kNone, true},
      {E::FastColPivotTable, "EditFastColPivotTable", U("データ配置列"), "2", 0, D, false, "PTDATAFASTCOL", false, kNone, true},
      {E::TitlePivotTable, "EditTitlePivotTable", "", "", 0, A, false, "PTTITLE", true, S::TitlePivotTable, true},
      {E::TitleFastRowPivotTable, "EditTitleFastRowPivotTable", U("Title配置行"), "2", 0, D, false, "PTTITLEROW", true,
       S::TitlePivotTable, true},
      {E::TitleFastColPivotTable, "EditTitleFastColPivotTable", U("Title配置列"), "1", 0, D, false, "PTTITLECOL", true,
       S::TitlePivotTable, true},
      {E::SheetNamePivotTable, "EditSheetNamePivotTable", "", "", 31, A, false, "PTSHEETNAME", true,
       S::SheetNamePivotTable, true},
      {E::DateFastRowPivotTable, "EditDateFastRowPivotTable", U("時刻配置行"), "2", 0, D, false, "PTMAKEDATEROW", true,
       S::DatePivotTable, true},
      {E::DateFastColPivotTable, "EditDateFastColPivotTable", U("時刻配置列"), "5", 0, D, false, "PTMAKEDATECOL", true,
       S::DatePivotTable, true},
      {E::PivotTableName, "EditPivotTableName", "", "", 31, A, false, "PTNAME", true, S::PivotTableName, true},
  };
  return v;
}

// Same ordering rule as AllEdits, here for LayoutSwitch. The last value cannot be told from the
// key's prefix: PTOUT, the switch for the pivot table as a whole, has false there, while the other
// PT keys have true.
const std::vector<LayoutSwitchInfo>& AllSwitches() {
  using S = LayoutSwitch;
  static const std::vector<LayoutSwitchInfo> v = {
      {S::Title, "CheckBoxTitle", U("Title出力有無"), false, "TITLEFLG", false},
      {S::SheetName, "CheckBoxSheetName", U("Sheet名有無"), false, "SHEETFLG", false},
      {S::Date, "CheckBoxDate", U("作成時刻有無"), false, "MAKEDATEFLG", false},
      {S::KoumokuName, "CheckBoxKoumokuName", U("項目名出力有無"), true, "KOUMOKUNAME", false},
      {S::Italic, "CheckBoxItalic", U("項目名行斜体表示"), false, "TITLEITALIC", false},
      {S::Bold, "CheckBoxBold", U("項目名行太字表示"), false, "TITLEBOLD", false},
      {S::ActiveWindow, "CheckBoxActiveWindow", U("項目行の固定"), false, "TITLEHOLD", false},
      {S::PivotTable, "CheckBoxPivotTable", U("ピボットテーブル有無"), false, "PTOUT", false},
      {S::KoteiOut, "CheckBoxKoteiOut", U("固定帳票出力"), false, "KOTEIFLG", false},
      {S::KakuchoIchiran, "CheckBoxKakuchoIchiran", U("拡張一覧帳票出力"), false, "KCFLG", false},
      {S::TitlePivotTable, "CheckBoxTitlePivotTable", U("Title出力有無"), false, "PTTITLEFLG", true},
      {S::SheetNamePivotTable, "CheckBoxSheetNamePivotTable", U("別Sheetに出力"), false, "PTSHEETFLG", true},
      {S::DatePivotTable, "CheckBoxDatePivotTable", U("作成時刻有無"), false, "PTMAKEDATEFLG", true},
      {S::PivotTableName, "CheckBoxPivotTableName", U("ピボットテーブル名"), false, "PTNAMEFLG", true},
      {S::PivotRowSum, "CheckBoxPivotRowSum", U("行の総計出力"), false, "PTOUTROWSUM", true},
      {S::PivotColSum, "CheckBoxPivotColSum", U("列の総計出力"), false, "PTOUTCOLSUM", true},
      {S::RepDataSave, "CheckBoxRepDataSave", U("レポートと共にデータを保存"), false, "PTREPDATASAVE", true},
  };
  return v;
}

// Entries hold pointers to their text lists, so each list must live as long as this table; that is
// why pageBreak is static too. Two combos point at AutoFormatEntries, and a change to that list
// shows in both.
const std::vector<LayoutComboInfo>& AllCombos() {
  using C = LayoutCombo;
  static const std::vector<AnsiString> pageBreak = {""};
  static const std::vector<LayoutComboInfo> v = {
      {C::AutoFormat, "ComboBoxAutoFormat", U("オートフォーマット"), &AutoFormatEntries(), "AFORMATDATA", false},
      {C::RowFormat, "ComboBoxRowFormat", U("行集計"), &RowFormatEntries(), "RF", false},
      {C::KaiPageSQL, "ComboBoxKaiPageSQL", U("改ﾍﾟｰｼﾞ項目(番号)"), &pageBreak, "KCBKEY", false},
      {C::PageLayout, "ComboBoxPageLayout", U("ページレイアウト"), &PageLayoutEntries(), "PTPAGELAYOUT", true},
      {C::ReportFormat, "ComboBoxReportFormat", U("レポートレイアウト"), &ReportFormatEntries(), "PTREPLAYOUT", true},
      {C::PivotLayout, "ComboBoxPivotLayout", U("オートフォーマット"), &AutoFormatEntries(), "PTAFORMATPIVOT", true},
  };
  return v;
}

// The three lookups go by position and do not compare ids: an entry out of order would return
// another control's description without any error. A value past the end of the table makes at()
// throw std::out_of_range.
const LayoutEditInfo& EditInfo(LayoutEdit e) { return AllEdits().at(static_cast<size_t>(e)); }
const LayoutSwitchInfo& SwitchInfo(LayoutSwitch s) { return AllSwitches().at(static_cast<size_t>(s)); }
const LayoutComboInfo& ComboInfo(LayoutCombo c) { return AllCombos().at(static_cast<size_t>(c)); }

// Defaults are stored by each entry's id, not by its position in the table. The item grid gets all
// 8 columns, 5 of them visible, the same shape LayoutGrids works on.
LayoutValues::LayoutValues() : Items(kItemGridCols, kItemVisibleCols) {
  for (const LayoutEditInfo& e : AllEdits()) Texts[static_cast<size_t>(e.id)] = e.defaultText;
  for (const LayoutSwitchInfo& s : AllSwitches()) Switches[static_cast<size_t>(s.id)] = s.defaultChecked;
}

// Members are listed by hand here, in the move constructor and in both assignments. A new member
// has to be added to all four, or copies silently keep its default or old value. Passwords are
// copied as well, and each copy wipes its own.
LayoutValues::LayoutValues(const LayoutValues& o)
    : LayoutSource(o),
      Texts(o.Texts),
      Switches(o.Switches),
      Indexes(o.Indexes),
      Items(o.Items),
      TitleCodes(o.TitleCodes),
      RowSummaryCodes(o.RowSummaryCodes) {}

// Being noexcept lets a std::vector of these move its elements when it grows; otherwise it would
// copy them, passwords included.
LayoutValues::LayoutValues(LayoutValues&& o) noexcept
    : LayoutSource(o),
      Texts(std::move(o.Texts)),
      Switches(o.Switches),
      Indexes(o.Indexes),
      Items(std::move(o.Items)),
      TitleCodes(std::move(o.TitleCodes)),
      RowSummaryCodes(std::move(o.RowSummaryCodes)) {
  o.WipePasswords();  // a short text moves by copying its bytes
}

LayoutValues& LayoutValues::operator=(const LayoutValues& o) {
  // Must come before the wipe: assigning an object to itself would otherwise erase its passwords
  // and then copy the emptied texts.
  if (this == &o) return *this;
  WipePasswords();  // assigned into the same buffer, a longer old text would leave its end
  Texts = o.Texts;
  Switches = o.Switches;
  Indexes = o.Indexes;
  Items = o.Items;
  TitleCodes = o.TitleCodes;
  RowSummaryCodes = o.RowSummaryCodes;
  return *this;
}

LayoutValues& LayoutValues::operator=(LayoutValues&& o) noexcept {
  if (this == &o) return *this;
  // The old passwords go first, because the move may release or hand over their buffers, and this
  // object could then no longer overwrite them.
  WipePasswords();
  Texts = std::move(o.Texts);
  Switches = o.Switches;
  Indexes = o.Indexes;
  Items = std::move(o.Items);
  TitleCodes = std::move(o.TitleCodes);
  RowSummaryCodes = std::move(o.RowSummaryCodes);
  // Clears what the move left in the source, be it the bytes of a short text or a buffer it
  // received in exchange.
  o.WipePasswords();
  return *this;
}

// The body runs before the members are destroyed, so the texts are still there to be overwritten.
LayoutValues::~LayoutValues() { WipePasswords(); }

// These three are the edits whose entries in AllEdits have true right after the input kind. The
// list is separate from that table, so a new password edit has to be added in both places.
void LayoutValues::WipePasswords() {
  for (LayoutEdit e : {LayoutEdit::ReadHinaPassWord, LayoutEdit::ReadPassWord, LayoutEdit::WritePassWord})
    qm::rtl::WipeSecret(Texts[static_cast<size_t>(e)]);
}

}  // namespace qm::excel
