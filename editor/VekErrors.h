#pragma once
// Internal failures of the editor control ("Error:OC001" and the like) go to a
// reporter the host installs; by default they are written to stderr.
#include <functional>

#include "platform/rtl/AnsiString.h"

using TVekErrorReporter = std::function<void(const AnsiString& codeText)>;
void SetVekErrorReporter(TVekErrorReporter reporter);
void ReportVekError(const AnsiString& codeText);
