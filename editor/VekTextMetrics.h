#pragma once
// What the editor model needs to know of a font; the widget measures with Qt,
// tests with a fixed-width fake.
#include "platform/rtl/AnsiString.h"

class IVekTextMetrics {
 public:
  virtual ~IVekTextMetrics() = default;
  // Pixel width of CP932 text drawn in the view font.
  virtual int TextWidth(const AnsiString& text) const = 0;
  virtual int AverageCharWidth() const = 0;
  // Cell height (ascent + descent).
  virtual int Height() const = 0;
};
