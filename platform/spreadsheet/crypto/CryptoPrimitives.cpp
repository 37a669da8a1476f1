/*
 * Turns passwords, salts and package bytes into hashes, keys and ciphertext through OpenSSL's EVP
 * calls, keeping key material in SecretBytes. Digest is the base of key derivation: SpinPassword
 * starts from its result and then rehashes in place. AesString and AesSecret size the output and
 * leave the work to Aes. Failures checked here go through Fail, which throws, while a null
 * algorithm in MdHolder is left for the caller to test before hashing.
 */
#include "platform/spreadsheet/crypto/CryptoPrimitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qm::sheetcrypto::detail {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("libcrypto: ") + what + " failed"); }

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

MdCtx NewMdCtx() {
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) Fail("EVP_MD_CTX_new");
  return ctx;
}

}  // namespace

SecretBytes::SecretBytes(const void* p, size_t n)
    : data_(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // Clear the old bytes first: the move below lets go of the old buffer without zeroing it.
    Wipe();
    data_ = std::move(other.data_);
  }
  return *this;
}

// Zeroes the contents but keeps the size, so a wiped buffer is not empty. OPENSSL_cleanse is used
// because a plain memset before a free may be optimised away.
void SecretBytes::Wipe() {
  if (!data_.empty()) OPENSSL_cleanse(data_.data(), data_.size());
}

MdHolder::MdHolder(const char* name) : md_(EVP_MD_fetch(nullptr, name, nullptr)) {}
MdHolder::~MdHolder() { EVP_MD_free(md_); }
size_t MdHolder::size() const { return md_ ? static_cast<size_t>(EVP_MD_get_size(md_)) : 0; }

// Feeds in the parts one after the other, so salt and password are never joined in a temporary
// that would need wiping. md must not be null.
SecretBytes Digest(const EVP_MD* md, std::initializer_list<std::string_view> parts) {
  MdCtx ctx = NewMdCtx();
  SecretBytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) Fail("EVP_DigestInit_ex");
  for (std::string_view p : parts)
    if (EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) Fail("EVP_DigestUpdate");
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr) != 1) Fail("EVP_DigestFinal_ex");
  return out;
}

// Splits each UTF-16 unit low byte first whatever the host's byte order: U+3042 becomes 42 30. A
// character outside the BMP is two units and so gives four bytes.
SecretBytes PasswordBytes(const std::u16string& password) {
  SecretBytes out(password.size() * 2);
  for (size_t i = 0; i < password.size(); ++i) {
    out.data()[2 * i] = static_cast<unsigned char>(password[i] & 0xFF);
    out.data()[2 * i + 1] = static_cast<unsigned char>(password[i] >> 8);
  }
  return out;
}

SecretBytes SpinPassword(const EVP_MD* md, std::string_view salt, const SecretBytes& password,
                         uint32_t spinCount, bool iteratorFirst) {
  SecretBytes h = Digest(md, {salt, password.view()});
  MdCtx ctx = NewMdCtx();
  for (uint32_t i = 0; i < spinCount; ++i) {
    // The round number in little-endian order: round 99,999 (0x1869F) is hashed as 9F 86 01 00.
    const unsigned char it[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                 static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24)};
    if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) Fail("EVP_DigestInit_ex");
    bool ok = iteratorFirst ? EVP_DigestUpdate(ctx.get(), it, 4) == 1 && EVP_DigestUpdate(ctx.get(), h.data(), h.size()) == 1
                            : EVP_DigestUpdate(ctx.get(), h.data(), h.size()) == 1 && EVP_DigestUpdate(ctx.get(), it, 4) == 1;
    // h can be overwritten here because the updates have already taken in its old value. With
    // spinCount 0 the loop is skipped and the salted hash is returned.
    if (!ok || EVP_DigestFinal_ex(ctx.get(), h.data(), nullptr) != 1) Fail("SHA spin");
  }
  return h;
}

SecretBytes FitTo(std::string_view bytes, size_t n) {
  SecretBytes out(n);
  for (size_t i = 0; i < n; ++i) out.data()[i] = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x36;
  return out;
}

void Aes(bool encrypt, std::string_view key, std::string_view iv, const unsigned char* in, size_t n,
         unsigned char* out) {
  // Padding is off, so a partial block could not be processed. Misuse by the caller throws
  // logic_error, a libcrypto failure runtime_error.
  if (n % 16 != 0) throw std::logic_error("AES input is not a whole number of blocks");
  const bool cbc = !iv.empty();
  const EVP_CIPHER* cipher = nullptr;
  switch (key.size()) {
    case 16: cipher = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb(); break;
    case 24: cipher = cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb(); break;
    case 32: cipher = cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb(); break;
    default: throw std::logic_error("AES key of a bad length");
  }
  // OpenSSL takes the IV as a bare pointer without a length, so its size must be checked here.
  if (cbc && iv.size() != 16) throw std::logic_error("AES IV of a bad length");
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) Fail("EVP_CIPHER_CTX_new");
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = cbc ? reinterpret_cast<const unsigned char*>(iv.data()) : nullptr;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1) Fail("EVP_CipherInit_ex");
  // Without this, encryption would add a padding block past the end of out, and decryption would
  // hold back the last block and check it for padding.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // Large inputs go through in pieces that fit an int.
  size_t done = 0;
  while (done < n) {
    // 1 << 30 is a multiple of 16, so each piece is whole blocks and comes out at full length; the
    // context carries the CBC chain from piece to piece. An n of 2.5 GiB takes three turns.
    const size_t chunk = std::min<size_t>(n - done, 1 << 30);
    int len = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &len, in + done, static_cast<int>(chunk)) != 1) Fail("EVP_CipherUpdate");
    done += static_cast<size_t>(len);
    if (static_cast<size_t>(len) != chunk) Fail("EVP_CipherUpdate length");
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out + done, &tail) != 1 || tail != 0) Fail("EVP_CipherFinal_ex");
}

std::string AesString(bool encrypt, std::string_view key, std::string_view iv, std::string_view in) {
  std::string out(in.size(), '\0');
  Aes(encrypt, key, iv, reinterpret_cast<const unsigned char*>(in.data()), in.size(),
      reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

SecretBytes AesSecret(bool encrypt, std::string_view key, std::string_view iv, std::string_view in) {
  SecretBytes out(in.size());
  Aes(encrypt, key, iv, reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data());
  return out;
}

SecretBytes Hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
  SecretBytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned len = 0;
  if (!HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out.data(), &len) ||
      len != out.size())
    Fail("HMAC");
  return out;
}

SecretBytes RandomBytes(size_t n) {
  SecretBytes out(n);
  if (RAND_bytes(out.data(), static_cast<int>(n)) != 1) Fail("RAND_bytes");
  return out;
}

bool SameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Three bytes become four characters, and a rest of one or two is filled up with '=': "Man" gives
// TWFu, "Ma" gives TWE=, "M" gives TQ==. Empty input gives an empty string.
std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The cast through uint8_t keeps a byte of 0x80 or more from spreading its sign over the
    // neighbours where char is signed.
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(v >> s) & 63]);
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Collects six bits per character in acc and emits a byte whenever eight are ready; used bits
// shift out at the top. On false, out may hold the bytes decoded so far.
bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0, pad = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;  // data after padding
    const char* p = c ? std::char_traits<char>::find(kBase64, 64, c) : nullptr;
    if (!p) return false;
    acc = (acc << 6) | static_cast<uint32_t>(p - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits must be the zero fill of a final partial group, with matching padding.
  if (bits >= 6 || pad > 2) return false;
  // TQ== leaves 4 bits and needs two '='; TWE= leaves 2 and needs one. Text with no padding at all
  // is accepted.
  if (pad && (bits / 2) != pad) return false;
  // TR== fails here: its four leftover bits are 0001, not zero.
  return (acc & ((1u << bits) - 1)) == 0;
}

}  // namespace qm::sheetcrypto::detail
