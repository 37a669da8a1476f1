// Screen modes (0 XGA for 1024 by 768, 1 SVGA for 800 by 600): the defaults a reset
// restores, the layouts of the Excel settings window, the compile-error viewer and
// the condition editor, and the digit key filter.
#include "app/Forms.h"
#include "app/ULogShowForm.h"
#include "app/UErrSourceForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "excel/UExcelSettingForm.h"
#include "excel/USQLConditionEditForm.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/UScheduleForm.h"

namespace {

// Applies one of two sets of fixed sizes, picked by screen mode, to windows, grids and buttons. A
// reset also rewrites the data folders in the registry and in the fields that mirror them, then
// restores colours and editor options. The three layout members use the stored ScreenMode and do
// nothing while their window does not exist.
struct Bounds {
  int top, left, height, width;
};

// Bounds lists top, left, height, width, whereas SetBounds takes left, top, width, height.
void Place(TForm& form, const Bounds& b) { form.SetBounds(b.left, b.top, b.width, b.height); }

// The mode's row of a two-mode table; any mode but 1 is XGA.
template <class T>
T ForMode(int mode, const T& xga, const T& svga) {
  return mode == 1 ? svga : xga;
}

// A grid title led by (column width - 6 * its bytes) div 8 blanks when that is positive.
}  // namespace

// The main window and ScheduleForm must exist before a reset; only LogShowForm is optional.
void TDataModule_Quarrymind::ResetSettings(int mode) {
  static const char* const folders[4][2] = {{"QuarrymindDataDir", "QuarrymindDataFolder/"},
                                            {"ExcelSettingDataDir", "ExcelSettingDataFolder/"},
                                            {"ScheduleDataDir", "ScheduleDataFolder/"},
                                            {"LogFileDir", "LogDataFolder/"}};
  // Same order as the folders table, since one index picks the registry name, the folder and the
  // field.
  AnsiString* fields[4] = {&SessionFileDir, &ScheduleForm->ExcelSettingDataDir, &ScheduleForm->ScheduleDataDir,
                           &ScheduleForm->LogFileDir};
  {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // Passing true creates the key when it is missing. A failure throws before any folder or
    // setting has been changed.
    if (!reg.OpenKey("\\SOFTWARE\\Quarrymind", true)) throw ERegistryException("Quarrymind cannot be opened");
    for (int i = 0; i < 4; ++i) {
      const AnsiString folder = CreateDefaultDataFolder(folders[i][1]);
      reg.WriteString(folders[i][0], folder);
      *fields[i] = folder;
    }
  }
  const Bounds form = ForMode(mode, Bounds{18, 23, 715, 983}, Bounds{9, 6, 552, 787});
  FormTop = form.top;
  FormLeft = form.left;
  FormHeight = form.height;
  FormWidth = form.width;
  Quarrymind->TabWidth = mode == 1 ? 594 : 717;
  Quarrymind->GridHeight = mode == 1 ? 273 : 340;
  for (TColor* back : {&DefinitionBackColor, &SourceBackColor, &SQLBackColor, &ErrSourceFormBackColor,
                       &SQLConditionEditFormBackColor})
    *back = 0xFFFFFF;
  for (TColor* font : {&DefinitionFontColor, &SourceFontColor, &SQLFontColor, &ErrSourceFormFontColor,
                       &SQLConditionEditFormFontColor})
    *font = 0x000000;
  DataCount_Flg = 0;
  SQLTabCnt = 4;
  SQLConditionTabCnt = 4;
  SQLEnterMark = SQLEofMark = SQLLineNumber = false;
  SQLConditionEnterMark = SQLConditionEofMark = SQLConditionLineNumber = false;
  ScreenMode = mode;
  // ScheduleForm keeps its own copy of the mode, set before its layout is applied.
  ScheduleForm->ScreenMode = mode;
  ScheduleForm->ApplyScreenLayout();
  if (LogShowForm) LogShowForm->ApplyLogViewLayout();
}

void TDataModule_Quarrymind::LayoutExcelSettingForm() {
  if (!ExcelSettingForm) return;
  TExcelSettingForm& x = *ExcelSettingForm;
  struct Layout {
    Bounds form;
    int item[4], pivot[4];
  };
  const Layout l = ForMode(ScreenMode, Layout{{15, 27, 698, 980}, {189, 231, 72, 400}, {189, 231, 237, 237}},
                            Layout{{6, 14, 535, 784}, {148, 158, 68, 324}, {154, 181, 181, 181}});
  Place(x, l.form);
  auto& items = x.StringGrid_ExcelSet_Col;
  auto& pivot = x.StringGrid_PivotSet_Col;
  for (int c = 0; c < 4; ++c) {
    // Column 0 is skipped, so entry c belongs to grid column c + 1.
    items.ColWidths[c + 1] = l.item[c];
    pivot.ColWidths[c + 1] = l.pivot[c];
  }
  // Read after Place so the buttons follow the new size: a width of 980 puts them at 315 and 590.
  const int w = x.Width();
  x.Button_Excel_Out.SetLeft(w / 2 - 175);
  x.Button_Cancel.SetLeft(w / 2 + 100);
  // The third title depends on the check box at this moment, so changing the box later needs
  // another layout call to update it.
  const AnsiString itemTitles[4] = {SJ("物理項目名"), SJ("別名"),
                                    x.CheckBoxKoteiOut.Checked() ? SJ("セル") : SJ("項目幅"),
                                    SJ("Excel項目セッティング")};
  const AnsiString pivotTitles[4] = {SJ("物理項目名"), SJ("別名"), SJ("フィールドの種類"), SJ("集計の方法")};
  for (int c = 0; c < 4; ++c) {
    // Titles follow the widths because their leading blanks depend on the column width.
    items.Cells[c + 1][0] = x.CenterExcelGridTitle(itemTitles[c], c + 1);
    pivot.Cells[c + 1][0] = x.CenterPivotGridTitle(pivotTitles[c], c + 1);
  }
}

void TDataModule_Quarrymind::LayoutErrSourceForm() {
  if (!ErrSourceForm) return;
  TErrSourceForm& f = *ErrSourceForm;
  Place(f, ForMode(ScreenMode, Bounds{17, 37, 711, 965}, Bounds{11, 14, 538, 770}));
  const int w = f.Width();
  // Column 3 takes what is left of the window: 965 - 193 = 772 in XGA, 770 - 193 = 577 in SVGA.
  f.StringGrid_ErrPosition.ColWidths[3] = w - 193;
  f.Button_Close.SetLeft(w / 2 - 60);
}

void TDataModule_Quarrymind::LayoutSQLConditionEditForm() {
  if (!SQLConditionEditForm) return;
  TSQLConditionEditForm& f = *SQLConditionEditForm;
  Place(f, ForMode(ScreenMode, Bounds{42, 21, 655, 984}, Bounds{9, 7, 529, 790}));
  const int w = f.Width();
  // At a width of 984 the buttons land at 353 and 556.
  f.Button_OK.SetLeft(w / 2 - 139);
  f.Button_Cancel.SetLeft(w / 2 + 64);
}

char TDataModule_Quarrymind::DigitKeyFilter(char& key) {
  // Digits and backspace (8) pass; any other key becomes 0, both in the caller's variable and in
  // the result.
  if (!((key >= '0' && key <= '9') || key == 8)) key = 0;
  return key;
}
