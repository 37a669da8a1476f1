/*
 * Holds the string, number, path and locale helpers that the rest of the runtime layer builds on.
 * Text and paths are CP932 here: a path passes through ToOsPath just before a system call, and
 * names the system returns come back through FromOsPath. Case folding steps over two-byte
 * characters, and the number parsers all go through TryStrToInt.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/FileBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <langinfo.h>
#include <fstream>
#include <sstream>
#include <typeinfo>

const char* ExceptionClassName(const std::exception& e) {
  // Needs a polymorphic e passed by reference; for exceptions outside the Exception family the
  // result is the implementation's own type name, not necessarily readable.
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->ClassName();
  return typeid(e).name();
}

namespace {
bool IsBlank(unsigned char c) { return c <= 0x20; }

template <class Fold>
AnsiString FoldCase(std::string_view s, Fold fold) {
  AnsiString out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    // The trail byte can be in the range of ASCII letters, and folding it would turn the pair into
    // another character. Full-width letters are pairs too, so their case is kept and SameText
    // tells them apart.
    if (qm::rtl::IsLeadByte(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(fold(c));
  }
  return out;
}
}  // namespace

// Blanks are all bytes up to 0x20, control characters and NUL included. CP932 trail bytes start at
// 0x40, so cutting from the end never splits a character.
AnsiString Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return AnsiString(s.substr(b, e - b));
}
AnsiString TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  return AnsiString(s.substr(b));
}
AnsiString TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return AnsiString(s.substr(0, e));
}

AnsiString UpperCase(std::string_view s) {
  return FoldCase(s, [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; });
}
AnsiString LowerCase(std::string_view s) {
  return FoldCase(s, [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; });
}
bool SameText(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

int Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

AnsiString Copy(std::string_view s, int index, int count) {
  // A low index is raised without shortening count: Copy("abc", 0, 2) gives "ab". Positions and
  // counts are in bytes.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return AnsiString();
  size_t start = static_cast<size_t>(index - 1);
  size_t n = std::min<size_t>(static_cast<size_t>(count), s.size() - start);
  return AnsiString(s.substr(start, n));
}

AnsiString IntToStr(int64_t v) { return std::to_string(v); }

bool TryStrToInt(std::string_view s, int& out) {
  std::string t = Trim(s);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '+' || t[i] == '-') {
    neg = t[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checked at each digit, so v stays far below the int64_t limit however long the input is.
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (neg) v = -v;
  // Decimal input must fit a signed 32-bit int, while hex may use all 32 bits: "$FFFFFFFF" becomes
  // -1 through the cast below, but "4294967295" is refused. out is written only on success.
  if (base == 10 && (v > INT32_MAX || v < INT32_MIN)) return false;
  out = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
  return true;
}

int StrToInt(std::string_view s) {
  int v = 0;
  if (!TryStrToInt(s, v)) throw EConvertError("'" + AnsiString(s) + "' is not a valid integer value");
  return v;
}

int StrToIntDef(std::string_view s, int def) {
  int v = 0;
  return TryStrToInt(s, v) ? v : def;
}

AnsiString StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return AnsiString(s);
  AnsiString out;
  size_t i = 0;
  while (true) {
    size_t p = s.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(s.substr(i, p - i));
    out.append(to);
    // Continues behind the match in s, so inserted text is never searched again: "aaa" with "aa"
    // replaced by "b" gives "ba".
    i = p + from.size();
  }
  out.append(s.substr(i));
  return out;
}

std::string ToOsPath(std::string_view cp932Path) { return qm::rtl::Cp932ToUtf8(cp932Path); }

AnsiString ReadFileBytes(std::string_view cp932Path) {
  const std::string os = ToOsPath(cp932Path);
  std::ifstream in(os, std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + AnsiString(cp932Path) + "\"");
  AnsiString data;
  struct stat st {};
  // The size is only a first guess. Where there is none, as for a pipe, data stays empty and the
  // read of the remainder below fetches everything.
  if (stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode)) data.resize(static_cast<size_t>(st.st_size));
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  // Still good only if the read got all it asked for, so more may follow. A file that shrank has
  // set the end-of-file state instead, and gcount has already cut data to what arrived.
  if (in) {
    std::ostringstream rest;
    rest << in.rdbuf();
    data += rest.str();
  }
  if (in.bad()) throw EInOutError("Cannot read file \"" + AnsiString(cp932Path) + "\"");
  return data;
}
AnsiString FromOsPath(std::string_view osPath) { return qm::rtl::Utf8ToCp932(osPath); }

bool FileExists(std::string_view cp932Path) {
  struct stat st;
  return !cp932Path.empty() && stat(ToOsPath(cp932Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool DirectoryExists(std::string_view cp932Path) {
  struct stat st;
  return !cp932Path.empty() && stat(ToOsPath(cp932Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

AnsiString ExtractFilePath(std::string_view path) {
  // A byte search is enough, as "/" (0x2F) is below the range of trail bytes. The slash stays with
  // the folder, so this and ExtractFileName join back to the same path.
  size_t p = path.rfind('/');
  return p == std::string_view::npos ? AnsiString() : AnsiString(path.substr(0, p + 1));
}
AnsiString ExtractFileName(std::string_view path) {
  size_t p = path.rfind('/');
  return p == std::string_view::npos ? AnsiString(path) : AnsiString(path.substr(p + 1));
}

AnsiString ExpandFileName(std::string_view path) {
  if (path.empty() || path[0] == '/') return AnsiString(path);
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return AnsiString(path);
  AnsiString cwd = FromOsPath(buf);
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  // Only leading "./" parts are dropped; ".." and links stay as written.
  std::string_view rest = path;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  return cwd + AnsiString(rest);
}

AnsiString HomeFolder() {
  const char* h = std::getenv("HOME");
  AnsiString home = FromOsPath(h && *h ? h : "/");
  if (home.back() != '/') home += '/';
  return home;
}

AnsiString UserDataFolder() {
  const char* x = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored in favour of the home folder. The folder is only named
  // here, not created.
  AnsiString base = x && *x == '/' ? FromOsPath(x) : HomeFolder() + ".local/share";
  if (base.back() != '/') base += '/';
  return base + "quarrymind/";
}

AnsiString ExecutableFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return AnsiString();
  // readlink writes no terminating NUL, so the length has to come from n.
  return ExtractFilePath(FromOsPath(std::string_view(buf, static_cast<size_t>(n))));
}

namespace {
bool MakeFolders(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.rfind('/');
  // Parents are made first: "a/b/c" recurses to "a", then makes "a/b" and "a/b/c". A slash at
  // position 0 is the root, which needs no making.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // Another process may create the folder between the stat and the mkdir; EEXIST then counts as
  // success, provided it is a folder.
  return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}
}  // namespace

bool ForceDirectories(std::string_view cp932Path) { return MakeFolders(ToOsPath(cp932Path)); }

void ForceUtf8Locale() {
  std::setlocale(LC_ALL, "");
  // Reports the character set of the locale now in force, so it must follow the setlocale call.
  const char* cs = nl_langinfo(CODESET);
  if (!cs || std::strcmp(cs, "UTF-8") != 0) {
    // Only the character type category changes; the user's other locale settings stay. The
    // variable is set as well, so child processes inherit it.
    setenv("LC_CTYPE", "C.UTF-8", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}
