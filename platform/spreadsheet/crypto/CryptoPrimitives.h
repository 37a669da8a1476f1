#pragma once
// Thin wrappers over libcrypto for the workbook encryptions: wiped key buffers, hashes,
// password spinning, AES without padding, HMAC, random bytes and base64.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_md_st EVP_MD;

namespace qm::sheetcrypto::detail {

// A fixed-size buffer for passwords and keys, wiped when it is freed or reassigned.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : data_(n) {}
  SecretBytes(const void* p, size_t n);
  SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Wipe(); }

  unsigned char* data() { return data_.data(); }
  const unsigned char* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
  void Wipe();

 private:
  std::vector<unsigned char> data_;
};

// A fetched hash algorithm; get() is nullptr when the name is unknown.
class MdHolder {
 public:
  explicit MdHolder(const char* name);  // OpenSSL name: "SHA1", "SHA256", "SHA384", "SHA512"
  ~MdHolder();
  MdHolder(const MdHolder&) = delete;
  MdHolder& operator=(const MdHolder&) = delete;
  const EVP_MD* get() const { return md_; }
  size_t size() const;

 private:
  EVP_MD* md_ = nullptr;
};

// Hash of the concatenation of parts.
SecretBytes Digest(const EVP_MD* md, std::initializer_list<std::string_view> parts);

// The UTF-16LE bytes of a password.
SecretBytes PasswordBytes(const std::u16string& password);

// H0 = H(salt + password); then spinCount rounds of H = H(LE32(i) + H) (iteratorFirst)
// or H = H(H + LE32(i)).
SecretBytes SpinPassword(const EVP_MD* md, std::string_view salt, const SecretBytes& password,
                         uint32_t spinCount, bool iteratorFirst);

// Cuts or pads (with 0x36) to n bytes.
SecretBytes FitTo(std::string_view bytes, size_t n);

// AES in CBC (iv given) or ECB (iv empty) mode, no padding; in.size() must be a multiple of 16.
// keyBytes 16, 24 or 32. out may alias in.
void Aes(bool encrypt, std::string_view key, std::string_view iv, const unsigned char* in, size_t n,
         unsigned char* out);
std::string AesString(bool encrypt, std::string_view key, std::string_view iv, std::string_view in);
SecretBytes AesSecret(bool encrypt, std::string_view key, std::string_view iv, std::string_view in);

SecretBytes Hmac(const EVP_MD* md, std::string_view key, std::string_view data);

SecretBytes RandomBytes(size_t n);

// Constant-time equality of two byte strings of the same length.
bool SameBytes(std::string_view a, std::string_view b);

std::string Base64Encode(std::string_view bytes);
// False on any character outside the alphabet or a bad length (whitespace is skipped).
bool Base64Decode(std::string_view text, std::string& out);

inline void PutLE32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline uint32_t LE32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t LE64(const unsigned char* p) { return LE32(p) | uint64_t(LE32(p + 4)) << 32; }

}  // namespace qm::sheetcrypto::detail
