// libFuzzer target: arbitrary stored password lines and making times for the decoder.
// It must never crash, and a failure must leave all four passwords empty.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/PasswordBlock.h"

using namespace qm::session;

namespace {

const TDataModule_Code1& Scrambler() {
  static const TDataModule_Code1 code(TScrambleKey::Default());
  return code;
}

const char* kVersions[] = {"1.0.0.0", "2.0.0.0", "2.1.0.0", "9.9.9.9"};

void Check(const StoredPasswordSource& source, SessionPasswords io) {
  AnsiString failure = DecodeSessionPasswords(Scrambler(), source, io, 'P');
  if (failure.empty()) return;
  if (failure.compare(0, 7, "PDD_300") != 0) std::abort();
  for (int i = 0; i < 4; ++i)
    if (!io[i].empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const unsigned mode = static_cast<unsigned char>(in[0]);
  StoredPasswordSource source;
  source.formatVersion = kVersions[mode & 3];
  source.seedOffsets = Scrambler().PasswordSeedOffsets();
  SessionPasswords io;

  if (mode & 4) {
    // A valid block with edits: (line, position, byte) triples from the input.
    AnsiString d = "2024/04/05 06:07:";
    const int seconds = static_cast<unsigned char>(in[1]) % 59;
    d += static_cast<char>('0' + seconds / 10);
    d += static_cast<char>('0' + seconds % 10);
    StoredPasswordBlock block;
    if (!EncodePasswordBlock(Scrambler(), [] {
          SessionPasswords p;
          p.password = "dbpass";
          p.outputRead = "read";
          return p;
        }(),
                             d, source.seedOffsets, block))
      return 0;
    for (size_t i = 2; i + 2 < size; i += 3) {
      AnsiString& line = block.lines[static_cast<unsigned char>(in[i]) % 4];
      size_t at = static_cast<unsigned char>(in[i + 1]);
      if (at < line.size())
        line[at] = in[i + 2];
      else
        line += in[i + 2];
    }
    for (int i = 0; i < 4; ++i) io[i] = block.lines[static_cast<size_t>(i)];
    source.makeDate = d;
  } else {
    // Raw: a making time of 19 bytes, then up to four lines separated by newlines.
    source.makeDate = in.substr(1, 19);
    size_t at = 20, line = 0;
    while (at < size && line < 4) {
      size_t end = in.find('\n', at);
      if (end == std::string::npos) end = size;
      io[static_cast<int>(line++)] = in.substr(at, end - at);
      at = end + 1;
    }
  }
  try {
    source.makeDateSeed = TDataModule_Code1::SeedNumber(source.makeDate);
  } catch (const EConvertError&) {
    source.makeDateSeed = static_cast<int>(mode) * 37;
  }
  Check(source, io);

  // The primitives on their own, with the same texts.
  try {
    Scrambler().UnscrambleText(source.formatVersion, io.password, source.makeDateSeed);
  } catch (const EConvertError&) {
  }
  try {
    Scrambler().StripScramblePad(io.password, source.makeDate);
    Scrambler().MakeScramblePad(source.formatVersion, source.makeDate);
  } catch (const EConvertError&) {
  }
  return 0;
}
