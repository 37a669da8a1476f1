#pragma once
// Shift-JIS byte kinds and the line terminators of the editor's line store.
#include <string_view>

#include "platform/rtl/AnsiString.h"

// Kind of the byte at 1-based pos: 0 single-byte character, 1 lead byte, 2 trail byte.
// Positions outside the text, and every byte in single-byte mode, give 0.
int CharByteType(const AnsiString& text, int pos, bool singleByteMode);

// Line-break convention of a file, decided by its first line break:
// 0 CR LF, 1 CR alone (or no break at all), 2 LF alone, 4 empty file.
// NUL bytes are not text and are passed over. Raises EInOutError when the file cannot be read.
int DetectLineBreak(const AnsiString& fileName);

// A stored line ends in CR LF, or in two NUL bytes on the last line of a text.
inline bool HasLineTerminator(std::string_view line) {
  const size_t n = line.size();
  if (n < 2) return false;
  return (line[n - 2] == '\r' && line[n - 1] == '\n') || (line[n - 2] == '\0' && line[n - 1] == '\0');
}
// The line without its terminator; a line without one is returned unchanged.
AnsiString TrimLineTerminator(const AnsiString& line);
