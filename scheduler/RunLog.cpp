/*
 * Turns the job grid into run log lines and takes a single value back out of a field. A value that
 * would break the line format is percent-encoded, and a mark in its caption tells the reader to
 * decode it. RunLogField and RunLogFieldValue are a pair: brackets, mark and escapes must change
 * in both, or values no longer come back as written.
 */
#include "scheduler/RunLog.h"

#include "platform/rtl/Cp932Find.h"
#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"

namespace qm::scheduler {

namespace {

bool NeedsEncoding(const AnsiString& value) {
  // A "%" alone is no reason to encode: "5%25" is written plain, has no mark and so is read back
  // undecoded.
  return value.find_first_of("\r\n") != AnsiString::npos || value.find("@/") != AnsiString::npos;
}

// Byte by byte: none of "%", CR, LF or "/" is ever a trail byte, and a "/" after any 0x40
// byte is escaped, so the text holds no "@/" however its characters are cut.
AnsiString Encode(const AnsiString& value) {
  AnsiString out;
  out.reserve(value.size() + value.size() / 8);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // "%" is escaped too, so that Decode can tell an escape from the value's own text: "a@/b%"
    // becomes "a@%2Fb%25".
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (c == '/' && i > 0 && value[i - 1] == '@') out += "%2F";
    else out += c;
  }
  return out;
}

AnsiString Decode(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%". A shorter tail, or a code not listed below such as
    // "%41", is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const AnsiString code = text.substr(i + 1, 2);
      const char c = code == "25" ? '%' : code == "0D" ? '\r' : code == "0A" ? '\n' : code == "2F" ? '/' : 0;
      if (c) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

const AnsiString& RunLogEncodedMark() { return SJ("（%符号化）："); }

AnsiString RunLogField(const AnsiString& name, const AnsiString& colon, const AnsiString& value) {
  if (NeedsEncoding(value)) return name + RunLogEncodedMark() + SJ("「") + Encode(value) + SJ("」");
  return name + colon + SJ("「") + value + SJ("」");
}

AnsiString RunLogFieldValue(const AnsiString& field) {
  const AnsiString& open = SJ("「");
  const size_t at = qm::rtl::FindOnBoundary(field, open);
  if (at == AnsiString::npos) return AnsiString();
  const size_t from = at + open.size();
  // A field as written ends in "」", taken there byte for byte: a value whose last byte
  // is a lone lead byte would otherwise take the bracket's first byte as its trail.
  const AnsiString& shut = SJ("」");
  // The size test keeps the closing bracket behind the opening one; for an empty value close
  // equals from and the length is 0. As the field's very end is taken, a "」" inside the value
  // stays part of it.
  const bool closed = field.size() >= from + shut.size() &&
                      field.compare(field.size() - shut.size(), shut.size(), shut) == 0;
  const size_t close = closed ? field.size() - shut.size() : qm::rtl::FindLastOnBoundary(field, shut, from);
  AnsiString value = close == AnsiString::npos ? field.substr(from) : field.substr(from, close - from);
  const AnsiString& mark = RunLogEncodedMark();
  // The mark counts only directly before the first "「", so the same text inside a value does not
  // cause decoding.
  const bool encoded = at >= mark.size() && field.compare(at - mark.size(), mark.size(), mark) == 0;
  return encoded ? Decode(value) : value;
}

void BuildRunLogLines(const JobGrid& grid, const AnsiString& startTime, const AnsiString& endTime,
                      const AnsiString& version, TStringList& lines) {
  lines.Clear();
  const AnsiString colon = ":", wide = SJ("：");
  const AnsiString next = "@/";
  lines.Add(RunLogField(SJ("スケジュール開始時間"), colon, startTime) + next +
            RunLogField(SJ("スケジュール終了時間"), colon, endTime) + next +
            RunLogField("Version", colon, "Quarrymind " + version) + "@/;");
  // Each data row gets a record, even a blank one, numbered by its place in the grid and not by
  // the text of column 0.
  for (int r = 1; r < grid.RowCount(); ++r) {
    lines.Add(RunLogField(SJ("スケジュール番号"), colon, IntToStr(r)) + next +
              RunLogField(SJ("ファイル名"), wide, grid.Cell(kJobFile, r)) + next +
              RunLogField(SJ("ファイルパス"), wide, grid.Cell(kJobFolder, r)) + next +
              RunLogField(SJ("保存場所"), wide, grid.Cell(kJobOutput, r)) + next +
              RunLogField(SJ("開始時間"), wide, grid.Cell(kJobStart, r)) + next +
              RunLogField(SJ("終了時間"), wide, grid.Cell(kJobEnd, r)) + next +
              RunLogField(SJ("レコード数"), wide, Trim(grid.Cell(kJobCount, r))) + next +
              RunLogField(SJ("ステータス"), wide, grid.Cell(kJobStatus, r)) + "@/;");
  }
}

}  // namespace qm::scheduler
