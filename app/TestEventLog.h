#pragma once
// A test-only observable: when QM_TEST_EVENT_LOG names a file, start-up events are
// appended to it, one line each ("ready", "activate-open QMF <path>", ...).
#include "platform/rtl/AnsiString.h"

namespace qm::app {
void LogTestEvent(const AnsiString& line);
}
