#pragma once
// Opening a document with the user's application for it (ShellExecuteA, verb "OPEN"):
// xdg-open started with the path as its one argument, never through a shell, and waited
// for until a deadline (the windows keep painting). Its non-zero exit means nothing
// opened the file; one still running at the deadline runs the viewer itself.
#include <chrono>
#include <functional>
#include <string>

#include "platform/rtl/AnsiString.h"

constexpr int SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3;

// Returns a value above 32 when the viewer was started, as the Win32 call; 2 when the
// file is missing, 31 when xdg-open is missing, cannot start, ends with a non-zero status
// or by a signal, or the verb is not "OPEN".
int ShellExecuteA(void* hwnd, const char* verb, const char* file, const char* parameters, const char* directory,
                  int showCmd);

namespace qm::shell {

struct ShellCall {
  AnsiString verb, file, parameters, directory;
  int showCmd = 0;
};

// With a recorder installed, calls are recorded (and answer 42) instead of run.
void SetRecorder(std::function<void(const ShellCall&)> recorder);

// How long ShellExecuteA waits for xdg-open to end (5 seconds unless set).
void SetOpenerDeadline(std::chrono::milliseconds deadline);

}  // namespace qm::shell
