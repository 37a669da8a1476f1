#pragma once
// Path helpers every window uses: file and folder tests, and the folder and file-name
// parts of a CP932 path, split by characters so that a double-byte character whose
// second byte equals the separator's is never taken for one.
#include "platform/rtl/AnsiString.h"

namespace qm::excel {

struct PathParts {
  AnsiString SplitFolderPath;  // up to and including the last separator; the whole path without one
  AnsiString SplitFileName;    // after the last separator; empty when none or at the end
};

// The parts of path; only "/" separates.
PathParts SplitPathToFolderAndName(const AnsiString& path);
// True when a file (not a folder) of that path exists.
bool FileExistsCheck(const AnsiString& path);
// True when the folder part of path names an existing folder.
bool PathFolderExists(const AnsiString& path);
// Mode 1 folder part and 2 file-name part of an existing file (empty when it does not
// exist); 3 folder part and 4 file-name part either way; other modes leave result.
void ExtractPathPart(const AnsiString& path, int mode, AnsiString& result);

}  // namespace qm::excel
