/*
 * Looks up a character for two digits, or two digits for a character, within one of ten table
 * families. A key without an entry comes back as it was and no error is raised, so a caller has to
 * notice the miss from the result.
 */
#include "session/UDataModule_Code2000_2009.h"

namespace qm::session {
namespace {

constexpr unsigned char kInputKana = 0xB1;  // ｱ
constexpr unsigned char kOutputKanaFirst = 0xB1;  // ｱ to ｶ

// Gives 94 characters; one kana more makes the 95 of the input alphabet, six more the 100 of the
// output alphabet.
AnsiString Visible() {
  AnsiString s;
  for (int c = '!'; c <= '~'; ++c) s += static_cast<char>(c);
  return s;
}

// Reads a two-digit text "00" to "99"; -1 for anything else.
int TwoDigits(std::string_view key) {
  if (key.size() != 2 || key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9') return -1;
  return (key[0] - '0') * 10 + (key[1] - '0');
}

// Takes 0 to 99 only. The leading zero, as in "07" for 7, lets a caller join these texts and cut
// them again every two characters.
AnsiString TwoDigitText(int v) {
  AnsiString s(2, '0');
  s[0] = static_cast<char>('0' + v / 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

// A family outside 0 to 9 makes at() throw std::out_of_range.
const TCodeFamily& Family(const TCodeTables& t, int f) { return t.families.at(static_cast<size_t>(f)); }

}  // namespace

const AnsiString& InputAlphabet() {
  static const AnsiString s = Visible() + static_cast<char>(kInputKana);
  return s;
}

const AnsiString& OutputAlphabet() {
  static const AnsiString s = [] {
    AnsiString v = Visible();
    for (int i = 0; i < 6; ++i) v += static_cast<char>(kOutputKanaFirst + i);
    return v;
  }();
  return s;
}

bool InInputAlphabet(unsigned char c) { return (c >= '!' && c <= '~') || c == kInputKana; }

AnsiString CharToCodeTable(const TCodeTables& t, int f, std::string_view key) {
  if (key.size() == 1) {
    // Where char is signed, a kana byte such as 0xB1 is negative; the cast keeps the index within
    // 0 to 255.
    int code = Family(t, f).charToCode[static_cast<unsigned char>(key[0])];
    if (code >= 0) return TwoDigitText(code);
  }
  return AnsiString(key);
}

AnsiString CodeToCharTable(const TCodeTables& t, int f, std::string_view key) {
  int code = TwoDigits(key);
  if (code >= 0) {
    int c = Family(t, f).codeToChar[static_cast<size_t>(code)];
    if (c >= 0) return AnsiString(1, static_cast<char>(c));
  }
  return AnsiString(key);
}

AnsiString PairToCharTable(const TCodeTables& t, int f, std::string_view key) {
  int pair = TwoDigits(key);
  if (pair >= 0) {
    int c = Family(t, f).pairToChar[static_cast<size_t>(pair)];
    if (c >= 0) return AnsiString(1, static_cast<char>(c));
  }
  return AnsiString(key);
}

AnsiString CharToPairTable(const TCodeTables& t, int f, std::string_view key) {
  if (key.size() == 1) {
    int pair = Family(t, f).charToPair[static_cast<unsigned char>(key[0])];
    if (pair >= 0) return TwoDigitText(pair);
  }
  return AnsiString(key);
}

}  // namespace qm::session
