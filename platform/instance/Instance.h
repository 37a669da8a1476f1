#pragma once
// Single instance and finding the running window, shaped as the Win32 calls.
//
// A named mutex is an exclusive flock on "<name>.lock" in the per-user runtime folder
// ($XDG_RUNTIME_DIR/quarrymind/, else /tmp/quarrymind-<uid>/, mode 0700), held for the
// life of the process (the kernel drops it when the process dies).
//
// A window is found by its exact title through a user-only local socket that the
// running program publishes for it (PublishWindow). The calls on the handle are
// requests over that socket: ICONIC, RESTORE and FOREGROUND (answered once the
// running program's activation handler has read the handed-over value, see
// AcknowledgeForeground).
#include <cstdint>
#include <functional>
#include <string>

using DWORD = uint32_t;
using UINT = unsigned;
using HANDLE = struct QmMutex*;
using HWND = struct QmWindow*;

constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr UINT GW_OWNER = 4;

// The handle stays open (and the lock held) until the process ends. Sets the last error
// to ERROR_ALREADY_EXISTS when another process holds the mutex; nullptr on failure.
HANDLE CreateMutexA(void* securityAttributes, bool initialOwner, const char* name);
DWORD GetLastError();

// A published window of this user with exactly this title, or nullptr. className is
// ignored (any class).
HWND FindWindowA(const char* className, const char* windowName);
// The application window that owns hwnd: the same program, so the same handle.
HWND GetWindow(HWND hwnd, UINT cmd);
bool IsIconic(HWND hwnd);
bool OpenIcon(HWND hwnd);
// Asks the window to come forward and waits (up to a few seconds) for its answer.
bool SetForegroundWindow(HWND hwnd);

namespace qm::instance {

// The per-user runtime folder, ending with "/"; created 0700 when missing. Throws
// std::runtime_error when it exists but is not a private folder of this user.
std::string RuntimeFolder();

struct WindowCallbacks {
  std::function<bool()> isIconic;
  std::function<void()> restore;
  // Brings the window forward and runs the activation handler. The answer to the
  // requester goes out when the handler calls AcknowledgeForeground, or when this
  // returns, whichever is first.
  std::function<void()> foreground;
  // Runs from the event loop after a requester has gone (it may have left a hand-off).
  std::function<void()> requesterGone;
};

// Publishes a window title on the event loop of this (Qt) program. Fails quietly
// (returns false) when a live program of this user already publishes it.
bool PublishWindow(const std::string& title, WindowCallbacks callbacks);
void UnpublishWindows();
// Answers every FOREGROUND request being served now.
void AcknowledgeForeground();

// Paths handed to the running copy wait in "handoff.queue" in the runtime folder, in the
// order they came, until it takes them; none replaces another. Both hold HandOffLock for
// the moment they change the queue. False when the queue cannot be reached or changed.
bool QueueHandOff(const std::string& path, int timeoutMs);
bool TakeHandOff(std::string& path, int timeoutMs);

// Guards the hand-off queue: an exclusive lock on "handoff.lock" in the runtime folder,
// waited for up to timeoutMs. Released on destruction.
class HandOffLock {
 public:
  explicit HandOffLock(int timeoutMs);
  ~HandOffLock();
  HandOffLock(const HandOffLock&) = delete;
  HandOffLock& operator=(const HandOffLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace qm::instance
