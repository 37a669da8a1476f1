/*
 * Turns the texts of the five start fields into checked numbers and decides whether a start has
 * come or how long to wait. The table in FieldInfo feeds the lookup, the parsing and the padding,
 * so a range changes in one place. ParseStartField judges a field alone and accepts day 31 for
 * February; only StartTime::Exists checks the parts together. DecideDue keeps no state, so each
 * check depends on its two arguments alone.
 */
#include "scheduler/StartTime.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace qm::scheduler {

const StartFieldInfo& FieldInfo(StartField f) {
  // The rows must stay in the order of StartField, because the enum value is the index.
  static const StartFieldInfo infos[] = {
      {"YEAR", 4, 1900, 3000, "YYYY", SJ("開始時間「年」項目が未入力です。入力してください。"),
       SJ("入力された「年」が不正です。確認してください。")},
      {"MONTH", 2, 1, 12, "MM", SJ("開始時間「月」項目が未入力です。入力してください。"),
       SJ("入力された「月」が不正です。確認してください。")},
      {"DAY", 2, 1, 31, "DD", SJ("開始時間「日」項目が未入力です。入力してください。"),
       SJ("入力された「日」が不正です。確認してください。")},
      {"HOUR", 2, 0, 23, "HH", SJ("開始時間「時」項目が未入力です。入力してください。"),
       SJ("入力された「時間」が不正です。確認してください。")},
      {"MINUTE", 2, 0, 59, "NN", SJ("開始時間「分」項目が未入力です。入力してください。"),
       SJ("入力された「分」が不正です。確認してください。")},
  };
  return infos[static_cast<int>(f)];
}

bool FieldOfKind(const AnsiString& kind, StartField& f) {
  for (StartField k : {StartField::Year, StartField::Month, StartField::Day, StartField::Hour, StartField::Minute}) {
    if (kind == FieldInfo(k).kind) {
      f = k;
      return true;
    }
  }
  return false;
}

bool ParseStartField(StartField f, const AnsiString& text, int& value) {
  // Nine digits at most, 999999999, still fit an int, so the conversion below cannot overflow.
  const AnsiString t = Trim(text);
  // Plain decimal digits only: no sign, no "$" or "0x" forms.
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // An out-of-range number is stored too: "13" as month leaves 13 in value and returns false.
  value = StrToInt(t);
  const StartFieldInfo& info = FieldInfo(f);
  return value >= info.low && value <= info.high;
}

AnsiString ShownStartField(StartField f, const AnsiString& text) {
  AnsiString t = Trim(text);
  if (FieldInfo(f).width == 2 && t.size() == 1) t = "0" + t;
  return t;
}

bool StartTime::Exists() const {
  // The month is tested before DaysInMonth is asked about it.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
         hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

TDateTime StartTime::AsDateTime() const { return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0); }

DueDecision DecideDue(const StartTime& start, TDateTime now) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  const int s[4] = {start.year, start.month, start.day, start.hour};
  const int n[4] = {year, month, day, hour};
  const int ahead[4] = {kDay, kDay, kHour, kTenMinutes};
  int wait = kSecond;
  bool decided = false;
  for (int i = 0; i < 4 && !decided; ++i) {
    if (s[i] == n[i]) continue;
    // The larger unit wins: with start 2024/12 and now 2025/01 the year alone makes it due.
    if (s[i] < n[i]) return DueDecision{true, 0};
    wait = ahead[i];
    decided = true;
  }
  if (!decided && start.minute <= minute) return DueDecision{true, 0};
  // Not due: never wait past the start minute.
  if (start.Exists()) {
    // Both times become whole milliseconds before subtracting. At 08:55 a start at 09:02 gets
    // 420000, not the ten-minute 600000.
    const int64_t left = std::llround(start.AsDateTime() * 86400000.0) - std::llround(now * 86400000.0);
    if (left < wait) wait = static_cast<int>(std::max<int64_t>(1, left));
  }
  return DueDecision{false, wait};
}

}  // namespace qm::scheduler
