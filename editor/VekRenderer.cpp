/*
 * Replays a paint plan on a QPainter, one operation after the other in plan order. RenderPaintOps
 * skips operations whose PaintOpBounds miss the given region, then sets clip, mode and colour for
 * each within its own save and restore. Texts in the view font go through a cache of finished
 * layouts, which is shared by all calls and has no lock, so drawing has to stay on one thread.
 */
#include "editor/VekRenderer.h"

#include <QFontMetrics>
#include <QPen>
#include <QPoint>
#include <QStaticText>
#include <string>
#include <unordered_map>
#include <QVector>
#include <cstdlib>

#include "editor/VekQtTextMetrics.h"

QColor VekToQColor(TColor c) {
  c = ColorToRGB(c);
  // The lowest byte is red and the third is blue: 0x0000FF gives pure red.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

namespace {

QRect ToQRect(const TVekRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The points of a line from (x1, y1) towards (x2, y2), the end point excluded.
QVector<QPoint> LinePoints(int x1, int y1, int x2, int y2) {
  // Steps with an integer error term and reaches the end point exactly, which ends the loop. From
  // (0, 0) to (3, 3) it yields (0, 0), (1, 1) and (2, 2); equal end points yield nothing.
  QVector<QPoint> pts;
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx - dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    pts.append(QPoint(x, y));
    // Both tests use this one value, so that a diagonal step can move x and y together.
    int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  return pts;
}

// Laid-out texts of the view font, by font and text. Two generations: when the new
// one is full it becomes the old one, and texts still drawn are taken over from it,
// so the lines in view are never all laid out again at once.
const QStaticText& StaticText(const AnsiString& text, const QFont& font) {
  using Cache = std::unordered_map<std::string, QStaticText>;
  static Cache fresh, old;
  static QString cachedFont;
  const QString key = font.key();
  if (key != cachedFont) {
    fresh.clear();
    old.clear();
    cachedFont = key;
  }
  const std::string k = (font.underline() ? "u" : "n") + text;
  auto it = fresh.find(k);
  if (it != fresh.end()) return it->second;
  // The returned reference points into fresh, and a later call may swap or clear the tables, so it
  // must be used before the next call.
  if (fresh.size() >= 10000) {
    old.swap(fresh);
    fresh.clear();
  }
  const auto was = old.find(k);
  if (was != old.end()) {
    it = fresh.emplace(k, std::move(was->second)).first;
    old.erase(was);
    return it->second;
  }
  QStaticText st(VekToQString(text));
  st.setTextFormat(Qt::PlainText);
  st.setPerformanceHint(QStaticText::AggressiveCaching);
  st.prepare(QTransform(), font);
  return fresh.emplace(k, std::move(st)).first->second;
}

}  // namespace

QRect PaintOpBounds(const TPaintOp& op, int lineHeight, int width) {
  QRect r;
  switch (op.Kind) {
    case TPaintOpKind::FillRect: r = ToQRect(op.Rect); break;
    case TPaintOpKind::Text:
      // Unclipped text is given twice the line height, and at least one pixel beyond its start
      // even when width is 0.
      r = op.Clip.IsEmpty() ? QRect(0, op.Y, std::max(width, op.X + 1), std::max(1, lineHeight) * 2) : ToQRect(op.Clip);
      break;
    case TPaintOpKind::Line:
      // A QRect made of two points includes both, so a vertical line still has a width of 1 before
      // the pen margin is added.
      r = QRect(QPoint(std::min(op.X, op.X2), std::min(op.Y, op.Y2)), QPoint(std::max(op.X, op.X2), std::max(op.Y, op.Y2)))
              .adjusted(-op.PenWidth, -op.PenWidth, op.PenWidth, op.PenWidth);
      if (!op.Clip.IsEmpty()) r &= ToQRect(op.Clip);
      break;
    case TPaintOpKind::Pixels: {
      for (const TVekPoint& pt : op.Points) r |= QRect(pt.X, pt.Y, 1, 1);
      if (!op.Clip.IsEmpty()) r &= ToQRect(op.Clip);
      break;
    }
  }
  return r;
}

void RenderPaintOps(QPainter& p, const std::vector<TPaintOp>& ops, const QFont& viewFont, int ascent,
                    const QRegion* only, int lineHeight, int width) {
  for (const TPaintOp& op : ops) {
    if (only && !only->intersects(PaintOpBounds(op, lineHeight, width))) continue;
    p.save();
    // Intersecting keeps a clip that the caller has already set on the painter.
    if (!op.Clip.IsEmpty()) p.setClipRect(ToQRect(op.Clip), Qt::IntersectClip);
    if (op.Xor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor color = VekToQColor(op.Color);
    switch (op.Kind) {
      case TPaintOpKind::FillRect:
        p.fillRect(ToQRect(op.Rect), color);
        break;
      case TPaintOpKind::Text: {
        QFont f = viewFont;
        int base = ascent;
        if (!op.FontName.empty()) {
          f = QFont(QString::fromUtf8(qm::rtl::Cp932ToUtf8(op.FontName).c_str()));
          // Points to pixels at 96 per inch: size 9 becomes 12.
          if (op.FontSize > 0) f.setPixelSize(op.FontSize * 96 / 72);
          base = QFontMetrics(f).ascent();
        }
        f.setUnderline(op.Underline);
        p.setFont(f);
        p.setPen(color);
        // drawStaticText takes the top edge where drawText takes the baseline, so the font's own
        // ascent is taken off again. When it equals the given ascent, the text starts at op.Y.
        if (op.FontName.empty()) {
          // The view font's texts are laid out once and drawn from the layout after.
          p.drawStaticText(op.X, op.Y + base - QFontMetrics(f).ascent(), StaticText(op.Text, f));
        } else {
          p.drawText(op.X, op.Y + base, VekToQString(op.Text));
        }
        break;
      }
      case TPaintOpKind::Line:
        // Thin lines are set point by point to keep the plan's rule that the end pixel is
        // excluded, and to touch each pixel once, which matters under Xor.
        if (op.PenWidth <= 1) {
          p.setPen(QPen(color, 1));
          p.drawPoints(LinePoints(op.X, op.Y, op.X2, op.Y2));
        } else {
          p.setPen(QPen(color, op.PenWidth, Qt::SolidLine, Qt::FlatCap));
          p.drawLine(op.X, op.Y, op.X2, op.Y2);
        }
        break;
      case TPaintOpKind::Pixels: {
        QVector<QPoint> pts;
        pts.reserve(static_cast<qsizetype>(op.Points.size()));
        for (const TVekPoint& pt : op.Points) pts.append(QPoint(pt.X, pt.Y));
        p.setPen(QPen(color, 1));
        p.drawPoints(pts);
        break;
      }
    }
    p.restore();
  }
}
