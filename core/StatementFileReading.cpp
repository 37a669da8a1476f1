/*
 * Reads a statement file as CP932 text, whole or in lines, and words the outcome of a UTF-8
 * reading as a Japanese notice.
 */
#include "core/StatementFileReading.h"

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace qm::core {

std::vector<AnsiString> ReadStatementFileLines(const AnsiString& path, qm::rtl::TextFileReading* reading) {
  TStringList lines;
  lines.SetText(qm::rtl::ReadTextFileAsCp932(path, reading));
  return std::move(lines.Items());
}

// Line breaks stay in the text because CutStatementText splits it by dialect: psql keeps a CR
// before LF, the mariadb client drops it.
AnsiString ReadStatementFileText(const AnsiString& path, qm::rtl::TextFileReading* reading) {
  return qm::rtl::ReadTextFileAsCp932(path, reading);
}

AnsiString Utf8ReadingText(const qm::rtl::TextFileReading& reading) {
  if (!reading.utf8) return AnsiString();
  AnsiString text = SJ("UTF-8のファイルとしてShift-JISに変換して読み込みました。");
  // firstChangedLine is used only when changed is above zero.
  if (reading.changed > 0)
    text += "\r\n" + SJ("Shift-JISにない文字「") + IntToStr(static_cast<int64_t>(reading.changed)) +
            SJ("」個は「?」などの別の文字になっています（最初は「") + IntToStr(reading.firstChangedLine) +
            SJ("」行目）。");
  return text;
}

}  // namespace qm::core
