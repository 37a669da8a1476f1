#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/rtl/SysUtils.h"

extern char** environ;

namespace {

std::function<void(const qm::shell::ShellCall&)> g_recorder;
std::chrono::milliseconds g_deadline{5000};

enum class Opener { Opened, Failed, Running };

// The opener's state now: Running while it has not ended.
Opener Poll(pid_t pid) {
  int status = 0;
  pid_t r;
  do r = waitpid(pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return Opener::Running;
  if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return Opener::Opened;
  return Opener::Failed;
}

// An opener still running past the deadline is reaped once it ends.
void ReapLater(pid_t pid) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  auto* timer = new QTimer(app);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, pid] {
    if (Poll(pid) != Opener::Running) timer->deleteLater();
  });
  timer->start(500);
}

// Waits for the opener until the deadline. The windows keep painting meanwhile; input,
// timers and socket notices wait until this call returns, so nothing of the program (a
// schedule falling due, a hand-off) starts inside the caller's command.
Opener Await(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + g_deadline;
  const bool events = QCoreApplication::instance() != nullptr;
  Opener state;
  while ((state = Poll(pid)) == Opener::Running && std::chrono::steady_clock::now() < end) {
    if (events)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers |
                                      QEventLoop::ExcludeSocketNotifiers);
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return state;
}

// Starts xdg-open on the path (one argument, no shell) with its input from /dev/null.
bool Start(const std::string& path, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char name[] = "xdg-open";
  std::vector<char> arg(path.begin(), path.end());
  arg.push_back('\0');
  char* argv[] = {name, arg.data(), nullptr};
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace

void qm::shell::SetRecorder(std::function<void(const ShellCall&)> recorder) { g_recorder = std::move(recorder); }

void qm::shell::SetOpenerDeadline(std::chrono::milliseconds deadline) { g_deadline = deadline; }

int ShellExecuteA(void*, const char* verb, const char* file, const char* parameters, const char* directory, int showCmd) {
  qm::shell::ShellCall call{verb ? verb : "", file ? file : "", parameters ? parameters : "", directory ? directory : "",
                            showCmd};
  if (g_recorder) {
    g_recorder(call);
    return 42;
  }
  if (UpperCase(call.verb) != "OPEN") return 31;
  if (!FileExists(call.file) && !DirectoryExists(call.file)) return 2;
  pid_t pid = 0;
  if (!Start(ToOsPath(call.file), pid)) return 31;
  switch (Await(pid)) {
    case Opener::Opened:
      return 42;
    case Opener::Running:  // the viewer runs in the opener's foreground
      ReapLater(pid);
      return 42;
    case Opener::Failed:
      break;
  }
  return 31;
}
