#pragma once
// The screen's pointer (Screen->Cursor) over Qt's application override cursor.
#include <Qt>

#include "platform/ui/Controls.h"

// Any cursor but crDefault shows over every window of the program, whatever the controls
// under it show, until it is set back to crDefault.
class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

 private:
  TCursor cursor_ = crDefault;
  bool overriding_ = false;
};

extern TScreen* Screen;

namespace qm::ui {

Qt::CursorShape CursorShapeOf(TCursor c);

// Screen->Cursor crHourGlass while it lives, back as it was however the work ends: the
// statements run on the event loop's thread, and the window shows it is busy meanwhile.
class BusyCursor {
 public:
  BusyCursor() : before_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~BusyCursor() { Screen->SetCursor(before_); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  TCursor before_;
};

// The normal pointer while it lives where Screen->Cursor shows another (a box that waits
// for an answer in the middle of a long run), then that one again.
class NormalCursorWhileAsked {
 public:
  NormalCursorWhileAsked();
  ~NormalCursorWhileAsked();
  NormalCursorWhileAsked(const NormalCursorWhileAsked&) = delete;
  NormalCursorWhileAsked& operator=(const NormalCursorWhileAsked&) = delete;

 private:
  bool pushed_ = false;
};

}  // namespace qm::ui
