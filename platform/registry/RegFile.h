#pragma once
// One hive as a ".reg" text file: its in-memory form, parsing, and locked load/store.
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

// Runs fn on the hive stored in folder/rootName.reg under a lock. When write is true
// the lock is exclusive and the hive is written back (temporary file, fsync, rename);
// temporary files left by interrupted writes are removed then.
void WithHive(const std::string& folder, const std::string& rootName, bool write, const std::function<void(Hive&)>& fn);

}  // namespace qm::reg
