// ECMA-376 agile encryption with a password key encryptor.
#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/Encryption.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

namespace qm::sheetcrypto::detail {

namespace {

// Block keys of the key derivation and of the integrity IVs.
const char kVerifierInputBlock[] = "\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79";
const char kVerifierHashBlock[] = "\xd7\xaa\x0f\x6d\x30\x61\x34\x4e";
const char kKeyValueBlock[] = "\x14\x6e\x0b\xe7\xab\xac\xd0\xd6";
const char kHmacKeyBlock[] = "\x5f\xb2\xad\x01\x0c\xb9\xe1\xf6";
const char kHmacValueBlock[] = "\xa0\x67\x7f\x02\xb2\x2c\x84\x33";

// Used for new files and written into them. Reading takes the count from the file, so changing
// this does not shut out workbooks saved before.
constexpr uint32_t kSpinCount = 100000;
constexpr uint32_t kMaxSpinCount = 10000000;  // the format's upper bound
// A multiple of kBlock, so segments end on block boundaries. The IVs depend on where segments
// start, so reader and writer must share this value.
constexpr size_t kSegment = 4096;
constexpr size_t kBlock = 16;
const char kPasswordUri[] = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// The array type admits only literals of eight bytes plus the terminating zero, which the view
// leaves out.
std::string_view Block(const char (&b)[9]) { return {b, 8}; }

// Corrupt is for files that break the format, Unsupported for those that use something this reader
// does not do. Neither returns, so the code after a check can rely on it.
[[noreturn]] void Corrupt(const std::string& what) {
  throw SheetCryptoError(SheetCryptoError::Corrupt, "damaged encrypted workbook: " + what);
}
[[noreturn]] void Unsupported(const std::string& what) {
  throw SheetCryptoError(SheetCryptoError::Unsupported, "unsupported workbook encryption: " + what);
}

std::string LE32String(uint32_t v) {
  std::string s;
  PutLE32(s, v);
  return s;
}

// key = H(spun password hash + block key), cut or padded to the key length.
SecretBytes BlockKey(const EVP_MD* md, const SecretBytes& spun, std::string_view block, size_t keyBytes) {
  // The block makes different keys out of one spun hash. SHA-512 gives 64 bytes, of which AES-256
  // takes 32; SHA1 gives 20, which must be padded for a key of 24 or 32.
  const SecretBytes h = Digest(md, {spun.view(), block});
  return FitTo(h.view(), keyBytes);
}

// IV = H(keyData salt + block), cut or padded to the block size.
SecretBytes DerivedIv(const EVP_MD* md, std::string_view salt, std::string_view block) {
  const SecretBytes h = Digest(md, {salt, block});
  return FitTo(h.view(), kBlock);
}

// The package in 4096-byte segments, each with IV = H(keyData salt + LE32(index)).
void CryptSegments(bool encrypt, const EVP_MD* md, std::string_view key, std::string_view salt,
                   const unsigned char* in, size_t n, unsigned char* out) {
  // A new CBC chain starts with each segment. For n = 10000 they are 4096, 4096 and 1808 bytes
  // long with indexes 0, 1 and 2. n has to be a multiple of 16, which both callers reach by
  // rounding up; EncryptAgile passes the same buffer as in and out.
  for (size_t off = 0, index = 0; off < n; off += kSegment, ++index) {
    const SecretBytes iv = DerivedIv(md, salt, LE32String(static_cast<uint32_t>(index)));
    Aes(encrypt, key, iv.view(), in + off, std::min(kSegment, n - off), out + off);
  }
}

// ---- parsing EncryptionInfo ----

std::string_view LocalName(const char* name) {
  // The prefix is the writer's choice, so "p:encryptedKey" and "encryptedKey" count as the same
  // name. The namespace is not compared.
  std::string_view s(name);
  const size_t colon = s.find(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Gives the first match, or a null node. pugixml lets a null node be searched like an empty one,
// so DecryptAgile can chain these calls and test only the result.
pugi::xml_node Child(pugi::xml_node parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

std::string Binary(pugi::xml_node n, const char* attribute) {
  pugi::xml_attribute a = n.attribute(attribute);
  std::string out;
  if (!a || !Base64Decode(a.value(), out)) Corrupt(std::string("bad ") + attribute);
  return out;
}

// Accepts plain digits up to 100000000. Testing x before it is multiplied keeps it far from
// overflow; the test after the loop is for the last digit, where "100000001" first passes the
// limit.
unsigned Number(pugi::xml_node n, const char* attribute) {
  const char* v = n.attribute(attribute).value();
  if (!*v) Corrupt(std::string("missing ") + attribute);
  unsigned long long x = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9' || x > 100000000ULL) Corrupt(std::string("bad ") + attribute);
    x = x * 10 + unsigned(*p - '0');
  }
  if (x > 100000000ULL) Corrupt(std::string("bad ") + attribute);
  return static_cast<unsigned>(x);
}

// The cipher and hash of keyData or of a password key encryptor.
struct CipherParams {
  std::unique_ptr<MdHolder> md;
  size_t hashSize = 0;
  size_t keyBytes = 0;
  std::string salt;
};

// Checks one set of parameters so that later code can count on a key of 16, 24 or 32 bytes, a hash
// libcrypto has and a salt that is not empty. keyData and the password encryptor each bring their
// own set, and the two may differ.
CipherParams ReadParams(pugi::xml_node n) {
  CipherParams p;
  if (std::strcmp(n.attribute("cipherAlgorithm").value(), "AES") != 0) Unsupported("a cipher other than AES");
  if (std::strcmp(n.attribute("cipherChaining").value(), "ChainingModeCBC") != 0) Unsupported("a chaining mode other than CBC");
  const unsigned keyBits = Number(n, "keyBits");
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) Unsupported("an AES key length of " + std::to_string(keyBits) + " bits");
  if (Number(n, "blockSize") != kBlock) Corrupt("bad blockSize");
  p.keyBytes = keyBits / 8;
  const std::string alg = n.attribute("hashAlgorithm").value();
  // One of four fixed names goes to the library, not the file's text, and the message quotes at
  // most 20 characters of an unknown name.
  const char* name = alg == "SHA1" ? "SHA1" : alg == "SHA256" ? "SHA256" : alg == "SHA384" ? "SHA384" : alg == "SHA512" ? "SHA512" : nullptr;
  if (!name) Unsupported("the hash algorithm " + alg.substr(0, 20));
  p.md = std::make_unique<MdHolder>(name);
  if (!p.md->get()) Unsupported("the hash algorithm " + alg);
  p.hashSize = p.md->size();
  // The size comes from the digest itself; the file's figure only has to agree with it.
  if (Number(n, "hashSize") != p.hashSize) Corrupt("bad hashSize");
  p.salt = Binary(n, "saltValue");
  if (p.salt.empty() || p.salt.size() != Number(n, "saltSize")) Corrupt("bad saltSize");
  return p;
}

std::string EncryptionInfoXml(std::string_view kdSalt, std::string_view encHmacKey, std::string_view encHmacValue,
                              std::string_view pwSalt, std::string_view encVerifierInput,
                              std::string_view encVerifierHash, std::string_view encKeyValue) {
  // Serves both keyData and encryptedKey, and must match what EncryptAgile does: 16-byte salts,
  // 32-byte keys, SHA-512. DecryptAgile picks its algorithms from these attributes, so a mismatch
  // makes a file that cannot be opened.
  const std::string cipher =
      "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
      "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" ";
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  x += "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
       "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
       "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">";
  // Base64 text and digits hold no character that XML needs escaped.
  x += "<keyData " + cipher + "saltValue=\"" + Base64Encode(kdSalt) + "\"/>";
  x += "<dataIntegrity encryptedHmacKey=\"" + Base64Encode(encHmacKey) + "\" encryptedHmacValue=\"" +
       Base64Encode(encHmacValue) + "\"/>";
  x += "<keyEncryptors><keyEncryptor uri=\"" + std::string(kPasswordUri) + "\">";
  x += "<p:encryptedKey spinCount=\"" + std::to_string(kSpinCount) + "\" " + cipher + "saltValue=\"" +
       Base64Encode(pwSalt) + "\" encryptedVerifierHashInput=\"" + Base64Encode(encVerifierInput) +
       "\" encryptedVerifierHashValue=\"" + Base64Encode(encVerifierHash) + "\" encryptedKeyValue=\"" +
       Base64Encode(encKeyValue) + "\"/>";
  x += "</keyEncryptor></keyEncryptors></encryption>";
  return x;
}

}  // namespace

// Works in two layers: a random key encrypts the package, and keys derived from the password
// encrypt that random key and a verifier. The result is the two streams DecryptAgile takes, info
// with the parameters and package with the data.
EncryptedStreams EncryptAgile(std::string_view zip, const std::u16string& password) {
  const MdHolder sha512("SHA512");
  if (!sha512.get()) throw std::runtime_error("libcrypto: SHA-512 unavailable");
  const SecretBytes kdSalt = RandomBytes(16), pwSalt = RandomBytes(16);
  // The sizes fit the algorithms: 32 bytes for AES-256, 64 for an HMAC key as long as a SHA-512
  // hash. All are whole AES blocks, so they need no padding.
  const SecretBytes secretKey = RandomBytes(32), verifier = RandomBytes(16), hmacKey = RandomBytes(64);

  std::string encVerifierInput, encVerifierHash, encKeyValue;
  {
    SecretBytes pw = PasswordBytes(password);
    // The slow step runs once, and the three keys below come from its result. The password bytes
    // are wiped as soon as it is done.
    const SecretBytes spun = SpinPassword(sha512.get(), pwSalt.view(), pw, kSpinCount, true);
    pw.Wipe();
    // Storing the verifier and its hash, both encrypted, lets a reader tell a wrong password from
    // a damaged file.
    const SecretBytes verifierHash = Digest(sha512.get(), {verifier.view()});
    encVerifierInput = AesString(true, BlockKey(sha512.get(), spun, Block(kVerifierInputBlock), 32).view(),
                                 pwSalt.view(), verifier.view());
    encVerifierHash = AesString(true, BlockKey(sha512.get(), spun, Block(kVerifierHashBlock), 32).view(),
                                pwSalt.view(), verifierHash.view());
    encKeyValue = AesString(true, BlockKey(sha512.get(), spun, Block(kKeyValueBlock), 32).view(), pwSalt.view(),
                            secretKey.view());
  }

  EncryptedStreams out;
  // Rounds up to whole blocks: 100 bytes become 112, and 0 stays 0. The extra bytes are zeros from
  // the assign below.
  const size_t padded = (zip.size() + kBlock - 1) / kBlock * kBlock;
  out.package.assign(8 + padded, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.package.data());
  const uint64_t size = zip.size();
  // The true size goes in front, little-endian and unencrypted, so that DecryptAgile can cut the
  // padding off again.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(size >> (8 * i));
  if (!zip.empty()) std::memcpy(p + 8, zip.data(), zip.size());
  CryptSegments(true, sha512.get(), secretKey.view(), kdSalt.view(), p + 8, padded, p + 8);

  // Must follow the encryption, since the HMAC covers the package as stored, size prefix included.
  const SecretBytes hmac = Hmac(sha512.get(), hmacKey.view(), out.package);
  const std::string encHmacKey = AesString(true, secretKey.view(),
                                           DerivedIv(sha512.get(), kdSalt.view(), Block(kHmacKeyBlock)).view(), hmacKey.view());
  const std::string encHmacValue = AesString(true, secretKey.view(),
                                             DerivedIv(sha512.get(), kdSalt.view(), Block(kHmacValueBlock)).view(), hmac.view());

  const std::string xml = EncryptionInfoXml(kdSalt.view(), encHmacKey, encHmacValue, pwSalt.view(), encVerifierInput,
                                            encVerifierHash, encKeyValue);
  // The length is given because the header contains zero bytes, at which a plain C string would
  // end. DecryptAgile skips these 8 bytes before parsing.
  out.info = std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml;
  return out;
}

// Undoes EncryptAgile, also for other key lengths, hashes and salts that ReadParams accepts. The
// order is fixed: check the structure, check the password, unwrap the package key, check the HMAC,
// and only then decrypt.
std::string DecryptAgile(std::string_view info, std::string_view package, const std::u16string& password) {
  if (info.size() < 8) Corrupt("short EncryptionInfo");
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(info.data() + 8, info.size() - 8, pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) Corrupt("EncryptionInfo is not XML");
  const pugi::xml_node enc = Child(doc, "encryption");
  const pugi::xml_node keyDataNode = Child(enc, "keyData");
  const pugi::xml_node integrity = Child(enc, "dataIntegrity");
  if (!keyDataNode) Corrupt("no keyData");
  pugi::xml_node encryptedKey;
  // Encryptors with another uri are passed over; if several match, the last one counts.
  for (pugi::xml_node k = Child(enc, "keyEncryptors").first_child(); k; k = k.next_sibling())
    if (LocalName(k.name()) == "keyEncryptor" && std::strcmp(k.attribute("uri").value(), kPasswordUri) == 0)
      encryptedKey = Child(k, "encryptedKey");
  if (!encryptedKey) Unsupported("no password key encryptor (certificate only)");
  // Without the integrity check a tampered file would go unnoticed: refuse it.
  if (!integrity) Corrupt("no integrity check");

  const CipherParams keyData = ReadParams(keyDataNode);
  const CipherParams pwParams = ReadParams(encryptedKey);
  const unsigned spinCount = Number(encryptedKey, "spinCount");
  // The count comes from the file and sets how long SpinPassword runs, so it is bounded before
  // use.
  if (spinCount > kMaxSpinCount) Corrupt("bad spinCount");
  const std::string encVerifierInput = Binary(encryptedKey, "encryptedVerifierHashInput");
  const std::string encVerifierHash = Binary(encryptedKey, "encryptedVerifierHashValue");
  const std::string encKeyValue = Binary(encryptedKey, "encryptedKeyValue");
  const std::string encHmacKey = Binary(integrity, "encryptedHmacKey");
  const std::string encHmacValue = Binary(integrity, "encryptedHmacValue");
  // AES needs whole blocks, and the minimum lengths cover the cuts made below. A 20-byte SHA1
  // hash, for one, needs at least 32 encrypted bytes.
  auto wholeBlocks = [](const std::string& s, size_t atLeast) { return s.size() % kBlock == 0 && s.size() >= atLeast; };
  if (!wholeBlocks(encVerifierInput, pwParams.salt.size()) || !wholeBlocks(encVerifierHash, pwParams.hashSize) ||
      !wholeBlocks(encKeyValue, keyData.keyBytes) || !wholeBlocks(encHmacKey, keyData.hashSize) ||
      !wholeBlocks(encHmacValue, keyData.hashSize))
    Corrupt("encrypted values of bad lengths");

  SecretBytes secretKey;
  {
    SecretBytes pw = PasswordBytes(password);
    const SecretBytes spun = SpinPassword(pwParams.md->get(), pwParams.salt, pw, spinCount, true);
    pw.Wipe();
    // A file's salt may have another length than the 16 bytes an IV needs.
    const SecretBytes iv = FitTo(pwParams.salt, kBlock);
    const SecretBytes verifier = AesSecret(false, BlockKey(pwParams.md->get(), spun, Block(kVerifierInputBlock), pwParams.keyBytes).view(),
                                           iv.view(), encVerifierInput);
    const SecretBytes verifierHash = AesSecret(false, BlockKey(pwParams.md->get(), spun, Block(kVerifierHashBlock), pwParams.keyBytes).view(),
                                               iv.view(), encVerifierHash);
    // Only the first salt-size bytes are the verifier; anything after them is block padding and
    // must stay out of the hash.
    const SecretBytes expected = Digest(pwParams.md->get(), {verifier.view().substr(0, pwParams.salt.size())});
    if (!SameBytes(expected.view(), verifierHash.view().substr(0, pwParams.hashSize)))
      throw SheetCryptoError(SheetCryptoError::WrongPassword, "the workbook password is wrong");
    const SecretBytes keyValue = AesSecret(false, BlockKey(pwParams.md->get(), spun, Block(kKeyValueBlock), pwParams.keyBytes).view(),
                                           iv.view(), encKeyValue);
    // Cuts block padding off the key: a 192-bit key is 24 bytes but arrives in at least 32. The
    // length check above guarantees that enough bytes are there to copy.
    secretKey = SecretBytes(keyValue.data(), keyData.keyBytes);
  }

  // Integrity first: nothing of a tampered package is decrypted.
  const EVP_MD* md = keyData.md->get();
  // From here on the hash and salt are those of keyData, not those of the password encryptor.
  const SecretBytes hmacKey = AesSecret(false, secretKey.view(), DerivedIv(md, keyData.salt, Block(kHmacKeyBlock)).view(), encHmacKey);
  const SecretBytes hmacValue = AesSecret(false, secretKey.view(), DerivedIv(md, keyData.salt, Block(kHmacValueBlock)).view(), encHmacValue);
  const SecretBytes actual = Hmac(md, hmacKey.view().substr(0, keyData.hashSize), package);
  if (!SameBytes(actual.view(), hmacValue.view().substr(0, keyData.hashSize))) Corrupt("the integrity check failed");

  if (package.size() < 8) Corrupt("short EncryptedPackage");
  const uint64_t size = LE64(reinterpret_cast<const unsigned char*>(package.data()));
  const uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
  // size is tested on its own because the rounding can wrap: a size of 2^64 - 1 gives padded = 0,
  // which would pass the second test. For size 100 the stream must hold at least 8 + 112 bytes.
  if (size > package.size() - 8 || padded > package.size() - 8) Corrupt("package size beyond its stream");
  std::string zip(padded, '\0');
  CryptSegments(false, md, secretKey.view(), keyData.salt, reinterpret_cast<const unsigned char*>(package.data()) + 8,
                padded, reinterpret_cast<unsigned char*>(zip.data()));
  // Drops the padding that had to be decrypted along with the last block.
  zip.resize(size);
  return zip;
}

}  // namespace qm::sheetcrypto::detail
