#include "ui/mileage/mileage_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace pv::mileage {

void paintMileageGlyph(QPainter& painter, const QRectF& box, MileageGlyph glyph, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  switch (glyph) {
    case MileageGlyph::route: {
      QPainterPath path(QPointF(6, 19));
      path.cubicTo(QPointF(6, 12), QPointF(18, 12), QPointF(18, 5));
      painter.drawPath(path);
      painter.drawEllipse(QPointF(6, 19), 2.5, 2.5);
      painter.drawEllipse(QPointF(18, 5), 2.5, 2.5);
      break;
    }
    case MileageGlyph::car:
      painter.drawRoundedRect(QRectF(3, 10, 18, 7), 2, 2);
      painter.drawPolyline(QPolygonF({QPointF(5, 10), QPointF(7.5, 5), QPointF(16.5, 5), QPointF(19, 10)}));
      painter.drawEllipse(QPointF(7.5, 18), 1.8, 1.8);
      painter.drawEllipse(QPointF(16.5, 18), 1.8, 1.8);
      break;
    case MileageGlyph::priceQuote:
      painter.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
      painter.drawLine(QPointF(8, 8), QPointF(16, 8));
      painter.drawLine(QPointF(8, 12), QPointF(16, 12));
      painter.drawLine(QPointF(8, 16), QPointF(12, 16));
      break;
    case MileageGlyph::rule:
      painter.drawLine(QPointF(4, 6), QPointF(20, 6));
      painter.drawLine(QPointF(4, 12), QPointF(14, 12));
      painter.drawLine(QPointF(4, 18), QPointF(10, 18));
      painter.drawPolyline(QPolygonF({QPointF(14, 17), QPointF(16, 19), QPointF(20, 14)}));
      break;
    case MileageGlyph::locationFix:
      painter.drawEllipse(QPointF(12, 12), 6, 6);
      painter.setBrush(colour);
      painter.drawEllipse(QPointF(12, 12), 2.5, 2.5);
      painter.drawLine(QPointF(12, 2), QPointF(12, 5));
      painter.drawLine(QPointF(12, 19), QPointF(12, 22));
      painter.drawLine(QPointF(2, 12), QPointF(5, 12));
      painter.drawLine(QPointF(19, 12), QPointF(22, 12));
      break;
    case MileageGlyph::note:
      painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(15, 3), QPointF(19, 7), QPointF(19, 21), QPointF(5, 21)}));
      painter.drawLine(QPointF(8, 11), QPointF(16, 11));
      painter.drawLine(QPointF(8, 15), QPointF(16, 15));
      break;
    case MileageGlyph::briefcase:
      painter.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
      painter.drawRect(QRectF(9, 4, 6, 3));
      painter.drawLine(QPointF(3, 13), QPointF(21, 13));
      break;
    case MileageGlyph::person:
      painter.drawEllipse(QPointF(12, 8), 4, 4);
      painter.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
      break;
    case MileageGlyph::receipt:
      painter.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(19, 3), QPointF(19, 21), QPointF(16.5, 19), QPointF(14, 21),
                                     QPointF(12, 19), QPointF(10, 21), QPointF(7.5, 19), QPointF(5, 21)}));
      painter.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
      painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    case MileageGlyph::checkMark:
      painter.drawEllipse(QPointF(12, 12), 9, 9);
      painter.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(11, 15), QPointF(16, 9)}));
      break;
    case MileageGlyph::bin:
      painter.drawLine(QPointF(4, 6), QPointF(20, 6));
      painter.drawRect(QRectF(9, 3, 6, 3));
      painter.drawPolygon(QPolygonF({QPointF(6, 6), QPointF(18, 6), QPointF(17, 21), QPointF(7, 21)}));
      painter.drawLine(QPointF(10, 10), QPointF(10, 17));
      painter.drawLine(QPointF(14, 10), QPointF(14, 17));
      break;
    case MileageGlyph::pin: {
      // The tip at the bottom middle of the box.
      QPainterPath path(QPointF(12, 23));
      path.cubicTo(QPointF(8, 17), QPointF(4, 13), QPointF(4, 9));
      path.arcTo(QRectF(4, 1, 16, 16), 180, -180);
      path.cubicTo(QPointF(20, 13), QPointF(16, 17), QPointF(12, 23));
      painter.setPen(QPen(colour.darker(140), 1.2));
      painter.setBrush(colour);
      painter.drawPath(path);
      painter.setBrush(Qt::white);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(12, 9), 3, 3);
      break;
    }
    case MileageGlyph::plus:
      painter.drawLine(QPointF(12, 5), QPointF(12, 19));
      painter.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case MileageGlyph::star:
    case MileageGlyph::starOutline: {
      QPolygonF points;
      for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 9.5 : 4.2;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        points << QPointF(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
      }
      if (glyph == MileageGlyph::star) painter.setBrush(colour);
      painter.drawPolygon(points);
      break;
    }
    case MileageGlyph::ruleFolder:
      painter.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19),
                                     QPointF(3, 19)}));
      painter.drawLine(QPointF(7, 12), QPointF(17, 12));
      painter.drawLine(QPointF(7, 15.5), QPointF(13, 15.5));
      break;
  }
  painter.restore();
}

QIcon mileageIcon(MileageGlyph glyph, const QColor& colour, int size) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    paintMileageGlyph(painter, QRectF(0, 0, size * 2, size * 2), glyph, colour);
  }
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

}  // namespace pv::mileage
