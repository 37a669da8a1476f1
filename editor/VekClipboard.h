#pragma once
// The clipboard as the editor sees it: CP932 text whose line breaks are CR LF.
// The widget plugs in the desktop clipboard; tests and hidden panes use the
// in-memory one.
#include <string>

#include "platform/rtl/AnsiString.h"

class IVekClipboard {
 public:
  virtual ~IVekClipboard() = default;
  virtual bool HasText() const = 0;
  virtual AnsiString GetText() const = 0;
  // False when the text could not be placed.
  virtual bool SetText(const AnsiString& cp932) = 0;
};

class TVekMemoryClipboard : public IVekClipboard {
 public:
  bool HasText() const override { return has_; }
  AnsiString GetText() const override { return text_; }
  bool SetText(const AnsiString& cp932) override;
  void Clear() { has_ = false, text_.clear(); }

 private:
  bool has_ = false;
  AnsiString text_;
};

// Unicode clipboard text as the editor stores it: cut at the first NUL, converted to
// CP932 ("?" for what CP932 cannot hold), every CR, LF or CR LF made CR LF.
AnsiString ClipboardTextToCp932(std::u16string_view text);
// The same; *lost is increased by the number of characters that became "?".
AnsiString ClipboardTextToCp932(std::u16string_view text, size_t* lost);
// Editor text for the clipboard: cut at the first NUL, converted to Unicode.
std::u16string Cp932ToClipboardText(const AnsiString& text);
