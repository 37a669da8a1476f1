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
  Table() {
    for (int b = 0; b < 256; ++b) single[b] = Decode(std::string(1, static_cast<char>(b)));
    for (int i = 0; i < 65536; ++i) pair[i] = 0xFFFFFFFF;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!rtl::IsLeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (!rtl::IsTrailByte(static_cast<unsigned char>(trail))) continue;
        std::string two{static_cast<char>(lead), static_cast<char>(trail)};
        pair[lead << 8 | trail] = Decode(two);
      }
    }
  }
  static uint32_t Decode(const std::string& cp) {
    std::u16string u = rtl::Cp932ToUtf16(cp);
    if (u.size() != 1 || (u[0] == u'?' && cp != "?")) return 0xFFFFFFFF;
    return u[0];
  }
};

const Table& Codes() {
  static const Table t;
  return t;
}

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

template <bool Xml>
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
              out += "_x005F_";
              continue;
            }
            break;
          default:
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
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
    uint32_t cp = 0xFFFFFFFF;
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

int DisplayWidth(std::string_view s) {
  int w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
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
