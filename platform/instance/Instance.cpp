/*
 * Lets a second copy of the program notice the running one and pass it requests and file paths.
 * The client side connects in FindWindowA and sends one text line per call through Ask, blocking
 * on a plain POSIX socket; the server side, set up by PublishWindow, answers those lines in Serve
 * from the Qt event loop. Paths travel apart from the sockets, through a queue file that
 * QueueHandOff and TakeHandOff change under HandOffLock. Every file and socket involved lives in
 * the folder that RuntimeFolder checks on each call.
 */
#include "platform/instance/Instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

struct QmMutex {
  int fd;
};

struct QmWindow {
  int fd;
};

namespace {

thread_local DWORD g_lastError = 0;
// Handles live until the process ends (the Win32 program never closes them).
std::vector<std::unique_ptr<QmMutex>> g_mutexes;
// Callers hold raw pointers to these objects; they stay valid as the vector grows, because only
// the unique_ptrs move.
std::vector<std::unique_ptr<QmWindow>> g_windows;

// File name part for a name or title: letters and digits kept, others as hex.
std::string SafeName(const std::string& s) {
  // "a b" becomes "a%20b" and "/" becomes "%2f", so a name cannot leave the runtime folder. "%"
  // itself becomes "%25", which keeps two different names from sharing a file.
  std::string out;
  const char* hex = "0123456789abcdef";
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string SocketPath(const std::string& title) { return qm::instance::RuntimeFolder() + "window-" + SafeName(title) + ".sock"; }

bool SendLine(int fd, const std::string& line) {
  std::string s = line + "\n";
  // MSG_NOSIGNAL turns a vanished peer into a failed send instead of a SIGPIPE that would end the
  // process. A partial send counts as failure.
  return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// Reads one answer line, waiting up to timeoutMs.
bool ReadLine(int fd, std::string& out, int timeoutMs) {
  out.clear();
  // One fixed deadline for the whole line, so bytes that trickle in do not extend the wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // 1500 ms becomes 1 s and 500000 us. The check above matters here: a zero timeval would mean
    // waiting without limit.
    timeval tv{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char c;
    // One byte at a time, so nothing after the newline is taken from the socket.
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR)) continue;
      return false;
    }
    if (c == '\n') return true;
    out += c;
  }
}

std::string Ask(HWND h, const std::string& request, int timeoutMs) {
  // A null handle, a failed send and a timeout all give an empty string, which matches no expected
  // answer, so the callers return false.
  if (!h || !SendLine(h->fd, request)) return {};
  std::string answer;
  return ReadLine(h->fd, answer, timeoutMs) ? answer : std::string();
}

// ---- server side

struct Published {
  QLocalServer* server;
  qm::instance::WindowCallbacks callbacks;
};
std::vector<std::unique_ptr<Published>> g_published;
// Not owned. The disconnected handler takes a socket out before it is deleted.
std::vector<QLocalSocket*> g_waitingForeground;

void Answer(QLocalSocket* s, const char* text) {
  s->write(text);
  s->write("\n");
  s->flush();
}

void Serve(Published* p, QLocalSocket* s) {
  // One readyRead can cover several lines; an incomplete line stays buffered until more data
  // arrives.
  while (s->canReadLine()) {
    QByteArray line = s->readLine().trimmed();
    if (line == "ICONIC") {
      Answer(s, p->callbacks.isIconic && p->callbacks.isIconic() ? "1" : "0");
    } else if (line == "RESTORE") {
      if (p->callbacks.restore) p->callbacks.restore();
      Answer(s, "OK");
    } else if (line == "FOREGROUND") {
      QPointer<QLocalSocket> guard(s);
      // Listed before the callback runs, so the activation handler can already answer this request
      // from inside it.
      g_waitingForeground.push_back(s);
      if (p->callbacks.foreground) p->callbacks.foreground();
      if (guard) qm::instance::AcknowledgeForeground();
    } else {
      Answer(s, "ERR");
    }
    if (!s->isOpen()) return;
  }
}

}  // namespace

std::string qm::instance::RuntimeFolder() {
  std::string base;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) base = std::string(xdg) + "/quarrymind";
  else base = "/tmp/quarrymind-" + std::to_string(::getuid());
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + base);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test. The mask refuses any group or other permission: 0750 & 077 is 050, while 0700 gives 0.
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    throw std::runtime_error(base + " is not a private folder of this user");
  return base + "/";
}

HANDLE CreateMutexA(void*, bool, const char* name) {
  g_lastError = 0;
  std::string path;
  try {
    path = qm::instance::RuntimeFolder() + SafeName(name ? name : "") + ".lock";
  } catch (const std::exception&) {
    g_lastError = 5;  // access denied
    return nullptr;
  }
  // O_CLOEXEC keeps the descriptor out of programs started later; an inherited copy would hold the
  // lock after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    g_lastError = 5;
    return nullptr;
  }
  // A handle comes back even when the lock was not obtained, so the caller has to look at
  // GetLastError. A second call with the same name in this process also conflicts, since each open
  // has its own flock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) g_lastError = ERROR_ALREADY_EXISTS;
  g_mutexes.push_back(std::make_unique<QmMutex>(QmMutex{fd}));
  return g_mutexes.back().get();
}

DWORD GetLastError() { return g_lastError; }

HWND FindWindowA(const char*, const char* windowName) {
  std::string path;
  try {
    path = SocketPath(windowName ? windowName : "");
  } catch (const std::exception&) {
    return nullptr;
  }
  sockaddr_un addr{};
  // The path has to leave room for the terminating NUL, which the zeroed addr supplies. Escaped
  // characters take three bytes each, so a long title can reach this limit.
  if (path.size() >= sizeof addr.sun_path) return nullptr;
  addr.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), addr.sun_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The connection stays open for later requests; its end is what the server side sees as the
  // requester leaving.
  g_windows.push_back(std::make_unique<QmWindow>(QmWindow{fd}));
  return g_windows.back().get();
}

HWND GetWindow(HWND hwnd, UINT) { return hwnd; }
bool IsIconic(HWND hwnd) { return Ask(hwnd, "ICONIC", 2000) == "1"; }
bool OpenIcon(HWND hwnd) { return Ask(hwnd, "RESTORE", 2000) == "OK"; }
bool SetForegroundWindow(HWND hwnd) { return Ask(hwnd, "FOREGROUND", 5000) == "OK"; }

bool qm::instance::PublishWindow(const std::string& title, WindowCallbacks callbacks) {
  std::string path;
  try {
    path = SocketPath(title);
  } catch (const std::exception&) {
    return false;
  }
  QString qpath = QString::fromStdString(path);
  {
    // A live owner answers a connection; a stale socket file of a dead one is removed.
    QLocalSocket probe;
    probe.connectToServer(qpath);
    if (probe.waitForConnected(200)) return false;
  }
  // A leftover socket file would make listen fail, so it goes only after the probe found no live
  // owner.
  QLocalServer::removeServer(qpath);
  auto p = std::make_unique<Published>();
  p->server = new QLocalServer;
  p->server->setSocketOptions(QLocalServer::UserAccessOption);
  p->callbacks = std::move(callbacks);
  if (!p->server->listen(qpath)) {
    delete p->server;
    return false;
  }
  // The Published object stays at this address when p moves into g_published, so the handlers can
  // keep the raw pointer.
  Published* raw = p.get();
  QObject::connect(raw->server, &QLocalServer::newConnection, raw->server, [raw] {
    while (QLocalSocket* s = raw->server->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::readyRead, s, [raw, s] { Serve(raw, s); });
      QObject::connect(s, &QLocalSocket::disconnected, s, [raw, s] {
        std::erase(g_waitingForeground, s);
        s->deleteLater();
        // Posted instead of called, so it runs after this signal handler returns; with the server
        // as context, it is dropped if the server is deleted first.
        if (raw->callbacks.requesterGone) QTimer::singleShot(0, raw->server, raw->callbacks.requesterGone);
      });
    }
  });
  g_published.push_back(std::move(p));
  return true;
}

void qm::instance::UnpublishWindows() {
  // Servers are deleted while the Published records still exist, because the socket handlers point
  // to them.
  for (auto& p : g_published) {
    p->server->close();
    delete p->server;
  }
  g_published.clear();
  g_waitingForeground.clear();
}

void qm::instance::AcknowledgeForeground() {
  std::vector<QLocalSocket*> waiting;
  // Emptied before answering, so a request gets one OK even if this is called again.
  waiting.swap(g_waitingForeground);
  for (QLocalSocket* s : waiting) Answer(s, "OK");
}

qm::instance::HandOffLock::HandOffLock(int timeoutMs) {
  std::string path;
  try {
    path = RuntimeFolder() + "handoff.lock";
  } catch (const std::exception&) {
    return;
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // flock has no timeout of its own, hence the polling. Even a timeoutMs of 0 makes one attempt;
  // on failure fd_ stays -1 and Held() is false.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fd_ = fd;
}

qm::instance::HandOffLock::~HandOffLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
std::string QueuePath() { return qm::instance::RuntimeFolder() + "handoff.queue"; }

bool ReadAll(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file is an empty queue, not an error.
  if (fd < 0) return errno == ENOENT;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return n == 0;
}

// Replaces the queue (temporary file and rename, so a crash leaves the old or the new one).
bool WriteAll(const std::string& path, const std::string& data) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Data reaches the disk before the rename, so the final name never refers to unwritten contents.
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}
}  // namespace

// Records end with a NUL: a path holds any other byte.
bool qm::instance::QueueHandOff(const std::string& path, int timeoutMs) {
  if (path.find('\0') != std::string::npos) return false;
  // Held across reading, appending and replacing; otherwise two senders could start from the same
  // queue and one path would be lost.
  HandOffLock lock(timeoutMs);
  if (!lock.Held()) return false;
  try {
    std::string queue;
    if (!ReadAll(QueuePath(), queue)) return false;
    queue += path;
    queue += '\0';
    return WriteAll(QueuePath(), queue);
  } catch (const std::exception&) {
    return false;
  }
}

bool qm::instance::TakeHandOff(std::string& path, int timeoutMs) {
  HandOffLock lock(timeoutMs);
  if (!lock.Held()) return false;
  try {
    std::string queue;
    if (!ReadAll(QueuePath(), queue) || queue.empty()) return false;
    size_t end = queue.find('\0');
    if (end == std::string::npos) end = queue.size();  // a record cut short by a crash
    path = queue.substr(0, end);
    // With "a\0b\0", end is 1: path is "a" and two bytes go, leaving "b\0". Without a NUL, end
    // equals the size and the queue becomes empty.
    queue.erase(0, end < queue.size() ? end + 1 : end);
    // On failure the old queue stays, with this record still in it, so path counts only when the
    // result is true.
    return WriteAll(QueuePath(), queue);
  } catch (const std::exception&) {
    return false;
  }
}
