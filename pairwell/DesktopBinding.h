#pragma once
// Binds the session and schedule file types to a program on a freedesktop desktop:
// a shared-mime-info package for both extensions, one desktop entry per file type and
// the default-application entries, under the user's XDG data and config folders.
#include <string>
#include <vector>

namespace pairwell {

struct FileTypeBinding {
  std::string extension;  // "qmf" or "qms"
  std::string program;    // absolute path of the executable (UTF-8)
  std::string name;       // the program's name shown by the desktop
};

// The MIME type given to files of an extension ("application/x-quarrymind-qmf").
std::string MimeTypeOf(const std::string& extension);
// The desktop entry file name of an extension's binding ("pairwell-qmf.desktop").
std::string DesktopFileOf(const std::string& extension);

// One argument quoted for an Exec key: in double quotes when it holds a reserved
// character, with ", `, $ and \ backslash-escaped inside, and every % doubled; then
// escaped as a desktop-entry string value (\ becomes \\).
std::string ExecArgument(const std::string& arg);

// $XDG_DATA_HOME, else ~/.local/share; $XDG_CONFIG_HOME, else ~/.config (no trailing /).
std::string DataHome();
std::string ConfigHome();

// Writes the MIME package, the desktop entries and mimeapps.list (other lines of it are
// kept), then refreshes the MIME and desktop databases with their tools where they are
// installed. Raises std::runtime_error with the failing file on a write failure.
void InstallBindings(const std::vector<FileTypeBinding>& bindings);

}  // namespace pairwell
