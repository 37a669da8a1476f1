#pragma once
// Writes a workbook as an .xlsx package.
#include <functional>
#include <string>

#include "platform/spreadsheet/Model.h"


namespace qm::spreadsheet {

// Turns the finished zip package into the bytes the file holds (the encrypted package).
using PackageFilter = std::function<std::string(const std::string& zipBytes)>;

// Writes the package to a temporary file in the target's folder and renames it over the
// target once complete; a file already there is untouched when anything fails.
void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter = {});

}  // namespace qm::spreadsheet
