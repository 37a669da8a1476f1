#pragma once
// The start time of a schedule: the clock the timer reads, the five start fields'
// ranges, and the due rule with the wait until the next check.
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateUtils.h"

namespace qm::scheduler {

// The local time, read once per timer tick, so that one tick never sees two times.
class ScheduleClock {
 public:
  virtual ~ScheduleClock() = default;
  virtual TDateTime Now() const = 0;
};

class SystemClock : public ScheduleClock {
 public:
  TDateTime Now() const override { return ::Now(); }
};

// Timer intervals, in milliseconds.
constexpr int kFirstCheck = 500, kSecond = 1000, kTenMinutes = 600000, kHour = 3600000, kDay = 86400000;
// The check made as soon as the window's last dialog has closed over a start that fell due.
constexpr int kAfterDialog = 1;
// The next look while another window's box or dialog is open over a start that fell due.
constexpr int kWhileAsked = kFirstCheck;

enum class StartField { Year, Month, Day, Hour, Minute };

struct StartFieldInfo {
  const char* kind;  // "YEAR", ...
  int width;         // 4 for the year, 2 for the others
  int low, high;
  const char* format;  // of the clock's value put in instead ("YYYY", "MM", ...)
  AnsiString emptyWarning, invalidWarning;
};
const StartFieldInfo& FieldInfo(StartField f);
// The field of a kind text ("YEAR", ...); false for another text.
bool FieldOfKind(const AnsiString& kind, StartField& f);

// The field's value when text (trimmed) is a decimal number inside the field's range.
bool ParseStartField(StartField f, const AnsiString& text, int& value);
// A valid text as the field shows it: trimmed, a width-2 field padded to two digits.
AnsiString ShownStartField(StartField f, const AnsiString& text);

struct StartTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // A date the calendar has (02/31 has none).
  bool Exists() const;
  TDateTime AsDateTime() const;  // the start minute at 00 seconds; Exists() first
};

struct DueDecision {
  bool due = false;
  int interval = 0;  // 0 when due, else the wait until the next check
};

// Compares start with now field by field from the year down; the first field that
// differs decides (start passed: due; start ahead: a day for the year and month, an
// hour for the day, ten minutes for the hour); with all but the minute equal the start
// is due when its minute has come, else checked every second. Seconds are ignored. A
// wait never runs past the start minute: it is the smaller of the rule's wait and the
// time left until then (at least 1 ms).
DueDecision DecideDue(const StartTime& start, TDateTime now);

}  // namespace qm::scheduler
