/*
 * Turns one key text into the tables, the digit permutation, the schedule and the block offsets of
 * a scramble key. FromText seeds one generator from the text and takes everything from that single
 * stream, so the order of the draws is part of the stored format: a draw added, dropped or moved
 * changes all values after it and makes passwords stored earlier unreadable. FromSettings takes
 * the text from the registry and falls back to the built-in key when it finds none.
 */
#include "session/ScrambleKey.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform/registry/Registry.h"
#include "platform/rtl/Secret.h"

namespace qm::session {

using qm::rtl::WipeOnExit;
namespace {

const char kDefaultKey[] = "Quarrymind 2.2 stored-password key";

// SplitMix64 seeded by FNV-1a over the key: fixed, portable, the same on every build.
class KeyGenerator {
 public:
  explicit KeyGenerator(const AnsiString& key) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : key) {
      h ^= c;
      h *= 0x100000001b3ULL;
    }
    state_ = h;
  }
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;
  ~KeyGenerator() {
    volatile uint64_t* p = &state_;
    *p = 0;
  }

  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // lo <= result <= hi
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

  // Fisher-Yates from the last place down to place 1, taking N - 1 draws. Walking the other way
  // would give other tables for the same key.
  template <typename T, size_t N>
  void Shuffle(std::array<T, N>& a) {
    for (size_t i = N - 1; i > 0; --i) std::swap(a[i], a[static_cast<size_t>(Below(static_cast<int>(i) + 1))]);
  }

  // n distinct values from lo..hi, in drawing order.
  template <size_t N>
  std::array<int, N> Distinct(int lo, int hi) {
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i) {
      int v;
      // A repeated value is drawn again, so the number of draws depends on the key. The range must
      // hold at least N values or the loop cannot end.
      do {
        v = Between(lo, hi);
      } while (std::find(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(i), v) !=
               out.begin() + static_cast<std::ptrdiff_t>(i));
      out[i] = v;
    }
    return out;
  }

 private:
  uint64_t state_;
};

TCodeFamily MakeFamily(KeyGenerator& g) {
  TCodeFamily f;
  f.charToCode.fill(-1);
  f.codeToChar.fill(-1);
  f.pairToChar.fill(-1);
  f.charToPair.fill(-1);

  std::array<int, 100> codes{};
  std::iota(codes.begin(), codes.end(), 0);
  g.Shuffle(codes);
  const AnsiString& in = InputAlphabet();
  // The input alphabet may hold at most 100 characters, one for each two-digit code. Codes left
  // over keep -1 in codeToChar.
  for (size_t i = 0; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    f.charToCode[c] = static_cast<int16_t>(codes[i]);
    f.codeToChar[static_cast<size_t>(codes[i])] = static_cast<int16_t>(c);
  }

  std::array<int, 100> chars{};
  const AnsiString& out = OutputAlphabet();
  for (size_t i = 0; i < chars.size(); ++i) chars[i] = static_cast<unsigned char>(out[i]);
  g.Shuffle(chars);
  for (size_t pair = 0; pair < chars.size(); ++pair) {
    f.pairToChar[pair] = static_cast<int16_t>(chars[pair]);
    f.charToPair[static_cast<size_t>(chars[pair])] = static_cast<int16_t>(pair);
  }
  return f;
}

std::array<int, 4> Rotations(KeyGenerator& g) {
  std::array<int, 4> r{0, 1, 2, 3};
  g.Shuffle(r);
  return r;
}

}  // namespace

TScrambleKey TScrambleKey::FromText(const AnsiString& keyText) {
  KeyGenerator g(keyText);
  TScrambleKey k;
  for (auto& f : k.tables_.families) f = MakeFamily(g);

  // The identity order is drawn again, so at least two digits of a group change places.
  do {
    k.permutation_ = {0, 1, 2, 3};
    g.Shuffle(k.permutation_);
  } while (k.permutation_ == std::array<int, 4>{0, 1, 2, 3});
  for (auto& row : k.schedule_) {
    auto two = g.Distinct<2>(1, 4);
    row = {two[0], two[1]};
  }
  k.lastGroup_ = g.Between(4, 8);

  // The largest seconds value of a making time is 58; every derived seconds field must
  // stay below 100: copy offsets sum to at most 24, part offsets at most 15, markers 41.
  TBlockOffsets& b = k.block_;
  for (int& o : b.copy) o = g.Between(1, 8);
  // At the upper ends a part date reaches 58 + 24 + 15 = 97 seconds, still two digits. Raising a
  // range here needs this sum checked again.
  auto parts = g.Distinct<3>(1, 15);
  b.part = {0, parts[0], parts[1], parts[2]};
  b.marker = g.Distinct<3>(1, 41);
  // Seed(D) of a current date is about 2000 to 2250: check numbers keep four digits.
  b.check = g.Distinct<4>(1, 999);
  b.partRotation = Rotations(g);
  b.checkRotation = Rotations(g);
  return k;
}

const TScrambleKey& TScrambleKey::Default() {
  static const TScrambleKey k = FromText(kDefaultKey);
  return k;
}

TScrambleKey TScrambleKey::FromSettings() {
  TRegistry reg;
  AnsiString text;
  WipeOnExit wipe(text);
  // The false keeps OpenKey from creating the key, so reading the setting leaves the registry as
  // it was.
  if (reg.OpenKey(kSettingKey, false) && reg.ValueExists(kSettingValue)) text = reg.ReadString(kSettingValue);
  reg.CloseKey();
  if (text.empty()) return Default();
  return FromText(text);
}

}  // namespace qm::session
