/*
 * Checks that a scramble key is drawn repeatably from its text and that the drawn numbers stay in
 * the ranges the password block needs. Keys are compared through a fingerprint: a fixed sample
 * scrambled with the key, joined with some of its offsets. A second group of tests writes the key
 * setting to a private registry and checks which key comes out of it, including for an absent,
 * empty or wrongly typed value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/registry/Registry.h"
#include "session/ScrambleKey.h"
#include "session/UDataModule_Code1.h"
#include "session_support.h"

using namespace qm::session;

namespace {

// A fingerprint of everything a key draws: a scrambled sample and the offsets.
AnsiString Fingerprint(const TScrambleKey& key) {
  TDataModule_Code1 code(key);
  // Version, text and date are fixed, so a difference can come from the key alone.
  AnsiString s = code.ScrambleText("2.1.0.0", "Sample~Text", "2024/03/04 05:06:07");
  const TBlockOffsets& b = key.Block();
  // The commas keep 1, 12 apart from 11, 2.
  for (int v : b.copy) s += "," + IntToStr(v);
  for (int v : b.part) s += "," + IntToStr(v);
  return s;
}

// Takes a copy, since sorting would otherwise change the caller's array.
bool IsPermutation(std::array<int, 4> a) {
  std::sort(a.begin(), a.end());
  return a == std::array<int, 4>{0, 1, 2, 3};
}

template <size_t N>
bool Distinct(const std::array<int, N>& a) {
  // A set drops duplicates, so its size is N just when the values all differ.
  return std::set<int>(a.begin(), a.end()).size() == N;
}

}  // namespace

TEST(ScrambleKey, SameKeyGivesTheSameValuesAndAnotherKeyOthers) {
  EXPECT_EQ(Fingerprint(TScrambleKey::FromText("site A")), Fingerprint(TScrambleKey::FromText("site A")));
  EXPECT_NE(Fingerprint(TScrambleKey::FromText("site A")), Fingerprint(TScrambleKey::FromText("site B")));
  EXPECT_NE(Fingerprint(TScrambleKey::FromText("site A")), Fingerprint(TScrambleKey::Default()));
}

TEST(ScrambleKey, DrawnValuesKeepTheFormsTheBlockNeeds) {
  // Many keys are tried because one key could meet the limits by chance.
  for (int i = 0; i < 300; ++i) {
    const TScrambleKey key = TScrambleKey::FromText("key " + IntToStr(i));
    SCOPED_TRACE(i);
    const auto& perm = key.Permutation();
    EXPECT_TRUE(IsPermutation(perm));
    // The unchanged order 0, 1, 2, 3 is a permutation too, but must not be drawn.
    EXPECT_NE(perm, (std::array<int, 4>{0, 1, 2, 3}));
    for (const auto& row : key.Schedule()) {
      EXPECT_NE(row[0], row[1]);
      EXPECT_TRUE(row[0] >= 1 && row[0] <= 4 && row[1] >= 1 && row[1] <= 4);
    }
    EXPECT_GE(key.LastGroup(), 4);

    const TBlockOffsets& b = key.Block();
    for (int o : b.copy) EXPECT_GT(o, 0);
    // The first part has no shift of its own; as the parts are distinct, the others can't be 0.
    EXPECT_EQ(b.part[0], 0);
    EXPECT_TRUE(Distinct(b.part));
    EXPECT_TRUE(Distinct(b.marker));
    EXPECT_TRUE(Distinct(b.check));
    EXPECT_TRUE(IsPermutation(b.partRotation));
    EXPECT_TRUE(IsPermutation(b.checkRotation));
    // Seconds 58 plus every shift stays below 100; check numbers keep four digits.
    int largestPart = *std::max_element(b.part.begin(), b.part.end());
    // The three copy shifts and the largest part shift may add up to 41 at most: 58 + 41 = 99
    // still has two digits.
    EXPECT_LT(58 + b.copy[0] + b.copy[1] + b.copy[2] + largestPart, 100);
    for (int m : b.marker) EXPECT_LT(58 + m, 100);
    // The largest check offset allowed is 7997, as 2002 + 7997 = 9999.
    for (int c : b.check) EXPECT_TRUE(c > 0 && 2002 + c < 10000 && 2400 + c >= 1000);
  }
}

class PasswordKeySetting : public PrivateRegistry {
 protected:
  void WriteKey(const AnsiString& value) {
    TRegistry reg;
    // true creates the key if it doesn't exist yet, as in a fresh private registry.
    ASSERT_TRUE(reg.OpenKey(TScrambleKey::kSettingKey, true));
    reg.WriteString(TScrambleKey::kSettingValue, value);
  }
};

TEST_F(PasswordKeySetting, MissingOrEmptyMeansTheBuiltInKey) {
  EXPECT_EQ(Fingerprint(TScrambleKey::FromSettings()), Fingerprint(TScrambleKey::Default()));
  WriteKey("");
  EXPECT_EQ(Fingerprint(TScrambleKey::FromSettings()), Fingerprint(TScrambleKey::Default()));
}

TEST_F(PasswordKeySetting, SiteKeyIsReadFromTheSetting) {
  WriteKey("our own site key");
  EXPECT_EQ(Fingerprint(TScrambleKey::FromSettings()), Fingerprint(TScrambleKey::FromText("our own site key")));
  // The data module made at start-up takes the setting too.
  EXPECT_EQ(Fingerprint(TDataModule_Code1().Key()), Fingerprint(TScrambleKey::FromText("our own site key")));
}

// A number stored under the value's name must raise, not count as missing and fall back to the
// built-in key.
TEST_F(PasswordKeySetting, ValueOfAnotherKindIsAnError) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(TScrambleKey::kSettingKey, true));
  reg.WriteInteger(TScrambleKey::kSettingValue, 5);
  EXPECT_THROW(TScrambleKey::FromSettings(), ERegistryException);
}
