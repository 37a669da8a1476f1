#pragma once
// Workbook passwords: the open password (the package encrypted inside a compound file,
// ECMA-376 agile encryption) and the write-reservation hash of <fileSharing>.
// An empty password means "no password": callers skip these calls for it.
#include <stdexcept>
#include <string>

namespace qm::sheetcrypto {

// Never carries a password or key material in its text.
class SheetCryptoError : public std::runtime_error {
 public:
  enum Kind {
    WrongPassword,  // the password does not open the file (or none was given)
    Unsupported,    // an encryption the reader does not do, or not an encrypted workbook
    Corrupt,        // damaged or tampered with (bad structure, failed integrity check)
  };
  SheetCryptoError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  Kind kind;
};

// Agile encryption: AES-256-CBC, SHA-512, 100,000 spins, HMAC-SHA512 data integrity.
// Returns the bytes of the compound file. Throws std::invalid_argument for an empty password.
std::string EncryptPackage(const std::string& zipBytes, const std::u16string& password);

// True when the bytes start with the compound-file signature.
bool IsEncryptedPackage(const std::string& fileBytes);

// Decrypts agile encryption (its integrity check must pass) and standard encryption (AES).
// Returns the zip bytes of the package. Throws SheetCryptoError.
std::string DecryptPackage(const std::string& fileBytes, const std::u16string& password);

// The attributes of <fileSharing> for a write-reservation password (SHA-512 form).
struct ReservationHash {
  std::string algorithmName;  // "SHA-512"
  std::string hashValue;      // base64
  std::string saltValue;      // base64
  unsigned spinCount;
};

// With a fresh random 16-byte salt and 100,000 spins. Throws std::invalid_argument for an
// empty password.
ReservationHash MakeReservationHash(const std::u16string& password);
// With the given raw salt bytes (for checks against known values).
ReservationHash MakeReservationHash(const std::u16string& password, const std::string& salt,
                                    unsigned spinCount = 100000);

}  // namespace qm::sheetcrypto
