#include "platform/rtl/TextFileEncoding.h"

#include <optional>
#include <vector>

#include "platform/rtl/ByteRun.h"
#include "platform/rtl/FileBytes.h"

namespace qm::rtl {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the well-formed UTF-8 sequence at s[i] (shortest form, no surrogates, at
// most U+10FFFF) and its code point; 0 when it is not one.
size_t Utf8Sequence(std::string_view s, size_t i, char32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  size_t len;
  char32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, v = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)))
    return 0;
  *cp = v;
  return len;
}

bool IsUtf8WithNonAscii(std::string_view s) {
  bool nonAscii = false;
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i = AsciiRunEnd(s, i, '\x80', '\x80');
      continue;
    }
    const size_t len = Utf8Sequence(s, i, &cp);
    if (len == 0) return false;
    nonAscii = true;
    i += len;
  }
  return nonAscii;
}

// Counts the characters of utf8 that do not come back unchanged from CP932 (malformed
// bytes count one each); each distinct character is tried once.
void CountChanged(std::string_view utf8, TextFileReading& r) {
  std::vector<signed char> held(0x10000, -1);  // per BMP character: -1 untried, 0 no, 1 yes
  int line = 1;
  char32_t cp;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c == '\n' || (c == '\r' && (i + 1 >= utf8.size() || utf8[i + 1] != '\n'))) ++line;
      ++i;
      continue;
    }
    const size_t len = Utf8Sequence(utf8, i, &cp);
    bool kept = false;
    if (len > 0 && cp < 0x10000) {
      if (held[cp] < 0) held[cp] = Cp932CanHold(utf8.substr(i, len)) ? 1 : 0;
      kept = held[cp] == 1;
    }
    if (!kept) {
      ++r.changed;
      if (r.firstChangedLine == 0) r.firstChangedLine = line;
    }
    i += len > 0 ? len : 1;
  }
}

// The text in CP932, or nothing where the bytes are that already (no byte order mark
// and no UTF-8 beyond ASCII).
std::optional<AnsiString> Converted(std::string_view bytes, TextFileReading& r) {
  const bool mark = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  const std::string_view body = mark ? bytes.substr(kByteOrderMark.size()) : bytes;
  if (!mark && !IsUtf8WithNonAscii(body)) return std::nullopt;
  r.utf8 = true;
  CountChanged(body, r);
  return Utf8ToCp932(body);
}

}  // namespace

AnsiString TextFileToCp932(std::string_view bytes, TextFileReading* reading) {
  TextFileReading r;
  std::optional<AnsiString> text = Converted(bytes, r);
  if (reading) *reading = r;
  return text ? std::move(*text) : AnsiString(bytes);
}

AnsiString ReadTextFileAsCp932(const AnsiString& path, TextFileReading* reading) {
  // Where the file needs no change its bytes are the result itself (a file may be
  // hundreds of megabytes).
  AnsiString bytes = ReadFileBytes(path);
  TextFileReading r;
  std::optional<AnsiString> text = Converted(bytes, r);
  if (reading) *reading = r;
  return text ? std::move(*text) : bytes;
}

}  // namespace qm::rtl
