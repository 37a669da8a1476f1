/*
 * Converts text between CP932, UTF-8 and UTF-16 and counts what is lost on the way. CP932
 * conversions go through one shared iconv converter for each direction, made on first use; UTF-16
 * and UTF-8 are turned into each other by hand. Reading CP932 mostly takes two steps: the whole
 * text is tried first, and only when something was replaced is it decoded again unit by unit, so
 * that a bad pair gives one "?". Counters passed in are added to, not reset, so one counter can
 * sum several texts.
 */
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/ByteRun.h"
#include "platform/rtl/Cp932Counts.h"
#include "platform/rtl/Secret.h"

#include <iconv.h>
#include <string.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace qm::rtl {

// A byte cannot be judged alone, as trail bytes overlap both lead bytes and ASCII, so pairs are
// stepped over from the start. In 0x83 0x5C index 1 is passed by a step from 0 to 2 and is Trail.
// A lead byte that ends the text is Single. i must not exceed s.size().
ByteType ByteTypeAt(std::string_view s, size_t i) {
  size_t k = 0;
  while (k < i) {
    if (IsLeadByte(static_cast<unsigned char>(s[k])) && k + 1 < s.size())
      k += 2;
    else
      k += 1;
  }
  if (k > i) return ByteType::Trail;
  if (i < s.size() && IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) return ByteType::Lead;
  return ByteType::Single;
}

namespace {

// One converter per direction; iconv handles are not thread-safe, so each use is locked.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts in; each input unit of inStep bytes that cannot be converted is replaced by
  // repl (inStep 0: UTF-8 input, see Utf8BadUnit). *lost counts the replacements.
  std::string Run(const char* data, size_t size, size_t inStep, std::string_view repl, size_t* lost = nullptr) {
    std::lock_guard<std::mutex> lock(mu_);
    // Resets the conversion state, so nothing from an earlier text carries over.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(size * 2 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t outPos = 0;
    while (inLeft > 0) {
      char* op = out.data() + outPos;
      size_t outLeft = out.size() - outPos;
      size_t r = iconv(cd_, &in, &inLeft, &op, &outLeft);
      outPos = op - out.data();
      if (r != static_cast<size_t>(-1)) break;
      // What fitted is already converted and in has moved past it, so the loop goes on from there
      // with more room.
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: replace one input unit.
      if (lost) ++*lost;
      size_t skip = inStep;
      if (inStep == 0) skip = Utf8BadUnit(reinterpret_cast<const unsigned char*>(in), inLeft);
      if (skip > inLeft) skip = inLeft;
      in += skip;
      inLeft -= skip;
      if (out.size() - outPos < repl.size()) out.resize(out.size() * 2 + repl.size());
      for (char r : repl) out[outPos++] = r;
    }
    out.resize(outPos);
    return out;
  }

 private:
  // Bytes at p that become one replacement: a whole well-formed sequence (a character
  // the target cannot hold), else the longest start of one that is well-formed so far,
  // at least one byte; decoding resumes right after.
  static size_t Utf8BadUnit(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 could only start overlong forms. The narrowed ranges of the second byte keep out
    // overlong forms after E0 and F0, surrogates after ED and values above U+10FFFF after F4.
    if (c >= 0xC2 && c <= 0xDF) need = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return 1;
    }
    // E3 81 41 gives 2: the third byte cannot continue the sequence, so E3 81 becomes one
    // replacement and "A" is decoded as usual.
    size_t n = 1;
    while (n < need && n < left) {
      const unsigned char b = p[n];
      const bool ok = n == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++n;
    }
    return n;
  }
  iconv_t cd_;
  std::mutex mu_;
};

Converter& ToCp932FromUtf8() { static Converter c("CP932", "UTF-8"); return c; }
Converter& ToUtf8FromCp932() { static Converter c("UTF-8", "CP932"); return c; }
Converter& ToCp932FromUtf16() { static Converter c("CP932", "UTF-16LE"); return c; }
Converter& ToUtf16FromCp932() { static Converter c("UTF-16LE", "CP932"); return c; }

// Replacement for an undecodable CP932 unit: a lone lead byte or an unmapped pair.
size_t Cp932Unit(std::string_view s, size_t i) {
  // The second byte is taken whatever it is: 0x81 0x20 is one unit of two bytes, although 0x20 is
  // no trail byte.
  return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

template <class Fn>
std::string DecodeCp932(std::string_view s, Fn run) {
  // iconv stops at a bad unit; convert the good stretches and put "?" for each bad unit.
  std::string out;
  size_t start = 0, i = 0;
  while (i < s.size()) {
    size_t n = Cp932Unit(s, i);
    size_t lost = 0;
    // Each unit is tried alone only to learn whether it converts; good ones just lengthen the
    // stretch that begins at start.
    std::string piece = run(s.data() + i, n, &lost);
    if (lost) {
      if (i > start) out += run(s.data() + start, i - start, nullptr);
      // Sent through run so that the mark comes out in the target encoding, two bytes wide for
      // UTF-16.
      out += run("?", 1, nullptr);
      start = i + n;
    }
    i += n;
  }
  if (start < s.size()) out += run(s.data() + start, s.size() - start, nullptr);
  return out;
}

}  // namespace

AnsiString Utf8ToCp932(std::string_view utf8) { return Utf8ToCp932(utf8, nullptr); }

AnsiString Utf8ToCp932(std::string_view utf8, size_t* lost) {
  // ASCII is the same in both encodings, so it is copied without taking the converter's lock.
  if (AllAscii(utf8)) return AnsiString(utf8);
  return ToCp932FromUtf8().Run(utf8.data(), utf8.size(), 0, "?", lost);
}

size_t Cp932ChangedCount(std::string_view utf8) {
  size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  // Stepping byte by byte counts nothing twice: the case labels are lead bytes, and in well-formed
  // text the bytes after a lead are 0x80 to 0xBF.
  for (size_t i = 0; i + 1 < size; ++i) {
    switch (p[i]) {
      case 0xC2:  // U+00A2 U+00A3 U+00A5 U+00AC
        n += p[i + 1] == 0xA2 || p[i + 1] == 0xA3 || p[i + 1] == 0xA5 || p[i + 1] == 0xAC;
        break;
      case 0xE2:  // U+2014 U+2016 U+203E, U+2212
        if (i + 2 < size && p[i + 1] == 0x80)
          n += p[i + 2] == 0x94 || p[i + 2] == 0x96 || p[i + 2] == 0xBE;
        else if (i + 2 < size && p[i + 1] == 0x88)
          n += p[i + 2] == 0x92;
        break;
      case 0xE3:  // U+301C
        n += i + 2 < size && p[i + 1] == 0x80 && p[i + 2] == 0x9C;
        break;
      case 0xF3:  // the tag characters U+E0000-U+E007F, which become U+FFE5
        n += i + 3 < size && p[i + 1] == 0xA0 && (p[i + 2] == 0x80 || p[i + 2] == 0x81) && p[i + 3] >= 0x80 &&
             p[i + 3] <= 0xBF;
        break;
      default:
        break;
    }
  }
  return n;
}

AnsiString Utf8ToCp932(std::string_view utf8, size_t* replaced, size_t* changed) {
  if (AllAscii(utf8)) return AnsiString(utf8);
  if (changed) *changed += Cp932ChangedCount(utf8);
  return ToCp932FromUtf8().Run(utf8.data(), utf8.size(), 0, "?", replaced);
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (AllAscii(cp932)) return std::string(cp932);
  size_t lost = 0;
  // With a step of one byte the bad pair 0x81 0x20 gives "? ", its second byte read on its own. So
  // this result is used only when nothing was replaced; DecodeCp932 gives one "?" for the pair.
  std::string whole = ToUtf8FromCp932().Run(cp932.data(), cp932.size(), 1, "?", &lost);
  if (!lost) return whole;
  return DecodeCp932(cp932, [](const char* p, size_t n, size_t* l) { return ToUtf8FromCp932().Run(p, n, n, "?", l); });
}

AnsiString Utf16ToCp932(std::u16string_view utf16) { return Utf16ToCp932(utf16, nullptr); }

AnsiString Utf16ToCp932(std::u16string_view utf16, size_t* lost) {
  std::string bytes;
  bytes.reserve(utf16.size() * 2);
  for (char16_t ch : utf16) {
    bytes.push_back(static_cast<char>(ch & 0xFF));
    bytes.push_back(static_cast<char>(ch >> 8));
  }
  bool hasPair = false;
  for (char16_t ch : utf16)
    if (ch >= 0xD800 && ch <= 0xDFFF) hasPair = true;
  if (!hasPair) return ToCp932FromUtf16().Run(bytes.data(), bytes.size(), 2, "?", lost);
  // Nothing outside the BMP is in CP932: a surrogate pair becomes one "?".
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t ch = utf16[i];
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      out += '?';
      if (lost) ++*lost;
      // A high surrogate takes its low one along: D83D DE00 adds one "?" and one to *lost. A lone
      // surrogate adds the same.
      if (ch <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
      continue;
    }
    out += ToCp932FromUtf16().Run(bytes.data() + 2 * i, 2, 2, "?", lost);
  }
  return out;
}

std::u16string Cp932ToUtf16(std::string_view cp932) {
  // ASCII widens byte by byte, without a converted copy beside the result.
  if (AllAscii(cp932)) return std::u16string(cp932.begin(), cp932.end());
  // The length is given because the second byte of "?" in UTF-16LE is zero and would end a plain
  // literal.
  auto run = [](const char* p, size_t n, size_t* l) { return ToUtf16FromCp932().Run(p, n, n, std::string_view("?\0", 2), l); };
  size_t lost = 0;
  std::string bytes = ToUtf16FromCp932().Run(cp932.data(), cp932.size(), 1, std::string_view("?\0", 2), &lost);
  if (lost) bytes = DecodeCp932(cp932, run);
  std::u16string out(bytes.size() / 2, u'\0');
  // The bytes 42 30 become 0x3042. The casts to unsigned char keep a byte from 0x80 up from
  // spreading its sign into the high half.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

size_t Cp932BadCount(std::string_view cp932) {
  if (AllAscii(cp932)) return 0;
  size_t lost = 0;
  ToUtf8FromCp932().Run(cp932.data(), cp932.size(), 1, "?", &lost);
  if (!lost) return 0;
  // Unit by unit, as the conversions replace them.
  size_t bad = 0;
  for (size_t i = 0; i < cp932.size();) {
    const size_t n = Cp932Unit(cp932, i);
    size_t l = 0;
    ToUtf8FromCp932().Run(cp932.data() + i, n, n, "?", &l);
    bad += l != 0;
    i += n;
  }
  return bad;
}

bool Cp932CanHold(std::string_view utf8) {
  if (AllAscii(utf8)) return true;
  size_t lost = 0;
  const std::string b = ToCp932FromUtf8().Run(utf8.data(), utf8.size(), 0, "?", &lost);
  // Some characters map one way only (U+301C goes to 0x8160, which reads U+FF5E).
  return lost == 0 && Cp932ToUtf8(b) == utf8;
}

void SecretCp932ToUtf16(std::string_view cp932, std::u16string& out) {
  // Wiped before reserve, which may free the old buffer while moving to a larger one.
  WipeSecret(out);
  out.reserve(cp932.size());  // one unit per character at most: never moved while growing
  for (size_t i = 0; i < cp932.size();) {
    const size_t n = Cp932Unit(cp932, i);
    std::string piece = ToUtf16FromCp932().Run(cp932.data() + i, n, n, std::string_view("?\0", 2));
    for (size_t k = 0; k + 1 < piece.size(); k += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(piece[k]) | (static_cast<unsigned char>(piece[k + 1]) << 8)));
    // Each piece holds a character of the secret, so it is wiped before the next one is made.
    WipeSecret(piece);
    i += n;
  }
}

// The explicit template argument picks the template; a plain WipeSecret(s) would choose this
// overload and call itself without end.
void WipeSecret(std::string& s) { WipeSecret<std::string>(s); }

void WipeSecret(std::u16string& s) { WipeSecret<std::u16string>(s); }

Secret16 SecretCp932ToUtf16(std::string_view cp932) {
  std::u16string out;
  SecretCp932ToUtf16(cp932, out);
  return Secret16(std::move(out));
}

size_t Cp932LostCount(std::string_view utf8) {
  size_t lost = 0;
  Utf8ToCp932(utf8, &lost);
  return lost;
}

void AppendUtf16AsUtf8(const char16_t* p, size_t n, std::string& out) {
  // Room for the worst case (three bytes a unit), written through a pointer, cut to size.
  const size_t at = out.size();
  out.resize(at + 3 * n);
  char* o = out.data() + at;
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i++];
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i < n && p[i] >= 0xDC00 && p[i] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i++] - 0xDC00u);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The branches write all bytes but the last, which has the same form in each and is written
    // once below them. U+3042 gives E3 81, then 82.
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  AppendUtf16AsUtf8(utf16.data(), utf16.size(), out);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: a unit needs at least one byte, and four bytes give only two.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t need = 0;
    uint32_t v = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // need stays 0 for a byte that cannot start a sequence. v begins with the payload bits of the
    // first byte, and the loop adds six for each byte after it.
    if (c >= 0xC2 && c <= 0xDF) { need = 2; v = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { need = 3; v = c & 0x0F; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { need = 4; v = c & 0x07; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    size_t n = 1;
    while (need && n < need && i + n < s.size()) {
      const unsigned char b = static_cast<unsigned char>(s[i + n]);
      if (n == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
      v = (v << 6) | (b & 0x3F);
      ++n;
    }
    // n counts the bytes accepted so far and is at least 1, so the loop moves on. E3 81 41 gives
    // one U+FFFD for E3 81, then "A".
    if (!need || n < need) {
      out.push_back(u'\uFFFD');
      i += n;
      continue;
    }
    i += n;
    if (v >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so gives D83D DE00.
      v -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
  }
  return out;
}

}  // namespace qm::rtl
