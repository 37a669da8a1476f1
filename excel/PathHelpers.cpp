/*
 * Splits a path in one left-to-right scan, on which both the folder test and the part extraction
 * rest.
 */
#include "excel/PathHelpers.h"

#include "platform/rtl/SysUtils.h"

namespace qm::excel {

namespace {

// The gap from 0xA0 to 0xDF leaves out the single-byte half-width katakana.
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

PathParts SplitPathToFolderAndName(const AnsiString& path) {
  PathParts parts;
  size_t cut = AnsiString::npos;  // index of the last separator that is a whole character
  for (size_t i = 0; i < path.size();) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b == '/') cut = i;
    // A lead byte cut off at the end of the path counts as one byte.
    i += IsLeadByte(b) && i + 1 < path.size() ? 2 : 1;
  }
  if (cut == AnsiString::npos) {
    parts.SplitFolderPath = path;
  } else {
    parts.SplitFolderPath = path.substr(0, cut + 1);
    parts.SplitFileName = path.substr(cut + 1);
  }
  return parts;
}

bool FileExistsCheck(const AnsiString& path) { return !path.empty() && FileExists(path); }

bool PathFolderExists(const AnsiString& path) {
  // Without a separator the whole path is tested as the folder.
  const AnsiString folder = SplitPathToFolderAndName(path).SplitFolderPath;
  return !folder.empty() && DirectoryExists(folder);
}

void ExtractPathPart(const AnsiString& path, int mode, AnsiString& result) {
  if (mode < 1 || mode > 4) return;
  if (mode <= 2 && !FileExistsCheck(path)) {
    result.clear();
    return;
  }
  // The parts are copies, so result may be the same string as path.
  const PathParts parts = SplitPathToFolderAndName(path);
  result = mode == 1 || mode == 3 ? parts.SplitFolderPath : parts.SplitFileName;
}

}  // namespace qm::excel
