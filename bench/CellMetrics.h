#pragma once
// Fixed cells for the editor benchmarks: 9 pixels a single-byte character, 18 a
// double-byte one, 20 high.
#include "editor/VekEditSub.h"
#include "editor/VekTextMetrics.h"

class CellMetrics : public IVekTextMetrics {
 public:
  int TextWidth(const AnsiString& text) const override {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      bool wide = CharByteType(text, static_cast<int>(i) + 1, false) == 1 && i + 1 < text.size();
      w += wide ? 18 : 9;
      i += wide ? 1 : 0;
    }
    return w;
  }
  int AverageCharWidth() const override { return 9; }
  int Height() const override { return 20; }
};
