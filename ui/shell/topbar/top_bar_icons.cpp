#include "ui/shell/topbar/top_bar_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace pv {

namespace {

// Drawn on a 24-unit grid.
void draw(QPainter& p, BarGlyph glyph, const QColor& colour) {
  QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case BarGlyph::search:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
      break;
    case BarGlyph::help: {
      p.drawEllipse(QPointF(12, 12), 9, 9);
      QPainterPath hook;
      hook.moveTo(9.2, 9.5);
      hook.cubicTo(9.2, 6.2, 14.8, 6.2, 14.8, 9.5);
      hook.cubicTo(14.8, 11.5, 12, 11.8, 12, 14);
      p.drawPath(hook);
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(12, 17.2), 1.2, 1.2);
      break;
    }
    case BarGlyph::autoBrightness: {
      p.drawEllipse(QPointF(12, 12), 8, 8);
      QPainterPath half;
      half.moveTo(12, 4);
      half.arcTo(QRectF(4, 4, 16, 16), 90, -180);
      half.closeSubpath();
      p.setBrush(colour);
      p.drawPath(half);
      break;
    }
    case BarGlyph::sun:
      p.drawEllipse(QPointF(12, 12), 4, 4);
      for (int i = 0; i < 8; ++i) {
        const double angle = i * M_PI / 4;
        p.drawLine(QPointF(12 + 7 * std::cos(angle), 12 + 7 * std::sin(angle)),
                   QPointF(12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)));
      }
      break;
    case BarGlyph::moon: {
      QPainterPath moon;
      moon.addEllipse(QPointF(12, 12), 8, 8);
      QPainterPath bite;
      bite.addEllipse(QPointF(16, 8.5), 6.5, 6.5);
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      p.drawPath(moon.subtracted(bite));
      break;
    }
    case BarGlyph::info:
      p.drawEllipse(QPointF(12, 12), 9, 9);
      p.drawLine(QPointF(12, 11), QPointF(12, 17));
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(12, 7.5), 1.2, 1.2);
      break;
    case BarGlyph::systemUpdate:
      // An arrow into a tray.
      p.drawLine(QPointF(12, 3), QPointF(12, 14));
      p.drawPolyline(QPolygonF({QPointF(7.5, 9.5), QPointF(12, 14), QPointF(16.5, 9.5)}));
      p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
      break;
    case BarGlyph::document:
      p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(6, 21)}));
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
      break;
    case BarGlyph::backup: {
      // A circular arrow round a clock hand.
      p.drawArc(QRectF(4, 4, 16, 16), 120 * 16, 280 * 16);
      p.drawPolyline(QPolygonF({QPointF(3.5, 5), QPointF(5.5, 8.5), QPointF(9, 7)}));
      p.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
      break;
    }
    case BarGlyph::folder:
      p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                               QPointF(3, 19)}));
      break;
    case BarGlyph::add:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case BarGlyph::dropDown:
      p.setBrush(colour);
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(7, 10), QPointF(17, 10), QPointF(12, 15)}));
      break;
    case BarGlyph::check:
      p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
      break;
    case BarGlyph::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
  }
}

}  // namespace

QPixmap barGlyphPixmap(BarGlyph glyph, const QColor& colour, int size, qreal devicePixelRatio) {
  QPixmap pixmap(static_cast<int>(std::ceil(size * devicePixelRatio)), static_cast<int>(std::ceil(size * devicePixelRatio)));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 24.0, size / 24.0);
  draw(painter, glyph, colour);
  return pixmap;
}

QIcon barGlyphIcon(BarGlyph glyph, const QColor& colour, int size) {
  return QIcon(barGlyphPixmap(glyph, colour, size));
}

}  // namespace pv
