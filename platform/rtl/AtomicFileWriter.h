#pragma once
// A file written whole before it takes the place of the one it replaces, so a save that
// fails or is killed leaves the old file as it was and nothing else behind.
//
// The text goes to an unnamed file in the target's folder (O_TMPFILE), which Commit
// syncs, links in under a passing name and renames over the target, then syncs the
// folder, so a power cut leaves the old file or the new one whole. Where the file system has
// no unnamed files, the text goes to a named file. Every name used is
// ".~qm-save-XXXXXX", locked (flock) by its writer while it lives: a save into a folder
// first removes the unlocked ones, which a killed save left there.
#include <string>
#include <string_view>

namespace qm::rtl {

class AtomicFileWriter {
 public:
  // osPath: the target in the OS's spelling (UTF-8). Raises EInOutError naming
  // displayPath (CP932; nothing when empty) when the temporary file cannot be made.
  AtomicFileWriter(std::string osPath, std::string displayPath);
  ~AtomicFileWriter();  // an uncommitted file is dropped
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // The new file's mode in place of the replaced file's (0600 for a private file);
  // before Write, so no other mode is ever seen. EInOutError on failure.
  void SetMode(unsigned mode);
  // EInOutError when the data cannot be written (a full disk, for one).
  void Write(std::string_view data);
  // The open file, for a writer that places its bytes itself (pwrite); until Commit.
  int Fd() const { return fd_; }
  // Puts the file in place of the target (whose mode it takes); EInOutError on failure,
  // the target then unchanged.
  void Commit();
  // Puts the file at osPath (in the target's folder) only where no file is: false when
  // the name is taken, the writer then ready for another name. EInOutError on failure.
  bool CommitAsNew(const std::string& osPath);

  // Raises EInOutError, as a writer of osPath would, when no file can take its place:
  // the temporary file cannot be made in its folder, or a folder is at osPath. Nothing
  // is left behind. For a check before the work whose result goes there.
  static void CheckCanReplace(const std::string& osPath, const std::string& displayPath);

  // The prefix of the passing and fallback names.
  static constexpr std::string_view kTempPrefix = ".~qm-save-";
  // Removes the files a killed save left in folder (osFolder ends with "/" or is empty
  // for the current folder); the ones a running save holds stay. Returns how many.
  static int RemoveLeftovers(const std::string& osFolder);

  // For tests: named temporaries even where unnamed ones work, and a hook called at
  // each stage ("written" before Commit links the file in, "linked" before the rename).
  static void SetUnnamedAllowed(bool allowed);
  static void SetStageHook(void (*hook)(const char* stage));

 private:
  [[noreturn]] void Fail(const char* what) const;
  void Complete();
  bool LinkAt(const std::string& name);
  void SyncFolder() const;
  std::string target_, display_, folder_;
  std::string named_;  // the temporary's name when it has one
  int fd_ = -1;
  bool completed_ = false;  // synced and closed but for the lock
  bool committed_ = false;
};

}  // namespace qm::rtl
