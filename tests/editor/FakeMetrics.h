#pragma once
// Fixed-width metrics for model tests: 8 pixels a single-byte character, 16 a
// double-byte one, cells 16 pixels high.
#include "editor/VekEditSub.h"
#include "editor/VekTextMetrics.h"

class FakeMetrics : public IVekTextMetrics {
 public:
  int TextWidth(const AnsiString& text) const override {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (CharByteType(text, static_cast<int>(i) + 1, false) == 1 && i + 1 < text.size()) {
        w += 16;
        ++i;
      } else {
        w += 8;
      }
    }
    return w;
  }
  int AverageCharWidth() const override { return avg; }
  int Height() const override { return height; }
  int avg = 8;
  int height = 16;
};

// CP932 text from UTF-8, for readable cases.
inline AnsiString Sj(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }
inline AnsiString Bytes(std::initializer_list<unsigned char> b) { return AnsiString(b.begin(), b.end()); }
