/*
 * Checks password encryption of workbook packages by encrypting generated bytes and decrypting
 * them again, then by damaging files and giving wrong passwords to see which error kind comes
 * back. The tamper tests encrypt once, locate a byte of the package stream through the compound
 * file's directory, flip a bit there and decrypt the result. The last test hands files to an
 * independent Python tool, so that a mistake shared by both directions here would still show.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "crypto_support.h"
#include "platform/spreadsheet/crypto/CompoundFile.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

using namespace qm::sheetcrypto;
using namespace cryptotest;

namespace {

// Repeatable bytes without a short cycle. i * 131 alone would repeat every 256 bytes; i / 7 shifts
// each repeat, so neighbouring 4096-byte segments differ and a swapped or repeated one is noticed.
// Byte 7 is (917 + 1) & 0xFF = 150.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return s;
}

// ADD_FAILURE does not leave the function, so a value must still be returned. A caller expecting
// Unsupported would match it, but the test has already been marked as failed. Exceptions of other
// types pass through.
SheetCryptoError::Kind KindOfDecrypt(const std::string& file, const std::u16string& password) {
  try {
    DecryptPackage(file, password);
  } catch (const SheetCryptoError& e) {
    return e.kind;
  }
  ADD_FAILURE() << "decryption succeeded";
  return SheetCryptoError::Unsupported;
}

// Offset in the file of byte `at` of the EncryptedPackage stream (ours: one run of sectors).
size_t PackageOffset(const std::string& file, size_t at) {
  qm::sheetcrypto::detail::CompoundFileReader cf(file);
  // Sector 0 follows the 512-byte header, hence the + 1: a stream starting at sector 3 has its
  // byte 8 at 4 * 512 + 8 = 2056. This holds only for streams in ordinary sectors, since a start
  // in the mini stream counts smaller units, so callers need a package large enough to stay out of
  // it.
  for (const auto& e : cf.Entries())
    if (e.name == u"EncryptedPackage") return (e.start + 1) * 512 + at;
  ADD_FAILURE() << "no EncryptedPackage";
  return 0;
}

}  // namespace

TEST(AgileEncryption, RoundTripsPackagesOfEverySegmentShape) {
  struct Case {
    // 8193 bytes are two full 4096-byte segments and one byte more; 70000 are 17 full segments and
    // 368 bytes.
    size_t size;
    std::u16string password;
  } cases[] = {
      {1, u"pw"},
      {4095, u"\u96c6\u8a08\u8868"},  // Japanese password; the stream stays in the mini stream
      {4096, u"P@ss word"},           // exactly one segment
      {4097 + 4096, u"x"},            // a partial third segment
      {70000, std::u16string(255, u'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string zip = Pattern(c.size);
    const std::string file = EncryptPackage(zip, c.password);
    EXPECT_TRUE(IsEncryptedPackage(file));
    // Equality covers the length too, so the padding added for encryption must be cut off again.
    EXPECT_EQ(DecryptPackage(file, c.password), zip);
  }
}

TEST(AgileEncryption, FreshKeysAndSaltsEveryTime) {
  const std::string zip = Pattern(5000);
  // Because output differs on each call, no test can compare it with fixed bytes, and an offset
  // must be used on the very file it was computed from.
  EXPECT_NE(EncryptPackage(zip, u"pw"), EncryptPackage(zip, u"pw"));
}

TEST(AgileEncryption, RefusesWrongAndMissingPasswordsWithoutNamingThem) {
  const std::string file = EncryptPackage(Pattern(6000), u"secret-pw");
  // A change of case, a trailing space and an empty password must all count as wrong, so passwords
  // are neither folded nor trimmed.
  for (const std::u16string& pw : {std::u16string(u"secret-PW"), std::u16string(u"secret-pw "), std::u16string()}) {
    try {
      DecryptPackage(file, pw);
      ADD_FAILURE() << "decrypted with a wrong password";
    } catch (const SheetCryptoError& e) {
      EXPECT_EQ(e.kind, SheetCryptoError::WrongPassword);
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
  // Encrypting with an empty password is a caller's error and throws invalid_argument, whereas
  // decrypting with one reports WrongPassword.
  EXPECT_THROW(EncryptPackage("PK", u""), std::invalid_argument);
}

// A changed byte anywhere in the package stream, even in the padding that the zip never
// sees, fails the integrity check.
TEST(AgileEncryption, TamperedPackageFailsTheIntegrityCheck) {
  const std::string zip = Pattern(5000);  // padded to 5008: 8 bytes no reader looks at
  const std::string file = EncryptPackage(zip, u"pw");
  // The stream starts with an 8-byte length, then the ciphertext. Offset 0 turns the length 5000
  // into 5001, which still fits the 5008 bytes; 108 lies in the first segment; 5015 is the last
  // byte of padding.
  for (size_t at : {size_t(0), size_t(8 + 100), size_t(8 + 5007)}) {
    SCOPED_TRACE(at);
    std::string bad = file;
    bad[PackageOffset(file, at)] ^= 0x01;
    EXPECT_EQ(KindOfDecrypt(bad, u"pw"), SheetCryptoError::Corrupt);
  }
}

TEST(AgileEncryption, NotAnEncryptedWorkbook) {
  EXPECT_FALSE(IsEncryptedPackage("PK\x03\x04"));
  EXPECT_EQ(KindOfDecrypt("PK\x03\x04 plain zip", u"pw"), SheetCryptoError::Unsupported);
  // A compound file without the encryption streams, such as a binary workbook.
  const std::string xls = qm::sheetcrypto::detail::WriteCompoundFile({{{u"Workbook"}, "BOF"}});
  // True here means only that the file is a compound file, so DecryptPackage can still refuse it
  // as Unsupported.
  EXPECT_TRUE(IsEncryptedPackage(xls));
  EXPECT_EQ(KindOfDecrypt(xls, u"pw"), SheetCryptoError::Unsupported);
}

// msoffcrypto-tool decrypts our files with its integrity check and refuses a tampered one.
TEST(AgileEncryption, MsoffcryptoDecryptsWithItsIntegrityCheck) {
  const std::string dir = MakeTempDir();
  const std::string zip = MakeXlsx(dir);
  ASSERT_FALSE(zip.empty());
  const std::u16string jp = u"\u5e33\u7968pw";  // "帳票pw"
  WriteFile(dir + "/ascii.bin", EncryptPackage(zip, u"pw"));
  WriteFile(dir + "/japanese.bin", EncryptPackage(zip, jp));
  // An empty zip (its end record only): the package stream goes to the mini stream.
  const std::string small = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  WriteFile(dir + "/small.bin", EncryptPackage(small, u"pw"));
  std::string tampered = EncryptPackage(zip, u"pw");
  // The 8 skips the length field, so the flipped bit lands in the middle of the encrypted data.
  tampered[PackageOffset(tampered, 8 + zip.size() / 2)] ^= 0x40;
  WriteFile(dir + "/tampered.bin", tampered);
  // Only the tampered file is decrypted inside a try. An error on one of the others ends the
  // script with a nonzero status, while the refusal is printed and leaves the status at 0.
  WriteFile(dir + "/check.py",
            "import sys, msoffcrypto\n"
            "def dec(src, pw, dst):\n"
            "    with open(src, 'rb') as f:\n"
            "        o = msoffcrypto.OfficeFile(f)\n"
            "        o.load_key(password=pw)\n"
            "        with open(dst, 'wb') as out:\n"
            "            o.decrypt(out, verify_integrity=True)\n"
            "d = sys.argv[1]\n"
            "dec(d + '/ascii.bin', 'pw', d + '/ascii.xlsx')\n"
            "dec(d + '/japanese.bin', '\\u5e33\\u7968pw', d + '/japanese.xlsx')\n"
            "dec(d + '/small.bin', 'pw', d + '/small.out')\n"
            "try:\n"
            "    dec(d + '/tampered.bin', 'pw', d + '/tampered.xlsx')\n"
            "    print('tampered file accepted')\n"
            "except Exception as e:\n"
            "    print('tampered refused:', type(e).__name__)\n"
            "import openpyxl\n"
            "ws = openpyxl.load_workbook(d + '/japanese.xlsx')['Data']\n"
            "print('cells', ws['A1'].value, ws['B1'].value)\n");
  const RunResult r = RunCommand(std::string(Python()) + " " + dir + "/check.py " + dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("tampered refused"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("cells hello 42"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(dir + "/ascii.xlsx"), zip);
  EXPECT_EQ(ReadFile(dir + "/japanese.xlsx"), zip);
  EXPECT_EQ(ReadFile(dir + "/small.out"), small);
  std::filesystem::remove_all(dir);
}
