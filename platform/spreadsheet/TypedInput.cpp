/*
 * Turns a text typed into a cell into a value with its number format, and converts between
 * calendar days and serials of the 1900 system. ParseTyped is the way in: it brings the CP932 text
 * into a small ASCII alphabet, then offers it to the number, fraction, date and time readers in
 * that order and takes the first that accepts it. A reader has to use up the whole text, so one
 * leftover character makes it refuse. What nothing recognises comes back as typed. The year set by
 * SetTypingYear is the only state that changes a result.
 */
#include "platform/spreadsheet/TypedInput.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

#include "platform/rtl/DateUtils.h"

namespace qm::spreadsheet {

// Serials before 1900-03-01 are one less than the day count from 1899-12-30: the 1900
// system counts a 1900-02-29 (serial 60) that the calendar has not.
double DateSerial(int y, int m, int d) {
  // This day has to be caught before DaysFromCivil, which counts real days only. 1900-02-28 is day
  // 60 and becomes 59, while 1900-03-01 is day 61 and stays 61, so serial 60 is left free for it.
  if (y == 1900 && m == 2 && d == 29) return 60;
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  return static_cast<double>(days < 61 ? days - 1 : days);
}

// Inverse of DateSerial for the date part: floor drops the time of day, so 45292.25 gives the same
// day as 45292. Serial 59 goes back to day 60, which is 1900-02-28.
void SerialDate(double serial, int& y, int& m, int& d) {
  const int64_t s = static_cast<int64_t>(std::floor(serial));
  if (s == 60) {
    y = 1900, m = 2, d = 29;
    return;
  }
  CivilFromDays(s < 60 ? s + 1 : s, y, m, d);
}

namespace {

int typingYear = 0;

int CurrentYear() {
  if (typingYear != 0) return typingYear;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Markers of the normalised text for the characters that are not ASCII.
constexpr char kYen = '\x01', kYear = '\x02', kMonth = '\x03', kDay = '\x04';

// The typed text with full-width forms made ASCII and the yen signs, 年, 月 and 日 made
// markers; false when it holds any other character that is not ASCII.
bool Normalise(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += c == '\\' ? kYen : static_cast<char>(c);  // 0x5C is the yen sign of CP932
      continue;
    }
    // A lead byte with nothing after it, or a byte from 0x80 up that leads no pair, refuses the
    // whole text.
    if (!rtl::IsLeadByte(c) || i + 1 >= s.size()) return false;
    // The second byte is consumed with the first, so a trail byte of 0x5C is not mistaken for a
    // yen sign. The ranges run in ASCII order: 0x8251 gives '0' + 2, which is '2'.
    const unsigned code = c << 8 | static_cast<unsigned char>(s[++i]);
    if (code >= 0x824F && code <= 0x8258) out += static_cast<char>('0' + code - 0x824F);
    else if (code >= 0x8260 && code <= 0x8279) out += static_cast<char>('A' + code - 0x8260);
    else if (code >= 0x8281 && code <= 0x829A) out += static_cast<char>('a' + code - 0x8281);
    else {
      switch (code) {
        case 0x8140: out += ' '; break;
        case 0x8143: out += ','; break;
        case 0x8144: out += '.'; break;
        case 0x8146: out += ':'; break;
        case 0x815E: out += '/'; break;
        case 0x8169: out += '('; break;
        case 0x816A: out += ')'; break;
        case 0x817B: out += '+'; break;
        case 0x817C: out += '-'; break;
        case 0x818F: out += kYen; break;
        case 0x8193: out += '%'; break;
        case 0x944E: out += kYear; break;
        case 0x8C8E: out += kMonth; break;
        case 0x93FA: out += kDay; break;
        default: return false;
      }
    }
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of 1 to maxLen digits at i and leaves i behind it. A longer run is refused, not
// split: "123" with maxLen 2 reads 12, sees another digit and fails. i and v have changed by then,
// so callers give up on failure. The largest maxLen passed is 9, which an int holds.
bool Digits(std::string_view s, size_t& i, int maxLen, int& v) {
  size_t s0 = i;
  v = 0;
  while (i < s.size() && IsDigit(s[i]) && static_cast<int>(i - s0) < maxLen) v = v * 10 + (s[i++] - '0');
  return i > s0 && !(i < s.size() && IsDigit(s[i]));
}

bool ValidDate(int y, int m, int d) {
  if (y == 1900 && m == 2 && d == 29) return true;  // serial 60 of the 1900 system
  return y >= 1900 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// "h:mm" or "h:mm:ss" (with a fraction of a second) from i to the end. Hours past 23 are
// an elapsed time when `elapsed` may be set.
bool ParseTime(std::string_view s, size_t i, double& frac, AnsiString& format, bool allowElapsed) {
  int h, n, sec = 0;
  if (!Digits(s, i, 4, h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!Digits(s, i, 2, n)) return false;
  bool seconds = false;
  double fr = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!Digits(s, i, 2, sec)) return false;
    seconds = true;
    if (i < s.size() && s[i] == '.') {
      size_t f0 = ++i;
      double scale = 0.1;
      while (i < s.size() && IsDigit(s[i])) {
        fr += (s[i++] - '0') * scale;
        scale /= 10;
      }
      if (i == f0) return false;
    }
  }
  if (i != s.size() || n > 59 || sec > 59) return false;
  // "25:30" is elapsed: 25 * 3600 + 30 * 60 = 91800 seconds, a value of 1.0625, and "[h]" keeps
  // the hours from wrapping at 24. After a date such hours are refused, as they would move the
  // serial to a later day.
  const bool elapsed = h > 23;
  if (elapsed && !allowElapsed) return false;
  frac = (h * 3600.0 + n * 60 + sec + fr) / 86400.0;
  format = elapsed ? (seconds ? "[h]:mm:ss" : "[h]:mm") : (seconds ? "h:mm:ss" : "h:mm");
  return true;
}

// A date: "y/m/d", "y-m-d" (four, two or one year digits), "m/d", "m-d", "y年m月d日", "m月d日",
// each with an optional time after spaces.
bool ParseDate(std::string_view s, double& serial, AnsiString& format) {
  static const AnsiString kMonthDay = rtl::Utf8ToCp932("m\"月\"d\"日\"");
  static const AnsiString kKanjiDate = rtl::Utf8ToCp932("yyyy\"年\"m\"月\"d\"日\"");
  size_t i = 0;
  int a, b, c = 0;
  int y, m, d;
  if (!Digits(s, i, 4, a) || i >= s.size()) return false;
  // i started at 0, so it now counts the digits of the first number, which decides below whether
  // that can be a year or a month.
  const size_t aLen = i;
  const char sep = s[i];
  if (sep == '/' || sep == '-') {
    ++i;
    if (!Digits(s, i, 2, b)) return false;
    // Only the same separator again makes three parts. "2024/1-2" counts as two and fails for its
    // four-digit start; "1/2-3" fails later at the leftover "-".
    bool three = i < s.size() && s[i] == sep;
    if (three) {
      ++i;
      if (!Digits(s, i, 2, c)) return false;
      // A year of one or two digits falls in 1930 to 2029; three digits are no year.
      if (aLen == 3) return false;
      y = aLen == 4 ? a : (a < 30 ? 2000 + a : 1900 + a);
      m = b, d = c;
      format = "yyyy/m/d";
    } else {
      if (aLen > 2) return false;
      y = CurrentYear(), m = a, d = b;
      format = kMonthDay;
    }
  } else if (sep == kYear || sep == kMonth) {
    if (sep == kYear) {
      if (aLen != 4) return false;
      y = a;
      ++i;
      if (!Digits(s, i, 2, m) || i >= s.size() || s[i] != kMonth) return false;
      format = kKanjiDate;
    } else {
      if (aLen > 2) return false;
      y = CurrentYear(), m = a;
      format = kMonthDay;
    }
    ++i;
    if (!Digits(s, i, 2, d) || i >= s.size() || s[i] != kDay) return false;
    ++i;
  } else {
    return false;
  }
  // format is already set when a day such as "2/30" is refused here; ParseTyped clears it again.
  if (!ValidDate(y, m, d)) return false;
  serial = DateSerial(y, m, d);
  if (i == s.size()) return true;
  if (s[i] != ' ') return false;
  while (i < s.size() && s[i] == ' ') ++i;
  double t;
  AnsiString timeFormat;
  if (!ParseTime(s, i, t, timeFormat, false)) return false;
  // "2024/1/1 6:00" gives 45292 + 0.25. The format for both replaces the one chosen for the date,
  // the kanji forms included.
  serial += t;
  format = "yyyy/m/d h:mm";
  return true;
}

struct Number {
  double value = 0;
  bool percent = false, exponent = false, decimals = false;
};

// A decimal number without a sign: thousands commas, fraction, exponent and a trailing
// "%" (spaces before it allowed). Integer digit strings of more than 15 digits are refused.
bool ParseUnsigned(std::string_view s, Number& out) {
  std::string clean;
  size_t i = 0;
  int intDigits = 0, groupLen = -1;
  bool commas = false;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == ',')) {
    if (s[i] == ',') {
      // groupLen counts the digits since the last comma and must be 3 at the next comma and at the
      // end of the integer part. The first group may have any length but zero: "1,23,456" fails at
      // its second comma, "1234,567" passes as 1234567.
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
  int fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    out.decimals = true;
    clean += s[i++];
    while (i < s.size() && IsDigit(s[i])) {
      clean += s[i++];
      ++fracDigits;
    }
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out.exponent = true;
    clean += s[i++];
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    size_t e0 = i;
    while (i < s.size() && IsDigit(s[i])) clean += s[i++];
    if (i == e0) return false;
  }
  size_t p = i;
  while (p < s.size() && s[p] == ' ') ++p;
  // i moves past the spaces only when a "%" follows. Other trailing spaces, or a "%" behind an
  // exponent, stay unread and fail the test for the end.
  if (p < s.size() && s[p] == '%' && !out.exponent) {
    out.percent = true;
    i = p + 1;
  }
  if (i != s.size()) return false;
  // A double is sure to keep only 15 decimal digits, so a longer code number could come back
  // changed. Leading zeros count too.
  if (!out.decimals && !out.exponent && intDigits > 15) return false;
  // from_chars ignores the locale and reports overflow, so "1e999" is refused and ends as text.
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), out.value);
  if (ec != std::errc() || end != clean.data() + clean.size() || !std::isfinite(out.value)) return false;
  if (out.percent) out.value /= 100;
  return true;
}

// A number with its sign ("-5", "+5", "(5)", "5-") and an optional yen sign before the
// digits ("¥1,234", "-¥1,234", "¥-1,234").
bool ParseNumber(std::string_view s, double& v, AnsiString& format) {
  bool negative = false, signed_ = false, yen = false;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = s.substr(1, s.size() - 2);
    negative = signed_ = true;
  }
  // Takes one sign at most. Parentheses count as a sign, so "(-5)" keeps its "-" and ParseUnsigned
  // refuses it.
  auto sign = [&]() {
    if (!s.empty() && (s.front() == '+' || s.front() == '-') && !signed_) {
      negative = s.front() == '-';
      signed_ = true;
      s.remove_prefix(1);
    }
  };
  sign();
  if (!s.empty() && s.front() == kYen) {
    yen = true;
    s.remove_prefix(1);
    sign();
  }
  if (!signed_ && s.size() >= 2 && s.back() == '-') {
    negative = signed_ = true;
    s.remove_suffix(1);
  }
  Number n;
  if (!ParseUnsigned(s, n)) return false;
  if (yen && (n.percent || n.exponent)) return false;
  v = negative ? -n.value : n.value;
  if (yen) {
    format = n.decimals ? "\\#,##0.00;\\-#,##0.00" : "\\#,##0;\\-#,##0";
  } else if (n.percent) {
    format = "0%";
  } else if (n.exponent) {
    format = "0.00E+00";
  }
  return true;
}

// "1 1/2", "-1 1/2", "0 3/4": a whole number, spaces, a fraction.
bool ParseFraction(std::string_view s, double& v, AnsiString& format) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  int whole, num, den;
  // The whole number is required: "1/2" is refused here and goes on to ParseDate, which reads it
  // as January 2.
  if (!Digits(s, i, 9, whole) || i >= s.size() || s[i] != ' ') return false;
  while (i < s.size() && s[i] == ' ') ++i;
  if (!Digits(s, i, 9, num) || i >= s.size() || s[i] != '/') return false;
  ++i;
  size_t d0 = i;
  if (!Digits(s, i, 9, den) || i != s.size() || den == 0) return false;
  v = whole + static_cast<double>(num) / den;
  // The sign covers the sum: "-1 1/2" is -(1 + 0.5) = -1.5.
  if (negative) v = -v;
  const size_t denDigits = i - d0;
  format = denDigits == 1 ? "# ?/?" : denDigits == 2 ? "# ?\?/?\?" : "# ??\?/??\?";
  return true;
}

}  // namespace

void SetTypingYear(int year) { typingYear = year; }

CellValue ParseTyped(const AnsiString& text, AnsiString& format) {
  format.clear();
  if (text.empty()) return {};
  if (text[0] == '\'') return CellValue::OfText(text.substr(1));
  std::string_view s(text);
  bool plain = true;  // ASCII without the yen byte: read as it stands
  for (char c : s) plain = plain && static_cast<unsigned char>(c) < 0x80 && c != '\\';
  // Kept per thread so that its memory is reused. s points into it, so it must not change before
  // this call returns.
  thread_local std::string normalised;
  if (!plain) {
    if (!Normalise(text, normalised)) return CellValue::OfText(text);
    s = normalised;
  }
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  CellValue out;
  if (ParseNumber(s, out.number, format) || ParseFraction(s, out.number, format)) {
    out.kind = CellValue::Number;
    return out;
  }
  if (ParseDate(s, out.number, format) || ParseTime(s, 0, out.number, format, true)) {
    out.kind = CellValue::Date;
    return out;
  }
  // A date reader that failed late may have left a format behind. The number it left in out is
  // dropped too, as the returns below build new values.
  format.clear();
  if (s.size() == 4 || s.size() == 5) {
    AnsiString u;
    for (char ch : s) u += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (u == "TRUE" || u == "FALSE") return CellValue{CellValue::Boolean, u == "TRUE" ? 1.0 : 0.0, {}};
  }
  // The original text is stored, not s, so outer spaces and full-width characters survive.
  return CellValue::OfText(text);
}

}  // namespace qm::spreadsheet
