#pragma once
// Key-press events of the standard controls: the character a key types, as the class
// library's OnKeyPress gives it (Enter 13, Esc 27, Backspace 8, else the first CP932
// byte of the typed text). A handler that sets the key to 0 cancels the key press.
#include <functional>

#include "platform/ui/Controls.h"

using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

namespace qm::ui {

// Delivers the key presses of the control (of its edit field, for an editable combo
// box) to ev.
void SetKeyPress(TControl& control, TKeyPressEvent ev);

// What the control does with a key press that typed key: runs its handler and answers
// false when the handler cancelled it (tests and hosting code).
bool PressKey(TControl& control, char key);

}  // namespace qm::ui
