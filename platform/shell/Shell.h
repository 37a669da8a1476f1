#pragma once
// Opening a document with the user's application for it (ShellExecuteA, verb "OPEN"):
// xdg-open started detached, the path passed as one argument, never through a shell.
#include <functional>
#include <string>

#include "platform/rtl/AnsiString.h"

constexpr int SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3;

// Returns a value above 32 when the viewer was started, as the Win32 call; 2 when the
// file is missing, 31 when no viewer could be started or the verb is not "OPEN".
int ShellExecuteA(void* hwnd, const char* verb, const char* file, const char* parameters, const char* directory,
                  int showCmd);

namespace qm::shell {

struct ShellCall {
  AnsiString verb, file, parameters, directory;
  int showCmd = 0;
};

// With a recorder installed, calls are recorded (and answer 42) instead of run.
void SetRecorder(std::function<void(const ShellCall&)> recorder);

}  // namespace qm::shell
