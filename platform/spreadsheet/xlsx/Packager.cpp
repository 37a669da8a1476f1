#include "platform/spreadsheet/xlsx/Packager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet {

namespace {

void WriteParts(const WorkbookData& b, xlsx::ZipWriter& zip) {
  const xlsx::SharedStrings sst = xlsx::CollectSharedStrings(b);
  xlsx::WriteContentTypes(zip, b);
  xlsx::WriteRootRelationships(zip);
  xlsx::WriteWorkbook(zip, b);
  xlsx::WriteWorkbookRelationships(zip, b);
  for (size_t i = 0; i < b.sheets.size(); ++i)
    xlsx::WriteWorksheet(zip, *b.sheets[i], static_cast<int>(i + 1), static_cast<int>(i) == b.activeSheet, sst);
  xlsx::WritePivotParts(zip, b);
  xlsx::WriteStyles(zip, b.styles);
  xlsx::WriteSharedStrings(zip, b, sst);
  zip.Close();
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw ESheetError("cannot read the package back");
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) throw ESheetError("cannot read the package back");
  return bytes;
}

void Rewrite(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ESheetError("cannot write the file");
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw ESheetError("cannot write the file (disk full?)");
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter) {
  const std::string folder = Folder(osPath);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ESheetError("the folder does not exist");
  if (::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw ESheetError("the name is a folder");
  std::string temp = folder + "/.~qm-save-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw ESheetError(std::string("cannot write in the folder: ") + std::strerror(errno));
  ::close(fd);
  try {
    {
      xlsx::ZipWriter zip(temp);
      WriteParts(b, zip);
    }
    if (filter) Rewrite(temp, filter(ReadAll(temp)));
    // The new file gets the usual permissions, not the temporary file's private ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
    int f = ::open(temp.c_str(), O_RDONLY);
    if (f < 0 || ::fsync(f) != 0) {
      if (f >= 0) ::close(f);
      throw ESheetError("cannot complete the file");
    }
    ::close(f);
    if (::rename(temp.c_str(), osPath.c_str()) != 0)
      throw ESheetError(std::string("cannot replace the file: ") + std::strerror(errno));
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace qm::spreadsheet
