#pragma once
// Text files that may come from elsewhere (statement files, text opened into the editor):
// UTF-8 ones are converted to CP932 on reading, everything else is taken as CP932.
#include <cstddef>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::rtl {

struct TextFileReading {
  bool utf8 = false;       // the file was UTF-8 (a byte-order mark, or valid UTF-8 with non-ASCII bytes)
  size_t changed = 0;      // its characters CP932 cannot hold: each became "?" or another character
  int firstChangedLine = 0;  // 1-based line of the first of them; 0 when none
};

// A file's bytes as CP932 text. UTF-8 is recognised by its byte-order mark (dropped), or
// by being valid UTF-8 that holds non-ASCII bytes; anything else is returned unchanged.
AnsiString TextFileToCp932(std::string_view bytes, TextFileReading* reading);

// The whole file, as TextFileToCp932 reads it. Raises EInOutError when it cannot be read.
AnsiString ReadTextFileAsCp932(const AnsiString& path, TextFileReading* reading);

}  // namespace qm::rtl
