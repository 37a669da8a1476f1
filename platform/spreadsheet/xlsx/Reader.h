#pragma once
// Reads an .xlsx workbook into the model: values, shared strings, styles, number formats,
// merged cells, column widths, row heights, page setup, print areas, row breaks, frozen
// panes. What the model cannot carry is dropped and named in the workbook's warnings.
#include <string>

#include "platform/spreadsheet/Model.h"

namespace qm::spreadsheet {

// Fills `into` (a new workbook of no sheets) from the package bytes; throws ESheetError
// saying what is wrong with the file.
void ReadPackage(const std::string& zipBytes, WorkbookData& into);

}  // namespace qm::spreadsheet
