#pragma once
// Internal failures of the editor control ("Error:OC001" and the like): each is
// written to stderr, then shown by the box the host installs (none by default).
#include <functional>

#include "platform/rtl/AnsiString.h"

using TVekErrorReporter = std::function<void(const AnsiString& codeText)>;
void SetVekErrorReporter(TVekErrorReporter reporter);
void ReportVekError(const AnsiString& codeText);
