/*
 * Checks the password scrambler from its tables upwards: the lookups that turn characters into
 * codes and digit pairs into output characters, the scrambling built on them, and the pad put in
 * front of or behind the result. Scrambling takes a version, which picks the scheme, and a making
 * time; unscrambling takes the seed summed from that time. The tests also keep two kinds of
 * failure apart: input that can't be converted raises EConvertError, while an unknown version or a
 * result that would not read back gives a fixed error text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/SysUtils.h"
#include "session/UDataModule_Code1.h"
#include "session/UDataModule_Code2000_2009.h"
#include "session_support.h"

using namespace qm::session;

namespace {

// One shared object, made on first use. The built-in key is passed explicitly, because the
// constructor without arguments reads the key setting and the results would then depend on the
// registry.
const TDataModule_Code1& Scrambler() {
  static const TDataModule_Code1 code(TScrambleKey::Default());
  return code;
}

// Keeps the leading zero, so 7 gives "07". Valid for 0 to 99.
AnsiString TwoDigit(int v) { return AnsiString{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}; }

// The input alphabet and its reverse: every character at many positions.
AnsiString AlphabetText() {
  AnsiString a = InputAlphabet();
  // 95 characters and the same 95 reversed, 190 in all. All but the middle one stand at two
  // different positions.
  return a + AnsiString(a.rbegin(), a.rend());
}

}  // namespace

// Scrambled text can be read back only if the tables are one-to-one, so both directions are tried
// for each family under two keys.
TEST(ScrambleTables, EveryTablePairInvertsExactly) {
  for (const char* keyText : {"", "another site key"}) {
    SCOPED_TRACE(keyText);
    const TScrambleKey key = TScrambleKey::FromText(keyText);
    const TCodeTables& t = key.Tables();
    for (int f = 0; f < kFamilyCount; ++f) {
      SCOPED_TRACE(f);
      std::set<AnsiString> codes;
      for (char c : InputAlphabet()) {
        AnsiString key(1, c);
        AnsiString code = CharToCodeTable(t, f, key);
        ASSERT_EQ(code.size(), 2u);
        codes.insert(code);
        EXPECT_EQ(CodeToCharTable(t, f, code), key);
      }
      // 95 different codes for 95 characters: no two characters share a code.
      EXPECT_EQ(codes.size(), 95u);

      std::set<AnsiString> chars;
      for (int pair = 0; pair < 100; ++pair) {
        AnsiString ch = PairToCharTable(t, f, TwoDigit(pair));
        ASSERT_EQ(ch.size(), 1u);
        EXPECT_NE(OutputAlphabet().find(ch[0]), AnsiString::npos);
        chars.insert(ch);
        EXPECT_EQ(CharToPairTable(t, f, ch), TwoDigit(pair));
      }
      // The output alphabet has 100 characters, so 100 different results use each of them exactly
      // once.
      EXPECT_EQ(chars.size(), 100u);
    }
  }
}

// A lookup that finds nothing returns its argument and raises no error. Callers have to notice
// this from the result, for example from its length.
TEST(ScrambleTables, KeysOutsideATableComeBackUnchanged) {
  const TCodeTables& t = TScrambleKey::Default().Tables();
  const AnsiString ideographic = SJ("あ");
  // A blank, a double-byte character, a byte in neither alphabet, and two characters where the
  // table takes one.
  for (const AnsiString& key : {AnsiString(" "), ideographic, AnsiString("\xB7"), AnsiString("AB")}) {
    EXPECT_EQ(CharToCodeTable(t, 3, key), key);
    EXPECT_EQ(CharToPairTable(t, 3, key), key);
  }
  EXPECT_EQ(CharToCodeTable(t, 3, "\xB2"), "\xB2");  // in the output alphabet only
  // Two characters that are not both digits, three digits, and one digit: a code has to be exactly
  // two digits.
  for (const AnsiString& key : {AnsiString("-5"), AnsiString("100"), AnsiString("7")}) {
    EXPECT_EQ(CodeToCharTable(t, 3, key), key);
    EXPECT_EQ(PairToCharTable(t, 3, key), key);
  }
}

TEST(ScrambleTables, AlphabetsHoldNoBlankAndNoDoubleByteCharacter) {
  EXPECT_EQ(InputAlphabet().size(), 95u);
  EXPECT_EQ(OutputAlphabet().size(), 100u);
  for (const AnsiString* a : {&InputAlphabet(), &OutputAlphabet()}) {
    EXPECT_EQ(std::set<char>(a->begin(), a->end()).size(), a->size());
    EXPECT_EQ(a->find(' '), AnsiString::npos);
    // The cast is needed because bytes from 0x80 up are negative where char is signed.
    for (char c : *a) EXPECT_FALSE(qm::rtl::IsLeadByte(static_cast<unsigned char>(c)));
  }
}

TEST(ScrambleText, EveryInputCharacterRoundTripsInBothSchemes) {
  std::vector<AnsiString> dates = MakingTimeSpread();
  // Seeds at the ends of the range where seed - code keeps four digits: 1099 and 9999,
  // and the derived seconds field at its largest.
  dates.insert(dates.end(), {"1097/01/01 00:00:00", "9775/12/31 23:59:99", "2024/06/15 10:20:99"});
  const AnsiString text = AlphabetText();
  for (const char* version : {"1.0.0.0", "2.0.0.0", "2.1.0.0", "2.2.0.0"}) {
    for (const AnsiString& d : dates) {
      SCOPED_TRACE(std::string(version) + " " + d);
      AnsiString s = Scrambler().ScrambleText(version, text, d);
      // Stops here if the error text came back, since the checks below would say nothing about
      // scrambling.
      ASSERT_NE(s, TDataModule_Code1::ConversionErrorText());
      // One input character becomes two output characters, so the 190 characters give 380.
      ASSERT_EQ(s.size(), 2 * text.size());
      for (char c : s) EXPECT_NE(OutputAlphabet().find(c), AnsiString::npos);
      EXPECT_EQ(Scrambler().UnscrambleText(version, s, TDataModule_Code1::SeedNumber(d)), text);

      AnsiString pad = Scrambler().MakeScramblePad(version, d);
      // The pad's side depends on the date. StripScramblePad gets the same date and so finds the
      // side and the length without any mark in the stored text.
      AnsiString stored = TDataModule_Code1::PadInFront(d) ? pad + s : s + pad;
      EXPECT_EQ(Scrambler().StripScramblePad(stored, d), s);
    }
  }
}

TEST(ScrambleText, EmptyTextStaysEmpty) {
  for (const char* version : {"1.0.0.0", "2.1.0.0", "1.3.0.0"}) {
    EXPECT_EQ(Scrambler().ScrambleText(version, "", "2024/01/02 03:04:05"), "");
    EXPECT_EQ(Scrambler().UnscrambleText(version, "", 2042), "");
  }
}

// The seeds lie just outside the usable range. With 1002, a code above 2 leaves three digits, as
// in 1002 - 3 = 999, and the groups of four would no longer line up.
TEST(ScrambleText, ResultThatWouldNotReadBackIsNeverHandedOut) {
  // Seeds whose difference with a code leaves four digits: 1002 and 10174.
  for (const char* d : {"1000/01/01 00:00:00", "9990/12/31 23:59:58"}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(Scrambler().ScrambleText("2.1.0.0", AlphabetText(), d), TDataModule_Code1::ConversionErrorText());
  }
  EXPECT_EQ(TDataModule_Code1::ConversionErrorText().size(), 144u);
}

// 1.0, 1.1, 1.2 and 2.0 use the single-family scheme, 2.1 and 2.2 the rotating one. The pad is the
// same for both schemes.
TEST(ScrambleText, VersionsShareTheirScheme) {
  const AnsiString d = "2023/11/05 17:42:37";
  const AnsiString text = "Pass:word~1";
  const AnsiString single = Scrambler().ScrambleText("1.0.0.0", text, d);
  const AnsiString rotating = Scrambler().ScrambleText("2.1.0.0", text, d);
  EXPECT_NE(single, rotating);
  for (const char* v : {"1.1.0.0", "1.2.0.0", "2.0.0.0"}) EXPECT_EQ(Scrambler().ScrambleText(v, text, d), single) << v;
  EXPECT_EQ(Scrambler().ScrambleText("2.2.0.0", text, d), rotating);
  EXPECT_EQ(Scrambler().MakeScramblePad("1.0.0.0", d), Scrambler().MakeScramblePad("2.2.0.0", d));
}

TEST(ScrambleText, VersionOfNoSchemeGivesNothing) {
  const AnsiString d = "2023/11/05 17:42:37";
  for (const char* v : {"1.3.0.0", "3.0.0.0", "2.1.0.1", "2.1"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Scrambler().ScrambleText(v, "abc", d), TDataModule_Code1::ConversionErrorText());
    EXPECT_EQ(Scrambler().ScrambleText(v, "", d), "");
    // The text comes from a valid version, so the empty result is due to the version given to
    // UnscrambleText.
    EXPECT_EQ(Scrambler().UnscrambleText(v, Scrambler().ScrambleText("2.1.0.0", "abc", d), 2000), "");
    EXPECT_EQ(Scrambler().MakeScramblePad(v, d), "");
  }
}

// Input that can't be turned into numbers raises, unlike an unknown but readable version, which
// gives the error text.
TEST(ScrambleText, UnreadableInputRaisesConversionError) {
  const AnsiString d = "2023/11/05 17:42:37";
  struct Case {
    const char* what;
    AnsiString version, plain, date;
  } cases[] = {
      {"blank", "2.1.0.0", "pass word", d},
      {"double-byte character", "2.1.0.0", "pw" + SJ("あ"), d},
      {"half-width katakana outside the alphabet", "1.0.0.0", "\xB2", d},
      {"empty version", "", "abc", d},
      {"version with letters", "x.1.0.0", "abc", d},
      {"date with letters", "2.1.0.0", "abc", "2023/11/05 17:4x:37"},
      {"short date", "2.1.0.0", "abc", "2023/11/05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Scrambler().ScrambleText(c.version, c.plain, c.date), EConvertError);
  }
  // The counterpart of the katakana case above: \xB1 belongs to the input alphabet, \xB2 to the
  // output alphabet alone.
  EXPECT_NE(Scrambler().ScrambleText("2.1.0.0", "\xB1", d), TDataModule_Code1::ConversionErrorText());
  EXPECT_THROW(Scrambler().UnscrambleText("", "abcd", 2000), EConvertError);
}

TEST(UnscrambleText, CharacterOutsideTheOutputAlphabetRaisesUnlessInTheRemainder) {
  const AnsiString d = "2023/11/05 17:42:37";
  const int seed = TDataModule_Code1::SeedNumber(d);
  // "abcd" becomes 8 characters, read as 16 digits in four groups of four. A character and a blank
  // added at the end give 2 + 1 = 3 digits, too few for a fifth group.
  const AnsiString s = Scrambler().ScrambleText("2.1.0.0", "abcd", d);
  // A blank gives one digit-string character instead of two; in a whole group it is no number.
  for (size_t i : {0u, 3u, 5u}) {
    AnsiString broken = s;
    broken[i] = ' ';
    EXPECT_THROW(Scrambler().UnscrambleText("2.1.0.0", broken, seed), EConvertError) << i;
  }
  // Two digits plus a blank after the last whole group are dropped.
  EXPECT_EQ(Scrambler().UnscrambleText("2.1.0.0", s + s.substr(0, 1) + " ", seed), "abcd");
}

TEST(ScrambleText, SingleFamilyUsesOneFamilyAndRotatingVaries) {
  const AnsiString d = "2023/11/05 17:42:37";
  const AnsiString text(8, 'A');
  // Counts the different two-character pieces, one piece standing for one input character.
  auto pairs = [](const AnsiString& s) {
    std::set<AnsiString> p;
    for (size_t i = 0; i < s.size(); i += 2) p.insert(s.substr(i, 2));
    return p.size();
  };
  // Under one seed and one family, equal characters give equal pairs, so eight times "A" leaves a
  // single pair.
  EXPECT_EQ(pairs(Scrambler().ScrambleText("1.0.0.0", text, d)), 1u);
  EXPECT_GT(pairs(Scrambler().ScrambleText("2.1.0.0", text, d)), 1u);
  // Same date, same length: the same character at the same place gives the same pair.
  const AnsiString a = Scrambler().ScrambleText("2.1.0.0", "xyQz", d);
  const AnsiString b = Scrambler().ScrambleText("2.1.0.0", "abQc", d);
  // Q has index 2 in both texts, so its pair starts at 2 * 2 = 4. The neighbours differ and must
  // not affect it.
  EXPECT_EQ(a.substr(4, 2), b.substr(4, 2));
}

TEST(ScramblePad, LengthAndSideFollowTheLastSecondsDigit) {
  // Indexed by the last digit of the seconds: 40 has a pad of 5 characters, 42 of 1, 49 of 4.
  const int lengths[] = {5, 5, 1, 1, 2, 2, 3, 3, 4, 4};
  // Made with a different date on purpose: adding and removing the pad doesn't depend on how the
  // text was scrambled.
  const AnsiString s = Scrambler().ScrambleText("2.1.0.0", "secret", "2024/05/06 07:08:10");
  for (int digit = 0; digit <= 9; ++digit) {
    AnsiString d = "2024/05/06 07:08:4";
    d += static_cast<char>('0' + digit);
    SCOPED_TRACE(d);
    AnsiString pad = Scrambler().MakeScramblePad("2.1.0.0", d);
    EXPECT_EQ(static_cast<int>(pad.size()), lengths[digit]);
    EXPECT_EQ(TDataModule_Code1::PadInFront(d), digit % 2 == 0);
    for (char c : pad) EXPECT_NE(OutputAlphabet().find(c), AnsiString::npos);
    AnsiString stored = digit % 2 == 0 ? pad + s : s + pad;
    EXPECT_EQ(Scrambler().StripScramblePad(stored, d), s);
    // A stored text shorter than its pad gives an empty text. For a pad of 1 the input itself is
    // empty.
    EXPECT_EQ(Scrambler().StripScramblePad(s.substr(0, pad.size() - 1), d), "");
  }
  // A placement number above 11 (a longer date-time text) gives no pieces.
  EXPECT_EQ(Scrambler().MakeScramblePad("2.1.0.0", "2024/05/06 07:08:412"), "");
  // Without a pad there is nothing to cut off, so the text comes back as it was.
  EXPECT_EQ(Scrambler().StripScramblePad("abc", "2024/05/06 07:08:412"), "abc");
}

TEST(ScramblePad, PiecesAreTheMultiplesOfTheSeconds) {
  // Seconds 41, count 5: "41", "82", "12", "16", "20", each pair looked up in family 0.
  const TCodeTables& t = TScrambleKey::Default().Tables();
  AnsiString expected;
  // Longer multiples keep their first two digits: 3 * 41 = 123 gives "12" and 5 * 41 = 205 gives
  // "20".
  for (const char* pair : {"41", "82", "12", "16", "20"}) expected += PairToCharTable(t, 0, pair);
  EXPECT_EQ(Scrambler().MakeScramblePad("1.0.0.0", "2024/05/06 07:08:41"), expected.substr(0, 5));
  // Seconds 05, count 2: "05", "10".
  EXPECT_EQ(Scrambler().MakeScramblePad("2.1.0.0", "2024/05/06 07:08:05"),
            PairToCharTable(t, 0, "05") + PairToCharTable(t, 0, "10"));
}

TEST(ScrambleText, SeedNumberAndVersionNumber) {
  // The sum is 2149. Seconds of 99 are added as they stand, without a check against the clock's
  // range.
  EXPECT_EQ(TDataModule_Code1::SeedNumber("2024/05/06 07:08:99"), 2024 + 5 + 6 + 7 + 8 + 99);
  EXPECT_EQ(TDataModule_Code1::VersionNumber("2.1.0.0"), 2100);
  EXPECT_EQ(TDataModule_Code1::VersionNumber("1.2.0.0"), 1200);
}
