#pragma once
// The two ECMA-376 encryptions of a package: the EncryptionInfo and EncryptedPackage streams.
#include <string>
#include <string_view>

namespace qm::sheetcrypto::detail {

struct EncryptedStreams {
  std::string info;     // EncryptionInfo
  std::string package;  // EncryptedPackage
};

// Agile: AES-256-CBC, SHA-512, 100,000 spins, HMAC-SHA512 over the EncryptedPackage stream.
EncryptedStreams EncryptAgile(std::string_view zip, const std::u16string& password);
// Agile with AES (128, 192, 256) and SHA-1/256/384/512; the integrity check must pass.
std::string DecryptAgile(std::string_view info, std::string_view package, const std::u16string& password);
// Standard: AES-ECB with a SHA-1 key (50,000 spins).
std::string DecryptStandard(std::string_view info, std::string_view package, const std::u16string& password);

}  // namespace qm::sheetcrypto::detail
