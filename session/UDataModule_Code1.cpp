/*
 * Scrambles a text and reads it back by digit arithmetic between two table lookups. ScrambleText
 * turns each character into a code, subtracts it from a seed summed out of the date-time text,
 * reorders the digits and maps each pair to an output character; UnscrambleText undoes these steps
 * from the last to the first. The version picks the way table families are chosen, so both
 * directions need the same version, seed and key. The pad methods stand apart and take length and
 * side from the end of the date-time text.
 */
#include "session/UDataModule_Code1.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Secret.h"

using qm::session::CharToCodeTable;
using qm::session::CharToPairTable;
using qm::session::CodeToCharTable;
using qm::session::PairToCharTable;
using qm::session::TScrambleKey;
using qm::rtl::WipeOnExit;

namespace {

// Strict decimal digits only; EConvertError otherwise (the empty text included).
int ReadDigits(std::string_view s) {
  // Nine digits at most keep v within an int.
  if (s.empty() || s.size() > 9) throw EConvertError("'" + AnsiString(s) + "' is not a valid integer value");
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw EConvertError("'" + AnsiString(s) + "' is not a valid integer value");
    v = v * 10 + (c - '0');
  }
  return v;
}

// 1-based field of a text; shorter when the text ends early.
std::string_view Field(std::string_view s, size_t pos, size_t len) {
  if (pos - 1 >= s.size()) return {};
  return s.substr(pos - 1, len);
}

// Digit (0-9) of the seed text at position p (1 to 4).
int SeedDigit(const AnsiString& seedText, int p) { return seedText[static_cast<size_t>(p - 1)] - '0'; }

// SeedDigit reads positions 1 to 4, so a shorter seed has to be refused here. A fifth digit, from
// a seed above 9999, is not used.
AnsiString SeedText(int seed) {
  if (seed < 1000) throw EConvertError("seed number '" + IntToStr(seed) + "' has fewer than four digits");
  return IntToStr(seed);
}

// Counts the steps of one pass of the rotating scheme.
class FamilyCounter {
 public:
  FamilyCounter(const TScrambleKey& key, const AnsiString& seedText) : key_(key), seed_(seedText) {}
  // Steps p_ through 1 to 4, then moves g_ on; g_ starts at 1, and after LastGroup() comes 0,
  // which adds nothing to the seed digit. With seed 2039, step 4 of group 2 gives 9, or 9 + 2 = 11
  // and so 0 when the schedule row of group 2 lists 4.
  int Next() {
    if (p_ == 4) {
      p_ = 1;
      g_ = g_ == key_.LastGroup() ? 0 : g_ + 1;
    } else {
      ++p_;
    }
    int family = SeedDigit(seed_, p_);
    if (g_ >= 1 && g_ <= 4) {
      const auto& row = key_.Schedule()[static_cast<size_t>(g_ - 1)];
      if (row[0] == p_ || row[1] == p_) family += g_;
    }
    return family >= 10 ? 0 : family;
  }

 private:
  const TScrambleKey& key_;
  const AnsiString& seed_;
  int p_ = 0;
  int g_ = 1;
};

}  // namespace

TDataModule_Code1::TDataModule_Code1() : key_(TScrambleKey::FromSettings()) {}

TDataModule_Code1::TDataModule_Code1(const TScrambleKey& key) : key_(key) {}

const AnsiString& TDataModule_Code1::ConversionErrorText() {
  static const AnsiString text = [] {
    AnsiString s;
    for (int i = 0; i < 9; ++i) s += SJ("データ変換エラー");
    return s;
  }();
  return text;
}

// Reads by fixed position and does not look at the separators or check ranges. "2024/01/02
// 03:04:05" gives 2024 + 1 + 2 + 3 + 4 + 5 = 2039 in parts[6].
std::array<int, 7> TDataModule_Code1::DateFields(std::string_view d) {
  static constexpr size_t kFields[6][2] = {{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 2}};
  std::array<int, 7> parts{};
  for (size_t i = 0; i < 6; ++i) {
    parts[i] = ReadDigits(Field(d, kFields[i][0], kFields[i][1]));
    parts[6] += parts[i];
  }
  return parts;
}

int TDataModule_Code1::SeedNumber(std::string_view d) { return DateFields(d)[6]; }

int TDataModule_Code1::VersionNumber(std::string_view v) {
  AnsiString digits;
  for (size_t pos : {1u, 3u, 5u, 7u}) digits += AnsiString(Field(v, pos, 1));
  return ReadDigits(digits);
}

TDataModule_Code1::Scheme TDataModule_Code1::SchemeOf(int n) {
  if (n == 1000 || n == 1100 || n == 1200 || n == 2000) return Scheme::SingleFamily;
  if (n == 2100 || n == 2200) return Scheme::Rotating;
  return Scheme::None;
}

// Halves the number that starts at character 19, the last digit of the seconds: 5 gives 2 and 8
// gives 4, while 0 and 1 halve to 0 and become 5.
int TDataModule_Code1::PadLength(std::string_view d) {
  std::string_view placement = d.size() >= 19 ? d.substr(18) : std::string_view{};
  int c = ReadDigits(placement);
  int k = c / 2;
  if (k == 0) k = 5;
  return k > 5 ? 0 : k;
}

bool TDataModule_Code1::PadInFront(std::string_view d) {
  std::string_view placement = d.size() >= 19 ? d.substr(18) : std::string_view{};
  return ReadDigits(placement) % 2 == 0;
}

// With seed 2039, a code of 23 and a permutation of 2, 0, 3, 1, one character goes through 2039 -
// 23 = 2016, reordered to 1260, and the pairs 12 and 60 become two output characters.
AnsiString TDataModule_Code1::ScrambleText(const AnsiString& version, const AnsiString& plain,
                                           const AnsiString& dateTime) const {
  const int seed = SeedNumber(dateTime);
  const Scheme scheme = SchemeOf(VersionNumber(version));
  AnsiString built;
  if (scheme != Scheme::None) {
    const AnsiString seedText = SeedText(seed);
    const auto& tables = key_.Tables();
    const int single = SeedDigit(seedText, 4);

    AnsiString digits;
    WipeOnExit wipeDigits(digits);
    FamilyCounter first(key_, seedText);
    for (char ch : plain) {
      int f = scheme == Scheme::SingleFamily ? single : first.Next();
      AnsiString code = CharToCodeTable(tables, f, std::string_view(&ch, 1));
      WipeOnExit wipeCode(code);
      int n = ReadDigits(code);  // a character the table lacks is no number
      // The groups of four below need four digits per character, which holds while seed - n lies
      // between 1000 and 9999; seed 1050 with code 60 gives 990 and shifts the groups.
      digits += IntToStr(seed - n);
    }

    AnsiString arranged;
    WipeOnExit wipeArranged(arranged);
    const auto& perm = key_.Permutation();
    for (size_t g = 0; g + 4 <= digits.size(); g += 4)
      for (int i = 0; i < 4; ++i) arranged += digits[g + static_cast<size_t>(perm[static_cast<size_t>(i)])];

    FamilyCounter second(key_, seedText);
    for (size_t i = 0; i + 2 <= arranged.size(); i += 2) {
      int f = scheme == Scheme::SingleFamily ? single : second.Next();
      built += PairToCharTable(tables, f, std::string_view(arranged).substr(i, 2));
    }
  }

  AnsiString back = UnscrambleText(version, built, seed);
  WipeOnExit wipeBack(back);
  if (back != plain) return ConversionErrorText();
  return built;
}

AnsiString TDataModule_Code1::UnscrambleText(const AnsiString& version, const AnsiString& scrambled,
                                             int seed) const {
  const Scheme scheme = SchemeOf(VersionNumber(version));
  if (scheme == Scheme::None) return {};
  const AnsiString seedText = SeedText(seed);
  const auto& tables = key_.Tables();
  const int single = SeedDigit(seedText, 4);

  AnsiString digits;
  WipeOnExit wipeDigits(digits);
  // The counters swap roles against ScrambleText: this one retraces its pass over pairs, and
  // second, stepping once per group of four, retraces its pass over characters.
  FamilyCounter first(key_, seedText);
  for (char ch : scrambled) {
    int f = scheme == Scheme::SingleFamily ? single : first.Next();
    digits += CharToPairTable(tables, f, std::string_view(&ch, 1));
  }

  const auto& perm = key_.Permutation();
  AnsiString plain;
  FamilyCounter second(key_, seedText);
  AnsiString group(4, '0');
  WipeOnExit wipeGroup(group);
  for (size_t g = 0; g + 4 <= digits.size(); g += 4) {
    // Writes through the permutation where ScrambleText reads through it, which inverts it: 1260
    // with 2, 0, 3, 1 becomes 2016 again.
    for (int i = 0; i < 4; ++i) group[static_cast<size_t>(perm[static_cast<size_t>(i)])] = digits[g + static_cast<size_t>(i)];
    int n = ReadDigits(group);
    AnsiString code = IntToStr(seed - n);
    WipeOnExit wipeCode(code);
    // CodeToCharTable finds two-digit keys only, so code 7 has to go in as "07".
    if (code.size() == 1) code = "0" + code;
    int f = scheme == Scheme::SingleFamily ? single : second.Next();
    plain += CodeToCharTable(tables, f, code);
  }
  return plain;
}

// Piece i is the first two digits of the seconds times i. Seconds 38 give k = 4, and 38, 76, 114
// and 152 become the pieces 38, 76, 11 and 15, one pad character each.
AnsiString TDataModule_Code1::MakeScramblePad(const AnsiString& version, const AnsiString& dateTime) const {
  const int s = ReadDigits(Field(dateTime, 18, 2));
  const int k = PadLength(dateTime);
  AnsiString digits;
  for (int i = 1; i <= k; ++i) {
    AnsiString piece = IntToStr(static_cast<int64_t>(s) * i).substr(0, 2);
    if (piece.size() == 1) piece = "0" + piece;
    digits += piece;
  }
  const int n = VersionNumber(version);
  if (SchemeOf(n) == Scheme::None) return {};
  const int family = n % 10;
  AnsiString pad;
  for (size_t i = 0; i + 2 <= digits.size(); i += 2)
    pad += PairToCharTable(key_.Tables(), family, std::string_view(digits).substr(i, 2));
  return pad;
}

// Works out length and side anew, so it needs the date-time text that MakeScramblePad was given. A
// stored text shorter than the pad comes back empty.
AnsiString TDataModule_Code1::StripScramblePad(const AnsiString& stored, const AnsiString& dateTime) const {
  const size_t k = static_cast<size_t>(PadLength(dateTime));
  if (stored.size() < k) return {};
  if (PadInFront(dateTime)) return stored.substr(k);
  return stored.substr(0, stored.size() - k);
}
