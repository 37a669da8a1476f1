/*
 * Answers registry calls from a hive held in memory and loaded from the store folder. A call
 * settles the key path, by Resolve or from the current key, then hands a small function to Run,
 * which applies it to the batch open on this thread or else to a hive WithHive loads for that call
 * alone. Value calls work on the current key, which only OpenKey and CloseKey change; before the
 * first OpenKey that is the root key. A batch gathers changes in its own hive and stores them
 * once, in Commit.
 */
#include "platform/registry/Registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/registry/RegFile.h"

namespace {
const char* RootName(HKEY root) {
  return root == HKEY_CLASSES_ROOT ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

void MakeFolders(const std::string& path) {
  // Makes each parent before its child: "/a/b" gives mkdir of "/a" at p = 2 and of "/a/b" at p =
  // 4. Starting at 1 skips a leading slash, which would give an empty name.
  for (size_t p = 1; p <= path.size(); ++p) {
    if (p == path.size() || path[p] == '/') {
      std::string part = path.substr(0, p);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        throw ERegistryException("Registry store: cannot create " + part + ": " + std::strerror(errno));
    }
  }
}

// Paths are looked up without a closing backslash; a path of backslashes alone becomes empty,
// which is the root key.
AnsiString Normalize(AnsiString key) {
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

}  // namespace

struct TRegistryBatch::Held {
  qm::reg::LockedHive hive;
  bool changed = false;
};

namespace {

// The open batch of each hive (one thread uses the registry at a time).
TRegistryBatch::Held*& OpenBatch(HKEY root) {
  // The slots belong to one thread, so a batch is joined only by calls on the thread that opened
  // it.
  static thread_local TRegistryBatch::Held* open[2] = {nullptr, nullptr};
  return open[root == HKEY_CLASSES_ROOT ? 1 : 0];
}

void Run(HKEY root, bool write, const std::function<void(qm::reg::Hive&)>& fn) {
  // Inside a batch the calls work on its hive, so reads see changes not stored yet. A write only
  // marks the batch; the file waits for Commit.
  if (TRegistryBatch::Held* batch = OpenBatch(root)) {
    fn(batch->hive.hive());
    if (write) batch->changed = true;
    return;
  }
  qm::reg::WithHive(TRegistry::StoreFolder(), RootName(root), write, fn);
}

void CheckName(const AnsiString& keyPath, const AnsiString& name) {
  if (!qm::reg::ValidName(keyPath) || !qm::reg::ValidName(name))
    throw ERegistryException("Failed to set data for '" + name + "': invalid key or value name");
}

[[noreturn]] void BadType(const AnsiString& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}
}  // namespace

TRegistryBatch::TRegistryBatch(HKEY root) : root_(root) {
  if (OpenBatch(root)) return;  // joins the open one
  // The LockedHive is built in place, as it cannot be copied. If loading throws, the slot has not
  // been set yet and stays null.
  held_.reset(new Held{qm::reg::LockedHive(TRegistry::StoreFolder(), RootName(root), true), false});
  OpenBatch(root) = held_.get();
}

TRegistryBatch::~TRegistryBatch() {
  try {
    Commit();
  } catch (const std::exception&) {
    // Commit reports it to a caller that asks; nothing may leave a destructor.
  }
}

void TRegistryBatch::Commit() {
  if (!held_) return;
  // The batch leaves the slot before Store runs, so a throwing Store cannot leave the slot
  // pointing at a destroyed batch. The local owner keeps the hive locked until this function ends;
  // a second Commit finds held_ null and does nothing.
  std::unique_ptr<Held> held = std::move(held_);
  OpenBatch(root_) = nullptr;
  if (held->changed) held->hive.Store();
}

std::string TRegistry::StoreFolder() {
  std::string dir;
  if (const char* d = std::getenv("QUARRYMIND_REGISTRY_DIR"); d && *d) {
    dir = d;
  } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = std::string(x) + "/quarrymind/registry";
  } else {
    const char* h = std::getenv("HOME");
    dir = std::string(h && *h ? h : ".") + "/.config/quarrymind/registry";
  }
  if (dir.back() != '/') dir += '/';
  MakeFolders(dir.substr(0, dir.size() - 1));
  return dir;
}

AnsiString TRegistry::Resolve(const AnsiString& key) const {
  // With "A" open, "\B" gives "B", "B" gives "A\B" and an empty key gives "A" itself.
  if (!key.empty() && key[0] == '\\') return Normalize(key.substr(1));
  if (!open_ || current_.empty()) return Normalize(key);
  if (key.empty()) return current_;
  return Normalize(current_ + "\\" + key);
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  AnsiString path = Resolve(key);
  if (!qm::reg::ValidName(path)) return false;
  bool found = false;
  // An existing key is opened without rewriting the store.
  Run(RootKey, false, [&](qm::reg::Hive& h) { found = h.Find(path) != nullptr; });
  if (!found && canCreate) {
    Run(RootKey, true, [&](qm::reg::Hive& h) { h.Create(path); });
    found = true;
  }
  if (found) {
    current_ = path;
    open_ = true;
  }
  return found;
}

bool TRegistry::KeyExists(const AnsiString& key) {
  AnsiString path = Resolve(key);
  bool found = false;
  Run(RootKey, false, [&](qm::reg::Hive& h) { found = h.Find(path) != nullptr; });
  return found;
}

bool TRegistry::CreateKey(const AnsiString& key) {
  AnsiString path = Resolve(key);
  if (!qm::reg::ValidName(path)) return false;
  Run(RootKey, true, [&](qm::reg::Hive& h) { h.Create(path); });
  return true;
}

bool TRegistry::DeleteKey(const AnsiString& key) {
  AnsiString path = Resolve(key);
  bool done = false;
  // The current key is left as it is even when it is erased here: reads then find no value, and
  // the next write creates the key again through Put.
  Run(RootKey, true, [&](qm::reg::Hive& h) { done = h.Erase(path); });
  return done;
}

void TRegistry::CloseKey() {
  current_.clear();
  open_ = false;
}

bool TRegistry::ValueExists(const AnsiString& name) {
  bool found = false;
  Run(RootKey, false, [&](qm::reg::Hive& h) {
    if (auto* k = h.Find(current_)) found = k->Find(name) != nullptr;
  });
  return found;
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
  AnsiString out;
  bool wrong = false;
  Run(RootKey, false, [&](qm::reg::Hive& h) {
    if (auto* k = h.Find(current_))
      if (auto* v = k->Find(name)) {
        if (v->kind != qm::reg::Value::Sz)
          wrong = true;
        else
          out = v->text;
      }
  });
  if (wrong) BadType(name);
  return out;
}

int TRegistry::ReadInteger(const AnsiString& name) {
  int out = 0;
  bool ok = false;
  Run(RootKey, false, [&](qm::reg::Hive& h) {
    if (auto* k = h.Find(current_))
      if (auto* v = k->Find(name); v && v->kind == qm::reg::Value::Dword) {
        // The cast undoes the one in WriteInteger: -1 is stored as 0xFFFFFFFF and reads back as
        // -1.
        out = static_cast<int>(v->dword);
        ok = true;
      }
  });
  if (!ok) BadType(name);
  return out;
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

namespace {
void Put(HKEY root, const AnsiString& keyPath, const qm::reg::Value& value) {
  CheckName(keyPath, value.name);
  Run(root, true, [&](qm::reg::Hive& h) {
    auto& key = h.Create(keyPath);
    // An existing value is changed in place, so it keeps its position and the name as first
    // written. Kind, text and number are replaced together, so nothing of the former kind remains.
    if (auto* old = key.Find(value.name)) {
      old->kind = value.kind;
      old->text = value.text;
      old->dword = value.dword;
    } else {
      key.values.push_back(value);
    }
  });
}
}  // namespace

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
  qm::reg::Value v;
  v.kind = qm::reg::Value::Sz;
  v.name = name;
  v.text = value;
  Put(RootKey, current_, v);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
  qm::reg::Value v;
  v.kind = qm::reg::Value::Dword;
  v.name = name;
  v.dword = static_cast<uint32_t>(value);
  Put(RootKey, current_, v);
}

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

bool TRegistry::DeleteValue(const AnsiString& name) {
  bool done = false;
  Run(RootKey, true, [&](qm::reg::Hive& h) {
    if (auto* k = h.Find(current_)) {
      AnsiString f = qm::reg::FoldKey(name);
      for (auto it = k->values.begin(); it != k->values.end(); ++it)
        if (qm::reg::FoldKey(it->name) == f) {
          // erase makes the iterator invalid, so the loop must end here.
          k->values.erase(it);
          done = true;
          break;
        }
    }
  });
  return done;
}
