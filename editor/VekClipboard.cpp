/*
 * Converts text between UTF-16 and CP932, cutting it at the first NUL, and stores text for the
 * in-memory clipboard.
 */
#include "editor/VekClipboard.h"

bool TVekMemoryClipboard::SetText(const AnsiString& cp932) {
  text_ = cp932.substr(0, cp932.find('\0'));
  has_ = true;
  return true;
}

AnsiString ClipboardTextToCp932(std::u16string_view text) { return ClipboardTextToCp932(text, nullptr); }

AnsiString ClipboardTextToCp932(std::u16string_view text, size_t* lost) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  std::u16string norm;
  norm.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r') {
      norm += u"\r\n";
      // Skips the LF of a pair, so "a\r\nb" gets one break, not two.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      norm += u"\r\n";
    } else {
      norm += c;
    }
  }
  return qm::rtl::Utf16ToCp932(norm, lost);
}

std::u16string Cp932ToClipboardText(const AnsiString& text) {
  return qm::rtl::Cp932ToUtf16(std::string_view(text).substr(0, text.find('\0')));
}
