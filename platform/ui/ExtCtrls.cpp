/*
 * Wraps a QTimer as an owned component and draws small badge icons for an image list. Both timer
 * setters store their value and then call Update, which alone starts or stops the QTimer, so its
 * running state follows the two fields.
 */
#include "platform/ui/ExtCtrls.h"

#include <QPainter>
#include <QPixmap>

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  qm::ui::EnsureQtApplication();
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { qm::ui::Fire(OnTimer, this); });
  Update();
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool v) {
  enabled_ = v;
  Update();
}

void TTimer::Update() {
  // Starting a running QTimer restarts it, so setting either value begins the wait afresh.
  if (enabled_ && interval_ > 0) timer_.start(interval_);
  else timer_.stop();
}

int TImageList::AddBadge(uint32_t colour, char letter, bool round) {
  qm::ui::EnsureQtApplication();
  // The lowest byte is red: 0x0000FF gives pure red, 0xFF0000 pure blue.
  const QColor fill(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(fill);
  p.setPen(fill.darker(140));
  if (round) p.drawEllipse(1, 1, 14, 14);
  else p.drawRoundedRect(1, 1, 14, 14, 3, 3);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(letter)));
  // Painting has to end before the pixmap is handed to the icon.
  p.end();
  return Add(QIcon(pm));
}
