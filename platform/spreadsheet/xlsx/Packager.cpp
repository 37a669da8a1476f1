#include "platform/spreadsheet/xlsx/Packager.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/rtl/AnsiString.h"
#include "platform/spreadsheet/xlsx/Parts.h"

namespace qm::spreadsheet {

namespace {

SaveFaultHook faultHook = nullptr;

void Stage(const char* stage) {
  if (faultHook) faultHook(stage);
}

void WriteParts(const WorkbookData& b, xlsx::ZipWriter& zip) {
  const xlsx::SharedStrings sst = xlsx::CollectSharedStrings(b);
  xlsx::WriteContentTypes(zip, b);
  xlsx::WriteRootRelationships(zip);
  xlsx::WriteWorkbook(zip, b);
  xlsx::WriteWorkbookRelationships(zip, b);
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    xlsx::WriteWorksheet(zip, *b.sheets[i], static_cast<int>(i + 1), static_cast<int>(i) == b.activeSheet, sst);
    Stage("writing");
  }
  xlsx::WritePivotParts(zip, b);
  xlsx::WriteStyles(zip, b.styles);
  xlsx::WriteSharedStrings(zip, b, sst);
  zip.Close();
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ESheetError("cannot write the file (disk full?)");
    done += static_cast<size_t>(n);
  }
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

constexpr std::string_view kTempPrefix = ".~qm-save-";

// Temporary files of saves whose process is gone: ".~qm-save-<pid>-XXXXXX" of this user.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) continue;
    std::string_view rest = name.substr(kTempPrefix.size());
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9') digits = false;
      else pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    const std::string path = folder + "/" + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) ::unlink(path.c_str());
  }
  ::closedir(d);
}

std::string TempTemplate(const std::string& folder) {
  return folder + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
}

// The file being written: unnamed while it is written where the file system allows it.
class TempFile {
 public:
  explicit TempFile(const std::string& folder) : folder_(folder) {
#ifdef O_TMPFILE
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);  // the umask applies
#endif
    if (fd_ < 0) {
      name_ = TempTemplate(folder);
      fd_ = ::mkstemp(name_.data());
      if (fd_ < 0) throw ESheetError(std::string("cannot write in the folder: ") + std::strerror(errno));
      // The new file gets the usual permissions, not the temporary file's private ones.
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd_, 0666 & ~mask);
    }
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_; }

  // Puts the complete file in place of target.
  void Replace(const std::string& target) {
    if (::fsync(fd_) != 0) throw ESheetError("cannot complete the file");
    Stage("complete");
    if (name_.empty()) {
      // An unnamed file gets a name of the recognised kind just before the rename.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
        std::string name = TempTemplate(folder_);
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::random_device random;
        for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kChars[random() % 62];
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) name_ = name;
        else if (errno != EEXIST) throw ESheetError(std::string("cannot complete the file: ") + std::strerror(errno));
      }
      if (name_.empty()) throw ESheetError("cannot complete the file");
      Stage("linked");
    }
    if (::rename(name_.c_str(), target.c_str()) != 0)
      throw ESheetError(std::string("cannot replace the file: ") + std::strerror(errno));
    name_.clear();
  }

 private:
  std::string folder_;
  std::string name_;  // empty while unnamed, and once renamed
  int fd_ = -1;
};

}  // namespace

void SetSaveFaultHook(SaveFaultHook hook) { faultHook = hook; }

void SavePackageFile(const WorkbookData& b, const std::string& osPath, const PackageFilter& filter) {
  const std::string folder = Folder(osPath);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw ESheetError("the folder does not exist");
  if (::stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw ESheetError("the name is a folder");
  RemoveStaleTemporaries(folder);
  TempFile temp(folder);
  if (filter) {
    // A protected workbook is encrypted in memory: no plain byte of it reaches the disk.
    std::string zipBytes;
    {
      xlsx::ZipWriter zip(zipBytes);
      WriteParts(b, zip);
    }
    std::string fileBytes = filter(zipBytes);
    rtl::WipeSecret(zipBytes);
    WriteAll(temp.Fd(), fileBytes);
  } else {
    xlsx::ZipWriter zip(temp.Fd());
    WriteParts(b, zip);
  }
  temp.Replace(osPath);
}

}  // namespace qm::spreadsheet
