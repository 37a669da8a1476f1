// The schedule window over the windows it reaches, with a private registry and folder,
// a fake clock the test moves, and a notifier that records every notice.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/forms_support.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace qm::scheduler::test {

// Local time in whole milliseconds, so that moving it never drifts.
class FakeClock : public ScheduleClock {
 public:
  TDateTime Now() const override {
    if (onRead) onRead();
    return static_cast<double>(ms_) / 86400000.0;
  }
  void Set(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
    ms_ = static_cast<int64_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) *
              86400000 +
          ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  }
  void Advance(int64_t ms) { ms_ += ms; }
  AnsiString Text() const { return FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", Now()); }
  // Called at every reading, so that a test can look at the window in the middle of a run.
  std::function<void()> onRead;

 private:
  int64_t ms_ = 0;
};

struct Notice {
  AnsiString text;
  TMsgDlgType type;
};

class RecordingNotifier : public ScheduleNotifier {
 public:
  void Notify(const AnsiString& text, TMsgDlgType type) override { seen.push_back({text, type}); }
  std::vector<Notice> seen;
};

// The three lines that end a schedule file, CP932 with CR LF.
inline std::string ScheduleTrailer(const char* errCheck = "1") {
  return qm::rtl::Utf8ToCp932(" /* ここから下はフォーマット設定です。変更しないでください。*/  \r\n /* ERRCHECK= ") +
         errCheck + "\r\n" + qm::rtl::Utf8ToCp932(" /* ここから上はフォーマット設定です。変更しないでください。*/  \r\n");
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ScheduleTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    S().FormCreate(nullptr);
    S().SetClock(&clock_);
    S().SetNotifier(&notices_);
    clock_.Set(2025, 3, 10, 10, 0);
  }
  void TearDown() override {
    S().SetNotifier(nullptr);
    S().SetClock(nullptr);
    FormsTest::TearDown();
  }
  TScheduleForm& S() { return *schedule_; }
  JobGrid& G() { return S().JobRows; }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // Job rows: file, folder, output for each.
  void Rows(const std::vector<std::vector<AnsiString>>& rows) {
    G().SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) G().SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
    S().NumberScheduleRows();
  }
  void Start(int year, int month, int day, int hour, int minute) {
    S().EditFirstYear.SetText(IntToStr(year));
    S().EditFirstMonth.SetText(IntToStr(month));
    S().EditFirstDay.SetText(IntToStr(day));
    S().EditFirstHour.SetText(IntToStr(hour));
    S().EditFirstMinute.SetText(IntToStr(minute));
  }
  std::vector<AnsiString> Texts() const {
    std::vector<AnsiString> t;
    for (const Notice& n : notices_.seen) t.push_back(n.text);
    return t;
  }

  FakeClock clock_;
  RecordingNotifier notices_;
};

}  // namespace qm::scheduler::test
