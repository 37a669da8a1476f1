#include "editor/VekFontChooser.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace {

// One cell for every single-byte character and two for a double-byte one
// (fontconfig calls such dual-width faces proportional, so ask the metrics).
bool HasCharacterCells(const QString& family) {
  QFont f(family);
  f.setPixelSize(16);
  QFontMetrics fm(f);
  const int cell = fm.horizontalAdvance(QLatin1Char('i'));
  return cell > 0 && fm.horizontalAdvance(QLatin1Char('W')) == cell &&
         fm.horizontalAdvance(QString::fromUtf8("\xE8\xA1\xA8")) == 2 * cell;  // 表
}

bool IsFixedCjk(const QString& family) {
  return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese) && HasCharacterCells(family);
}

QString ChooseFamily(const QString& requested) {
  if (QFontDatabase::families().contains(requested) && IsFixedCjk(requested)) return requested;
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  // IPAGothic's thin underscore vanishes under hinting at the usual view sizes.
  for (const QString& preferred : {QStringLiteral("VL Gothic"), QStringLiteral("IPAGothic"), QStringLiteral("IPAMincho")})
    if (japanese.contains(preferred) && IsFixedCjk(preferred)) return preferred;
  for (const QString& f : japanese)
    if (IsFixedCjk(f)) return f;
  if (!japanese.isEmpty()) return japanese.front();
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace

QFont ChooseViewFont(const TVekFont& font) {
  const int wanted = std::max(1, std::abs(font.Height()));
  QFont f(ChooseFamily(QString::fromUtf8(qm::rtl::Cp932ToUtf8(font.Name).c_str())));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferFullHinting);
  // Prefer sizes whose double-byte cell is exactly two single-byte cells, so
  // that widths add up along a line.
  int bestSize = wanted, bestScore = 1 << 30;
  for (int px = std::max(4, wanted - 8); px <= wanted + 2; ++px) {
    f.setPixelSize(px);
    QFontMetricsF fm(f);
    const double half = fm.horizontalAdvance(QLatin1Char('0'));
    const double full = fm.horizontalAdvance(QString::fromUtf8("\xE8\xA1\xA8"));
    const bool cells = std::fabs(half - std::round(half)) < 0.01 && std::fabs(full - 2 * half) < 0.01;
    int score = std::abs(QFontMetrics(f).height() - wanted) * 4 + (cells ? 0 : 100);
    if (score < bestScore) {
      bestScore = score;
      bestSize = px;
    }
  }
  f.setPixelSize(bestSize);
  return f;
}
