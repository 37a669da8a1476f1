#pragma once
// Counts of what the CP932 conversions do not keep, for writers and readers that tell
// the user: characters that come back as other characters, bytes that are no CP932.
#include <cstddef>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::rtl {

// The number of characters of utf8 that CP932 holds only one way: they come back from
// it as other characters (WAVE DASH U+301C as U+FF5E, MINUS SIGN U+2212 as U+FF0D, ¢ £ ¬
// as full-width forms, U+00A5 as "\\", U+203E as "~", and the like).
size_t Cp932ChangedCount(std::string_view utf8);
// Utf8ToCp932 that also counts, in *changed, the characters CP932 holds only one way:
// with *replaced, every character that will not come back as it was.
AnsiString Utf8ToCp932(std::string_view utf8, size_t* replaced, size_t* changed);

// The number of units of cp932 that are not CP932 (a lone lead byte, an unassigned
// pair, a byte no character starts with): each becomes one "?" in the conversions.
size_t Cp932BadCount(std::string_view cp932);

}  // namespace qm::rtl
