/*
 * Composes the status texts of failed jobs and compares a job's passwords with those of the row
 * before. Final line breaks are dropped before BlankControls runs; in the other order they would
 * survive as trailing blanks.
 */
#include "scheduler/RunEngine.h"

#include "core/EngineMessages.h"
#include "platform/rtl/SysUtils.h"

namespace qm::scheduler {

namespace {

// No CP932 byte below 0x20 or 0x7F is a trail byte: each is a character of its own.
void BlankControls(AnsiString& text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

}  // namespace

AnsiString ExcelFailureStatus(const AnsiString& status, const AnsiString& exceptionText) {
  AnsiString detail = qm::core::EngineMessageText(exceptionText);
  // One final break goes, not all: "x" with two CR LF pairs keeps two blanks here, while OneLine
  // leaves just "x".
  if (detail.size() >= 2 && detail.compare(detail.size() - 2, 2, "\r\n") == 0)
    detail.resize(detail.size() - 2);
  else if (!detail.empty() && (detail.back() == '\r' || detail.back() == '\n'))
    detail.pop_back();
  BlankControls(detail);
  if (!status.empty() && !detail.empty()) return SJ("データ抽出エラー <<") + status + ":" + detail + ">>";
  if (!status.empty()) return SJ("エラー <<") + status + ">>";
  if (!detail.empty()) return SJ("データ抽出エラー <<") + detail + ">>";
  return status;
}

AnsiString OneLine(AnsiString text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  BlankControls(text);
  return text;
}

AnsiString StatusWithCause(const AnsiString& status, const AnsiString& cause) {
  return StatusWithText(status, qm::core::EngineMessageText(cause));
}

AnsiString StatusWithText(const AnsiString& status, const AnsiString& text) {
  // A text of nothing but line breaks comes out empty, so no empty "<<>>" is appended.
  const AnsiString c = OneLine(text);
  return c.empty() ? status : status + " <<" + c + ">>";
}

bool GroupPasswordsDiffer(const RememberedPasswords& previous, const qm::rtl::Secret& qword, const qm::rtl::Secret& tword,
                          const AnsiString& output, const AnsiString& previousOutput) {
  // With nothing remembered, no difference is reported. One differing password is enough, and two
  // spellings of the same path count as different outputs.
  return previous.remembered && (qword != previous.open || tword != previous.write) && output == previousOutput;
}

}  // namespace qm::scheduler
