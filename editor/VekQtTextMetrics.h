#pragma once
// Text metrics of the view font, measured by Qt.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <string>
#include <unordered_map>

#include "editor/VekTextMetrics.h"

// CP932 bytes as Qt text; control bytes become blanks so they keep a cell's width.
QString VekToQString(const AnsiString& cp932);

class TVekQtTextMetrics : public IVekTextMetrics {
 public:
  explicit TVekQtTextMetrics(const QFont& font) : font_(font), fm_(font) {}
  void SetFont(const QFont& font) {
    font_ = font;
    fm_ = QFontMetrics(font);
    widths_.clear();
    oldWidths_.clear();
  }
  const QFont& Font() const { return font_; }
  int Ascent() const { return fm_.ascent(); }

  int TextWidth(const AnsiString& text) const override;
  int AverageCharWidth() const override { return fm_.averageCharWidth(); }
  int Height() const override { return fm_.height(); }

 private:
  QFont font_;
  QFontMetrics fm_;
  // Shaping a text costs far more than looking it up: the painter measures the same
  // lines and prefixes on every repaint.
  mutable std::unordered_map<std::string, int> widths_, oldWidths_;
};
