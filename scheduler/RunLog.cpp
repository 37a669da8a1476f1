#include "scheduler/RunLog.h"

#include "platform/rtl/SysUtils.h"
#include "scheduler/JobGrid.h"

namespace qm::scheduler {

namespace {

bool NeedsEncoding(const AnsiString& status) {
  return status.find_first_of("\r\n") != AnsiString::npos || status.find("@/") != AnsiString::npos;
}

// Byte by byte: none of "%", CR, LF or "/" is ever a trail byte, and a "/" after any 0x40
// byte is escaped, so the text holds no "@/" however its characters are cut.
AnsiString Encode(const AnsiString& status) {
  AnsiString out;
  out.reserve(status.size() + status.size() / 8);
  for (size_t i = 0; i < status.size(); ++i) {
    const char c = status[i];
    if (c == '%') out += "%25";
    else if (c == '\r') out += "%0D";
    else if (c == '\n') out += "%0A";
    else if (c == '/' && i > 0 && status[i - 1] == '@') out += "%2F";
    else out += c;
  }
  return out;
}

AnsiString Decode(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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

const AnsiString& RunLogEncodedStatusCaption() { return SJ("ステータス（%符号化）："); }

AnsiString RunLogStatusField(const AnsiString& status) {
  if (NeedsEncoding(status)) return RunLogEncodedStatusCaption() + SJ("「") + Encode(status) + SJ("」");
  return SJ("ステータス：「") + status + SJ("」");
}

AnsiString RunLogStatusOf(const AnsiString& field, const AnsiString& value) {
  const AnsiString encoded = RunLogEncodedStatusCaption() + SJ("「");
  return field.compare(0, encoded.size(), encoded) == 0 ? Decode(value) : value;
}

void BuildRunLogLines(const JobGrid& grid, const AnsiString& startTime, const AnsiString& endTime,
                      const AnsiString& version, TStringList& lines) {
  lines.Clear();
  lines.Add(SJ("スケジュール開始時間:「") + startTime + SJ("」") + SJ("@/スケジュール終了時間:「") + endTime + SJ("」") +
            SJ("@/Version:「") + "Quarrymind" + " " + version + SJ("」@/;"));
  for (int r = 1; r < grid.RowCount(); ++r) {
    lines.Add(SJ("スケジュール番号:「") + IntToStr(r) + SJ("」@/ファイル名：「") + grid.Cell(kJobFile, r) +
              SJ("」@/ファイルパス：「") + grid.Cell(kJobFolder, r) + SJ("」@/保存場所：「") + grid.Cell(kJobOutput, r) +
              SJ("」@/開始時間：「") + grid.Cell(kJobStart, r) + SJ("」@/終了時間：「") + grid.Cell(kJobEnd, r) +
              SJ("」@/レコード数：「") + Trim(grid.Cell(kJobCount, r)) + SJ("」@/") + RunLogStatusField(grid.Cell(kJobStatus, r)) +
              "@/;");
  }
}

}  // namespace qm::scheduler
