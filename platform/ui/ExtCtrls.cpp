#include "platform/ui/ExtCtrls.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  qm::ui::EnsureQtApplication();
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { qm::ui::Fire(OnTimer, this); });
  Update();
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool v) {
  enabled_ = v;
  Update();
}

void TTimer::Update() {
  if (enabled_ && interval_ > 0) timer_.start(interval_);
  else timer_.stop();
}
