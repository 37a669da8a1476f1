// The window's commands while a list is armed: no run starts inside a dialog or inside
// the wait for a workbook's opener, and each command works on the row it was given; the
// start is the one armed for; the main window's schedule button leaves an armed list
// alone; the login dialog offers the row's own database; input given during a run is
// dropped, not run.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "add_job_support.h"
#include "platform/shell/Shell.h"

namespace qm::scheduler::test {
namespace {

class WindowCommands : public AddJobTest {
 protected:
  // Two rows of session files on PostgreSQL and MariaDB, logins checked, the list armed
  // at 10:20 for 10:21; the run only records itself and moves the current row to 1,
  // as the real run does.
  void ArmTwoRows() {
    Session("a.qmf", "0", "QmTestPg");
    Session("b.qmf", "0", "QmTestMaria");
    Rows({{"a.qmf", folder_, ""}, {"b.qmf", folder_, ""}});
    for (int r = 1; r <= 2; ++r) G().SetCell(kJobState, r, "");
    G().SetCell(kJobAlias, 1, "QmTestPg");
    G().SetCell(kJobAlias, 2, "QmTestMaria");
    clock_.Set(2025, 3, 10, 10, 20);
    Start(2025, 3, 10, 10, 21);
    S().RunScheduleHandler = [this] {
      ++runs_;
      S().StringGridSchedule.SetRow(1);
    };
    S().Button_ExecClick(nullptr);
    ASSERT_EQ(S().ScheduleArmed, 1);
  }
  // The timer firing from inside a dialog's loop, after the start minute has passed.
  void TickPastTheStart() {
    clock_.Set(2025, 3, 10, 10, 21, 30);
    S().Timer1Timer(nullptr);
  }
  // The ticks the timer gives once the dialog has closed, until the run or 5 ticks.
  void TickOn() {
    for (int i = 0; i < 5 && runs_ == 0 && S().Timer1.Interval() > 0; ++i) {
      clock_.Advance(S().Timer1.Interval());
      S().Timer1Timer(nullptr);
    }
  }
  int runs_ = 0;
};

TEST_F(WindowCommands, NoRunStartsInsideADialogAndTheAnswerLandsOnItsRow) {
  ArmTwoRows();
  S().StringGridSchedule.SetRow(2);
  int runsInside = -1;
  WhenModal(P(), [this, &runsInside] {
    TickPastTheStart();
    runsInside = runs_;
    P().EditUserName.SetText(User());
    P().EditPassWord.SetText(Password());
    P().Button_Ok.Click();
  });
  S().N10Click(nullptr);
  EXPECT_EQ(runsInside, 0) << "the run started inside the login dialog";
  EXPECT_EQ(G().Cell(kJobUser, 2), User()) << "the login went into another row";
  EXPECT_EQ(G().Cell(kJobAlias, 2), "QmTestMaria");
  EXPECT_EQ(G().Cell(kJobUser, 1), "");
  EXPECT_EQ(G().Cell(kJobState, 2), "");
  // The run that fell due starts from the timer once the dialog has closed.
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_EQ(S().Timer1.Interval(), kAfterDialog);
  TickOn();
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(S().ScheduleArmed, 0);
}

// The Excel output waits for xdg-open after its save: a start falling due then is taken
// by the timer once the wait has returned, never inside it.
TEST_F(WindowCommands, NoRunStartsInsideTheWaitForTheWorkbooksOpener) {
  ArmTwoRows();
  const std::string bin = dir_ + "/bin", book = dir_ + "/book.xlsx";
  std::filesystem::create_directories(bin);
  {
    // Runs on past the wait, as xdg-open does with the viewer in its foreground.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexec >/dev/null 2>&1; sleep 2\n";
    std::ofstream(book) << "PK";
  }
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  qm::shell::SetOpenerDeadline(std::chrono::milliseconds(300));
  clock_.Set(2025, 3, 10, 10, 21, 30);
  S().Timer1.SetInterval(1);
  const int rc = ShellExecuteA(nullptr, "OPEN", book.c_str(), "", "", SW_SHOWMAXIMIZED);
  const int runsInside = runs_;
  setenv("PATH", oldPath.c_str(), 1);
  qm::shell::SetOpenerDeadline(std::chrono::seconds(5));
  EXPECT_GT(rc, 32);
  EXPECT_EQ(runsInside, 0) << "the run started inside the wait";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (runs_ == 0 && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(runs_, 1) << "the run that fell due did not start after the wait";
}

// A box or a dialog of another window (the main window's, its Excel output's) holds the
// run as the window's own do: the command that asked waits for its answer.
TEST_F(WindowCommands, AnotherWindowsBoxOrDialogHoldsTheRunUntilItCloses) {
  struct Case {
    const char* what;
    std::function<void(DialogScript&, std::function<void()>)> ask;  // the tick runs while it is open
  } cases[] = {
      {"a box",
       [](DialogScript& script, std::function<void()> tick) {
         script.Press(DialogButton::Ok).WhileOpen(tick);
         ShowMessage("x");
       }},
      {"a question",
       [](DialogScript& script, std::function<void()> tick) {
         script.Press(DialogButton::No).WhileOpen(tick);
         MessageDlg("x", mtConfirmation, mbYesNo, 0);
       }},
      {"a save dialog",
       [](DialogScript& script, std::function<void()> tick) {
         script.Then(DialogAnswer::CancelFile()).WhileOpen(tick);
         TSaveDialog d;
         d.Execute();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs_ = 0;
    ArmTwoRows();
    int runsInside = -1;
    {
      DialogScript script;
      c.ask(script, [&] {
        TickPastTheStart();
        runsInside = runs_;
      });
    }
    EXPECT_EQ(runsInside, 0) << "the run started inside the box";
    EXPECT_EQ(S().ScheduleArmed, 1);
    TickOn();
    EXPECT_EQ(runs_, 1) << "the run that fell due did not start after the box";
    EXPECT_EQ(S().ScheduleArmed, 0);
  }
}

TEST_F(WindowCommands, EveryDialogOfTheWindowHoldsTheRunUntilItCloses) {
  Session("x.qmf", "1", "QmTestPg");
  Session("b.qmf", "0", "QmTestMaria");
  auto tick = [this] {
    TickPastTheStart();
    EXPECT_EQ(runs_, 0) << "a run started inside the dialog";
  };
  struct Case {
    const char* what;
    int row;
    std::function<void(DialogScript&)> command;  // opens a dialog in which the timer fires
  } cases[] = {
      {"workbook passwords (F11)", 1,
       [&](DialogScript&) {
         WhenModal(*PassWordSetForm, [&] {
           tick();
           PassWordSetForm->Close();
         });
         S().ExcelPassWordReSetClick(nullptr);
       }},
      {"output location", 1,
       [&](DialogScript& script) {
         script.Then(DialogAnswer::Choose(dir_ + "/y.xlsx")).WhileOpen(tick);
         S().N17Click(nullptr);
         EXPECT_EQ(G().Cell(kJobOutput, 1), dir_ + "/y.xlsx");
       }},
      {"a box of the window", 2,
       [&](DialogScript& script) {
         S().SetNotifier(nullptr);
         script.Press(DialogButton::Ok).WhileOpen(tick);
         S().N17Click(nullptr);  // no Excel job: its error in a box
         S().SetNotifier(&notices_);
       }},
      {"schedule file", 1,
       [&](DialogScript& script) {
         script.Then(DialogAnswer::CancelFile()).WhileOpen(tick);
         S().N3Click(nullptr);
       }},
      {"open schedule file", 1,
       [&](DialogScript& script) {
         script.Then(DialogAnswer::CancelFile()).WhileOpen(tick);
         S().N4Click(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs_ = 0;
    Rows({{"x.qmf", folder_, dir_ + "/x.xlsx"}, {"b.qmf", folder_, ""}});
    for (int r = 1; r <= 2; ++r) G().SetCell(kJobState, r, "");
    clock_.Set(2025, 3, 10, 10, 20);
    Start(2025, 3, 10, 10, 21);
    S().RunScheduleHandler = [this] { ++runs_; };
    S().Button_ExecClick(nullptr);
    ASSERT_EQ(S().ScheduleArmed, 1);
    S().StringGridSchedule.SetRow(c.row);
    S().SelectionEndRow = c.row;
    {
      DialogScript script;
      c.command(script);
    }
    EXPECT_EQ(runs_, 0);
    if (S().ScheduleArmed == 0) continue;  // the command changed the rows: disarmed, nothing runs
    EXPECT_EQ(S().Timer1.Interval(), kAfterDialog);
    TickOn();
    EXPECT_EQ(runs_, 1);
  }
}

TEST_F(WindowCommands, TheStartIsTheOneArmedForAndItsFieldsAreLocked) {
  Rows({{"a.qmf", folder_, ""}});
  clock_.Set(2025, 3, 10, 10, 20);
  Start(2025, 3, 10, 10, 35);
  S().RunScheduleHandler = [this] { ++runs_; };
  S().Button_ExecClick(nullptr);
  ASSERT_EQ(S().ScheduleArmed, 1);
  TEdit* fields[] = {&S().EditFirstYear, &S().EditFirstMonth, &S().EditFirstDay, &S().EditFirstHour,
                     &S().EditFirstMinute};
  for (TEdit* e : fields) EXPECT_TRUE(e->ReadOnly());
  // A minute half retyped (or pasted into the field) is not the start.
  S().EditFirstMinute.SetText("3");
  clock_.Set(2025, 3, 10, 10, 20, 1);
  S().Timer1Timer(nullptr);
  EXPECT_EQ(runs_, 0) << "the run began before its start";
  EXPECT_EQ(S().ScheduleArmed, 1);
  S().EditFirstMinute.SetText("7x");
  clock_.Advance(S().Timer1.Interval());
  S().Timer1Timer(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_TRUE(notices_.seen.empty());
  // At the start armed for, the run.
  int ticks = 0;
  while (runs_ == 0 && S().Timer1.Interval() > 0 && ++ticks < 5000) {
    clock_.Advance(S().Timer1.Interval());
    S().Timer1Timer(nullptr);
  }
  EXPECT_EQ(runs_, 1);
  EXPECT_EQ(clock_.Text(), "2025/03/10 10:35:00.000");
  for (TEdit* e : fields) EXPECT_FALSE(e->ReadOnly()) << "editable again once the run is over";
  // Disarming unlocks them too.
  S().EditFirstMinute.SetText("50");
  S().Button_ExecClick(nullptr);
  ASSERT_EQ(S().ScheduleArmed, 1);
  S().Button_ExecClick(nullptr);
  EXPECT_FALSE(S().EditFirstMinute.ReadOnly());
}

TEST_F(WindowCommands, TheMainWindowsScheduleButtonLeavesAnArmedListAlone) {
  Rows({{"a.qmf", folder_, ""}});
  clock_.Set(2025, 3, 10, 10, 20);
  Start(2025, 3, 10, 23, 5);
  S().Button_ExecClick(nullptr);
  ASSERT_EQ(S().ScheduleArmed, 1);
  clock_.Set(2025, 3, 10, 10, 40);
  W().SpeedButton7Click(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_EQ(S().Button_Exec.Caption(), SJ("中止"));
  EXPECT_GT(S().Timer1.Interval(), 0);
  EXPECT_EQ(S().EditFirstHour.Text(), "23");
  EXPECT_EQ(S().EditFirstMinute.Text(), "5");
  EXPECT_EQ(S().ArmedStart().hour, 23);
  EXPECT_EQ(S().ArmedStart().minute, 5);
  // Shown again (hidden meanwhile) while armed: the same.
  S().FormShow(nullptr);
  EXPECT_EQ(S().ScheduleArmed, 1);
  EXPECT_EQ(S().EditFirstMinute.Text(), "5");
  // Not armed: the fields show the time now.
  S().Button_ExecClick(nullptr);
  ASSERT_EQ(S().ScheduleArmed, 0);
  S().Hide();
  clock_.Set(2025, 3, 11, 7, 9);
  W().SpeedButton7Click(nullptr);
  EXPECT_EQ(S().EditFirstDay.Text(), "11");
  EXPECT_EQ(S().EditFirstHour.Text(), "07");
  EXPECT_EQ(S().EditFirstMinute.Text(), "09");
}

TEST_F(WindowCommands, TheLoginDialogOffersTheRowsOwnDatabase) {
  Session("pg.qmf", "0", "QmTestPg");
  Session("maria.qmf", "3", "QmTestMaria");
  Rows({{"pg.qmf", folder_, ""}, {"maria.qmf", folder_, dir_ + "/in.csv"}, {"gone.qmf", folder_, ""}});
  G().SetCell(kJobAlias, 1, "QmTestPg");
  struct Case {
    const char* what;
    int row;
    const char* offered;  // empty: none chosen, "決定" disabled
  } cases[] = {
      {"its alias cell", 1, "QmTestPg"},
      {"its session file's DBNAME (a reloaded schedule)", 2, "QmTestMaria"},
      {"no alias and no file: none, not the row before", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row handled before leaves its alias behind.
    S().JobAlias = "QmTestSqlite";
    P().EditDBName.SetText("QmTestSqlite");
    S().StringGridSchedule.SetRow(c.row);
    AnsiString offered = "?";
    bool ok = true;
    WhenModal(P(), [&] {
      const int i = P().ComboBox_DBName.ItemIndex();
      offered = i >= 0 ? P().ComboBox_DBName.Items[i] : AnsiString();
      ok = P().Button_Ok.Enabled();
      P().Close();
    });
    S().N10Click(nullptr);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(ok, *c.offered != 0);
  }
}

// A click given to another window while the run held the loop is that window's: it runs
// from the loop once the run is over, never from inside the end of the run.
TEST_F(WindowCommands, InputIsDroppedWithoutRunningAnyOtherWindowsInput) {
  Rows({{"a.qmf", folder_, ""}});
  S().Show();
  TForm other(nullptr);
  TButton button(&other);
  button.SetParent(&other);
  button.SetBounds(10, 10, 80, 25);
  int clicks = 0;
  bool clickedDuringTheRun = false;
  bool returned = false;  // the timer's handler, which ran the list, has returned
  bool clickedBeforeTheReturn = false;
  button.OnClick = [&](TObject*) {
    ++clicks;
    clickedDuringTheRun = S().RunActive == 1 || S().ScheduleArmed == 1;
    clickedBeforeTheReturn = !returned;
  };
  other.Show();
  QCoreApplication::processEvents();
  auto click = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                                     t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                     Qt::NoModifier));
  };
  clock_.Set(2025, 3, 10, 10, 30);
  Start(2025, 3, 10, 10, 30);
  S().RunScheduleHandler = [&] {
    click(button.Widget());
    click(S().Button_Exec.Widget());
  };
  S().Button_ExecClick(nullptr);
  clock_.Advance(S().Timer1.Interval());
  S().Timer1Timer(nullptr);
  returned = true;
  EXPECT_EQ(clicks, 0) << "the other window's click ran inside the end of the run";
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(clickedBeforeTheReturn) << "the click ran before the end of the run had returned";
  EXPECT_FALSE(clickedDuringTheRun);
  EXPECT_EQ(S().ScheduleArmed, 0) << "the window's own click is dropped";
  other.Hide();
}

}  // namespace
}  // namespace qm::scheduler::test
