#pragma once
// The stored passwords of session files: the four-copy password block of format
// versions 2.1 and 2.2, and the single scrambled database password of older files.
//
// Like the scrambler under it, this is obfuscation, not encryption. The four copies in
// the lines PASSWORD, KWORD, QWORD and TWORD must agree, so a changed line is noticed.
#include <array>
#include <functional>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/SysUtils.h"
#include "session/UDataModule_Code1.h"

namespace qm::session {

// The version text written into every session file (TScheduleForm.ProgramVersion).
inline constexpr const char kProgramVersion[] = "2.2.0.0";
// The password-format version the block is built with.
inline constexpr const char kBlockFormatVersion[] = "2.1.0.0";

// "1.0.0.0" for 1.0, 1.1 and 1.2 files, "2.0.0.0" for 2.0, "2.1.0.0" for 2.1 and 2.2,
// the empty text for any other version text.
AnsiString PasswordFormatVersion(const AnsiString& fileVersion);

// The four passwords of a session file, in block order: P, K, Q, T.
struct SessionPasswords {
  AnsiString password;       // PASSWORD: database password
  AnsiString templateRead;   // KWORD: template workbook read password
  AnsiString outputRead;     // QWORD: output workbook read password
  AnsiString outputWrite;    // TWORD: output workbook write password

  AnsiString& operator[](int i);
  const AnsiString& operator[](int i) const;
  void Wipe();
};

// A refused or failed save of the passwords. StepCode is "PDE_31000n" (or "CDE_…").
class ESessionPassword : public Exception {
 public:
  ESessionPassword(AnsiString stepCode, AnsiString message)
      : Exception(std::move(message)), StepCode(std::move(stepCode)) {}
  const char* ClassName() const override { return "ESessionPassword"; }
  AnsiString StepCode;
};

// The longest password the block holds for every making time.
constexpr int kMaxStoredPasswordLength = 41;

// The four line values and the making time of a built block.
struct StoredPasswordBlock {
  std::array<AnsiString, 4> lines;  // PASSWORD, KWORD, QWORD, TWORD
  AnsiString makeDate;              // MAKEDATE
};

// A new making time: now as "YYYY/MM/DD HH:NN:SS" with the units digit of the seconds
// replaced by a random digit 0 to 8.
AnsiString NewMakeDate();

// D with its seconds field raised by offset; EConvertError when D is no date-time text
// or the seconds would leave two digits.
AnsiString DerivedDate(const AnsiString& makeDate, int offset);

// Refuses, before anything is built, a password the block cannot hold: longer than
// kMaxStoredPasswordLength or with a character outside the scrambler's alphabet (a
// blank, a double-byte character). prefix is 'P' or 'C'.
void CheckStorablePasswords(const SessionPasswords& plain, char prefix);

// One copy: scrambles the four suffixed values with their part dates and adds the
// pads. False, with the parts so far, at the first ConversionErrorText.
bool EncodeSessionPassword(const TDataModule_Code1& code, const std::array<AnsiString, 4>& values,
                           const std::array<AnsiString, 4>& partDates, std::array<AnsiString, 4>& parts);

// Builds the block with making time D. False when a scrambling step gave
// ConversionErrorText (try again with another D).
bool EncodePasswordBlock(const TDataModule_Code1& code, const SessionPasswords& plain, const AnsiString& makeDate,
                         const std::array<int, 3>& seedOffsets, StoredPasswordBlock& out);

// The writer's whole step: checks the passwords, then builds the block with a new
// making time from nextMakeDate, at most ten times. Raises ESessionPassword when a
// password is refused or no making time served.
StoredPasswordBlock BuildPasswordBlock(const TDataModule_Code1& code, const SessionPasswords& plain,
                                       const std::array<int, 3>& seedOffsets, char prefix = 'P',
                                       const std::function<AnsiString()>& nextMakeDate = NewMakeDate);

// What the reader of a session file knows besides the stored lines.
struct StoredPasswordSource {
  AnsiString formatVersion;  // PasswordFormatVersion of the file: "1.0.0.0", "2.0.0.0" or "2.1.0.0"
  AnsiString makeDate;       // MAKEDATE as stored, 19 characters
  int makeDateSeed = 0;      // seed number of MAKEDATE
  std::array<int, 3> seedOffsets{};
};

// Replaces the stored texts in io by the plain passwords and returns the empty text;
// on any failure empties all four and returns the step code reached: prefix + "DD_300001"
// to "DD_300181". When traceCode is given, each step's code is stored there first.
AnsiString DecodeSessionPasswords(const TDataModule_Code1& code, const StoredPasswordSource& source,
                                  SessionPasswords& io, char prefix = 'P', AnsiString* traceCode = nullptr);

}  // namespace qm::session
