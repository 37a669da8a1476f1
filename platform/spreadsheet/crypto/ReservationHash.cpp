// The write-reservation hash of <fileSharing>: salted SHA-512 with the iterator appended.
// The legacy 16-bit form is not written: a trivial search recovers a password from it.
#include <stdexcept>

#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

namespace qm::sheetcrypto {

using namespace detail;

ReservationHash MakeReservationHash(const std::u16string& password) {
  const SecretBytes salt = RandomBytes(16);
  return MakeReservationHash(password, std::string(salt.view()));
}

ReservationHash MakeReservationHash(const std::u16string& password, const std::string& salt, unsigned spinCount) {
  if (password.empty()) throw std::invalid_argument("MakeReservationHash: an empty password means no reservation");
  const MdHolder sha512("SHA512");
  if (!sha512.get()) throw std::runtime_error("libcrypto: SHA-512 unavailable");
  SecretBytes pw = PasswordBytes(password);
  const SecretBytes h = SpinPassword(sha512.get(), salt, pw, spinCount, false);
  pw.Wipe();
  return {"SHA-512", Base64Encode(h.view()), Base64Encode(salt), spinCount};
}

}  // namespace qm::sheetcrypto
