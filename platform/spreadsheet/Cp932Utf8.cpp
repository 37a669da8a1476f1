/*
 * Converts text between CP932 and UTF-8, escapes it for XML and measures CP932 strings. The
 * conversions share one table, built on first use from the rtl converter and only read afterwards.
 * Appending functions and those that return UTF-8 are instances of the Append template, whose
 * flags choose the escaping and the source encoding. ToCp932 and Cp932Holds go the other way:
 * NextUtf8 decodes a character and the table's reverse map gives its code.
 */
#include "platform/spreadsheet/Cp932Utf8.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/rtl/AnsiString.h"

namespace qm::spreadsheet {

namespace {

// Code points of single bytes and of every lead/trail pair; 0xFFFFFFFF undecodable.
struct Table {
  std::array<uint32_t, 256> single;
  std::unique_ptr<uint32_t[]> pair{new uint32_t[65536]};
  // BMP code point -> CP932 (one byte below 0x100, else lead << 8 | trail); 0 none.
  std::unique_ptr<uint16_t[]> back{new uint16_t[65536]()};
  Table() {
    for (int b = 0; b < 256; ++b) single[b] = Decode(std::string(1, static_cast<char>(b)));
    // The array is allocated uninitialised, and the loops below fill valid lead and trail
    // combinations only, so the rest must be marked undecodable first.
    for (int i = 0; i < 65536; ++i) pair[i] = 0xFFFFFFFF;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!rtl::IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!rtl::IsTrailByte(static_cast<unsigned char>(trail))) continue;
        std::string two{static_cast<char>(lead), static_cast<char>(trail)};
        const uint32_t cp = Decode(two);
        pair[lead << 8 | trail] = cp;
        // When several pairs decode to one character, the lowest pair stays, because lead and
        // trail both ascend and a filled entry is not replaced.
        if (cp < 0x10000 && back[cp] == 0) back[cp] = static_cast<uint16_t>(lead << 8 | trail);
      }
    }
    // Runs after the pairs so that a single byte wins over a pair, and downwards so that the
    // lowest byte wins among single bytes. Byte 0 is left out because 0 in back means no code;
    // callers handle ASCII before they look there.
    for (int b = 0xFF; b >= 1; --b)
      if (single[b] < 0x10000) back[single[b]] = static_cast<uint16_t>(b);
  }
  static uint32_t Decode(const std::string& cp) {
    std::u16string u = rtl::Cp932ToUtf16(cp);
    // A "?" that was not in the input is taken as the converter's substitute, so it counts as
    // undecodable, as does a result that is not exactly one UTF-16 unit.
    if (u.size() != 1 || (u[0] == u'?' && cp != "?")) return 0xFFFFFFFF;
    return u[0];
  }
};

const Table& Codes() {
  // Built at the first call; C++ runs this initialisation once even when several threads arrive
  // together.
  static const Table t;
  return t;
}

// Writes at most three bytes, so cp must be below 0x10000. U+3042 becomes E3 81 82.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Decodes one UTF-8 character at s[i] (advancing i past it); U+FFFD for a bad sequence.
uint32_t NextUtf8(std::string_view s, size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  // Bytes from 0xF5 up match the three-byte case above, so they are turned into bad leads here.
  if (b >= 0xF5) n = 0;
  // A bad lead or a sequence cut off by the end of the text uses up one byte, so decoding resumes
  // at the very next one.
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F for n = 2, 0x0F for 3 and 0x07 for 4.
  uint32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      // Skips the lead byte only. The byte that broke the sequence is read afresh, so a '<' found
      // there is still escaped by Append.
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  // Smallest value that needs n bytes. E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong; i has then passed the whole sequence, so it yields one U+FFFD.
  const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  i += n;
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void PutUtf8Any(std::string& out, uint32_t cp) {
  if (cp < 0x10000) {
    PutUtf8(out, cp);
    return;
  }
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Appends s (CP932, or UTF-8 when Utf8Source) as UTF-8, escaped for XML when Xml.
template <bool Xml, bool Utf8Source = false>
void Append(std::string& out, std::string_view s) {
  const Table& t = Codes();
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (Xml) {
        switch (b) {
          case '<': out += "&lt;"; continue;
          case '>': out += "&gt;"; continue;
          case '&': out += "&amp;"; continue;
          case '"': out += "&quot;"; continue;
          case '_':
            // A text that looks like an escape keeps its underscore escaped.
            if (i + 6 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) && IsHex(s[i + 4]) &&
                IsHex(s[i + 5]) && s[i + 6] == '_') {
              // Only the underscore is replaced and the rest follows as usual: "_x0041_" becomes
              // "_x005F_x0041_", which reads back as the literal text.
              out += "_x005F_";
              continue;
            }
            break;
          // A CR as a character reference: XML reads a raw one as a line feed.
          case '\r': out += "&#13;"; continue;
          default:
            // Tab and line feed go through as they are; byte 0x01, for instance, becomes
            // "_x0001_".
            if (b < 0x20 && b != '\t' && b != '\n') {
              static const char* kHex = "0123456789ABCDEF";
              out += "_x00";
              out += kHex[b >> 4];
              out += kHex[b & 15];
              out += '_';
              continue;
            }
        }
      }
      out += static_cast<char>(b);
      continue;
    }
    if (Utf8Source) {
      PutUtf8Any(out, NextUtf8(s, i));
      // NextUtf8 leaves i past the character and the loop adds one more, so i steps back by one.
      --i;
      continue;
    }
    uint32_t cp = 0xFFFFFFFF;
    // A lead byte takes the following byte with it, so an undecodable pair gives a single "?". As
    // the last byte it has no partner and is looked up as a single byte.
    if (rtl::IsLeadByte(b) && i + 1 < s.size()) {
      cp = t.pair[b << 8 | static_cast<unsigned char>(s[i + 1])];
      ++i;
    } else {
      cp = t.single[b];
    }
    if (cp == 0xFFFFFFFF) out += '?';
    else PutUtf8(out, cp);
  }
}

}  // namespace

void AppendUtf8(std::string& out, std::string_view cp932) { Append<false>(out, cp932); }
void AppendXmlText(std::string& out, std::string_view cp932) { Append<true>(out, cp932); }
void AppendXmlUtf8(std::string& out, std::string_view utf8) { Append<true, true>(out, utf8); }

std::string ToUtf8(std::string_view cp932) {
  std::string out;
  // Double-byte characters mostly grow from two bytes to three. This is only a first guess, as the
  // string can still grow.
  out.reserve(cp932.size() + cp932.size() / 2);
  Append<false>(out, cp932);
  return out;
}

std::string ValidUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Append<false, true>(out, utf8);
  return out;
}

AnsiString ToCp932(std::string_view utf8, size_t* lost) {
  const Table& t = Codes();
  AnsiString out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const uint32_t cp = NextUtf8(utf8, i);
    const uint16_t code = cp < 0x10000 ? t.back[cp] : 0;
    // The converter starts again from the whole text, and what out holds so far is dropped. It
    // alone receives lost; the table loop does not write to it.
    if (code == 0) return rtl::Utf8ToCp932(utf8, lost);  // one-way mappings and losses: the full converter
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  }
  return out;
}

bool Cp932Holds(std::string_view utf8) {
  const Table& t = Codes();
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    const uint32_t cp = NextUtf8(utf8, i);
    // Same lookup as in ToCp932, so true means that its table loop can convert the whole text
    // without the full converter.
    if (cp >= 0x10000 || t.back[cp] == 0) return false;
  }
  return true;
}

int DisplayWidth(std::string_view s) {
  int w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lead byte at the very end has no partner and counts as one column. The bytes 82 A0 41 give
    // a width of 3, while CharCount gives 2.
    if (rtl::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      w += 2;
      ++i;
    } else {
      w += 1;
    }
  }
  return w;
}

int CharCount(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i, ++n)
    if (rtl::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  return n;
}

}  // namespace qm::spreadsheet
