#pragma once
// Byte searches over long texts (a literal of hundreds of megabytes), eight bytes at a
// time: a loop that looks at one byte per turn takes seconds there.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qm::rtl {

namespace byterun {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Nonzero where some byte of v is zero.
constexpr uint64_t ZeroByte(uint64_t v) { return (v - kOnes) & ~v & kHighs; }

inline uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The first position at or after pos whose byte is a or b, or (high) of 0x80 or more;
// s.size() for none. Eight bytes at a time, then byte by byte.
template <bool high>
inline size_t RunEnd(std::string_view s, size_t pos, char a, char b) {
  const size_t n = s.size();
  const uint64_t ma = kOnes * static_cast<unsigned char>(a), mb = kOnes * static_cast<unsigned char>(b);
  const char* p = s.data();
  while (pos + 8 <= n) {
    const uint64_t w = Word(p + pos);
    if ((high ? w & kHighs : 0) | ZeroByte(w ^ ma) | ZeroByte(w ^ mb)) break;
    pos += 8;
  }
  for (; pos < n; ++pos) {
    const char c = p[pos];
    if (c == a || c == b || (high && static_cast<unsigned char>(c) >= 0x80)) return pos;
  }
  return n;
}

}  // namespace byterun

// The first position at or after pos whose byte is a or b; s.size() for none.
inline size_t FindEither(std::string_view s, size_t pos, char a, char b) {
  return byterun::RunEnd<false>(s, pos, a, b);
}

// The first position at or after pos whose byte is a or b or not ASCII (a byte of 0x80
// or more, which may begin a character of two bytes); s.size() for none.
inline size_t AsciiRunEnd(std::string_view s, size_t pos, char a, char b) {
  return byterun::RunEnd<true>(s, pos, a, b);
}

// Whether every byte of s is ASCII.
inline bool AllAscii(std::string_view s) { return AsciiRunEnd(s, 0, '\x80', '\x80') == s.size(); }

}  // namespace qm::rtl
