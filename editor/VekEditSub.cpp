/*
 * Classifies Shift-JIS bytes by their place in a run of lead-byte values, finds a file's
 * line-break convention by reading blocks up to the first break, and strips terminators from
 * stored lines.
 */
#include "editor/VekEditSub.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/rtl/SysUtils.h"

int CharByteType(const AnsiString& text, int pos, bool singleByteMode) {
  if (pos < 1 || pos > static_cast<int>(text.size()) || singleByteMode) return 0;
  // Lead-byte values read as pairs from the start of their run.
  int k = 1;
  // k counts this byte and the lead-byte values directly before it. In hex 83 83 41, position 2
  // gives k = 2, a trail byte; position 3 gives k = 3, so its own value decides and the result is
  // 0.
  for (int i = pos - 1; i >= 1 && qm::rtl::IsLeadByte(static_cast<unsigned char>(text[i - 1])); --i) ++k;
  if (k % 2 == 0) return 2;
  return qm::rtl::IsLeadByte(static_cast<unsigned char>(text[pos - 1])) ? 1 : 0;
}

int DetectLineBreak(const AnsiString& fileName) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(ToOsPath(fileName).c_str(), "rb"), &std::fclose);
  if (!f) throw EInOutError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  char buf[16384];
  bool any = false;
  bool pendingCr = false;  // a CR was the last text byte of the previous block
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f.get());
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c == '\0') continue;
      any = true;
      if (pendingCr) return c == '\n' ? 0 : 1;
      if (c == '\n') return 2;
      if (c == '\r') pendingCr = true;
    }
  }
  if (std::ferror(f.get())) throw EInOutError("Cannot read file \"" + fileName + "\".");
  if (!any) return 4;
  // Also reached when a CR is the last text byte, as nothing followed to settle it.
  return 1;
}

AnsiString TrimLineTerminator(const AnsiString& line) {
  return HasLineTerminator(line) ? line.substr(0, line.size() - 2) : line;
}
