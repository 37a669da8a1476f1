/*
 * Carries a colour between TColorDialog and Qt's colour dialog: Execute packs Color into a request
 * for RunDialog, and RealColorDialog shows the dialog for a request and answers with a colour or a
 * cancel.
 */
#include "platform/ui/ColorDialogs.h"

#include <QApplication>
#include <QColorDialog>

#include "platform/ui/CentredDialog.h"
#include "platform/ui/Dialogs.h"

namespace qm::ui {

DialogAnswer RealColorDialog(const DialogRequest& r) {
  // A system colour (high byte set) opens at white.
  const unsigned c = (r.color & 0xFF000000u) ? 0xFFFFFFu : r.color;
  // Red sits in the lowest byte, so 0x0000FF opens at QColor(255, 0, 0); the answer is packed in
  // the same order.
  const QColor start(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
  Centred<QColorDialog> dialog(start, DialogOwner());
  if (dialog.exec() != QDialog::Accepted) return DialogAnswer::Cancel();
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return DialogAnswer::Cancel();
  return DialogAnswer::ChooseColor(static_cast<unsigned>(chosen.red()) | static_cast<unsigned>(chosen.green()) << 8 |
                                   static_cast<unsigned>(chosen.blue()) << 16);
}

}  // namespace qm::ui

bool TColorDialog::Execute() {
  using namespace qm::ui;
  DialogRequest r;
  r.kind = DialogKind::ColorDialog;
  r.color = Color;
  const DialogAnswer a = RunDialog(r);
  // After a cancel, Color keeps its old value.
  if (!a.accepted) return false;
  Color = a.color;
  return true;
}
