#include "platform/rtl/AnsiString.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace qm::rtl {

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

  // Converts in; each input unit of inStep bytes that cannot be converted is replaced by repl.
  std::string Run(const char* data, size_t size, size_t inStep, std::string_view repl, bool* lost = nullptr) {
    std::lock_guard<std::mutex> lock(mu_);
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
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: replace one input unit (a whole UTF-8 sequence when the input is UTF-8).
      if (lost) *lost = true;
      size_t skip = inStep;
      if (inStep == 0) skip = Utf8SeqLen(static_cast<unsigned char>(*in), inLeft);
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
  static size_t Utf8SeqLen(unsigned char c, size_t left) {
    size_t n = 1;
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    return n < left ? n : left;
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
  return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

template <class Fn>
std::string DecodeCp932(std::string_view s, Fn run) {
  // iconv stops at a bad unit; convert the good stretches and put "?" for each bad unit.
  std::string out;
  size_t start = 0, i = 0;
  while (i < s.size()) {
    size_t n = Cp932Unit(s, i);
    bool lost = false;
    std::string piece = run(s.data() + i, n, &lost);
    if (lost) {
      if (i > start) out += run(s.data() + start, i - start, nullptr);
      out += run("?", 1, nullptr);
      start = i + n;
    }
    i += n;
  }
  if (start < s.size()) out += run(s.data() + start, s.size() - start, nullptr);
  return out;
}

bool AllAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

AnsiString Utf8ToCp932(std::string_view utf8) {
  if (AllAscii(utf8)) return AnsiString(utf8);
  return ToCp932FromUtf8().Run(utf8.data(), utf8.size(), 0, "?");
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (AllAscii(cp932)) return std::string(cp932);
  bool lost = false;
  std::string whole = ToUtf8FromCp932().Run(cp932.data(), cp932.size(), 1, "?", &lost);
  if (!lost) return whole;
  return DecodeCp932(cp932, [](const char* p, size_t n, bool* l) { return ToUtf8FromCp932().Run(p, n, n, "?", l); });
}

AnsiString Utf16ToCp932(std::u16string_view utf16) {
  std::string bytes;
  bytes.reserve(utf16.size() * 2);
  for (char16_t ch : utf16) {
    bytes.push_back(static_cast<char>(ch & 0xFF));
    bytes.push_back(static_cast<char>(ch >> 8));
  }
  bool hasPair = false;
  for (char16_t ch : utf16)
    if (ch >= 0xD800 && ch <= 0xDFFF) hasPair = true;
  if (!hasPair) return ToCp932FromUtf16().Run(bytes.data(), bytes.size(), 2, "?");
  // Nothing outside the BMP is in CP932: a surrogate pair becomes one "?".
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t ch = utf16[i];
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      out += '?';
      if (ch <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) ++i;
      continue;
    }
    out += ToCp932FromUtf16().Run(bytes.data() + 2 * i, 2, 2, "?");
  }
  return out;
}

std::u16string Cp932ToUtf16(std::string_view cp932) {
  auto run = [](const char* p, size_t n, bool* l) { return ToUtf16FromCp932().Run(p, n, n, std::string_view("?\0", 2), l); };
  bool lost = false;
  std::string bytes = ToUtf16FromCp932().Run(cp932.data(), cp932.size(), 1, std::string_view("?\0", 2), &lost);
  if (lost) bytes = DecodeCp932(cp932, run);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) | (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

bool Cp932CanHold(std::string_view utf8) {
  bool lost = false;
  std::string b = ToCp932FromUtf8().Run(utf8.data(), utf8.size(), 0, "?", &lost);
  return !lost;
}

}  // namespace qm::rtl
