#include <gtest/gtest.h>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Cp932Counts.h"
#include "platform/rtl/SysUtils.h"

using namespace qm::rtl;

TEST(Cp932, RoundTripsJapaneseAndSpecialBytes) {
  struct Case {
    const char* utf8;
    const char* cp932;
  } cases[] = {
      {"ABC", "ABC"},
      {"\\~", "\x5C\x7E"},                  // backslash and tilde stay ASCII
      {"表", "\x95\x5C"},                   // trail byte 0x5C
      {"ｱｲｳ", "\xB1\xB2\xB3"},              // half-width katakana
      {"①", "\x87\x40"},                    // NEC row 13
      {"ＳＱＬ実行データ", "\x82\x72\x82\x70\x82\x6B\x8E\xC0\x8D\x73\x83\x66\x81\x5B\x83\x5E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
    EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
    EXPECT_EQ(Utf16ToCp932(Cp932ToUtf16(c.cp932)), c.cp932);
  }
}

TEST(Cp932, UnmappableBecomesQuestionMark) {
  EXPECT_EQ(Utf8ToCp932("a\xC2\xA6" "b"), "a?b");          // U+00A6 broken bar
  EXPECT_EQ(Utf8ToCp932("x\xF0\x9F\x98\x80y"), "x?y");       // outside the BMP
  EXPECT_EQ(Utf16ToCp932(u"x\U0001F600y"), "x?y");
  EXPECT_FALSE(Cp932CanHold("\xC2\xA6"));
  EXPECT_TRUE(Cp932CanHold("漢字"));
  // A lone lead byte and an unassigned pair decode to "?" without losing the rest.
  EXPECT_EQ(Cp932ToUtf8("a\x82"), "a?");
  EXPECT_EQ(Cp932ToUtf8("\x85\x40z"), "?z");
}

TEST(Cp932, BadUtf8IsOneReplacementAndDecodingResumesAtTheNextByte) {
  struct Case {
    const char* utf8;
    const char* cp932;
    size_t lost;
  } cases[] = {
      {"\xfa.qmf", "?.qmf", 1},                      // a byte that starts nothing
      {"\xfa\xfb.qmf", "??.qmf", 2},
      {"a\xe3\x81" "b", "a?b", 1},                   // a sequence cut short
      {"a\xe3\x81", "a?", 1},                        // ... at the end
      {"\xc0\xaf/", "?" "?/", 2},                        // an over-long form
      {"\xed\xa0\x80z", "???z", 3},                  // an encoded surrogate
      {"\xe6\xbc\xa2\xff\xe5\xad\x97", "\x8A\xBF?\x8E\x9A", 1},  // 漢 ff 字
      {"x\xf0\x9f\x98\x80y", "x?y", 1},            // well-formed, not in CP932: one "?"
      {"\xf0\x9f\x98.txt", "?.txt", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp932);
    size_t lost = 0;
    EXPECT_EQ(Utf8ToCp932(c.utf8, &lost), c.cp932);
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
  }
}

TEST(Cp932, LostCharactersAreCountedAndCanHoldMeansARoundTrip) {
  size_t lost = 0;
  EXPECT_EQ(Utf16ToCp932(u"a\U0001F600b\U00020BB7\u00A6\u8868", &lost), "a?b??\x95\x5C");
  EXPECT_EQ(lost, 3u);
  lost = 0;
  EXPECT_EQ(Utf8ToCp932("ノート\xF0\xA0\xAE\xB7", &lost), SJ("ノート") + "?");
  EXPECT_EQ(lost, 1u);
  EXPECT_EQ(Cp932LostCount("abc"), 0u);
  EXPECT_EQ(Cp932LostCount("\xF0\x9F\x98\x80\xC2\xA6"), 2u);
  struct Hold {
    const char* utf8;
    bool holds;
  } holds[] = {
      {"", true}, {"abc", true}, {"漢字", true}, {"\xEF\xBD\x9E", true},  // U+FF5E
      {"\xE3\x80\x9C", false},  // U+301C: stored as 0x8160, which reads back as U+FF5E
      {"\xC2\xA6", false}, {"\xF0\xA0\xAE\xB7", false}, {"\xF0\x9F\x98\x80", false},
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.utf8);
    EXPECT_EQ(Cp932CanHold(h.utf8), h.holds);
  }
}

TEST(Cp932, OneWayCharactersAreCountedAsChangedForEveryCodePoint) {
  // Every code point CP932 can hold: counted as changed exactly when it comes back as
  // another character.
  size_t changedSeen = 0;
  for (char32_t cp = 0x80; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    if (cp == 0x20000) cp = 0xE0000;  // planes 2 to 13 hold nothing CP932 has
    if (cp == 0xE0100) break;
    const std::string utf8 = Utf16ToUtf8(cp < 0x10000 ? std::u16string(1, static_cast<char16_t>(cp))
                                                       : std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                                                        static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))});
    size_t replaced = 0, changed = 0;
    const AnsiString cp932 = Utf8ToCp932(utf8, &replaced, &changed);
    const bool comesBackOther = replaced == 0 && Cp932ToUtf8(cp932) != utf8;
    if (changed != (comesBackOther ? 1u : 0u)) ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(cp);
    changedSeen += changed;
  }
  EXPECT_EQ(changedSeen, 9u + 128u);  // nine in the BMP and the tag characters
  size_t replaced = 0, changed = 0;
  // WAVE DASH, MINUS SIGN, a broken bar (lost), then kept text.
  EXPECT_EQ(Utf8ToCp932("\xE3\x80\x9C\xE2\x88\x92\xC2\xA6漢", &replaced, &changed), "\x81\x60\x81\x7C?" + SJ("漢"));
  EXPECT_EQ(replaced, 1u);
  EXPECT_EQ(changed, 2u);
  EXPECT_EQ(Cp932ChangedCount("abc\xE3\x80"), 0u);  // a cut sequence is no character
}

TEST(Cp932, SecretsConvertAsTextsDoAndAreWiped) {
  for (std::string_view cp932 : {std::string_view(""), std::string_view("pw"), std::string_view("\x8C\xAE\x83\x8F"),
                                 std::string_view("a\x81"), std::string_view("\xFF\x85\x40z"),
                                 std::string_view("a long password of more than sixteen characters")}) {
    SCOPED_TRACE(std::string(cp932));
    std::u16string out = u"an earlier value";
    SecretCp932ToUtf16(cp932, out);
    EXPECT_EQ(out, Cp932ToUtf16(cp932));
    WipeSecret(out);
    EXPECT_TRUE(out.empty());
  }
  std::string narrow = "secret";
  WipeSecret(narrow);
  EXPECT_TRUE(narrow.empty());
}

TEST(Cp932, SjLiteralIsConvertedOnce) {
  const AnsiString& a = SJ("実行");
  EXPECT_EQ(a, "\x8E\xC0\x8D\x73");
}

TEST(Cp932, ByteTypes) {
  std::string s = "a\x95\x5C" "b";  // a 表 b
  EXPECT_EQ(ByteTypeAt(s, 0), ByteType::Single);
  EXPECT_EQ(ByteTypeAt(s, 1), ByteType::Lead);
  EXPECT_EQ(ByteTypeAt(s, 2), ByteType::Trail);
  EXPECT_EQ(ByteTypeAt(s, 3), ByteType::Single);
}
