/*
 * Encodes four session passwords into a stored block of four scrambled lines and a making time,
 * decodes them again and damages the block in between to see which step code comes back. The
 * decoder works in place: the stored lines go into a SessionPasswords, and the same object comes
 * out holding the plain values, or four empty ones after a failure. An empty return text means
 * success. The making time seeds the scrambling, so a block can be read only with the time it was
 * made with. The later tests drive the writer with a time source of their own, then a site key
 * from the registry and the version table.
 */
#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "session/PasswordBlock.h"
#include "session_support.h"

using namespace qm::session;

namespace {

// Names the default key outright, so a key in the registry does not reach these tests. The site
// key test relies on that to show that the two keys cannot read each other's block.
const TDataModule_Code1& Scrambler() {
  static const TDataModule_Code1 code(TScrambleKey::Default());
  return code;
}

const std::array<int, 3>& Offsets() { return Scrambler().PasswordSeedOffsets(); }

// The arguments follow the field order: database password, template read, output read, output
// write.
SessionPasswords Passwords(const char* p, const char* k, const char* q, const char* t) {
  SessionPasswords s;
  s.password = p;
  s.templateRead = k;
  s.outputRead = q;
  s.outputWrite = t;
  return s;
}

StoredPasswordBlock Encode(const SessionPasswords& plain, const AnsiString& d,
                           const TDataModule_Code1& code = Scrambler()) {
  StoredPasswordBlock block;
  // A refused encoding is reported with its making time, but the block is still returned, so the
  // calling test runs on.
  EXPECT_TRUE(EncodePasswordBlock(code, plain, d, code.PasswordSeedOffsets(), block)) << d;
  return block;
}

SessionPasswords Stored(const StoredPasswordBlock& b) {
  SessionPasswords s;
  for (int i = 0; i < 4; ++i) s[i] = b.lines[static_cast<size_t>(i)];
  return s;
}

// The seed is computed from d here, so d must be a well-formed time. A test of a damaged time
// builds the source from a good one and replaces makeDate afterwards.
StoredPasswordSource Source(const AnsiString& d, const char* version = "2.1.0.0",
                            const TDataModule_Code1& code = Scrambler()) {
  return {version, d, TDataModule_Code1::SeedNumber(d), code.PasswordSeedOffsets()};
}

// Decodes the block and returns the failure text.
AnsiString Decode(const StoredPasswordBlock& b, SessionPasswords& out, const TDataModule_Code1& code = Scrambler()) {
  // Whatever out held before is overwritten by the stored lines, so a test may pass the same
  // object again.
  out = Stored(b);
  return DecodeSessionPasswords(code, Source(b.makeDate, "2.1.0.0", code), out);
}

void ExpectSame(const SessionPasswords& a, const SessionPasswords& b) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]) << "value " << i;
}

void ExpectAllEmpty(const SessionPasswords& s) { ExpectSame(s, SessionPasswords{}); }

// Where the part of value x starts in line r, and its length, read from the line's header.
struct PartSpan {
  size_t at, length;
};
// Reads the block with the default key only. The first 16 characters of a line unscramble to a
// header whose leading digit pairs are the lengths of its four parts, which follow in that order.
// With "10121408" the parts start at 16, 26, 38 and 52.
PartSpan FindPart(const StoredPasswordBlock& b, int r, int x) {
  const TBlockOffsets& off = Scrambler().Key().Block();
  int shift = 0;
  for (int i = 0; i < r; ++i) shift += Offsets()[static_cast<size_t>(i)];
  AnsiString copyDate = DerivedDate(b.makeDate, shift);
  AnsiString header = Scrambler().UnscrambleText("2.1.0.0", b.lines[static_cast<size_t>(r)].substr(0, 16),
                                                 TDataModule_Code1::SeedNumber(copyDate));
  size_t at = 16;
  for (int j = 0; j < 4; ++j) {
    size_t len = static_cast<size_t>(std::stoi(header.substr(static_cast<size_t>(2 * j), 2)));
    // The parts stand in a rotated order that depends on the line. With a rotation of 1 the places
    // hold values 1, 2, 3, 0, so value 0 is found last, after the other three lengths are added
    // up.
    if ((j + off.partRotation[static_cast<size_t>(r)]) % 4 == x) return {at, len};
    at += len;
  }
  ADD_FAILURE() << "no part";
  return {0, 0};
}

// Another output character in place of line[i].
void ChangeCharacter(AnsiString& line, size_t i) {
  const AnsiString& out = OutputAlphabet();
  // The new character is also from the output alphabet, so a failure comes from the changed
  // content and not from a foreign character. The old one must be in the alphabet too.
  line[i] = out[(out.find(line[i]) + 17) % out.size()];
}

}  // namespace

TEST(PasswordBlock, FourPasswordsRoundTripOverMakingTimes) {
  const AnsiString longest(41, 'Z');
  struct Case {
    const char* what;
    SessionPasswords plain;
  } cases[] = {
      {"no passwords at all", Passwords("", "", "", "")},
      {"database password only", Passwords("scott/tiger", "", "", "")},
      {"all four", Passwords("db#Pass1", "hina", "read~it", "Write!2")},
      {"Excel passwords only", Passwords("", "k", "q", "t")},
      {"41 characters each", Passwords(longest.c_str(), longest.c_str(), longest.c_str(), longest.c_str())},
      {"katakana of the alphabet", Passwords("\xB1\xB1", "", "@*1234", "@3?9999")},
  };
  for (const Case& c : cases) {
    for (const AnsiString& d : MakingTimeSpread()) {
      SCOPED_TRACE(std::string(c.what) + " " + d);
      StoredPasswordBlock b = Encode(c.plain, d);
      EXPECT_EQ(b.makeDate, d);
      for (const AnsiString& line : b.lines) {
        // Even four empty passwords leave text behind the 16-character header.
        EXPECT_GT(line.size(), 16u);
        for (char ch : line) ASSERT_NE(OutputAlphabet().find(ch), AnsiString::npos);
      }
      SessionPasswords out;
      ASSERT_EQ(Decode(b, out), "");
      ExpectSame(out, c.plain);
    }
  }
}

TEST(PasswordBlock, EveryLineHoldsADifferentCopy) {
  StoredPasswordBlock b = Encode(Passwords("same", "same", "same", "same"), "2024/04/05 06:07:18");
  std::set<AnsiString> lines(b.lines.begin(), b.lines.end());
  // The set drops duplicates, so four entries mean that no two lines are equal although all four
  // passwords are.
  EXPECT_EQ(lines.size(), 4u);
}

TEST(PasswordBlock, PasswordEqualToItsEmptyMarkerReadsBackEmpty) {
  const AnsiString d = "2024/04/05 06:07:18";
  SessionPasswords plain;
  // This text, "@0?" and the seed number of the making time, is what stands for an empty database
  // password. A password spelled exactly so cannot be told from none and reads back empty.
  plain.password = "@0?" + IntToStr(TDataModule_Code1::SeedNumber(d));
  SessionPasswords out;
  ASSERT_EQ(Decode(Encode(plain, d), out), "");
  EXPECT_EQ(out.password, "");
}

TEST(PasswordBlock, OlderSinglePasswordFormRoundTrips) {
  for (const char* version : {"1.0.0.0", "2.0.0.0"}) {
    for (const AnsiString& d : MakingTimeSpread()) {
      SCOPED_TRACE(std::string(version) + " " + d);
      const AnsiString password = "Old~Form:Pw9";
      AnsiString s = Scrambler().ScrambleText(version, password, d);
      AnsiString pad = Scrambler().MakeScramblePad(version, d);
      SessionPasswords io;
      // The making time decides on which side of the scrambled text the pad stands, so both sides
      // must be built by the same rule the decoder uses.
      io.password = TDataModule_Code1::PadInFront(d) ? pad + s : s + pad;
      io.templateRead = "whatever";  // the Excel lines are not read in this form
      io.outputRead = "is";
      io.outputWrite = "here";
      ASSERT_EQ(DecodeSessionPasswords(Scrambler(), Source(d, version), io), "");
      ExpectSame(io, Passwords(password.c_str(), "", "", ""));
    }
  }
}

// The code names the damaged value, not the line: value 2 gives PDD_300178 in whichever of the
// four lines its part was changed. One bad part is enough to fail the whole block, though the
// other lines are intact, and the empty value 1 is guarded like the rest.
TEST(PasswordBlock, ChangedCharacterOfAPartFailsWithItsValuesCode) {
  const SessionPasswords plain = Passwords("dbpass", "", "outread", "outwrite");
  const char* codes[] = {"PDD_300176", "PDD_300177", "PDD_300178", "PDD_300179"};
  for (const AnsiString& d : {AnsiString("2024/04/05 06:07:10"), AnsiString("2024/04/05 06:07:43")}) {
    const StoredPasswordBlock b = Encode(plain, d);
    for (int r = 0; r < 4; ++r)
      for (int x = 0; x < 4; ++x) {
        PartSpan span = FindPart(b, r, x);
        // The first, a middle and the last character: pad and scrambled text alike.
        for (size_t i : {span.at, span.at + span.length / 2, span.at + span.length - 1}) {
          SCOPED_TRACE(d + " line " + IntToStr(r) + " value " + IntToStr(x) + " at " + IntToStr(static_cast<int>(i)));
          StoredPasswordBlock broken = b;
          ChangeCharacter(broken.lines[static_cast<size_t>(r)], i);
          SessionPasswords out;
          EXPECT_EQ(Decode(broken, out), codes[x]);
          ExpectAllEmpty(out);
        }
      }
  }
}

TEST(PasswordBlock, DamagedHeaderOrLengthFailsInItsLine) {
  const StoredPasswordBlock b = Encode(Passwords("dbpass", "k", "q", "t"), "2024/04/05 06:07:25");
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const int base = 3 + 40 * r;
    auto inLine = [&](const AnsiString& code) {
      // The length and prefix are checked first, so that stoi gets the three digits of a real code
      // and not an empty text.
      if (code.size() != 10 || code.substr(0, 7) != "PDD_300") return false;
      int n = std::stoi(code.substr(7));
      return n >= base && n < base + 40;
    };
    // The first character, one in the middle and the last of the 16-character header.
    for (size_t i : {0u, 7u, 15u}) {
      StoredPasswordBlock broken = b;
      ChangeCharacter(broken.lines[static_cast<size_t>(r)], i);
      SessionPasswords out;
      AnsiString code = Decode(broken, out);
      EXPECT_TRUE(inLine(code)) << code;
      ExpectAllEmpty(out);
    }
    for (const char* what : {"cut", "extra", "empty"}) {
      StoredPasswordBlock broken = b;
      AnsiString& line = broken.lines[static_cast<size_t>(r)];
      if (what[0] == 'c') line.pop_back();
      if (what[0] == 'x') line += line.substr(20, 1);
      if (what[0] == 'e') line.clear();
      SessionPasswords out;
      AnsiString code = Decode(broken, out);
      EXPECT_TRUE(inLine(code)) << what << " " << code;
    }
  }
}

// The place of a line is part of the format, since its shift comes from the offsets of the lines
// before it. A line read in another place is unscrambled under the wrong time.
TEST(PasswordBlock, SwappedLinesFail) {
  for (const AnsiString& d : MakingTimeSpread()) {
    SCOPED_TRACE(d);
    StoredPasswordBlock b = Encode(Passwords("p", "k", "q", "t"), d);
    std::swap(b.lines[1], b.lines[2]);  // KWORD and QWORD
    SessionPasswords out;
    EXPECT_NE(Decode(b, out), "");
    ExpectAllEmpty(out);
  }
}

TEST(PasswordBlock, DamagedMakingTimeFails) {
  const StoredPasswordBlock b = Encode(Passwords("p", "k", "q", "t"), "2024/04/05 06:07:25");
  for (const char* d : {"2024/04/05 06:07:26", "2024/04/05 06:07:2x", "2024/04/05", "", "2024/04/05 06:07:99"}) {
    SCOPED_TRACE(d);
    SessionPasswords out = Stored(b);
    StoredPasswordSource source = Source("2024/04/05 06:07:25");
    // Only the time text changes; the seed number stays that of the good time. The first case is a
    // valid time one second off, so it has to fail by not matching the block, not by its form.
    source.makeDate = d;
    EXPECT_NE(DecodeSessionPasswords(Scrambler(), source, out), "");
    ExpectAllEmpty(out);
  }
}

TEST(PasswordBlock, SchedulerVariantReportsItsOwnCodesAndKeepsNoTrace) {
  StoredPasswordBlock b = Encode(Passwords("p", "k", "q", "t"), "2024/04/05 06:07:25");
  SessionPasswords out = Stored(b);
  AnsiString trace = "untouched";
  // The letter argument becomes the first letter of the codes. On success the return is empty and
  // trace is overwritten with the code of the last step.
  ASSERT_EQ(DecodeSessionPasswords(Scrambler(), Source(b.makeDate), out, 'P', &trace), "");
  EXPECT_EQ(trace, "PDD_300181");

  ChangeCharacter(b.lines[0], FindPart(b, 0, 0).at + 2);
  out = Stored(b);
  EXPECT_EQ(DecodeSessionPasswords(Scrambler(), Source(b.makeDate), out, 'C'), "CDD_300176");
  out = Stored(b);
  // The first line is still damaged here, yet the code is 300001 and not 300176: an empty version
  // is refused before the parts are looked at.
  EXPECT_EQ(DecodeSessionPasswords(Scrambler(), Source(b.makeDate, ""), out, 'C'), "CDD_300001");
}

TEST(PasswordBlock, PasswordsTheBlockCannotHoldAreRefusedBeforeAnything) {
  struct Case {
    const char* what;
    SessionPasswords plain;
    const char* cause;  // UTF-8 text the message holds
  } cases[] = {
      {"42 characters", Passwords("", AnsiString(42, 'a').c_str(), "", ""), "41文字"},
      {"blank", Passwords("pass word", "", "", ""), "使用できない文字"},
      {"double-byte character", Passwords("", "", "", SJ("パス").c_str()), "使用できない文字"},
      {"half-width katakana outside the alphabet", Passwords("", "", "\xB6", ""), "使用できない文字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts how often the writer asks for a making time. It must stay at 0, as the passwords are
    // checked before the first attempt; 42 characters is one over the limit.
    int calls = 0;
    try {
      BuildPasswordBlock(Scrambler(), c.plain, Offsets(), 'P', [&] {
        ++calls;
        return AnsiString("2024/04/05 06:07:25");
      });
      ADD_FAILURE() << "not refused";
    } catch (const ESessionPassword& e) {
      EXPECT_EQ(e.StepCode, "PDE_310001");
      // The message is in code page 932, so the expected cause is converted before the search.
      EXPECT_NE(e.Message.find(qm::rtl::Utf8ToCp932(c.cause)), AnsiString::npos) << qm::rtl::Cp932ToUtf8(e.Message);
      EXPECT_NE(e.Message.find(SJ("確認してください。")), AnsiString::npos);
    }
    EXPECT_EQ(calls, 0);
  }
}

TEST(PasswordBlock, WriterRetriesWithNewMakingTimesAtMostTenTimes) {
  const SessionPasswords plain = Passwords("p", "k", "q", "t");
  // A clock so far ahead that no scrambling step reads back.
  int calls = 0;
  try {
    BuildPasswordBlock(Scrambler(), plain, Offsets(), 'C', [&] {
      ++calls;
      return AnsiString("9990/12/31 23:59:58");
    });
    ADD_FAILURE() << "no failure";
  } catch (const ESessionPassword& e) {
    EXPECT_EQ(e.StepCode, "CDE_310003");
  }
  EXPECT_EQ(calls, 10);

  calls = 0;
  StoredPasswordBlock b = BuildPasswordBlock(Scrambler(), plain, Offsets(), 'P', [&] {
    // The first three calls give the unusable time and the fourth a good one, so the block must
    // carry the fourth time.
    return AnsiString(++calls < 4 ? "9990/12/31 23:59:58" : "2024/04/05 06:07:25");
  });
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(b.makeDate, "2024/04/05 06:07:25");
  SessionPasswords out;
  ASSERT_EQ(Decode(b, out), "");
  ExpectSame(out, plain);
}

TEST(PasswordBlock, NewMakingTimeNeverEndsInNine) {
  for (int i = 0; i < 200; ++i) {
    AnsiString d = NewMakeDate();
    ASSERT_EQ(d.size(), 19u);
    // Index 18 is the last digit of the seconds, the 5 in "2024/04/05 06:07:25".
    ASSERT_NE(d[18], '9');
    ASSERT_NO_THROW(TDataModule_Code1::SeedNumber(d));
  }
  SessionPasswords out;
  StoredPasswordBlock b = BuildPasswordBlock(Scrambler(), Passwords("now", "", "", ""), Offsets());
  ASSERT_EQ(Decode(b, out), "");
  EXPECT_EQ(out.password, "now");
}

TEST(PasswordBlock, SavesAtOtherTimesStoreOtherTexts) {
  const SessionPasswords plain = Passwords("p", "k", "q", "t");
  // The times differ by one minute and have the same seconds, and still every line must differ.
  StoredPasswordBlock a = Encode(plain, "2024/04/05 06:07:25");
  StoredPasswordBlock b = Encode(plain, "2024/04/05 06:08:25");
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(a.lines[i], b.lines[i]);
  SessionPasswords out;
  ASSERT_EQ(Decode(b, out), "");
  ExpectSame(out, plain);
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name.
class PasswordBlockKey : public PrivateRegistry {};

TEST_F(PasswordBlockKey, SiteKeyRoundTripsAndIsNotReadWithTheDefault) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quarrymind", true));
    reg.WriteString("PasswordKey", "our site key");
  }
  // The key must be in the registry before this object is constructed.
  const TDataModule_Code1 site;  // as made at start-up
  const SessionPasswords plain = Passwords("dbpass", "k", "q", "t");
  for (const AnsiString& d : MakingTimeSpread()) {
    SCOPED_TRACE(d);
    StoredPasswordBlock b = Encode(plain, d, site);
    SessionPasswords out;
    ASSERT_EQ(Decode(b, out, site), "");
    ExpectSame(out, plain);
    // out still holds the plain values of the good decoding, so the check after this shows that a
    // failure leaves none of them behind.
    EXPECT_NE(Decode(b, out, Scrambler()), "");
    ExpectAllEmpty(out);
  }
}

TEST(PasswordBlock, FormatVersionOfFileVersions) {
  struct {
    const char* file;
    const char* format;
  } cases[] = {{"1.0.0.0", "1.0.0.0"}, {"1.1.0.0", "1.0.0.0"}, {"1.2.0.0", "1.0.0.0"}, {"2.0.0.0", "2.0.0.0"},
               {"2.1.0.0", "2.1.0.0"}, {"2.2.0.0", "2.1.0.0"}, {"1.3.0.0", ""},        {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(PasswordFormatVersion(c.file), c.format) << c.file;
  // Raising the program version without a matching entry in the version table fails here.
  EXPECT_EQ(PasswordFormatVersion(kProgramVersion), kBlockFormatVersion);
}
