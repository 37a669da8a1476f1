// The pivot table of an output and the AutoFormat constants.
#include <iterator>

#include "excel/UExcelSettingForm.h"

void TExcelSettingForm::CreatePivotTable(const qm::spreadsheet::Range&) {}

int TExcelSettingForm::AutoFormatOfIndex(int index) {
  static constexpr int kConstants[] = {kNoAutoFormat, -4142, 42, 13, 14, 4, 5, 6, 17, 1, 2, 3,
                                       31, 7, 8, 9, 10, 11, 12, 15, 16, 19, 20};
  if (index < 0 || index >= static_cast<int>(std::size(kConstants))) return kNoAutoFormat;
  return kConstants[index];
}
