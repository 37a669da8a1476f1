#pragma once
// The text scrambler of stored passwords (data module DataModule_Code1).
//
// It turns a password into a text over a fixed alphabet of 100 characters, keyed by a
// date-time text, and back. This is obfuscation, not encryption: anyone holding the
// program and its password key can read the stored texts back.
#include <array>
#include <string_view>

#include "platform/rtl/AnsiString.h"
#include "session/ScrambleKey.h"

class TDataModule_Code1 {
 public:
  // Uses the password key of the settings (the built-in default when none is set).
  TDataModule_Code1();
  explicit TDataModule_Code1(const qm::session::TScrambleKey& key);

  // Two output characters per plain character, or ConversionErrorText() when the result
  // would not read back. Raises EConvertError for a character outside the input alphabet
  // and for a version or date-time text whose fields are not digits.
  AnsiString ScrambleText(const AnsiString& version, const AnsiString& plain, const AnsiString& dateTime) const;
  // seed: SeedNumber() of the date-time text given to ScrambleText. The empty text for
  // a version of no scheme; EConvertError for a text that does not read as digits.
  AnsiString UnscrambleText(const AnsiString& version, const AnsiString& scrambled, int seed) const;
  // 1 to 5 characters, or empty for a version of no scheme.
  AnsiString MakeScramblePad(const AnsiString& version, const AnsiString& dateTime) const;
  AnsiString StripScramblePad(const AnsiString& stored, const AnsiString& dateTime) const;

  // "データ変換エラー" nine times.
  static const AnsiString& ConversionErrorText();

  // Sum of the six numeric fields of a "YYYY/MM/DD HH:NN:SS" text; EConvertError when
  // one of them is not digits.
  static int SeedNumber(std::string_view dateTime);
  // The six fields (year, month, day, hour, minute, second) and their sum, the seed.
  static std::array<int, 7> DateFields(std::string_view dateTime);
  // Characters 1, 3, 5 and 7 of a version text read as one number ("2.1.0.0" gives 2100).
  static int VersionNumber(std::string_view version);
  // Piece count of the pad: 1 to 5, 0 for a placement number above 11.
  static int PadLength(std::string_view dateTime);
  // Pad in front (true) or behind.
  static bool PadInFront(std::string_view dateTime);

  const qm::session::TScrambleKey& Key() const { return key_; }
  // The three copy offsets of the password block, which the session data module keeps
  // as PasswordSeedOffsets and the schedule window as PasswordRoundSteps.
  const std::array<int, 3>& PasswordSeedOffsets() const { return key_.Block().copy; }

 private:
  enum class Scheme { None, SingleFamily, Rotating };
  static Scheme SchemeOf(int versionNumber);
  qm::session::TScrambleKey key_;
};
