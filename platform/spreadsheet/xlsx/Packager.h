#pragma once
// Writes a workbook as an .xlsx package.
#include <functional>
#include <string>

#include "platform/spreadsheet/Model.h"


namespace qm::spreadsheet {

// Turns the finished zip package into the bytes the file holds (the encrypted package).
using PackageFilter = std::function<std::string(const std::string& zipBytes)>;

// Writes the package through rtl::AtomicFileWriter (a temporary file in the target's
// folder that replaces the target once complete and synced; a file already there is
// untouched when anything fails, and what a killed save left goes at the next save).
// With a filter the package is built and filtered in memory, so only the filtered bytes
// ever reach the disk.
// Called at the stages of a save ("writing" after each sheet, then the writer's stages,
// "written" and "linked"): tests stop the process there.
using SaveFaultHook = void (*)(const char* stage);
void SetSaveFaultHook(SaveFaultHook hook);

void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter = {});

}  // namespace qm::spreadsheet
