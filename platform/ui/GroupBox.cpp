/*
 * Wraps a QGroupBox as a control with a starting size of 185 by 105, converting its CP932 caption
 * at the Qt boundary.
 */
#include "platform/ui/GroupBox.h"

#include <QGroupBox>

#include "platform/ui/QtText.h"

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, qm::ui::NewWidget<QGroupBox>()) {
  Widget()->resize(185, 105);
}
AnsiString TGroupBox::Caption() const { return qm::ui::FromQ(static_cast<QGroupBox*>(Widget())->title()); }
void TGroupBox::SetCaption(const AnsiString& c) { static_cast<QGroupBox*>(Widget())->setTitle(qm::ui::ToQ(c)); }
