#include "editor/VekFontChooser.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace {

bool IsFixedCjk(const QString& family) {
  return QFontDatabase::isFixedPitch(family) &&
         QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
}

QString ChooseFamily(const QString& requested) {
  if (QFontDatabase::families().contains(requested) && IsFixedCjk(requested)) return requested;
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  for (const QString& preferred : {QStringLiteral("IPAGothic"), QStringLiteral("IPAMincho")})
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
  // Prefer sizes whose half-width cell is a whole number of pixels, so that
  // widths add up exactly along a line.
  int bestSize = wanted, bestScore = 1 << 30;
  for (int px = std::max(4, wanted - 8); px <= wanted + 2; ++px) {
    f.setPixelSize(px);
    QFontMetricsF fm(f);
    double adv = fm.horizontalAdvance(QLatin1Char('0'));
    int score = std::abs(QFontMetrics(f).height() - wanted) * 4 + (std::fabs(adv - std::round(adv)) > 0.01 ? 3 : 0);
    if (score < bestScore) {
      bestScore = score;
      bestSize = px;
    }
  }
  f.setPixelSize(bestSize);
  return f;
}
