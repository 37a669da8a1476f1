#pragma once
// Timer and image list.
#include <QTimer>

#include "platform/ui/Classes.h"

// A precise timer; an interval of 0 keeps it stopped.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  TNotifyEvent OnTimer;

 private:
  void Update();
  QTimer timer_;
  int interval_ = 1000;
  bool enabled_ = true;
};

// The images of tree nodes; only their number matters to the program so far.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  int Count = 0;
};
