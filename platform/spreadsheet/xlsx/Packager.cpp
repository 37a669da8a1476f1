#include "platform/spreadsheet/xlsx/Packager.h"

#include <sys/stat.h>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/AtomicFileWriter.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet {

namespace {

SaveFaultHook faultHook = nullptr;

void Stage(const char* stage) {
  if (faultHook) faultHook(stage);
}

void WriteParts(const WorkbookData& b, xlsx::ZipWriter& zip) {
  const xlsx::SharedStrings sst = xlsx::CollectSharedStrings(b);
  xlsx::WriteContentTypes(zip, b);
  xlsx::WriteRootRelationships(zip);
  xlsx::WriteWorkbook(zip, b);
  xlsx::WriteWorkbookRelationships(zip, b);
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    xlsx::WriteWorksheet(zip, *b.sheets[i], static_cast<int>(i + 1), static_cast<int>(i) == b.activeSheet, sst);
    Stage("writing");
  }
  xlsx::WritePivotParts(zip, b);
  xlsx::WriteStyles(zip, b.styles);
  xlsx::WriteSharedStrings(zip, b, sst);
  zip.Close();
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The package into the temporary file: streamed, or with a filter built and filtered in
// memory so that only the filtered bytes ever reach the disk.
void WriteFile(const WorkbookData& b, rtl::AtomicFileWriter& temp, const PackageFilter& filter) {
  if (filter) {
    // A protected workbook is encrypted in memory: no plain byte of it reaches the disk.
    std::string zipBytes;
    {
      xlsx::ZipWriter zip(zipBytes);
      WriteParts(b, zip);
    }
    std::string fileBytes = filter(zipBytes);
    rtl::WipeSecret(zipBytes);
    temp.Write(fileBytes);
  } else {
    xlsx::ZipWriter zip(temp.Fd());
    WriteParts(b, zip);
  }
}

}  // namespace

void SetSaveFaultHook(SaveFaultHook hook) {
  faultHook = hook;
  rtl::AtomicFileWriter::SetStageHook(hook);
}

void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter) {
  const std::string folder = Folder(osPath);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ESheetError("the folder does not exist");
  if (::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw ESheetError("the name is a folder");
  try {
    rtl::AtomicFileWriter temp(osPath, AnsiString());
    WriteFile(b, temp, filter);
    temp.Commit();
  } catch (const EInOutError& e) {
    throw ESheetError(e.Message);
  }
}

}  // namespace qm::spreadsheet
