#pragma once
// Every value the scrambler and the password block leave open (the forty tables, the
// digit permutation, the family schedule, the group cycle and the offsets of the block)
// drawn from one password key by a fixed generator. The same key always gives the same
// values; a text stored with one key can be read back only with that key.
//
// This is obfuscation, not encryption: the key hides stored passwords from a casual
// look and makes changed lines detectable, nothing more.
#include <array>

#include "platform/rtl/AnsiString.h"
#include "session/UDataModule_Code2000_2009.h"

namespace qm::session {

// Offsets of the four-copy password block, in seconds unless said otherwise.
struct TBlockOffsets {
  std::array<int, 3> copy;    // o1, o2, o3: copy date r+1 = copy date r + o_r
  std::array<int, 4> part;    // P, K, Q, T: part date = copy date + part[X]; part[0] is 0
  std::array<int, 3> marker;  // m1, m2, m3: empty markers of K, Q, T
  std::array<int, 4> check;   // check-number offsets, added to Seed(D)
  std::array<int, 4> partRotation;   // copy r lists values (j + partRotation[r]) % 4
  std::array<int, 4> checkRotation;  // value X of copy r gets check[(X + checkRotation[r]) % 4]
};

class TScrambleKey {
 public:
  // Registry value under HKEY_CURRENT_USER\SOFTWARE\Quarrymind; missing or empty
  // means the built-in default key.
  static constexpr const char* kSettingKey = "\\SOFTWARE\\Quarrymind";
  static constexpr const char* kSettingValue = "PasswordKey";

  static TScrambleKey FromText(const AnsiString& keyText);
  static const TScrambleKey& Default();
  // Reads the setting; raises ERegistryException when it is not a text value.
  static TScrambleKey FromSettings();

  const TCodeTables& Tables() const { return tables_; }
  const std::array<int, 4>& Permutation() const { return permutation_; }
  // Two digit positions (1 to 4) for each of the groups 1 to 4.
  const std::array<std::array<int, 2>, 4>& Schedule() const { return schedule_; }
  int LastGroup() const { return lastGroup_; }
  const TBlockOffsets& Block() const { return block_; }

 private:
  TScrambleKey() = default;
  TCodeTables tables_{};
  std::array<int, 4> permutation_{};  // group digit i of the result is input digit permutation_[i]
  std::array<std::array<int, 2>, 4> schedule_{};
  int lastGroup_ = 4;
  TBlockOffsets block_{};
};

}  // namespace qm::session
