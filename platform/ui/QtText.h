#pragma once
// CP932 text at the Qt boundary.
#include <QString>

#include "platform/rtl/AnsiString.h"

namespace qm::ui {
QString ToQ(const AnsiString& cp932);
AnsiString FromQ(const QString& s);
}  // namespace qm::ui
