// Column formats of the output: number formats, alignments, totals and group rows.
#include "excel/UExcelSettingForm.h"

void TExcelSettingForm::ApplyColumnFormats(const qm::spreadsheet::Range&, const AnsiString&, int, const AnsiString&) {}

void TExcelSettingForm::ApplyColumnFormat(const qm::spreadsheet::Range&, const AnsiString&, int, const AnsiString&) {}
