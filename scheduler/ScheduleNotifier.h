#pragma once
// Where the schedule window's notices go. The window's own notifier shows a box, but
// never while a run is active: then the notice goes to the status bar. Tests put a
// recording notifier in its place.
#include "platform/rtl/AnsiString.h"
#include "platform/ui/Dialogs.h"

namespace qm::scheduler {

class ScheduleNotifier {
 public:
  virtual ~ScheduleNotifier() = default;
  // A notice with one OK button; type says its icon (warning, information, ...).
  virtual void Notify(const AnsiString& text, TMsgDlgType type) = 0;
};

}  // namespace qm::scheduler
