#pragma once
// One hive as a ".reg" text file: its in-memory form, parsing, and locked load/store.
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"

namespace qm::reg {

struct Value {
  // Bad: a value the file holds in a form that cannot be read (a broken number or hex
  // run). Reading it fails; it is not written back.
  enum Kind { Sz, Dword, Bad } kind = Sz;
  AnsiString name;  // as first written (case kept)
  AnsiString text;  // REG_SZ, CP932
  uint32_t dword = 0;
};

struct Key {
  AnsiString path;  // "SOFTWARE\Quarrymind", case kept
  std::vector<Value> values;
  Value* Find(const AnsiString& name);
};

// Keys by upper-cased path; the root key is the empty path and always present.
struct Hive {
  std::map<AnsiString, Key> keys;
  Key* Find(const AnsiString& path);
  Key& Create(const AnsiString& path);  // with every missing parent
  bool Erase(const AnsiString& path);   // with its sub-keys
};

AnsiString FoldKey(const AnsiString& s);

// True when a key path or value name can be stored: no control characters, which would
// break the file's line layout.
bool ValidName(const AnsiString& name);

// File text <-> hive. rootName is "HKEY_CURRENT_USER" or "HKEY_CLASSES_ROOT".
std::string Format(const Hive& hive, const std::string& rootName);
Hive Parse(const std::string& text, const std::string& rootName);

// The hive stored in folder/rootName.reg, loaded and held under its lock (exclusive when
// write) until destruction. Store writes it back: temporary file, fsync, rename; the
// temporary files left by interrupted writes are removed then.
class LockedHive {
 public:
  LockedHive(const std::string& folder, const std::string& rootName, bool write);
  ~LockedHive();
  LockedHive(const LockedHive&) = delete;
  LockedHive& operator=(const LockedHive&) = delete;
  Hive& hive() { return hive_; }
  void Store();
  // Files written back by this process so far (each one rename).
  static int Stores() { return stores_.load(); }

 private:
  std::string folder_, rootName_, file_;
  bool write_;
  int lock_ = -1;
  Hive hive_;
  static std::atomic<int> stores_;
};

// Runs fn on the hive stored in folder/rootName.reg under a lock. When write is true
// the lock is exclusive and the hive is written back (temporary file, fsync, rename);
// temporary files left by interrupted writes are removed then.
void WithHive(const std::string& folder, const std::string& rootName, bool write, const std::function<void(Hive&)>& fn);

}  // namespace qm::reg
