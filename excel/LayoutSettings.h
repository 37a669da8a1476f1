#pragma once
// The values of one Excel output layout: every edit, switch and list of the settings
// window with its label, default, limits and session key, and the sources the layout
// checks read (the window's controls, or plain values for a hidden copy).
#include <array>
#include <vector>

#include "excel/SettingGrid.h"
#include "platform/rtl/AnsiString.h"

namespace qm::excel {

enum class LayoutEdit : int {
  FastRow, FastCol, Title, TitleFastRow, TitleFastCol, SheetName, DateFastRow, DateFastCol,
  TitleFormat, TitleFast, TitleEnd, RowFormatColName, RowFormat,
  HinaEndCell, KurikaeshiFarst, KurikaeshiEnd, KCRowCnt, HinaFileName,
  ReadHinaPassWord, ReadPassWord, WritePassWord, DataCnt,
  FastRowPivotTable, FastColPivotTable, TitlePivotTable, TitleFastRowPivotTable, TitleFastColPivotTable,
  SheetNamePivotTable, DateFastRowPivotTable, DateFastColPivotTable, PivotTableName,
  ItemGrid,  // not an edit: the item grid, as a focus target of the checks
  Count
};
enum class LayoutSwitch : int {
  Title, SheetName, Date, KoumokuName, Italic, Bold, ActiveWindow, PivotTable, KoteiOut, KakuchoIchiran,
  TitlePivotTable, SheetNamePivotTable, DatePivotTable, PivotTableName, PivotRowSum, PivotColSum, RepDataSave,
  Count
};
enum class LayoutCombo : int { AutoFormat, RowFormat, KaiPageSQL, PageLayout, ReportFormat, PivotLayout, Count };

constexpr int kEditCount = static_cast<int>(LayoutEdit::Count);
constexpr int kSwitchCount = static_cast<int>(LayoutSwitch::Count);
constexpr int kComboCount = static_cast<int>(LayoutCombo::Count);

// What an edit accepts as typed.
enum class EditInput { Any, Digits, CellAddress, ReadOnly };

struct LayoutEditInfo {
  LayoutEdit id;
  const char* name;        // control name on the window
  AnsiString label;        // label beside it on the window (may be empty)
  const char* defaultText;
  int maxLength;           // CP932 bytes, 0 = no limit
  EditInput input;
  bool password;           // shown as "*"
  const char* sessionKey;  // empty: not saved
  bool enabledBySwitch;    // enabled only while its switch is on
  LayoutSwitch owner;      // that switch
  bool pivotTab;           // on the pivot tab
};
struct LayoutSwitchInfo {
  LayoutSwitch id;
  const char* name;
  AnsiString caption;
  bool defaultChecked;
  const char* sessionKey;
  bool pivotTab;
};
struct LayoutComboInfo {
  LayoutCombo id;
  const char* name;
  AnsiString label;
  const std::vector<AnsiString>* entries;  // the fixed entries (the page-break list is filled later)
  const char* sessionKey;
  bool pivotTab;
};

const LayoutEditInfo& EditInfo(LayoutEdit e);
const LayoutSwitchInfo& SwitchInfo(LayoutSwitch s);
const LayoutComboInfo& ComboInfo(LayoutCombo c);
const std::vector<LayoutEditInfo>& AllEdits();  // without the item grid
const std::vector<LayoutSwitchInfo>& AllSwitches();
const std::vector<LayoutComboInfo>& AllCombos();

// Entries of the AutoFormat lists (table and pivot), of the report layout, of the row
// summary and of the page layout.
const std::vector<AnsiString>& AutoFormatEntries();
const std::vector<AnsiString>& ReportFormatEntries();
const std::vector<AnsiString>& RowFormatEntries();
const std::vector<AnsiString>& PageLayoutEntries();

// The layout values as the checks and the output read them.
class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  virtual AnsiString Text(LayoutEdit e) const = 0;
  virtual bool Checked(LayoutSwitch s) const = 0;
  virtual int ItemIndex(LayoutCombo c) const = 0;
  virtual const SettingGrid& ItemGrid() const = 0;
  // The item-name row's and the row-summary column's format records.
  virtual AnsiString TitleFormatCodes() const = 0;
  virtual AnsiString RowSummaryFormatCodes() const = 0;
};

// Plain values with the window's defaults: a hidden copy of the settings. The texts of
// the three password edits are secrets: wiped before they take other values, when they
// are moved from and when the values are destroyed.
class LayoutValues : public LayoutSource {
 public:
  LayoutValues();
  LayoutValues(const LayoutValues& o);
  LayoutValues(LayoutValues&& o) noexcept;
  LayoutValues& operator=(const LayoutValues& o);
  LayoutValues& operator=(LayoutValues&& o) noexcept;
  ~LayoutValues() override;
  void WipePasswords();
  std::array<AnsiString, kEditCount> Texts;
  std::array<bool, kSwitchCount> Switches{};
  std::array<int, kComboCount> Indexes{};
  SettingGrid Items;
  AnsiString TitleCodes, RowSummaryCodes;

  AnsiString& operator[](LayoutEdit e) { return Texts[static_cast<size_t>(e)]; }
  bool& operator[](LayoutSwitch s) { return Switches[static_cast<size_t>(s)]; }
  int& operator[](LayoutCombo c) { return Indexes[static_cast<size_t>(c)]; }

  AnsiString Text(LayoutEdit e) const override { return Texts[static_cast<size_t>(e)]; }
  bool Checked(LayoutSwitch s) const override { return Switches[static_cast<size_t>(s)]; }
  int ItemIndex(LayoutCombo c) const override { return Indexes[static_cast<size_t>(c)]; }
  const SettingGrid& ItemGrid() const override { return Items; }
  AnsiString TitleFormatCodes() const override { return TitleCodes; }
  AnsiString RowSummaryFormatCodes() const override { return RowSummaryCodes; }
};

}  // namespace qm::excel
