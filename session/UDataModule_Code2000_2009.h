#pragma once
// The forty substitution tables of the scrambler: ten families of four lookups.
// Which code or character each key gets is drawn from the password key (ScrambleKey.h);
// the alphabets themselves are fixed.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/rtl/AnsiString.h"

namespace qm::session {

constexpr int kFamilyCount = 10;
constexpr int kInputAlphabetSize = 95;
constexpr int kOutputAlphabetSize = 100;

// "!" to "~" and the half-width katakana "ｱ".
const AnsiString& InputAlphabet();
// "!" to "~" and the half-width katakana "ｱ" to "ｶ".
const AnsiString& OutputAlphabet();
bool InInputAlphabet(unsigned char c);

// Lookup arrays of one family. -1 marks a key the table does not hold.
struct TCodeFamily {
  std::array<int16_t, 256> charToCode;  // input byte -> code 0..99
  std::array<int16_t, 100> codeToChar;  // code -> input byte
  std::array<int16_t, 100> pairToChar;  // pair 0..99 -> output byte
  std::array<int16_t, 256> charToPair;  // output byte -> pair
};

struct TCodeTables {
  std::array<TCodeFamily, kFamilyCount> families;
};

// The four lookups of family f (0 to 9). A key the table does not hold comes back
// unchanged. Codes and pairs are two-digit texts "00" to "99".
AnsiString CharToCodeTable(const TCodeTables& t, int f, std::string_view key);
AnsiString CodeToCharTable(const TCodeTables& t, int f, std::string_view key);
AnsiString PairToCharTable(const TCodeTables& t, int f, std::string_view key);
AnsiString CharToPairTable(const TCodeTables& t, int f, std::string_view key);

}  // namespace qm::session
