#pragma once
// CP932 (Shift-JIS) byte strings and the conversions at the program's edges.
#include <string>
#include <string_view>

using AnsiString = std::string;  // CP932 bytes

namespace qm::rtl {

// Lead byte of a CP932 double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Byte that can follow a lead byte (0x40-0xFC without 0x7F).
constexpr bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

enum class ByteType { Single, Lead, Trail };
// Kind of the byte at index i (0-based) of s, scanning from the start.
ByteType ByteTypeAt(std::string_view s, size_t i);

// Conversions through glibc iconv "CP932". Characters CP932 cannot hold become "?", as
// do bytes that are not well-formed input (one "?" each, the rest decoded as usual).
AnsiString Utf8ToCp932(std::string_view utf8);
// The same; *lost (when given) is increased by the number of "?" put in for characters
// that could not be converted, so user data that lost characters can be reported.
AnsiString Utf8ToCp932(std::string_view utf8, size_t* lost);
AnsiString Utf16ToCp932(std::u16string_view utf16, size_t* lost);
std::string Cp932ToUtf8(std::string_view cp932);
AnsiString Utf16ToCp932(std::u16string_view utf16);
std::u16string Cp932ToUtf16(std::string_view cp932);
// UTF-16 <-> UTF-8 without loss (an unpaired surrogate becomes U+FFFD; bad UTF-8 bytes
// become U+FFFD each, decoding resuming at the next byte).
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendUtf16AsUtf8(const char16_t* p, size_t n, std::string& out);
std::u16string Utf8ToUtf16(std::string_view utf8);

// True when every character of utf8 maps to CP932 and back unchanged.
bool Cp932CanHold(std::string_view utf8);
// The number of characters of utf8 that become "?" in CP932.
size_t Cp932LostCount(std::string_view utf8);

// Secrets (passwords): overwrites a text's whole buffer, so no copy of it stays in freed
// memory, and empties it.
void WipeSecret(std::string& s);
void WipeSecret(std::u16string& s);
// Cp932ToUtf16 for a secret, into out (wiped first), leaving no copy in any buffer of
// the conversion.
void SecretCp932ToUtf16(std::string_view cp932, std::u16string& out);

}  // namespace qm::rtl

// A literal of the system's own text, as CP932 bytes, converted once per call site.
#define SJ(lit) \
  ([]() -> const AnsiString& { static const AnsiString qm_sj_value = ::qm::rtl::Utf8ToCp932(lit); return qm_sj_value; }())
