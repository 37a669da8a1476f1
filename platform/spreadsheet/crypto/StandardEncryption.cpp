// ECMA-376 standard encryption (binary EncryptionInfo, AES-ECB, SHA-1 key): read only.
#include <cstring>

#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/Encryption.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

namespace qm::sheetcrypto::detail {

namespace {

constexpr uint32_t kCryptoApiFlag = 0x04;
constexpr uint32_t kExternalFlag = 0x10;
constexpr uint32_t kAesFlag = 0x20;
constexpr uint32_t kSpinCount = 50000;

[[noreturn]] void Corrupt(const std::string& what) {
  throw SheetCryptoError(SheetCryptoError::Corrupt, "damaged encrypted workbook: " + what);
}
[[noreturn]] void Unsupported(const std::string& what) {
  throw SheetCryptoError(SheetCryptoError::Unsupported, "unsupported workbook encryption: " + what);
}

}  // namespace

// Reads the header, derives the key from password and salt, proves the key on the verifier and
// only then decrypts the package. A damaged or unsupported header is therefore reported before a
// wrong password.
std::string DecryptStandard(std::string_view info, std::string_view package, const std::u16string& password) {
  const auto* p = reinterpret_cast<const unsigned char*>(info.data());
  if (info.size() < 12) Corrupt("short EncryptionInfo");
  const uint32_t flags = LE32(p + 4);
  const uint32_t headerSize = LE32(p + 8);
  // The size test above keeps info.size() - 12 from wrapping below zero, and 32 bytes cover the
  // header fields read below.
  if (headerSize < 32 || headerSize > info.size() - 12) Corrupt("bad header size");
  if (flags & kExternalFlag) Unsupported("an external key provider");
  if (!(flags & kCryptoApiFlag) || !(flags & kAesFlag)) Unsupported("RC4");
  const unsigned char* h = p + 12;
  const uint32_t algId = LE32(h + 8), algIdHash = LE32(h + 12), keyBits = LE32(h + 16);
  size_t keyBytes = 0;
  switch (algId) {
    case 0:  // the flags name the cipher: AES-128
    case 0x660E: keyBytes = 16; break;
    case 0x660F: keyBytes = 24; break;
    case 0x6610: keyBytes = 32; break;
    default: Unsupported("a cipher other than AES");
  }
  // Zero means not stated; otherwise the bits must agree, as 128 does with 16 bytes.
  if (keyBits != 0 && keyBits != keyBytes * 8) Corrupt("key size does not match the cipher");
  if (algIdHash != 0 && algIdHash != 0x8004) Unsupported("a hash other than SHA-1");

  // Verifier: salt size, salt, encrypted verifier, hash size, encrypted hash.
  const size_t v = 12 + headerSize;
  // Offsets from v: salt at 4, verifier at 20, hash size at 36, hash at 40, 72 bytes in all.
  if (info.size() < v + 4 + 16 + 16 + 4 + 32) Corrupt("short verifier");
  if (LE32(p + v) != 16) Corrupt("bad salt size");
  const std::string_view salt = info.substr(v + 4, 16);
  const std::string_view encVerifier = info.substr(v + 20, 16);
  if (LE32(p + v + 36) != 20) Corrupt("bad verifier hash size");
  // SHA-1 gives 20 bytes, but AES works in blocks of 16, so the encrypted hash takes 32.
  const std::string_view encVerifierHash = info.substr(v + 40, 32);

  const MdHolder sha1("SHA1");
  if (!sha1.get()) throw std::runtime_error("libcrypto: SHA-1 unavailable");
  // Declared outside the block so the key outlives it, while the spun hash and the buffers are
  // wiped at its closing brace.
  SecretBytes key;
  {
    SecretBytes pw = PasswordBytes(password);
    const SecretBytes spun = SpinPassword(sha1.get(), salt, pw, kSpinCount, true);
    pw.Wipe();
    const SecretBytes final = Digest(sha1.get(), {spun.view(), std::string_view("\0\0\0\0", 4)});
    SecretBytes buf1(64), buf2(64);
    for (size_t i = 0; i < 64; ++i) {
      // The 20-byte hash is XORed over the start of 64 bytes; the other 44 stay plain 0x36 or
      // 0x5C.
      const unsigned char f = i < final.size() ? final.data()[i] : 0;
      buf1.data()[i] = 0x36 ^ f;
      buf2.data()[i] = 0x5C ^ f;
    }
    const SecretBytes x1 = Digest(sha1.get(), {buf1.view()});
    const SecretBytes x2 = Digest(sha1.get(), {buf2.view()});
    key = SecretBytes(keyBytes);
    // AES-256 takes all 20 bytes of x1 and the first 12 of x2; a 16-byte key comes from x1 alone.
    for (size_t i = 0; i < keyBytes; ++i) key.data()[i] = i < 20 ? x1.data()[i] : x2.data()[i - 20];
  }
  const SecretBytes verifier = AesSecret(false, key.view(), {}, encVerifier);
  const SecretBytes verifierHash = AesSecret(false, key.view(), {}, encVerifierHash);
  const SecretBytes expected = Digest(sha1.get(), {verifier.view()});
  if (!SameBytes(expected.view(), verifierHash.view().substr(0, 20)))
    throw SheetCryptoError(SheetCryptoError::WrongPassword, "the workbook password is wrong");

  if (package.size() < 8) Corrupt("short EncryptedPackage");
  const uint64_t size = LE64(reinterpret_cast<const unsigned char*>(package.data()));
  const uint64_t padded = (size + 15) / 16 * 16;
  // The first 8 bytes hold the plain size: for 20, 32 bytes are decrypted and cut back to 20
  // below. A huge size could make size + 15 wrap to a small padded value, so size is tested by
  // itself too.
  if (size > package.size() - 8 || padded > package.size() - 8) Corrupt("package size beyond its stream");
  std::string zip(padded, '\0');
  Aes(false, key.view(), {}, reinterpret_cast<const unsigned char*>(package.data()) + 8, padded,
      reinterpret_cast<unsigned char*>(zip.data()));
  zip.resize(size);
  return zip;
}

}  // namespace qm::sheetcrypto::detail
