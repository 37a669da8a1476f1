/*
 * Turns calendar dates and clock times into a day count with a fraction and back, and formats
 * them. Encoding checks its ranges before the arithmetic runs. Both decoders round to whole
 * milliseconds first and only then split day from time, so they agree on one instant.
 * FormatDateTime decodes once through them and then walks the format a single time.
 */
#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/SysUtils.h"

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls last and one formula gives the month
  // lengths. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 is 719468, which cancels and leaves 25569.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569;  // 25569 = 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z -= 25569;
  z += 719468;
  // Rounds down for negative counts too; plain division rounds toward zero and would make doe
  // negative, which its unsigned type cannot hold.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last term
  // matters on day 146096 alone, the end of an era: it gives 145999 / 365 = 399, where 146000
  // would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

namespace {
constexpr int64_t kMsPerDay = 86400000;

// Milliseconds since 1899-12-30 00:00, rounded as the class library does.
int64_t ToMs(TDateTime t) {
  // Rounding before the split carries into the day: 0.9999999999 becomes 86400000 ms, which
  // decodes as day 1 at 00:00, not day 0 at 24:00.
  return static_cast<int64_t>(std::llround(t * kMsPerDay));
}
}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return days[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<TDateTime>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  int64_t ms = ToMs(t);
  // Rounds down, to match the day DecodeTime adds to a negative remainder: -0.25 is -21600000 ms,
  // so day -1 here and 18:00 there.
  int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  CivilFromDays(days, year, month, day);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec) {
  int64_t ms = ToMs(t) % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(t, y, mo, d);
  DecodeTime(t, h, mi, s, ms);
  auto pad = [](int v, int w) {
    AnsiString r = std::to_string(v);
    while (static_cast<int>(r.size()) < w) r.insert(r.begin(), '0');
    return r;
  };
  AnsiString out;
  bool afterHour = false;
  size_t i = 0;
  const size_t n = format.size();
  auto run = [&](char c) {
    size_t k = i;
    while (k < n && (format[k] | 0x20) == c) ++k;
    return k - i;
  };
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(format[i]);
    // A two-byte character is copied whole, as its trail byte may equal a specifier letter or a
    // byte the branches below would act on.
    if (qm::rtl::IsLeadByte(c) && i + 1 < n) {
      out.append(format, i, 2);
      i += 2;
      continue;
    }
    char lc = static_cast<char>(c | 0x20);
    if (c == '\'' || c == '"') {
      size_t close = format.find(static_cast<char>(c), i + 1);
      // A quote left open takes the rest of the format as text.
      if (close == AnsiString::npos) close = n;
      out.append(format, i + 1, close - i - 1);
      i = close < n ? close + 1 : n;
      continue;
    }
    if (lc == 'y') {
      size_t k = run('y');
      out += k <= 2 ? pad(y % 100, 2) : pad(y, 4);
      i += k;
      afterHour = false;
    } else if (lc == 'm') {
      size_t k = run('m');
      // Separators and quoted text leave afterHour set, so in "hh:mm" the colon does not turn
      // minutes back into a month. Any other specifier clears it, this one included: a second "m"
      // group is the month again.
      int v = afterHour ? mi : mo;
      out += k >= 2 ? pad(v, 2) : std::to_string(v);
      i += k;
      afterHour = false;
    } else if (lc == 'd') {
      size_t k = run('d');
      out += k >= 2 ? pad(d, 2) : std::to_string(d);
      i += k;
      afterHour = false;
    } else if (lc == 'h') {
      size_t k = run('h');
      out += k >= 2 ? pad(h, 2) : std::to_string(h);
      i += k;
      afterHour = true;
    } else if (lc == 'n') {
      size_t k = run('n');
      out += k >= 2 ? pad(mi, 2) : std::to_string(mi);
      i += k;
      afterHour = false;
    } else if (lc == 's') {
      size_t k = run('s');
      out += k >= 2 ? pad(s, 2) : std::to_string(s);
      i += k;
      afterHour = false;
    } else if (lc == 'z') {
      size_t k = run('z');
      out += k >= 3 ? pad(ms, 3) : std::to_string(ms);
      i += k;
      afterHour = false;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  return out;
}
