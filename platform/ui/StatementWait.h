#pragma once
// The windows while a statement of the program waits on the server (platform/db/Waiting.h):
// they paint, and every window's input and close wait for the statement's end, given
// again in order then, as they would wait for a statement run on this thread. With a
// status bar, it says what runs and, from its first second, for how long; its text is
// given back when the statement ends.
#include <memory>

#include "platform/db/Waiting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace qm::ui {

class WindowsWaitForStatement final : public qm::db::Waiter {
 public:
  WindowsWaitForStatement() = default;
  WindowsWaitForStatement(TStatusBar& status, AnsiString what) : status_(&status), what_(std::move(what)) {}

  void Waiting(std::chrono::milliseconds elapsed) override {
    if (!watch_) watch_ = std::make_unique<TaskInputWatch>();
    const int seconds = static_cast<int>(elapsed.count() / 1000);
    if (status_ && seconds >= 1 && seconds != shown_) {
      if (shown_ == 0) before_ = status_->SimpleText();
      shown_ = seconds;
      status_->SetSimpleText(what_ + SJ("（") + IntToStr(seconds) + SJ("秒経過）"));
      status_->Repaint();
    }
    watch_->Poll();
  }
  void WaitEnded() override {
    if (status_ && shown_ > 0) {
      status_->SetSimpleText(before_);
      status_->Repaint();
    }
    shown_ = 0;
    watch_.reset();
  }

 private:
  std::unique_ptr<TaskInputWatch> watch_;
  TStatusBar* status_ = nullptr;
  AnsiString what_;
  AnsiString before_;
  int shown_ = 0;
};

}  // namespace qm::ui
