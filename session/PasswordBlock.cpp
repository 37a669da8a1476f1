/*
 * Turns four passwords into four stored text lines and reads them back. Each line repeats all four
 * values in a rotated order behind a scrambled length header, so decoding can compare four copies
 * of every value. Encoding checks the passwords, then tries making times until one converts;
 * decoding undoes the lines and accepts a value only if its pads, suffixes and copies agree. Both
 * directions derive their seeds and suffixes from the same making time, seed offsets and key block
 * through shared helpers, so a change to one of these makes blocks already stored unreadable. Two
 * older schemes, holding a single password, are only read.
 */
#include "session/PasswordBlock.h"

#include <optional>
#include <random>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Secret.h"

namespace qm::session {

using qm::rtl::WipeOnExit;
namespace {

constexpr int kValueCount = 4;
// The length header gives each part two digits, so a longer part could not be described.
constexpr int kMaxPartLength = 99;
// Characters the scrambled header takes at the start of a line; unscrambled it must be eight
// digits, two for each of the four parts.
constexpr int kHeaderLength = 16;
constexpr int kMakeDateTries = 10;

// Which password a refusal names, in block order.
const AnsiString& PasswordCaption(int x) {
  switch (x) {
    case 0: return SJ("データベースパスワード");
    case 1: return SJ("雛形読み込みパスワード");
    case 2: return SJ("出力ファイル読み込みパスワード");
    default: return SJ("出力ファイル書き込みパスワード");
  }
}

AnsiString Code(char prefix, const char* rest) { return AnsiString(1, prefix) + rest; }

// Pads the step to three digits: step 7 ends in "DD_300007", step 176 in "DD_300176".
AnsiString DecodeCode(char prefix, int n) {
  AnsiString digits = IntToStr(n);
  while (digits.size() < 3) digits = "0" + digits;
  return AnsiString(1, prefix) + "DD_300" + digits;
}

AnsiString TwoDigitLength(size_t n) {
  AnsiString s = IntToStr(static_cast<int64_t>(n));
  return s.size() == 1 ? "0" + s : s;
}

// Sum of the copy offsets before copy r (0-based).
int CopyShift(const std::array<int, 3>& seedOffsets, int r) {
  // Copy 0 has no shift, copy 2 has the first two offsets added, copy 3 all three.
  int shift = 0;
  for (int i = 0; i < r; ++i) shift += seedOffsets[static_cast<size_t>(i)];
  return shift;
}

// The empty marker of value x: "@x?" and the seed of D (plus the value's marker offset).
AnsiString EmptyMarker(const TBlockOffsets& b, const AnsiString& makeDate, int x) {
  // Value 0 uses the making time itself and has no entry in the marker table, so value x reads
  // entry x - 1. The decoder rebuilds the same text to tell an empty password from a stored one.
  int offset = x == 0 ? 0 : b.marker[static_cast<size_t>(x - 1)];
  AnsiString date = x == 0 ? makeDate : DerivedDate(makeDate, offset);
  return "@" + IntToStr(x) + "?" + IntToStr(TDataModule_Code1::SeedNumber(date));
}

AnsiString CheckSuffix(const TBlockOffsets& b, int seed, int x, int r) {
  // The table entry depends on both value and copy: value 3 with a rotation of 2 gives (3 + 2) %
  // 4, entry 1. A part moved to another place in the block is thus measured against that place's
  // suffix.
  size_t c = static_cast<size_t>((x + b.checkRotation[static_cast<size_t>(r)]) % kValueCount);
  return "@*" + IntToStr(seed + b.check[c]);
}

// Slot j of line r holds this value: with a rotation of 1 the slots hold values 1, 2, 3, 0.
// Encoder and decoder both ask here, so the order needs no storing.
int ValueAt(const TBlockOffsets& b, int r, int j) { return (j + b.partRotation[static_cast<size_t>(r)]) % kValueCount; }

void WipeAll(std::array<AnsiString, 4>& a) {
  for (auto& s : a) qm::rtl::WipeSecret(s);
}

}  // namespace

// Index order is the block order used throughout: 0 to 3. Any other index falls to the output
// write password, so callers must keep to that range.
AnsiString& SessionPasswords::operator[](int i) {
  switch (i) {
    case 0: return password;
    case 1: return templateRead;
    case 2: return outputRead;
    default: return outputWrite;
  }
}

const AnsiString& SessionPasswords::operator[](int i) const { return const_cast<SessionPasswords&>(*this)[i]; }

void SessionPasswords::Wipe() {
  for (int i = 0; i < kValueCount; ++i) qm::rtl::WipeSecret((*this)[i]);
}

AnsiString PasswordFormatVersion(const AnsiString& v) {
  if (v == "1.0.0.0" || v == "1.1.0.0" || v == "1.2.0.0") return "1.0.0.0";
  if (v == "2.0.0.0") return "2.0.0.0";
  if (v == "2.1.0.0" || v == "2.2.0.0") return "2.1.0.0";
  return {};
}

// Keeps the clock's text up to the tens of seconds and draws the last digit from 0 to 8, so calls
// within one second can still give different times for another try.
AnsiString NewMakeDate() {
  static std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 8);
  AnsiString d = FormatDateTime("yyyy/mm/dd hh:nn:ss", Now());
  return d.substr(0, 18) + static_cast<char>('0' + digit(rng));
}

// Shifts only the two seconds digits, with no carry into the minutes. The result is text for a
// seed and need not be a real time: seconds 58 with offset 7 give 65. Below 0 or above 99 it
// throws, as two digits cannot hold it.
AnsiString DerivedDate(const AnsiString& makeDate, int offset) {
  if (makeDate.size() != 19) throw EConvertError("'" + makeDate + "' is not a making time");
  TDataModule_Code1::SeedNumber(makeDate);  // every field must be digits
  int seconds = (makeDate[17] - '0') * 10 + (makeDate[18] - '0') + offset;
  if (seconds < 0 || seconds > 99) throw EConvertError("seconds field out of range");
  AnsiString d = makeDate.substr(0, 17);
  d += static_cast<char>('0' + seconds / 10);
  d += static_cast<char>('0' + seconds % 10);
  return d;
}

// Throws for the first password, in block order, that is too long or has a byte outside the input
// alphabet. An empty password passes; it is stored as a marker.
void CheckStorablePasswords(const SessionPasswords& plain, char prefix) {
  for (int x = 0; x < kValueCount; ++x) {
    const AnsiString& p = plain[x];
    if (static_cast<int>(p.size()) > kMaxStoredPasswordLength)
      throw ESessionPassword(Code(prefix, "DE_310001"),
                             SJ("Message: 「") + PasswordCaption(x) + SJ("」が") +
                                 IntToStr(kMaxStoredPasswordLength) + SJ("文字を超えています。確認してください。"));
    for (char c : p)
      if (!InInputAlphabet(static_cast<unsigned char>(c)))
        throw ESessionPassword(Code(prefix, "DE_310001"),
                               SJ("Message: 「") + PasswordCaption(x) +
                                   SJ("」に使用できない文字（空白や全角文字など）が含まれています。確認してください。"));
  }
}

// Scrambles each value with its own date and adds the pad at the end that date selects. False
// means a value could not be converted with these dates; parts may then be partly filled and must
// not be used.
bool EncodeSessionPassword(const TDataModule_Code1& code, const std::array<AnsiString, 4>& values,
                           const std::array<AnsiString, 4>& partDates, std::array<AnsiString, 4>& parts) {
  for (int x = 0; x < kValueCount; ++x) {
    const auto i = static_cast<size_t>(x);
    AnsiString part = code.ScrambleText(kBlockFormatVersion, values[i], partDates[i]);
    if (part == TDataModule_Code1::ConversionErrorText()) return false;
    if (!part.empty()) {
      AnsiString pad = code.MakeScramblePad(kBlockFormatVersion, partDates[i]);
      part = TDataModule_Code1::PadInFront(partDates[i]) ? pad + part : part + pad;
    }
    parts[i] = std::move(part);
  }
  return true;
}

// Returns false when a text does not convert with this making time, which another time may cure;
// throws when a date or length is out of range. The output is assigned only on success. The seed
// offsets are not put into the block here, so the caller must keep them for decoding.
bool EncodePasswordBlock(const TDataModule_Code1& code, const SessionPasswords& plain, const AnsiString& makeDate,
                         const std::array<int, 3>& seedOffsets, StoredPasswordBlock& out) {
  const TBlockOffsets& b = code.Key().Block();
  const int seed = TDataModule_Code1::SeedNumber(makeDate);

  std::array<AnsiString, 4> marked;  // P', K', Q', T'
  std::array<AnsiString, 4> values;  // with the copy's suffixes
  // A destructor does the wiping, so the plain values also go on the early returns and on
  // exceptions.
  struct Wipe {
    std::array<AnsiString, 4>& a;
    std::array<AnsiString, 4>& b;
    ~Wipe() {
      WipeAll(a);
      WipeAll(b);
    }
  } wipe{marked, values};

  for (int x = 0; x < kValueCount; ++x)
    marked[static_cast<size_t>(x)] = plain[x].empty() ? EmptyMarker(b, makeDate, x) : plain[x];

  StoredPasswordBlock block;
  for (int r = 0; r < kValueCount; ++r) {
    const int shift = CopyShift(seedOffsets, r);
    const AnsiString copyDate = DerivedDate(makeDate, shift);
    std::array<AnsiString, 4> partDates;
    for (int x = 0; x < kValueCount; ++x) {
      const auto i = static_cast<size_t>(x);
      // Part dates count from the making time, not from the copy's date, so the shift is added
      // here; the decoder does the same sum.
      partDates[i] = DerivedDate(makeDate, shift + b.part[i]);
      values[i] = marked[i] + CheckSuffix(b, seed, x, r);
    }
    std::array<AnsiString, 4> parts;
    if (!EncodeSessionPassword(code, values, partDates, parts)) return false;

    AnsiString header;
    AnsiString body;
    for (int j = 0; j < kValueCount; ++j) {
      const AnsiString& part = parts[static_cast<size_t>(ValueAt(b, r, j))];
      if (part.size() > kMaxPartLength) throw EConvertError("stored password part longer than 99 characters");
      header += TwoDigitLength(part.size());
      body += part;
    }
    AnsiString scrambledHeader = code.ScrambleText(kBlockFormatVersion, header, copyDate);
    if (scrambledHeader == TDataModule_Code1::ConversionErrorText()) return false;
    block.lines[static_cast<size_t>(r)] = scrambledHeader + body;
  }
  block.makeDate = makeDate;
  out = std::move(block);
  return true;
}

StoredPasswordBlock BuildPasswordBlock(const TDataModule_Code1& code, const SessionPasswords& plain,
                                       const std::array<int, 3>& seedOffsets, char prefix,
                                       const std::function<AnsiString()>& nextMakeDate) {
  CheckStorablePasswords(plain, prefix);
  const AnsiString failed = SJ("Message: パスワードを保存用の形式に変換できませんでした。日時の設定を確認してください。");
  StoredPasswordBlock block;
  // Only a false result leads to another making time. An exception ends the attempts at once with
  // its own code, and ten failed conversions end with the code below.
  for (int attempt = 0; attempt < kMakeDateTries; ++attempt) {
    try {
      if (EncodePasswordBlock(code, plain, nextMakeDate(), seedOffsets, block)) return block;
    } catch (const std::exception&) {
      throw ESessionPassword(Code(prefix, "DE_310002"), failed);
    }
  }
  throw ESessionPassword(Code(prefix, "DE_310003"), failed);
}

// On entry io holds the stored text, on success the plain passwords, and after a failure it is
// wiped. Returns an empty text for success, otherwise the code of the step reached. The trace
// code, if given, keeps the last step entered even on success.
AnsiString DecodeSessionPasswords(const TDataModule_Code1& code, const StoredPasswordSource& source,
                                  SessionPasswords& io, char prefix, AnsiString* traceCode) {
  AnsiString step = DecodeCode(prefix, 1);  // a failure is never reported as success
  auto enter = [&](int n) {
    step = DecodeCode(prefix, n);
    if (traceCode) *traceCode = step;
  };
  // copies[x][r]: value x as copy r holds it; empty when its pad or suffix is wrong.
  std::array<std::array<std::optional<AnsiString>, 4>, 4> copies;
  auto wipeCopies = [&] {
    for (auto& value : copies)
      for (auto& c : value)
        if (c) qm::rtl::WipeSecret(*c);
  };

  try {
    const AnsiString& version = source.formatVersion;
    const AnsiString& d = source.makeDate;
    // The older schemes store one password in the first field and use the seed supplied by the
    // source. The other three fields are wiped, whatever they held.
    if (version == "1.0.0.0" || version == "2.0.0.0") {
      enter(1);
      AnsiString stripped = code.StripScramblePad(io.password, d);
      enter(2);
      AnsiString plain = code.UnscrambleText(version, stripped, source.makeDateSeed);
      io.Wipe();
      io.password = std::move(plain);
      return {};
    }
    if (version != kBlockFormatVersion) {
      enter(1);
      throw EConvertError("password format version of no scheme");
    }

    enter(3);
    const TBlockOffsets& b = code.Key().Block();
    const int seed = TDataModule_Code1::SeedNumber(d);
    for (int r = 0; r < kValueCount; ++r) {
      // Each copy has its own range of step numbers: copies 0 to 3 start at 3, 43, 83 and 123. For
      // copy 1, slot 2, the pad step is 43 + 3 + 6 = 52, followed by 53 and 54.
      const int base = 3 + 40 * r;
      const AnsiString& line = io[r];
      const int shift = CopyShift(source.seedOffsets, r);

      enter(base);
      const AnsiString copyDate = DerivedDate(d, shift);
      AnsiString header = code.UnscrambleText(version, line.substr(0, std::min<size_t>(line.size(), kHeaderLength)),
                                              TDataModule_Code1::SeedNumber(copyDate));
      enter(base + 1);
      if (header.size() != 8) throw EConvertError("length header is not eight digits");
      std::array<size_t, 4> lengths{};
      for (size_t j = 0; j < 4; ++j) {
        const char hi = header[2 * j], lo = header[2 * j + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') throw EConvertError("length header is not eight digits");
        lengths[j] = static_cast<size_t>((hi - '0') * 10 + (lo - '0'));
      }
      enter(base + 2);
      // The line must be exactly as long as its header says: lengths 24, 20, 31 and 18 need 16 +
      // 93 = 109 characters. This also keeps the cuts below inside the line.
      size_t total = kHeaderLength;
      for (size_t n : lengths) total += n;
      if (line.size() != total) throw EConvertError("stored line does not match its length header");

      size_t at = kHeaderLength;
      for (int j = 0; j < kValueCount; ++j) {
        const int x = ValueAt(b, r, j);
        const AnsiString part = line.substr(at, lengths[static_cast<size_t>(j)]);
        at += lengths[static_cast<size_t>(j)];
        const AnsiString partDate = DerivedDate(d, shift + b.part[static_cast<size_t>(x)]);

        enter(base + 3 + 3 * j);
        const AnsiString stripped = code.StripScramblePad(part, partDate);
        const AnsiString pad = code.MakeScramblePad(version, partDate);
        // Rebuilding the part with the expected pad shows whether the stripped characters really
        // were that pad.
        const bool padOk = TDataModule_Code1::PadInFront(partDate) ? part == pad + stripped : part == stripped + pad;
        enter(base + 4 + 3 * j);
        AnsiString value = code.UnscrambleText(version, stripped, TDataModule_Code1::SeedNumber(partDate));
        WipeOnExit wipeValue(value);
        enter(base + 5 + 3 * j);
        const AnsiString suffix = CheckSuffix(b, seed, x, r);
        const bool suffixOk = value.size() >= suffix.size() &&
                              value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0;
        // A wrong pad or suffix does not throw here; the copy stays empty and the comparison below
        // refuses it, under the value's step 176 to 179.
        if (padOk && suffixOk) copies[static_cast<size_t>(x)][static_cast<size_t>(r)] = value.substr(0, value.size() - suffix.size());
      }
    }

    for (int x = 0; x < kValueCount; ++x) {
      enter(176 + x);
      const auto& c = copies[static_cast<size_t>(x)];
      // The first pass tests copy 0 itself, so it is known to hold a value before the others are
      // compared with it.
      for (const auto& copy : c)
        if (!copy || *copy != *c[0]) throw EConvertError("the copies of a stored password disagree");
    }

    enter(180);
    std::array<AnsiString, 4> markers;
    for (int x = 0; x < kValueCount; ++x) markers[static_cast<size_t>(x)] = EmptyMarker(b, d, x);
    enter(181);
    // The stored lines are no longer needed once all copies agree, and their fields now take the
    // plain values. A value equal to its marker was an empty password and is not written back.
    io.Wipe();
    for (int x = 0; x < kValueCount; ++x) {
      const AnsiString& value = *copies[static_cast<size_t>(x)][0];
      if (value != markers[static_cast<size_t>(x)]) io[x] = value;
    }
    wipeCopies();
    return {};
  } catch (...) {
    wipeCopies();
    io.Wipe();
    return step;
  }
}

}  // namespace qm::session
