// The start time: the due rule and its waits on a fake clock, the real timer handler
// driven tick by tick until the run starts, the start fields' checks, and the states
// of the list (armed, disarmed by loading, clearing and closing).
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "schedule_support.h"

namespace qm::scheduler::test {
namespace {

using qm::ui::DialogScript;

struct At {
  int year, month, day, hour, minute, second = 0, msec = 0;
};

TDateTime Time(const At& a) {
  FakeClock c;
  c.Set(a.year, a.month, a.day, a.hour, a.minute, a.second, a.msec);
  return c.Now();
}

TEST(DecideDue, FirstDifferingFieldDecidesAndTheWaitNeverPassesTheStartMinute) {
  struct Case {
    const char* what;
    StartTime start;
    At now;
    bool due;
    int interval;
  } cases[] = {
      {"a second before", {2025, 3, 10, 10, 30}, {2025, 3, 10, 10, 29, 59}, false, 1000},
      {"at the minute", {2025, 3, 10, 10, 30}, {2025, 3, 10, 10, 30, 0}, true, 0},
      {"late in the minute", {2025, 3, 10, 10, 30}, {2025, 3, 10, 10, 30, 59, 999}, true, 0},
      {"same hour, minutes ahead", {2025, 3, 10, 10, 30}, {2025, 3, 10, 10, 25}, false, 1000},
      {"hour ahead, far", {2025, 3, 10, 10, 30}, {2025, 3, 10, 9, 55}, false, 600000},
      {"hour ahead, near", {2025, 3, 10, 10, 0}, {2025, 3, 10, 9, 55, 30}, false, 270000},
      {"day ahead", {2025, 3, 11, 9, 0}, {2025, 3, 10, 9, 0}, false, 3600000},
      {"next day just after midnight", {2025, 3, 10, 0, 10}, {2025, 3, 9, 23, 30}, false, 2400000},
      {"month ahead", {2025, 5, 15, 8, 0}, {2025, 4, 10, 12, 0}, false, 86400000},
      {"month rollover a minute ahead", {2025, 4, 1, 0, 0}, {2025, 3, 31, 23, 59}, false, 60000},
      {"year rollover 0.1 s ahead", {2026, 1, 1, 0, 0}, {2025, 12, 31, 23, 59, 59, 900}, false, 100},
      {"year ahead", {2026, 1, 5, 0, 0}, {2025, 12, 1, 0, 0}, false, 86400000},
      {"minute passed", {2025, 3, 10, 10, 29}, {2025, 3, 10, 10, 30}, true, 0},
      {"hour passed", {2025, 3, 10, 9, 59}, {2025, 3, 10, 10, 0}, true, 0},
      {"day passed", {2025, 3, 9, 23, 59}, {2025, 3, 10, 0, 0}, true, 0},
      {"year passed, later month", {2024, 12, 31, 23, 0}, {2025, 1, 1, 0, 0}, true, 0},
      {"31st of a short month is checked hourly", {2025, 4, 31, 10, 0}, {2025, 4, 30, 10, 0}, false, 3600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DueDecision d = DecideDue(c.start, Time(c.now));
    EXPECT_EQ(d.due, c.due);
    EXPECT_EQ(d.interval, c.interval);
  }
}

TEST(StartFields, RangesDigitsAndPadding) {
  struct Case {
    StartField field;
    const char* text;
    bool valid;
    const char* shown;
  } cases[] = {
      {StartField::Year, "2025", true, "2025"},   {StartField::Year, "1899", false, ""},
      {StartField::Year, "3001", false, ""},      {StartField::Year, "1900", true, "1900"},
      {StartField::Month, "0", false, ""},        {StartField::Month, "7", true, "07"},
      {StartField::Month, "12", true, "12"},      {StartField::Month, "13", false, ""},
      {StartField::Day, "32", false, ""},         {StartField::Day, "31", true, "31"},
      {StartField::Hour, "24", false, ""},        {StartField::Hour, " 5 ", true, "05"},
      {StartField::Minute, "60", false, ""},      {StartField::Minute, "00", true, "00"},
      {StartField::Minute, "1a", false, ""},      {StartField::Day, "-1", false, ""},
      {StartField::Hour, "$A", false, ""},        {StartField::Hour, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FieldInfo(c.field).kind) + " '" + c.text + "'");
    int v = -1;
    EXPECT_EQ(ParseStartField(c.field, c.text, v), c.valid);
    if (c.valid) {
      EXPECT_EQ(ShownStartField(c.field, c.text), c.shown);
    }
  }
}

class StartTimeTest : public ScheduleTest {
 protected:
  // Arms the list at the clock's time and runs the real tick handler, moving the clock
  // by each interval the timer was given, until the run starts; the time it started.
  AnsiString RunsAt(int* ticks = nullptr) {
    AnsiString startedAt;
    S().RunScheduleHandler = [&] {
      EXPECT_EQ(S().RunActive, 1);
      EXPECT_EQ(S().Timer1.Interval(), 0);  // never re-entered by a later tick
      startedAt = clock_.Text();
    };
    S().Button_ExecClick(nullptr);
    EXPECT_EQ(S().ScheduleArmed, 1);
    int n = 0;
    while (startedAt.empty() && S().Timer1.Interval() > 0 && n < 100000) {
      clock_.Advance(S().Timer1.Interval());
      S().Timer1Timer(nullptr);
      ++n;
    }
    if (ticks) *ticks = n;
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_EQ(S().RunActive, 0);
    EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
    return startedAt;
  }
};

TEST_F(StartTimeTest, TheTimerStartsTheRunAtTheStartMinute) {
  struct Case {
    const char* what;
    At armed;
    At start;
    const char* runsAt;
  } cases[] = {
      {"one second ahead", {2025, 3, 10, 10, 29, 59}, {2025, 3, 10, 10, 30}, "2025/03/10 10:30:00.000"},
      {"thirty-five minutes ahead", {2025, 3, 10, 9, 55}, {2025, 3, 10, 10, 30}, "2025/03/10 10:30:00.000"},
      {"month rollover", {2025, 3, 31, 23, 59}, {2025, 4, 1, 0, 0}, "2025/04/01 00:00:00.000"},
      {"year rollover", {2025, 12, 31, 23, 59, 59, 0}, {2026, 1, 1, 0, 0}, "2026/01/01 00:00:00.000"},
      {"next day after midnight", {2025, 3, 9, 22, 0, 30}, {2025, 3, 10, 0, 10}, "2025/03/10 00:10:00.000"},
      {"five weeks ahead", {2025, 4, 10, 12, 0}, {2025, 5, 15, 8, 0}, "2025/05/15 08:00:00.000"},
      {"a minute in the past: the first tick", {2025, 3, 10, 10, 31, 20}, {2025, 3, 10, 10, 30}, "2025/03/10 10:31:20.500"},
      {"a year in the past", {2025, 3, 10, 10, 0}, {2024, 3, 10, 10, 0}, "2025/03/10 10:00:00.500"},
  };
  Rows({{"a.qmf", "/d/", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock_.Set(c.armed.year, c.armed.month, c.armed.day, c.armed.hour, c.armed.minute, c.armed.second, c.armed.msec);
    Start(c.start.year, c.start.month, c.start.day, c.start.hour, c.start.minute);
    EXPECT_EQ(RunsAt(), c.runsAt);
  }
  EXPECT_TRUE(notices_.seen.empty());
}

TEST_F(StartTimeTest, ThirtyFiveMinutesAheadWaitsTenMinutesThenTicksEverySecond) {
  Rows({{"a.qmf", "/d/", ""}});
  clock_.Set(2025, 3, 10, 9, 55);
  Start(2025, 3, 10, 10, 30);
  int ticks = 0;
  EXPECT_EQ(RunsAt(&ticks), "2025/03/10 10:30:00.000");
  // 09:55:00.5; ten minutes to 10:05:00.5, where the hours match; every second to
  // 10:29:59.5 (1,499 more); half a second to 10:30:00.000.
  EXPECT_EQ(ticks, 1 + 1 + 1499 + 1);
}

TEST_F(StartTimeTest, StartFieldsAreCheckedOnLeavingAndWhenArming) {
  clock_.Set(2025, 3, 10, 14, 5);
  struct Case {
    const char* kind;
    const char* text;
    const char* result;
    const char* warning;  // empty: none
  } cases[] = {
      {"MONTH", "0", "03", "入力された「月」が不正です。確認してください。"},
      {"MONTH", "7", "07", ""},
      {"DAY", "32", "10", "入力された「日」が不正です。確認してください。"},
      {"HOUR", "24", "14", "入力された「時間」が不正です。確認してください。"},
      {"MINUTE", "60", "05", "入力された「分」が不正です。確認してください。"},
      {"YEAR", "1899", "2025", "入力された「年」が不正です。確認してください。"},
      {"YEAR", "3001", "2025", "入力された「年」が不正です。確認してください。"},
      {"MINUTE", "x9", "05", "入力された「分」が不正です。確認してください。"},  // pasted, not typed
      {"DAY", "31", "31", ""},  // not checked against the month here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.text);
    notices_.seen.clear();
    const int width = std::string(c.kind) == "YEAR" ? 4 : 2;
    EXPECT_EQ(S().ValidateStartTimeField(c.text, c.kind, width), c.result);
    if (*c.warning) {
      ASSERT_EQ(notices_.seen.size(), 1u);
      EXPECT_EQ(notices_.seen[0].text, qm::rtl::Utf8ToCp932(c.warning));
      EXPECT_EQ(notices_.seen[0].type, mtWarning);
    } else {
      EXPECT_TRUE(notices_.seen.empty());
    }
  }

  // Leaving the month while the day is empty warns about the day.
  Start(2025, 3, 10, 14, 30);
  S().EditFirstDay.SetText("");
  notices_.seen.clear();
  S().StartFieldExit(StartField::Month);
  EXPECT_EQ(Texts(), std::vector<AnsiString>{SJ("開始時間「日」項目が未入力です。入力してください。")});
  // The key filter passes digits and Backspace only.
  for (char k : {'5', '\b', 'a', ' ', '-'}) {
    char key = k;
    S().StartFieldKeyPress(StartField::Hour, key);
    EXPECT_EQ(key, (k >= '0' && k <= '9') || k == '\b' ? k : 0) << int(k);
  }
}

TEST_F(StartTimeTest, ArmingRefusesStartsThatAreNoTime) {
  Rows({{"a.qmf", "/d/", ""}});
  clock_.Set(2025, 2, 3, 9, 0);
  struct Case {
    const char* what;
    const char* fields[5];
    const char* warning;
    int field;             // the field refused
    const char* replaced;  // its text afterwards
  } cases[] = {
      {"February 31st", {"2025", "02", "31", "10", "00"}, "入力された「日」が不正です。確認してください。", 2, "03"},
      {"April 31st", {"2025", "04", "31", "10", "00"}, "入力された「日」が不正です。確認してください。", 2, "03"},
      {"February 29th of a common year", {"2025", "2", "29", "10", "00"}, "入力された「日」が不正です。確認してください。", 2, "03"},
      {"pasted text", {"2025", "02", "28", "1O", "00"}, "入力された「時間」が不正です。確認してください。", 3, "09"},
      {"an empty day", {"2025", "02", "", "10", "00"}, "開始時間「日」項目が未入力です。入力してください。", 2, ""},
  };
  TEdit* edits[5] = {&S().EditFirstYear, &S().EditFirstMonth, &S().EditFirstDay, &S().EditFirstHour,
                     &S().EditFirstMinute};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 5; ++i) edits[i]->SetText(c.fields[i]);
    notices_.seen.clear();
    S().Timer1.SetInterval(0);
    S().Button_ExecClick(nullptr);
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
    EXPECT_EQ(Texts(), std::vector<AnsiString>{qm::rtl::Utf8ToCp932(c.warning)});
    EXPECT_EQ(edits[c.field]->Text(), c.replaced);
  }
  // February 29th of a leap year arms.
  Start(2028, 2, 29, 10, 0);
  notices_.seen.clear();
  S().Button_ExecClick(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_TRUE(notices_.seen.empty());
  // The ticks compare with the start armed for: a field made into no time after arming
  // (it is locked; only code can) changes nothing.
  S().EditFirstMinute.SetText("7x");
  S().Timer1Timer(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_GT(S().Timer1.Interval(), 0);
  EXPECT_TRUE(notices_.seen.empty());
}

TEST_F(StartTimeTest, ArmingAndDisarming) {
  Start(2025, 3, 10, 11, 0);
  // An empty list is never armed and the timer does not start.
  S().Button_ExecClick(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 0);
  EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
  EXPECT_EQ(S().Timer1.Interval(), 0);

  Rows({{"a.qmf", "/d/", "/o/a.xlsx"}, {"", "", ""}, {"b.qmf", "/d/", ""}});
  G().SetCell(kJobStatus, 1, SJ("正常終了"));
  S().StatusBar1.SetSimpleText("old");
  S().Button_ExecClick(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_EQ(S().Button_Exec.Caption(), SJ("中止"));
  EXPECT_EQ(S().Timer1.Interval(), 500);
  EXPECT_EQ(G().RowCount(), 3);  // the blank row removed
  EXPECT_EQ(G().Cell(0, 2), "   2");
  EXPECT_EQ(G().Cell(kJobStatus, 1), "");
  EXPECT_EQ(S().StatusBar1.SimpleText(), "");
  // "中止" disarms; the next tick stops the timer.
  S().Button_ExecClick(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 0);
  EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
  S().Timer1Timer(nullptr);
  EXPECT_EQ(S().Timer1.Interval(), 0);

  // Loading a file, clearing the list, moving a row and closing the window each disarm
  // an armed list at once (showing it does not: the main window's command tests).
  WriteBytes(File("plan.qms"), "a.qmf,/d/,\r\n" + ScheduleTrailer());
  const std::vector<std::pair<const char*, std::function<void()>>> disarming = {
      {"load", [&] { S().LoadScheduleFile(File("plan.qms")); }},
      {"delete all", [&] { S().Button_Delete_AllClick(nullptr); }},
      {"row moved", [&] { S().StringGridScheduleRowMoved(nullptr, 1, 2); }},
      {"close by the frame", [&] { S().Close(); }},
      {"close", [&] { S().Button_CancelClick(nullptr); }},
  };
  for (const auto& [what, action] : disarming) {
    SCOPED_TRACE(what);
    Rows({{"a.qmf", "/d/", ""}, {"b.qmf", "/d/", ""}});
    Start(2025, 3, 10, 11, 0);
    S().Button_ExecClick(nullptr);
    ASSERT_EQ(S().ScheduleArmed, 1);
    action();
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
    EXPECT_EQ(S().Timer1.Interval(), 0);
  }
}

TEST_F(StartTimeTest, NoBoxOpensDuringARun) {
  // The window's own notifier: outside a run a box, during a run the status bar.
  S().SetNotifier(nullptr);
  Rows({{"a.qmf", "/d/", ""}});
  clock_.Set(2025, 3, 10, 10, 30);
  Start(2025, 3, 10, 10, 30);
  DialogScript none;  // any box fails the test
  bool ran = false;
  S().RunScheduleHandler = [&] {
    ran = true;
    S().Notify(SJ("設定が記述されていません。確認してください。"), mtInformation);
    EXPECT_EQ(S().CheckStartTimeEntered(), "OK");
  };
  S().Button_ExecClick(nullptr);
  clock_.Advance(S().Timer1.Interval());
  S().Timer1Timer(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(S().StatusBar1.SimpleText(), SJ("設定が記述されていません。確認してください。"));
  EXPECT_TRUE(none.Seen().empty());
}

// A click or key the user gave while the run held the window waits in the queue until
// the run ends. Handled then, "中止" would arm the list again and run every job a
// second time, "全削除" would clear the rows the user was watching: the window drops it.
TEST_F(StartTimeTest, InputGivenDuringARunIsDroppedWhenItEnds) {
  Rows({{"a.qmf", "/d/", ""}, {"b.qmf", "/d/", ""}});
  S().Show();
  clock_.Set(2025, 3, 10, 10, 30);
  Start(2025, 3, 10, 10, 30);
  auto click = [](TButton& b) {
    QWidget* w = b.Widget();
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                     t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                     Qt::NoModifier));
  };
  auto space = [](TButton& b) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
      QCoreApplication::postEvent(b.Widget(), new QKeyEvent(t, Qt::Key_Space, Qt::NoModifier, " "));
  };
  struct Case {
    const char* what;
    std::function<void()> input;
  } cases[] = {
      {"中止 clicked", [&] { click(S().Button_Exec); }},
      {"中止 by its key", [&] { space(S().Button_Exec); }},
      {"全削除 clicked", [&] { click(S().Button_Delete_All); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    S().RunScheduleHandler = [&] {
      ++runs;
      c.input();
    };
    S().Button_ExecClick(nullptr);
    ASSERT_EQ(S().ScheduleArmed, 1);
    clock_.Advance(S().Timer1.Interval());
    S().Timer1Timer(nullptr);
    ASSERT_EQ(runs, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(S().ScheduleArmed, 0);
    EXPECT_EQ(S().Button_Exec.Caption(), SJ("実行"));
    for (int tick = 0; tick < 3; ++tick) {
      clock_.Advance(1000);
      S().Timer1Timer(nullptr);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(G().Cell(kJobFile, 1), "a.qmf");
    EXPECT_EQ(G().Cell(kJobFile, 2), "b.qmf");
  }
  // Input given after the run is handled as always.
  click(S().Button_Delete_All);
  QCoreApplication::processEvents();
  EXPECT_EQ(G().Cell(kJobFile, 1), "");
}

// The program ends with the window shown and the focus in a start field: the field's
// exit check does not run on a window half taken down (no warning, no call into a
// button already gone).
TEST_F(StartTimeTest, EndingTheProgramWithAStartFieldFocusedChecksNothing) {
  DialogScript none;
  auto form = std::make_unique<TScheduleForm>(nullptr);
  form->FormCreate(nullptr);
  form->SetClock(&clock_);
  form->SetNotifier(&notices_);
  form->Show();
  form->Window()->activateWindow();
  form->EditFirstMinute.SetFocus();
  QCoreApplication::processEvents();
  form->EditFirstYear.SetText("");
  form.reset();
  EXPECT_TRUE(notices_.seen.empty());
  EXPECT_TRUE(none.Seen().empty());
}

TEST_F(StartTimeTest, TheDueTickRunsTheListAndLogsIt) {
  S().LogFileDir = dir_ + "/";
  Rows({{"a.qmf", "/d/", "/o/a.xlsx"}, {"b.qmf", "/d/", ""}});
  clock_.Set(2025, 3, 10, 10, 30, 5);
  Start(2025, 3, 10, 10, 30);
  S().Button_ExecClick(nullptr);
  clock_.Advance(500);
  S().Timer1Timer(nullptr);
  // The first job's folder is missing; with "エラーで中断" the second is not run.
  EXPECT_EQ(G().Cell(kJobStatus, 1), SJ("パスが存在しません。確認してください。") + " CES_270005");
  EXPECT_EQ(G().Cell(kJobStatus, 2), SJ("未処理"));
  EXPECT_EQ(S().LastRunLogPath, dir_ + "/2025_03_10_10_30_05.log");
  EXPECT_TRUE(FileExists(S().LastRunLogPath));
}

}  // namespace
}  // namespace qm::scheduler::test
