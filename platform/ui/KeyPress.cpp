/*
 * Catches Qt key presses with an event filter and hands them to a handler as single characters.
 * SetKeyPress hangs one named hook on the widget that receives the typing, as that widget's child,
 * so the hook goes when the widget does. PressKey finds the same hook by name and runs it without
 * a Qt event. Both routes meet in Run.
 */
#include "platform/ui/KeyPress.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

#include "platform/ui/QtText.h"

namespace qm::ui {
namespace {

const char* const kName = "qm_key_press_hook";

// No meta-object of its own: found by its object name.
class KeyPressHook : public QObject {
 public:
  KeyPressHook(TControl& control, QObject* watched, TKeyPressEvent ev)
      : QObject(watched), control_(control), ev_(std::move(ev)) {
    setObjectName(kName);
    watched->installEventFilter(this);
  }
  bool Run(char& key) {
    Dispatch(&control_, [&] { ev_(&control_, key); });
    return key != 0;
  }
  // True swallows the event, so Run's answer is inverted. Keys without text and Ctrl or Alt
  // combinations pass by without the handler.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    char key = 0;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: key = 13; break;
      case Qt::Key_Escape: key = 27; break;
      case Qt::Key_Backspace: key = 8; break;
      default: {
        if (k->text().isEmpty() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
        const AnsiString typed = FromQ(k->text());
        if (typed.empty()) return false;
        // For a double-byte character this is its lead byte: "あ" is 82 A0 in CP932 and gives 0x82.
        key = typed[0];
      }
    }
    return !Run(key);
  }

 private:
  TControl& control_;
  TKeyPressEvent ev_;
};

QObject* KeyTarget(TControl& control) {
  QWidget* w = control.Widget();
  // An editable combo box types into its line edit.
  if (auto* line = w->findChild<QLineEdit*>()) return line;
  return w;
}

}  // namespace

void SetKeyPress(TControl& control, TKeyPressEvent ev) {
  QObject* target = KeyTarget(control);
  // Deleting the old hook also takes it off as event filter, so a second handler replaces the
  // first instead of running beside it.
  delete target->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
  new KeyPressHook(control, target, std::move(ev));
}

bool PressKey(TControl& control, char key) {
  QObject* target = KeyTarget(control);
  auto* hook = static_cast<KeyPressHook*>(target->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
  return hook ? hook->Run(key) : true;
}

}  // namespace qm::ui
