#pragma once
// Reading statement files and text files opened into the editor: UTF-8 files are
// converted to CP932, and what that changed is told in one text.
#include <vector>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/TextFileEncoding.h"

namespace qm::core {

// The file's lines without their terminators. Raises EInOutError when it cannot be read.
std::vector<AnsiString> ReadStatementFileLines(const AnsiString& path, qm::rtl::TextFileReading* reading);
// The file's whole text (CP932), for cutting in the lines its client reads.
AnsiString ReadStatementFileText(const AnsiString& path, qm::rtl::TextFileReading* reading);

// "UTF-8 read, N characters not in Shift-JIS (first on line L)"; empty for a CP932 file.
AnsiString Utf8ReadingText(const qm::rtl::TextFileReading& reading);

}  // namespace qm::core
