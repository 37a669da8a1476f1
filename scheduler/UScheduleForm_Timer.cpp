// The start time: the five start fields, arming with "実行"/"中止", the timer's tick and
// the due test, and "閉じる".
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

using namespace qm::scheduler;

namespace {

constexpr StartField kFields[] = {StartField::Year, StartField::Month, StartField::Day, StartField::Hour,
                                  StartField::Minute};

}  // namespace

TEdit& TScheduleForm::StartFieldEdit(StartField f) {
  switch (f) {
    case StartField::Year: return EditFirstYear;
    case StartField::Month: return EditFirstMonth;
    case StartField::Day: return EditFirstDay;
    case StartField::Hour: return EditFirstHour;
    case StartField::Minute: break;
  }
  return EditFirstMinute;
}

void TScheduleForm::StartFieldKeyPress(StartField, char& Key) { TDataModule_Quarrymind::DigitKeyFilter(Key); }

void TScheduleForm::StartFieldExit(StartField f) {
  if (Button_Cancel.Focused()) return;  // leaving through "閉じる"
  if (CheckStartTimeEntered() == "NG") return;
  const StartFieldInfo& info = FieldInfo(f);
  TEdit& edit = StartFieldEdit(f);
  edit.SetText(ValidateStartTimeField(edit.Text(), info.kind, info.width));
}

AnsiString TScheduleForm::CheckStartTimeEntered() {
  for (StartField f : kFields) {
    TEdit& edit = StartFieldEdit(f);
    if (!Trim(edit.Text()).empty()) continue;
    Notify(FieldInfo(f).emptyWarning, mtWarning);
    edit.SetFocus();
    return "NG";
  }
  return "OK";
}

AnsiString TScheduleForm::ValidateStartTimeField(const AnsiString& text, const AnsiString& kind, int width) {
  StartField f;
  if (!FieldOfKind(kind, f)) return text;
  int value = 0;
  if (ParseStartField(f, text, value)) {
    AnsiString t = Trim(text);
    if (width == 2 && t.size() == 1) t = "0" + t;
    return t;
  }
  return RefuseStartField(f);
}

AnsiString TScheduleForm::RefuseStartField(StartField f) {
  // Not a number, out of range, or a day the month does not have: the clock's value of
  // that part, after the field's warning.
  Notify(FieldInfo(f).invalidWarning, mtWarning);
  StartFieldEdit(f).SetFocus();
  return FormatDateTime(FieldInfo(f).format, Clock().Now());
}

namespace {

// The start time the five fields give; false (with the failing field) when one is not a
// number in its range or the day is not in the month.
bool ReadStartTime(TScheduleForm& form, StartTime& start, StartField& failed) {
  int v[5] = {};
  for (int i = 0; i < 5; ++i) {
    if (!ParseStartField(kFields[i], form.StartFieldEdit(kFields[i]).Text(), v[i])) {
      failed = kFields[i];
      return false;
    }
  }
  start = StartTime{v[0], v[1], v[2], v[3], v[4]};
  failed = StartField::Day;
  return start.Exists();
}

}  // namespace

void TScheduleForm::SetArmed(bool armed) {
  ScheduleArmed = armed ? 1 : 0;
  Button_Exec.SetCaption(armed ? SJ("中止") : SJ("実行"));
  // The start is the one armed for: its fields are not edited until the list is disarmed.
  for (StartField f : kFields) StartFieldEdit(f).SetReadOnly(armed);
}

void TScheduleForm::Button_ExecClick(TObject*) {
  if (CheckStartTimeEntered() == "NG") {
    Timer1.SetInterval(kFirstCheck);
    return;
  }
  if (ScheduleArmed == 0) {
    // A list is armed only for a start time that exists; the ticks compare the clock
    // with the start taken here, never with the fields as they are then.
    StartTime start;
    StartField failed;
    if (!ReadStartTime(*this, start, failed)) {
      StartFieldEdit(failed).SetText(RefuseStartField(failed));
      return;
    }
    armedStart_ = start;
    SetArmed(true);
  } else {
    SetArmed(false);
  }
  RemoveBlankScheduleRows();
  StatusBar1.SetSimpleText("");
  Memo1.SetText("");
  Memo2.SetText("");
  EditEndTime.SetText("");
  int named = 0;
  for (int r = 1; r < JobRows.RowCount(); ++r) {
    JobRows.SetCell(kJobNumber, r, "   " + IntToStr(r));
    if (!Trim(JobRows.Cell(kJobFile, r)).empty()) ++named;
    else if (ScheduleArmed == 1) SetArmed(false);
  }
  if (named > 0) Timer1.SetInterval(kFirstCheck);
}

AnsiString TScheduleForm::IsStartTimeDue() {
  const DueDecision d = DecideDue(armedStart_, Clock().Now());  // the one reading of this tick
  Timer1.SetInterval(d.interval);
  return d.due ? "OK" : "NO";
}

void TScheduleForm::Timer1Timer(TObject*) {
  if (ScheduleArmed == 0) {
    Timer1.SetInterval(0);
    return;
  }
  if (IsStartTimeDue() != "OK") return;
  if (OwnDialogOpen()) {
    // Not from inside a dialog's loop: the run starts once the dialog has closed.
    runDeferred_ = true;
    return;
  }
  if (qm::ui::AskingUser()) {
    // Nor inside another window's box or dialog, whose command waits for its answer:
    // the timer looks again until it has closed.
    Timer1.SetInterval(kWhileAsked);
    return;
  }
  RunActive = 1;
  RunRow = 0;
  StringGridSchedule.ScrollToRow(1);
  struct EndRun {
    TScheduleForm& f;
    ~EndRun() {
      f.SetArmed(false);
      f.RunActive = 0;
      // The clicks and keys given to this window while the run held it are dropped:
      // handled now, "中止" would arm the list again and run it a second time.
      f.DropQueuedInput();
      f.RepaintScheduleGrid();
      if (!f.closeAfterRun_) return;
      f.closeAfterRun_ = false;
      try {
        f.Close();
      } catch (...) {
      }
    }
  } endRun{*this};
  RepaintRunRow();  // row 1 drawn as the one about to run
  RunSchedule();
}

void TScheduleForm::EndOwnDialog() {
  if (--ownDialogs_ > 0 || !runDeferred_) return;
  runDeferred_ = false;
  if (ScheduleArmed == 1) Timer1.SetInterval(kAfterDialog);
}

void TScheduleForm::Disarm() {
  SetArmed(false);
  Timer1.SetInterval(0);
}

void TScheduleForm::CloseJobDatasets() {
  Database1.Close();
  for (TQuery* q : {&Query1, &Query_DataCnt, &Query_ExecSQL, &Query_Excel_Out}) q->Close();
  Table_Schedule.Close();
  StoredProc_Procedure.Close();
}

void TScheduleForm::Button_CancelClick(TObject*) {
  Disarm();
  CloseJobDatasets();
  Close();
}
