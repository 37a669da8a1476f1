#pragma once
// A Qt dialog that, once it has taken its size, is centred on its parent (on the screen
// when it has none), also where no window manager places it.
#include <QShowEvent>

#include "platform/ui/Forms.h"

namespace qm::ui {

template <class Dialog>
class Centred : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  void showEvent(QShowEvent* e) override {
    Dialog::showEvent(e);
    if (!e->spontaneous()) CentreWindow(this, this->parentWidget());
  }
};

}  // namespace qm::ui
