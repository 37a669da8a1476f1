/*
 * Wraps a zip package into a password-protected compound file and opens such files again.
 * EncryptPackage has EncryptAgile make the two encrypted streams and adds the fixed DataSpaces
 * streams, built here field by field in little-endian order, that describe the transform.
 * DecryptPackage goes the other way: it checks the signature and the two streams, reads the
 * version from EncryptionInfo and hands over to DecryptAgile or DecryptStandard.
 */
#include "platform/spreadsheet/crypto/SheetCrypto.h"

#include <cstring>

#include "platform/spreadsheet/crypto/CompoundFile.h"
#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/Encryption.h"

namespace qm::sheetcrypto {

using namespace detail;

namespace {

// Two literals because a hex escape takes in as many hex digits as follow: in one literal the D
// and a of DataSpaces would join the escape. The P of Primary further down is no hex digit, so
// that name needs no split.
const std::u16string kDataSpaces = u"\x0006"
                                   u"DataSpaces";

// A length-prefixed UTF-16 text padded to 4 bytes.
void PutText(std::string& s, std::u16string_view text) {
  // The length counts bytes without the padding: 25 characters give 50, then two zero bytes follow
  // to reach a multiple of 4.
  PutLE32(s, static_cast<uint32_t>(text.size() * 2));
  for (char16_t c : text) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  if (text.size() % 2) s.append(2, '\0');
}

void PutVersions(std::string& s) {
  for (int i = 0; i < 3; ++i) PutLE32(s, 1);  // reader, updater, writer: 1.0
}

std::string VersionStream() {
  std::string s;
  PutText(s, u"Microsoft.Container.DataSpaces");
  PutVersions(s);
  return s;
}

std::string DataSpaceMapStream() {
  std::string entry;
  PutLE32(entry, 1);  // reference components
  PutLE32(entry, 0);  // a stream
  PutText(entry, u"EncryptedPackage");
  PutText(entry, u"StrongEncryptionDataSpace");
  std::string s;
  PutLE32(s, 8);  // header length
  PutLE32(s, 1);  // entries
  // The entry length counts its own four bytes: 100 bytes of entry are stored as 104.
  PutLE32(s, static_cast<uint32_t>(entry.size() + 4));
  return s + entry;
}

std::string DataSpaceDefinitionStream() {
  std::string s;
  PutLE32(s, 8);  // header length
  PutLE32(s, 1);  // transforms
  PutText(s, u"StrongEncryptionTransform");
  return s;
}

std::string PrimaryTransformStream() {
  std::string s;
  PutLE32(s, 0);  // transform length, set below
  PutLE32(s, 1);  // password-based transform
  PutText(s, u"{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}");
  std::string length;
  // Taken before the transform name is added, because this length covers only the fields up to the
  // ID: 4 + 4 + 4 + 76.
  PutLE32(length, static_cast<uint32_t>(s.size()));  // the header so far: 88 bytes
  s.replace(0, 4, length);
  PutText(s, u"Microsoft.Container.EncryptionTransform");
  PutVersions(s);
  PutLE32(s, 0);  // encryption name: empty
  PutLE32(s, 0);  // block size
  PutLE32(s, 0);  // cipher mode
  PutLE32(s, 4);  // reserved
  return s;
}

}  // namespace

std::string EncryptPackage(const std::string& zipBytes, const std::u16string& password) {
  if (password.empty()) throw std::invalid_argument("EncryptPackage: an empty password means no encryption");
  const EncryptedStreams enc = EncryptAgile(zipBytes, password);
  const std::string version = VersionStream(), map = DataSpaceMapStream();
  const std::string definition = DataSpaceDefinitionStream(), primary = PrimaryTransformStream();
  return WriteCompoundFile({
      {{u"EncryptionInfo"}, enc.info},
      {{u"EncryptedPackage"}, enc.package},
      {{kDataSpaces, u"Version"}, version},
      {{kDataSpaces, u"DataSpaceMap"}, map},
      {{kDataSpaces, u"DataSpaceInfo", u"StrongEncryptionDataSpace"}, definition},
      {{kDataSpaces, u"TransformInfo", u"StrongEncryptionTransform", u"\x0006Primary"}, primary},
  });
}

// Looks at the signature alone, so an old binary workbook passes too; DecryptPackage tells them
// apart by the streams.
bool IsEncryptedPackage(const std::string& fileBytes) {
  static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  return fileBytes.size() >= 8 && std::memcmp(fileBytes.data(), kSignature, 8) == 0;
}

std::string DecryptPackage(const std::string& fileBytes, const std::u16string& password) {
  if (!IsEncryptedPackage(fileBytes))
    throw SheetCryptoError(SheetCryptoError::Unsupported, "not an encrypted workbook");
  const CompoundFileReader cf(fileBytes);
  if (!cf.Has({u"EncryptionInfo"}) || !cf.Has({u"EncryptedPackage"}))
    throw SheetCryptoError(SheetCryptoError::Unsupported, "a compound file that holds no encrypted workbook (a binary .xls?)");
  const std::string info = cf.Read({u"EncryptionInfo"});
  // Both the version and the flags read below lie in these first 8 bytes.
  if (info.size() < 8) throw SheetCryptoError(SheetCryptoError::Corrupt, "damaged encrypted workbook: short EncryptionInfo");
  const auto* p = reinterpret_cast<const unsigned char*>(info.data());
  // Bytes 04 00 02 00 read as version 4.2, which goes to DecryptStandard; 04 00 04 00 is agile.
  const uint16_t major = static_cast<uint16_t>(p[0] | p[1] << 8), minor = static_cast<uint16_t>(p[2] | p[3] << 8);
  if (major == 4 && minor == 4) {
    if (LE32(p + 4) != 0x40) throw SheetCryptoError(SheetCryptoError::Corrupt, "damaged encrypted workbook: bad agile flags");
    return DecryptAgile(info, cf.Read({u"EncryptedPackage"}), password);
  }
  if ((major == 2 || major == 3 || major == 4) && minor == 2)
    return DecryptStandard(info, cf.Read({u"EncryptedPackage"}), password);
  throw SheetCryptoError(SheetCryptoError::Unsupported,
                         "unsupported workbook encryption: version " + std::to_string(major) + "." + std::to_string(minor));
}

}  // namespace qm::sheetcrypto
