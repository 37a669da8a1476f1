#pragma once
// Writes a workbook as an .xlsx package.
#include <functional>
#include <string>

#include "platform/spreadsheet/Model.h"


namespace qm::spreadsheet {

// Turns the finished zip package into the bytes the file holds (the encrypted package).
using PackageFilter = std::function<std::string(const std::string& zipBytes)>;

// Writes the package to a temporary file in the target's folder (unnamed where the file
// system allows it, else ".~qm-save-<pid>-XXXXXX", which a later save in that folder
// removes once its process is gone) and renames it over the target once complete; a
// file already there is untouched when anything fails. With a filter the package is
// built and filtered in memory, so only the filtered bytes ever reach the disk.
// Called at the stages of a save ("writing" after each sheet, "complete" once the file is
// written and synced, "linked" once it has its temporary name): tests stop the process
// there.
using SaveFaultHook = void (*)(const char* stage);
void SetSaveFaultHook(SaveFaultHook hook);

void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter = {});

}  // namespace qm::spreadsheet
