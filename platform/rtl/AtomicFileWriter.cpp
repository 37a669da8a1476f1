#include "platform/rtl/AtomicFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace qm::rtl {

namespace {

std::atomic<bool> unnamedAllowed{true};
std::atomic<void (*)(const char*)> stageHook{nullptr};

void Stage(const char* name) {
  if (auto hook = stageHook.load()) hook(name);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Six characters for a name of our own.
std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<unsigned> counter{0};
    const unsigned v = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(v >> (i * 5));
  }
  std::string s;
  for (unsigned char b : bytes) s.push_back(kChars[b % (sizeof kChars - 1)]);
  return s;
}

// The mode of the regular file the target names, else the usual one for new files: a
// symbolic link is replaced itself, so what it points to (a device, another's file)
// lends no mode.
// The process's umask, read without setting it: umask() would change it for every thread
// for a moment.
mode_t ProcessUmask() {
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t ModeFor(const std::string& target) {
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~ProcessUmask();
}

// Exactly the prefix and six letters or digits, as the writer names its files.
bool IsTempName(std::string_view name) {
  constexpr std::string_view prefix = AtomicFileWriter::kTempPrefix;
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (const char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void AtomicFileWriter::SetUnnamedAllowed(bool allowed) { unnamedAllowed = allowed; }
void AtomicFileWriter::SetStageHook(void (*hook)(const char*)) { stageHook = hook; }

int AtomicFileWriter::RemoveLeftovers(const std::string& osFolder) {
  DIR* dir = opendir(osFolder.empty() ? "." : osFolder.c_str());
  if (!dir) return 0;
  int removed = 0;
  const int dfd = dirfd(dir);
  while (const dirent* e = readdir(dir)) {
    if (!IsTempName(e->d_name)) continue;
    const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open, now;
    // A file of ours whose writer is gone: nobody holds its lock.
    if (fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && open.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(open, now) && unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

AtomicFileWriter::AtomicFileWriter(std::string osPath, std::string displayPath)
    : target_(std::move(osPath)), display_(std::move(displayPath)), folder_(FolderOf(target_)) {
  RemoveLeftovers(folder_);
  if (unnamedAllowed) {
    fd_ = open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Held from the start, so the passing name Commit gives it is never taken for a leftover.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  for (int attempt = 0; fd_ < 0 && attempt < 20; ++attempt) {
    std::string name = folder_ + std::string(kTempPrefix) + "XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) Fail("cannot be created");
    // Another save's clean-up may have taken the file before it was locked: then anew.
    struct stat mine, there;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && stat(name.c_str(), &there) == 0 && SameFile(mine, there)) {
      fd_ = fd;
      named_ = std::move(name);
    } else {
      close(fd);
    }
  }
  if (fd_ < 0) Fail("cannot be created");
  fchmod(fd_, ModeFor(target_));
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_ && !named_.empty()) unlink(named_.c_str());
  if (fd_ >= 0) close(fd_);
}

void AtomicFileWriter::CheckCanReplace(const std::string& osPath, const std::string& displayPath) {
  struct stat st {};
  if (stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw EInOutError((displayPath.empty() ? std::string() : displayPath + ": ") + "cannot be replaced (" +
                      FromOsPath(std::strerror(EISDIR)) + ")");
  const AtomicFileWriter probe(osPath, displayPath);
}

void AtomicFileWriter::Fail(const char* what) const {
  const AnsiString cause = FromOsPath(std::strerror(errno));
  throw EInOutError((display_.empty() ? std::string() : display_ + ": ") + what + " (" + cause + ")");
}

void AtomicFileWriter::SetMode(unsigned mode) {
  if (fchmod(fd_, static_cast<mode_t>(mode)) != 0) Fail("cannot be protected");
}

void AtomicFileWriter::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot be written");
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFileWriter::Complete() {
  if (completed_) return;
  // On the disk before its name can replace the old file's.
  if (fsync(fd_) != 0) Fail("cannot be written");
  // The lock lives on in a second descriptor until the rename, so a failing close is
  // still reported before the target changes.
  const int lockFd = dup(fd_);
  if (lockFd < 0) Fail("cannot be written");
  const int fd = fd_;
  fd_ = lockFd;
  if (close(fd) != 0) Fail("cannot be written");
  completed_ = true;
  Stage("written");
}

// Links the unnamed file in at name; false when name is taken.
bool AtomicFileWriter::LinkAt(const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
      (errno == ENOENT && linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0))
    return true;
  if (errno != EEXIST) Fail("cannot be created");
  return false;
}

void AtomicFileWriter::SyncFolder() const {
  // The file is in place already, so a folder that cannot be synced (some file systems
  // refuse) is no failure of the save.
  const int dir = open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void AtomicFileWriter::Commit() {
  if (committed_) return;
  Complete();
  for (int attempt = 0; named_.empty() && attempt < 20; ++attempt) {
    const std::string name = folder_ + std::string(kTempPrefix) + RandomSuffix();
    if (LinkAt(name)) named_ = name;
  }
  if (named_.empty()) Fail("cannot be created");
  Stage("linked");
  if (rename(named_.c_str(), target_.c_str()) != 0) Fail("cannot replace the file");
  committed_ = true;
  SyncFolder();
}

bool AtomicFileWriter::CommitAsNew(const std::string& osPath) {
  if (committed_) return false;
  Complete();
  if (named_.empty()) {
    if (!LinkAt(osPath)) return false;
  } else if (link(named_.c_str(), osPath.c_str()) == 0) {
    unlink(named_.c_str());
  } else if (errno == EEXIST) {
    return false;
  } else if (errno == EPERM || errno == EOPNOTSUPP) {
    // A file system without hard links: a rename that takes only a free name.
    if (renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, osPath.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return false;
      if (errno != EINVAL) Fail("cannot be created");
      // Nor such a rename: the name is checked just before.
      struct stat st;
      if (lstat(osPath.c_str(), &st) == 0) return false;
      if (rename(named_.c_str(), osPath.c_str()) != 0) Fail("cannot be created");
    }
  } else {
    Fail("cannot be created");
  }
  committed_ = true;
  SyncFolder();
  return true;
}

}  // namespace qm::rtl
