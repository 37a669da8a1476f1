#include "platform/spreadsheet/TypedInput.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/rtl/DateUtils.h"

namespace qm::spreadsheet {

double DateSerial(int y, int m, int d) {
  return static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
}

void SerialDate(double serial, int& y, int& m, int& d) {
  CivilFromDays(static_cast<int64_t>(std::floor(serial)), y, m, d);
}

namespace {

bool Digits(std::string_view s, size_t& i, int maxLen, int& v) {
  size_t s0 = i;
  v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - s0) < maxLen) v = v * 10 + (s[i++] - '0');
  return i > s0;
}

bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return false;
  return true;
}

// "h:mm" or "h:mm:ss" (with optional fraction) from i to the end.
bool ParseTime(std::string_view s, size_t i, double& frac, bool& seconds) {
  int h, n, sec = 0;
  if (!Digits(s, i, 2, h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!Digits(s, i, 2, n)) return false;
  seconds = false;
  double fr = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!Digits(s, i, 2, sec)) return false;
    seconds = true;
    if (i < s.size() && s[i] == '.') {
      size_t f0 = ++i;
      double scale = 0.1;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        fr += (s[i++] - '0') * scale;
        scale /= 10;
      }
      if (i == f0) return false;
    }
  }
  if (i != s.size() || h > 23 || n > 59 || sec > 59) return false;
  frac = (h * 3600 + n * 60 + sec + fr) / 86400.0;
  return true;
}

bool ParseDateTime(std::string_view s, double& serial, AnsiString& format) {
  size_t i = 0;
  int y, m, d;
  double t = 0;
  bool secs = false;
  if (Digits(s, i, 4, y) && i == 4 && i < s.size() && (s[i] == '/' || s[i] == '-')) {
    char sep = s[i++];
    if (!Digits(s, i, 2, m) || i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!Digits(s, i, 2, d) || !ValidDate(y, m, d)) return false;
    serial = DateSerial(y, m, d);
    if (i == s.size()) {
      format = "yyyy/m/d";
      return true;
    }
    if (s[i] != ' ') return false;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!ParseTime(s, i, t, secs)) return false;
    serial += t;
    format = "yyyy/m/d h:mm";
    return true;
  }
  if (!ParseTime(s, 0, t, secs)) return false;
  serial = t;
  format = secs ? "h:mm:ss" : "h:mm";
  return true;
}

// Decimal numbers with an optional sign, thousands commas, fraction, exponent and a
// trailing "%". Integer digit strings of more than 15 digits are refused.
bool ParseNumber(std::string_view s, double& v, bool& percent) {
  std::string clean;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
  int intDigits = 0, groupLen = -1;
  bool commas = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ',')) {
    if (s[i] == ',') {
      if (intDigits == 0 || (commas && groupLen != 3)) return false;
      commas = true;
      groupLen = 0;
    } else {
      clean += s[i];
      ++intDigits;
      if (commas) ++groupLen;
    }
    ++i;
  }
  if (commas && groupLen != 3) return false;
  bool fraction = false;
  int fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    fraction = true;
    clean += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      clean += s[i++];
      ++fracDigits;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  bool exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    exponent = true;
    clean += s[i++];
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    size_t e0 = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') clean += s[i++];
    if (i == e0) return false;
  }
  percent = i < s.size() && s[i] == '%';
  if (percent) ++i;
  if (i != s.size()) return false;
  if (!fraction && !exponent && intDigits > 15) return false;
  const char* b = clean.data();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, clean.data() + clean.size(), v);
  if (ec != std::errc() || p != clean.data() + clean.size() || !std::isfinite(v)) return false;
  if (percent) v /= 100;
  return true;
}

}  // namespace

CellValue ParseTyped(const AnsiString& text, AnsiString& format) {
  format.clear();
  std::string_view s(text);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (text.empty()) return {};
  CellValue out;
  bool percent = false;
  if (ParseNumber(s, out.number, percent)) {
    out.kind = CellValue::Number;
    if (percent) format = "0%";
    return out;
  }
  if (ParseDateTime(s, out.number, format)) {
    out.kind = CellValue::Date;
    return out;
  }
  if (s.size() == 4 || s.size() == 5) {
    AnsiString u;
    for (char ch : s) u += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (u == "TRUE" || u == "FALSE") return CellValue{CellValue::Boolean, u == "TRUE" ? 1.0 : 0.0, {}};
  }
  return CellValue::OfText(text);
}

}  // namespace qm::spreadsheet
