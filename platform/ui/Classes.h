#pragma once
// Base objects of the class library: TObject, TComponent, event types, and the one
// entry through which every event handler runs (exceptions go to the application).
#include <functional>
#include <string>

#include "platform/rtl/AnsiString.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr) : Owner(owner) {}
  TComponent* Owner;
  AnsiString Name;
  int Tag = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

namespace qm::ui {

// Runs fn; any exception it throws is handed to Application->HandleException(sender).
// Every Qt signal or event that reaches program code goes through here, so nothing
// escapes into Qt's event loop.
void Dispatch(TObject* sender, const std::function<void()>& fn);

// While a control's widget is being deleted, the focus and selection events Qt sends on
// the way reach no handler: the control, and the window holding it, are already part
// destroyed. Dispatch runs nothing then.
bool DeletingWidget();
class WidgetDeletion {
 public:
  WidgetDeletion();
  ~WidgetDeletion();
  WidgetDeletion(const WidgetDeletion&) = delete;
  WidgetDeletion& operator=(const WidgetDeletion&) = delete;
};

// Calls a notify event when it is set, through Dispatch.
inline void Fire(const TNotifyEvent& ev, TObject* sender) {
  if (!DeletingWidget() && ev) Dispatch(sender, [&] { ev(sender); });
}

// Creates the QApplication when none exists yet (tests need no main of their own).
void EnsureQtApplication();
// Frees the QApplication made here; call at the end of main, after every widget is gone.
void ShutdownQtApplication();
// Qt's own texts (file dialogs, standard buttons) in Japanese from qtbase_ja.qm in folder,
// in place of any loaded before. The QApplication loads them from Qt's translations
// folder when it is made. False, with Qt's English texts, when the file is not there or
// cannot be read.
bool LoadQtTranslation(const std::string& folder);

// A new widget, made after the QApplication exists.
template <class W>
W* NewWidget() {
  EnsureQtApplication();
  return new W;
}

}  // namespace qm::ui
