/*
 * Stores a registry hive as a .reg text file and gives locked access to it. WithHive drives the
 * cycle: LockedHive takes the lock and has Parse turn the file into a Hive, the callback works on
 * that, and for a write Store formats the whole hive and renames a new file over the old one.
 * Names and text are CP932 in memory and UTF-8 in the file, converted in Parse and Format. Keys
 * sit in one flat map under their folded full paths, so the tree exists only in the path strings.
 */
#include "platform/registry/RegFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/SysUtils.h"

namespace qm::reg {

namespace {
const char kHeader[] = "Windows Registry Editor Version 5.00";

// Closes its descriptor on every way out, exceptions included. A negative value from a failed open
// is accepted and left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what) {
  throw ERegistryException("Registry store: " + what + ": " + std::strerror(errno));
}

std::string Escape(const std::string& s) {
  std::string out;
  // Runs on UTF-8, where the byte 0x5C is always a real backslash; in CP932 it can be the second
  // half of a character. That is why callers convert first and escape afterwards.
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

bool HasControl(const std::string& s) {
  // Unsigned, so bytes from 0x80 up are not taken for negative values below 0x20.
  for (unsigned char c : s)
    if (c < 0x20) return true;
  return false;
}

std::string HexUtf16(const AnsiString& cp932) {
  std::u16string w = qm::rtl::Cp932ToUtf16(cp932);
  // The terminator is part of the stored bytes, low byte first: "A" gives 41,00,00,00.
  // FromHexUtf16 takes exactly one off again.
  w.push_back(u'\0');
  std::string out;
  char buf[8];
  for (size_t i = 0; i < w.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%02x,%02x", i ? "," : "", w[i] & 0xFF, w[i] >> 8);
    out += buf;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "dword:" digits: 1 to 8 hex digits and nothing else.
bool ParseDword(const std::string& s, uint32_t& out) {
  // Eight digits fill 32 bits, so the shifts below lose nothing. "1f" gives 31; on failure out is
  // left untouched.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// "hex(1):" bytes: two-digit pairs separated by commas, an even count, ending with the
// one terminating NUL character the writer puts there.
bool FromHexUtf16(const std::string& hex, AnsiString& out) {
  std::vector<unsigned> bytes;
  size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ',' || hex[i] == ' ' || hex[i] == '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size()) return false;
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // A third digit in a row, as in "410", makes the whole value unreadable instead of being split
    // by guesswork.
    if (i + 2 < hex.size() && hex[i + 2] != ',' && hex[i + 2] != ' ' && hex[i + 2] != '\\') return false;
    bytes.push_back(static_cast<unsigned>(hi * 16 + lo));
    i += 2;
  }
  if (bytes.size() % 2 != 0) return false;
  std::u16string w;
  // Bytes pair up low first: 41,00 becomes 0x0041.
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) w.push_back(static_cast<char16_t>(bytes[k] | (bytes[k + 1] << 8)));
  // The terminator only: NULs that belong to the text stay.
  if (!w.empty() && w.back() == u'\0') w.pop_back();
  out = qm::rtl::Utf16ToCp932(w);
  return true;
}

// Every writer creates its temporary file under the exclusive lock and renames or removes
// it before letting go; under that lock, any temporary file there is left from a writer
// that died.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    // The prefix holds the root name, so temporary files of other hives, which have their own
    // locks, are not touched.
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) ::unlink((folder + e->d_name).c_str());
  }
  ::closedir(d);
}

// Reads a quoted .reg string starting at s[i] == '"'; i ends after the closing quote.
std::string ReadQuoted(const std::string& s, size_t& i) {
  std::string out;
  ++i;
  while (i < s.size() && s[i] != '"') {
    // A backslash makes the next character literal, which undoes Escape. A string without a
    // closing quote ends with the line.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i++];
  }
  if (i < s.size()) ++i;
  return out;
}
}  // namespace

// Find, Create and Erase all go through this one folding; a map key stored any other way would not
// be found.
AnsiString FoldKey(const AnsiString& s) { return UpperCase(s); }

// Format has a hex form for text but only the quoted form for names, and Parse reads line by line,
// so a line break in a name could not be read back.
bool ValidName(const AnsiString& name) { return !HasControl(name); }

Value* Key::Find(const AnsiString& name) {
  AnsiString f = FoldKey(name);
  for (auto& v : values)
    if (FoldKey(v.name) == f) return &v;
  return nullptr;
}

Key* Hive::Find(const AnsiString& path) {
  auto it = keys.find(FoldKey(path));
  return it == keys.end() ? nullptr : &it->second;
}

Key& Hive::Create(const AnsiString& path) {
  // The root key has the empty path and exists in every hive that Create or Parse has touched.
  keys.try_emplace(AnsiString(), Key{});
  size_t p = 0;
  while (true) {
    p = path.find('\\', p);
    // Each part runs from the start of the path: "A\B\C" adds "A", "A\B" and "A\B\C". Keys already
    // there keep their values and first spelling.
    AnsiString part = path.substr(0, p);
    if (!part.empty()) {
      auto [it, inserted] = keys.try_emplace(FoldKey(part), Key{});
      if (inserted) it->second.path = part;
    }
    if (p == AnsiString::npos) break;
    ++p;
  }
  return keys[FoldKey(path)];
}

bool Hive::Erase(const AnsiString& path) {
  AnsiString f = FoldKey(path);
  // The root key cannot be erased.
  if (f.empty() || !keys.count(f)) return false;
  // The added backslash limits the match to subkeys: erasing "A" takes "A\B" but leaves "AB".
  AnsiString prefix = f + "\\";
  for (auto it = keys.begin(); it != keys.end();) {
    if (it->first == f || it->first.compare(0, prefix.size(), prefix) == 0)
      it = keys.erase(it);
    else
      ++it;
  }
  return true;
}

std::string Format(const Hive& hive, const std::string& rootName) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [folded, key] : hive.keys) {
    out += "\n[" + rootName;
    if (!key.path.empty()) out += "\\" + qm::rtl::Cp932ToUtf8(key.path);
    out += "]\n";
    for (const auto& v : key.values) {
      if (v.kind == Value::Bad) continue;  // dropped at the first write after reading it
      out += "\"" + Escape(qm::rtl::Cp932ToUtf8(v.name)) + "\"=";
      if (v.kind == Value::Dword) {
        char buf[16];
        // Always eight digits, 31 as 0000001f, which ParseDword accepts.
        std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
        out += buf;
      } else if (HasControl(v.text)) {
        out += "hex(1):" + HexUtf16(v.text);
      } else {
        out += "\"" + Escape(qm::rtl::Cp932ToUtf8(v.text)) + "\"";
      }
      out += "\n";
    }
  }
  return out;
}

Hive Parse(const std::string& text, const std::string& rootName) {
  Hive hive;
  // Empty text, as from a missing file, gives a hive with just the root key.
  hive.keys.try_emplace(AnsiString(), Key{});
  Key* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == kHeader) continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      // Without a current key, the values of a section under another root are passed over until
      // the next header.
      cur = nullptr;
      if (name.compare(0, rootName.size(), rootName) != 0) continue;
      name.erase(0, rootName.size());
      if (!name.empty() && name[0] == '\\') name.erase(0, 1);
      cur = &hive.Create(qm::rtl::Utf8ToCp932(name));
      continue;
    }
    if (!cur || line.front() != '"') continue;
    size_t i = 0;
    Value v;
    v.name = qm::rtl::Utf8ToCp932(ReadQuoted(line, i));
    // For "Size"=dword:0000001f, ReadQuoted leaves i at 6, the equals sign, and rest starts at
    // "dword:".
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    std::string rest = line.substr(i);
    if (rest.compare(0, 6, "dword:") == 0) {
      // An unreadable value stays in the hive marked Bad, so it differs from a missing one.
      v.kind = ParseDword(rest.substr(6), v.dword) ? Value::Dword : Value::Bad;
    } else if (rest.compare(0, 7, "hex(1):") == 0) {
      if (!FromHexUtf16(rest.substr(7), v.text)) v.kind = Value::Bad;
    } else if (!rest.empty() && rest[0] == '"') {
      size_t k = 0;
      v.text = qm::rtl::Utf8ToCp932(ReadQuoted(rest, k));
    } else {
      // Other value types do not enter the hive, so the next Store writes the file without them.
      continue;
    }
    // For a repeated name the later line wins, in the earlier one's place; names differing only in
    // case count as the same.
    if (Value* old = cur->Find(v.name))
      *old = v;
    else
      cur->values.push_back(v);
  }
  return hive;
}

LockedHive::LockedHive(const std::string& folder, const std::string& rootName, bool write)
    : folder_(folder), rootName_(rootName), file_(folder + rootName + ".reg"), write_(write) {
  // The lock has a file of its own because Store replaces the .reg file by rename; a lock on that
  // file would stay with the replaced one.
  lock_ = ::open((folder + rootName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0) Fail("cannot open lock file in " + folder);
  while (::flock(lock_, write ? LOCK_EX : LOCK_SH) != 0)
    if (errno != EINTR) {
      ::close(lock_);
      Fail("cannot lock " + file_);
    }
  // The destructor does not run when a constructor throws, so the lock has to be closed here.
  try {
    std::string text;
    Fd in(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() >= 0) {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(in.get(), buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
      if (n < 0) Fail("cannot read " + file_);
    } else if (errno != ENOENT) {
      Fail("cannot open " + file_);
    }
    hive_ = Parse(text, rootName);
  } catch (...) {
    ::close(lock_);
    throw;
  }
}

LockedHive::~LockedHive() { ::close(lock_); }  // closing the descriptor drops the lock

void LockedHive::Store() {
  if (!write_) Fail("the hive " + file_ + " is not held for writing");
  // Relies on the exclusive lock: no live writer can own a temporary file of this hive now.
  RemoveStaleTemporaries(folder_, rootName_ + ".reg.tmp.");
  const std::string out = Format(hive_, rootName_);
  const std::string tmp = file_ + ".tmp." + std::to_string(::getpid());
  {
    Fd o(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (o.get() < 0) Fail("cannot create " + tmp);
    ::fchmod(o.get(), 0600);
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(o.get(), out.data() + done, out.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        ::unlink(tmp.c_str());
        Fail("cannot write " + tmp);
      }
      done += static_cast<size_t>(n);
    }
    // Synced before the rename, so a crash leaves either the old file or the complete new one.
    if (::fsync(o.get()) != 0) {
      ::unlink(tmp.c_str());
      Fail("cannot sync " + tmp);
    }
  }
  if (::rename(tmp.c_str(), file_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    Fail("cannot replace " + file_);
  }
  // Counts completed replacements by all LockedHive objects in the process.
  ++stores_;
  // Makes the rename itself durable. A failure here is ignored, since the new file is already in
  // place.
  Fd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

std::atomic<int> LockedHive::stores_{0};

void WithHive(const std::string& folder, const std::string& rootName, bool write, const std::function<void(Hive&)>& fn) {
  // If fn throws, Store is skipped and the file stays as it was. With write false, changes fn
  // makes are discarded. fn must not open the same hive again when either access is a write: the
  // second flock would wait for the first without end.
  LockedHive held(folder, rootName, write);
  fn(held.hive());
  if (write) held.Store();
}

}  // namespace qm::reg
