#include "platform/db/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace qm::db {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits from i, at least min of them; returns the end, or npos when fewer.
size_t SkipDigits(std::string_view s, size_t i, size_t min) {
  size_t j = i;
  while (j < s.size() && IsDigit(s[j])) ++j;
  return j - i >= min ? j : std::string_view::npos;
}

// "hh:nn:ss" with an optional fraction from i (hours may have more digits: MariaDB's
// time runs to 838). Writes it, a fraction of zeros dropped; returns the end, npos when
// there is no time.
size_t AppendTime(std::string_view s, size_t i, std::string& out) {
  const size_t h = SkipDigits(s, i, 2);
  if (h == std::string_view::npos || h >= s.size() || s[h] != ':') return std::string_view::npos;
  const size_t m = SkipDigits(s, h + 1, 2);
  if (m != h + 3 || m >= s.size() || s[m] != ':') return std::string_view::npos;
  const size_t sec = SkipDigits(s, m + 1, 2);
  if (sec != m + 3) return std::string_view::npos;
  out.append(s.substr(i, sec - i));
  if (sec < s.size() && s[sec] == '.') {
    const size_t f = SkipDigits(s, sec + 1, 1);
    if (f == std::string_view::npos) return sec;
    if (s.substr(sec + 1, f - sec - 1).find_first_not_of('0') != std::string_view::npos) out.append(s.substr(sec, f - sec));
    return f;
  }
  return sec;
}

}  // namespace

void AppendBinaryText(std::string_view bytes, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  const size_t at = out.size();
  out.resize(at + 2 + 2 * bytes.size());
  char* p = out.data() + at;
  *p++ = '\\';
  *p++ = 'x';
  for (unsigned char b : bytes) {
    *p++ = kHex[b >> 4];
    *p++ = kHex[b & 15];
  }
}

bool ParseBinaryText(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() < 2 || text[0] != '\\' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2) return false;
  bytes.reserve(text.size() / 2 - 1);
  for (size_t i = 2; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

void AppendDateTimeText(std::string_view s, TFieldType type, std::string& out) {
  // The common case first: "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss", nothing more.
  auto digitsAt = [&](std::initializer_list<size_t> at) {
    for (size_t i : at)
      if (!IsDigit(s[i]) || !IsDigit(s[i + 1])) return false;
    return true;
  };
  if ((s.size() == 10 && type == TFieldType::ftDate) || (s.size() == 19 && type == TFieldType::ftDateTime)) {
    if (s[4] == '-' && s[7] == '-' && digitsAt({0, 2, 5, 8}) &&
        (s.size() == 10 || (s[10] == ' ' && s[13] == ':' && s[16] == ':' && digitsAt({11, 14, 17})))) {
      const size_t at = out.size();
      out.append(s);
      out[at + 4] = '/';
      out[at + 7] = '/';
      return;
    }
  }
  const size_t start = out.size();
  size_t i = 0;
  if (type == TFieldType::ftTime) {
    if (!s.empty() && s[0] == '-') {
      out.push_back('-');
      i = 1;
    }
    const size_t end = AppendTime(s, i, out);
    if (end == std::string_view::npos) {
      out.resize(start);
      out.append(s);
      return;
    }
    out.append(s.substr(end));
    return;
  }
  // yyyy-mm-dd (more year digits are possible), then " hh:nn:ss" or "Thh:nn:ss".
  const size_t y = SkipDigits(s, 0, 4);
  if (y == std::string_view::npos || y + 6 > s.size() || s[y] != '-' || s[y + 3] != '-' ||
      SkipDigits(s, y + 1, 2) != y + 3 || SkipDigits(s, y + 4, 2) != y + 6) {
    out.append(s);  // infinity, or whatever the column holds
    return;
  }
  out.append(s.substr(0, y));
  out.push_back('/');
  out.append(s.substr(y + 1, 2));
  out.push_back('/');
  out.append(s.substr(y + 4, 2));
  i = y + 6;
  bool timeGiven = false;
  if (i + 1 < s.size() && (s[i] == ' ' || s[i] == 'T')) {
    out.push_back(' ');
    const size_t end = AppendTime(s, i + 1, out);
    if (end == std::string_view::npos) {
      out.pop_back();
    } else {
      i = end;
      timeGiven = true;
    }
  }
  if (!timeGiven && type == TFieldType::ftDateTime) out.append(" 00:00:00");
  out.append(s.substr(i));
}

namespace {

// Whether a decimal text lies just halfway between the value and a neighbour: it reads
// back as the value, but only by rounding a tie.
bool HalfwayText(const char* text, double a, bool single) {
  if (single) {
    const double f = static_cast<float>(a);
    const double t = std::strtod(text, nullptr);
    return t == (f + std::nextafter(static_cast<float>(a), 0.0f)) / 2 ||
           t == (f + std::nextafter(static_cast<float>(a), HUGE_VALF)) / 2;
  }
  const long double t = std::strtold(text, nullptr);
  const long double v = a;
  return t == (v + std::nextafter(a, 0.0)) / 2 || t == (v + std::nextafter(a, HUGE_VAL)) / 2;
}

// A value's significant digits (no sign, no point, no trailing zeros) and the decimal
// exponent of the first: the fewest that read back as the value (for PostgreSQL not by a
// tie: it writes 4.9082299000000004e+19 for 4.9082299e19), or MariaDB's six for a
// single-precision value.
void Digits(double v, bool single, FloatStyle style, std::string& digits, int& exp10) {
  char buf[64];
  const double a = std::fabs(v);
  size_t n;
  if (single && style == FloatStyle::kMariaDb) {
    n = static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.5e", static_cast<double>(static_cast<float>(a))));
  } else {
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(a), std::chars_format::scientific)
                          : std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    *r.ptr = '\0';
    n = static_cast<size_t>(r.ptr - buf);
    if (style == FloatStyle::kPostgres && a != 0 && HalfwayText(buf, a, single)) {
      const int most = single ? 9 : 17;
      for (int p = static_cast<int>(std::string_view(buf, n).find('e')); p <= most; ++p) {
        n = static_cast<size_t>(std::snprintf(buf, sizeof buf, "%.*e", p - 1, a));
        const bool back = single ? std::strtof(buf, nullptr) == static_cast<float>(a) : std::strtod(buf, nullptr) == a;
        if (back && !HalfwayText(buf, a, single)) break;
      }
    }
  }
  const std::string_view s(buf, n);
  const size_t e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exp10 = std::atoi(buf + e + 1);
}

}  // namespace

void AppendFloatText(double value, bool single, FloatStyle style, std::string& out) {
  if (style == FloatStyle::kShortest || !std::isfinite(value)) {
    if (style == FloatStyle::kPostgres && !std::isfinite(value)) {
      out.append(std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity");
      return;
    }
    char buf[64];
    const auto r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                          : std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
    return;
  }
  if (value == 0 && style == FloatStyle::kMariaDb) {
    out += '0';
    return;
  }
  std::string digits;
  int exp10 = 0;
  Digits(value, single, style, digits, exp10);
  const int len = static_cast<int>(digits.size());
  bool fixed;
  if (style == FloatStyle::kPostgres) {
    fixed = exp10 >= -4 && exp10 < (single ? 6 : 15);
  } else {
    const int point = exp10 + 1;  // digits before the point
    fixed = point >= -14 && (point <= 15 || len > point);
  }
  if (std::signbit(value)) out += '-';
  if (fixed) {
    if (exp10 < 0) {
      out.append("0.");
      out.append(static_cast<size_t>(-exp10 - 1), '0');
      out.append(digits);
    } else if (len <= exp10 + 1) {
      out.append(digits);
      out.append(static_cast<size_t>(exp10 + 1 - len), '0');
    } else {
      out.append(digits, 0, static_cast<size_t>(exp10 + 1));
      out += '.';
      out.append(digits, static_cast<size_t>(exp10 + 1));
    }
    return;
  }
  out += digits[0];
  if (len > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  char exp[16];
  if (style == FloatStyle::kPostgres)
    std::snprintf(exp, sizeof exp, "%+03d", exp10);  // "e+15", "e-05", "e+308"
  else
    std::snprintf(exp, sizeof exp, "%d", exp10);  // "e15", "e-16"
  out.append(exp);
}

}  // namespace qm::db
