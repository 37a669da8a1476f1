#pragma once
// Timer and image list.
#include <QIcon>
#include <cstdint>
#include <QTimer>
#include <vector>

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

// The images of tree nodes, by index.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  int Count() const { return static_cast<int>(icons_.size()); }
  int Add(const QIcon& icon) {
    icons_.push_back(icon);
    return Count() - 1;
  }
  // Adds a 16x16 badge: a rounded square (a circle when round) in colour ($BBGGRR), edged
  // darker, with the letter in white bold.
  int AddBadge(uint32_t colour, char letter, bool round);
  // An empty icon outside 0..Count-1.
  QIcon Icon(int i) const { return i >= 0 && i < Count() ? icons_[static_cast<size_t>(i)] : QIcon(); }

 private:
  std::vector<QIcon> icons_;
};
