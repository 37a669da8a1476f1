#pragma once
// The registry as the class library's TRegistry shows it, kept in one ".reg" text file
// per hive under $QUARRYMIND_REGISTRY_DIR (else $XDG_CONFIG_HOME/quarrymind/registry/).
// Every read loads the file under a shared lock; every change reloads, applies and
// rewrites it under an exclusive lock, atomically, so two programs never lose a change.
#include <cstdint>
#include <memory>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"

enum class HKEY { HKEY_CURRENT_USER, HKEY_CLASSES_ROOT };
constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;
constexpr HKEY HKEY_CLASSES_ROOT = HKEY::HKEY_CLASSES_ROOT;

// One locked read-modify-write for every registry call on a hive inside its scope: the
// hive is loaded under the exclusive lock when the scope opens, reads and changes work on
// it, and it is written back once (one rename) by Commit or when the scope ends. Other
// programs wait for the lock meanwhile, so keep the scope to the values of one save.
// A scope opened inside another one on the same hive joins it.
class TRegistryBatch {
 public:
  explicit TRegistryBatch(HKEY root = HKEY_CURRENT_USER);
  // Writes what was changed and not committed; a failure then is dropped (Commit
  // reports it).
  ~TRegistryBatch();
  TRegistryBatch(const TRegistryBatch&) = delete;
  TRegistryBatch& operator=(const TRegistryBatch&) = delete;
  // Writes the changes (when there are any) and ends the scope; ERegistryException when
  // the file cannot be written. A joined scope leaves this to the outer one.
  void Commit();

  struct Held;

 private:
  HKEY root_;
  std::unique_ptr<Held> held_;  // null when joined or ended
};

class TRegistry {
 public:
  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey = HKEY_CURRENT_USER;

  // A path starting with "\" is taken from the root; otherwise from the key open now.
  // Key paths and value names with control characters cannot be stored: creating such a
  // key answers false, writing such a value raises ERegistryException.
  bool OpenKey(const AnsiString& key, bool canCreate);
  bool KeyExists(const AnsiString& key);
  bool CreateKey(const AnsiString& key);
  bool DeleteKey(const AnsiString& key);
  void CloseKey();
  const AnsiString& CurrentPath() const { return current_; }

  bool ValueExists(const AnsiString& name);
  // A missing string reads empty; a value of another kind, or one the file holds in an
  // unreadable form, raises ERegistryException (that value is dropped at the next write).
  AnsiString ReadString(const AnsiString& name);
  // A missing value or one of another kind raises ERegistryException.
  int ReadInteger(const AnsiString& name);
  bool ReadBool(const AnsiString& name);  // any non-zero DWORD reads true
  void WriteString(const AnsiString& name, const AnsiString& value);
  void WriteInteger(const AnsiString& name, int value);
  void WriteBool(const AnsiString& name, bool value);
  bool DeleteValue(const AnsiString& name);

  // The folder the hive files live in, ending with "/" (created 0700 when missing).
  static std::string StoreFolder();

 private:
  AnsiString Resolve(const AnsiString& key) const;
  AnsiString current_;
  bool open_ = false;
};
