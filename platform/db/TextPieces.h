#pragma once
// Long texts that drivers send in pieces: a source's whole text, and where a piece ends.
#include <cstddef>
#include <string_view>

#include "platform/db/Driver.h"
#include "platform/rtl/AnsiString.h"

namespace qm::db {

// The whole text of a value from a source, for a driver that takes it whole.
inline AnsiString WholeText(TextSource& source) {
  AnsiString text;
  text.reserve(source.Size());
  source.Rewind();
  for (std::string_view piece; !(piece = source.Next()).empty();) text.append(piece);
  return text;
}

// The end of a piece of s of about n bytes from from, a character's start: never
// between the bytes of a double-byte character.
inline size_t PieceEnd(std::string_view s, size_t from, size_t n) {
  if (s.size() - from <= n) return s.size();
  size_t i = from;
  while (i < from + n) i += qm::rtl::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  return i;
}

}  // namespace qm::db
