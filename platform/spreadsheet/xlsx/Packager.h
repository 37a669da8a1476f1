#pragma once
// Writes a workbook as an .xlsx package.
#include <string>

#include "platform/spreadsheet/Model.h"


namespace qm::spreadsheet {

// Writes the package to a temporary file in the target's folder and renames it over the
// target once complete; a file already there is untouched when anything fails.
void SavePackageFile(const WorkbookData& b, const std::string& osPath);

}  // namespace qm::spreadsheet
