/*
 * Registers file extensions with programs on a freedesktop desktop by writing files below the
 * user's data and config folders. InstallBindings drives the rest: it builds each text, writes it
 * through one replace-by-rename helper and then runs the desktop's refresh tools. The MIME type
 * and the entry file name both derive from the extension, which ties the MIME package, the desktop
 * entries and the default list together. Failed writes raise std::runtime_error, while a tool that
 * cannot be started is passed over.
 */
#include "pairwell/DesktopBinding.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pairwell {

namespace fs = std::filesystem;

namespace {

// Takes the variable only when it holds an absolute path: with XDG_DATA_HOME=data and HOME=/home/u
// the result is /home/u/.local/share. An unset or empty HOME falls back to /tmp.
std::string HomeFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + fallback;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
void WriteFileAtomically(const fs::path& path, const std::string& text) {
  // The error is not looked at here: if the folder is still missing, opening the temporary file
  // fails and the stream check below throws.
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  fs::path tmp = path;
  tmp += ".pairwell-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text may fail only on its way out, so the state is tested after the flush; the
    // block closes the file before the rename.
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened yields an empty string, which MergeDefaults takes as a list
  // without lines.
  s << in.rdbuf();
  return s.str();
}

// A desktop-entry string value: no line breaks, backslashes doubled.
std::string EntryString(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Runs a tool found on PATH with its arguments (no shell); a missing tool is skipped.
void RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return;
  int status = 0;
  // Waits so that the tools run one after the other and leave no zombie; an interrupted wait is
  // resumed and the exit status is ignored.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Sets key=value for each pair in the [Default Applications] group, keeping every
// other line of the file.
std::string MergeDefaults(const std::string& old, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> lines;
  std::istringstream in(old);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string group = "[Default Applications]";
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == group) start = i;
  if (start == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back(group);
  }
  size_t end = start + 1;
  while (end < lines.size() && !(lines[end].size() > 0 && lines[end][0] == '[')) ++end;
  for (const auto& [key, value] : pairs) {
    bool set = false;
    // There is no break, so a key listed twice gets the new value on both lines.
    for (size_t i = start + 1; i < end; ++i) {
      if (lines[i].rfind(key + "=", 0) == 0) {
        lines[i] = key + "=" + value;
        set = true;
      }
    }
    if (!set) {
      // New keys go ahead of the blank lines that close a group: for the lines header, a=b, blank,
      // [Other], end is 3, at drops to 2 and the key lands right after a=b.
      size_t at = end;
      while (at > start + 1 && lines[at - 1].empty()) --at;
      lines.insert(lines.begin() + static_cast<long>(at), key + "=" + value);
      // The insertion pushed the following group down one line, so the boundary moves with it for
      // the next pair.
      ++end;
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace

std::string MimeTypeOf(const std::string& extension) { return "application/x-quarrymind-" + extension; }
std::string DesktopFileOf(const std::string& extension) { return "pairwell-" + extension + ".desktop"; }

std::string DataHome() { return HomeFolder("XDG_DATA_HOME", "/.local/share"); }
std::string ConfigHome() { return HomeFolder("XDG_CONFIG_HOME", "/.config"); }

std::string ExecArgument(const std::string& arg) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  if (arg.empty() || arg.find_first_of(reserved) != std::string::npos) {
    quoted = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = arg;
  }
  // The order of the steps matters because a reader undoes them in reverse: /opt/$a is first
  // quoted as "/opt/\$a", then EntryString doubles the backslash, giving "/opt/\\$a".
  std::string out;
  for (char c : quoted) {
    if (c == '%') out += "%%";
    else out += c;
  }
  return EntryString(out);
}

void InstallBindings(const std::vector<FileTypeBinding>& bindings) {
  const fs::path data = DataHome(), config = ConfigHome();

  std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const FileTypeBinding& b : bindings) {
    mime += "  <mime-type type=\"" + MimeTypeOf(b.extension) + "\">\n";
    mime += "    <comment>Quarrymind " + std::string(b.extension == "qms" ? "schedule" : "session") + " file</comment>\n";
    mime += "    <glob pattern=\"*." + b.extension + "\"/>\n";
    mime += "  </mime-type>\n";
  }
  mime += "</mime-info>\n";
  // This file is replaced whole on each call, so the bindings must name all the types that are to
  // stay declared; mimeapps.list is merged instead.
  WriteFileAtomically(data / "mime" / "packages" / "pairwell-quarrymind.xml", mime);

  std::vector<std::pair<std::string, std::string>> defaults;
  for (const FileTypeBinding& b : bindings) {
    std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" + EntryString(b.name) + "\n"
        "Exec=" + ExecArgument(b.program) + " %f\n"
        "MimeType=" + MimeTypeOf(b.extension) + ";\n"
        "NoDisplay=true\n"
        "Terminal=false\n";
    WriteFileAtomically(data / "applications" / DesktopFileOf(b.extension), entry);
    defaults.emplace_back(MimeTypeOf(b.extension), DesktopFileOf(b.extension));
  }
  const fs::path list = config / "mimeapps.list";
  WriteFileAtomically(list, MergeDefaults(ReadFile(list), defaults));

  // The tools read the files written above, so they run last.
  RunTool({"update-mime-database", (data / "mime").string()});
  RunTool({"update-desktop-database", (data / "applications").string()});
}

}  // namespace pairwell
