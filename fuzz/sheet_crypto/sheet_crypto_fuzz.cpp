// libFuzzer target: untrusted encrypted workbooks. The compound-file reader and both
// decryptors may only refuse with SheetCryptoError; anything else is a fault.
//   first byte even: the input is a whole file, read and decrypted;
//   first byte odd:  the rest is an EncryptionInfo stream inside a well-formed compound
//                    file, so the XML and header parsers are reached directly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spreadsheet/crypto/CompoundFile.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

using namespace qm::sheetcrypto;

namespace {

void Decrypt(const std::string& file) {
  try {
    DecryptPackage(file, u"pw");
  } catch (const SheetCryptoError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    try {
      const detail::CompoundFileReader cf(rest);
      for (uint32_t i = 0; i < cf.Entries().size(); ++i) {
        const auto& e = cf.Entries()[i];
        if (e.type == 1 || e.type == 5)
          for (uint32_t c : cf.Children(i))
            if (cf.Entries()[c].type == 2 && e.type == 5) cf.Read({cf.Entries()[c].name});
      }
    } catch (const SheetCryptoError&) {
    }
    Decrypt(rest);
    return 0;
  }
  static const std::string package(8 + 4096, '\x11');
  Decrypt(detail::WriteCompoundFile({{{u"EncryptionInfo"}, rest}, {{u"EncryptedPackage"}, package}}));
  return 0;
}
