#include "ui/settings/settings_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/foundation/design/stroked_icon.h"

namespace pv {

QIcon lockIcon(const QColor& colour, bool closed) {
  return strokedIcon(colour, 20, [closed](QPainter& painter) {
    painter.drawRoundedRect(QRectF(4, 9, 12, 8.5), 1.5, 1.5);
    QPainterPath shackle;
    shackle.moveTo(6.5, 9);
    shackle.lineTo(6.5, 6);
    shackle.arcTo(QRectF(6.5, 2.5, 7, 7), 180, -180);
    shackle.lineTo(13.5, closed ? 9 : 7);
    if (!closed) shackle.translate(3, -1);
    painter.drawPath(shackle);
    painter.drawLine(QPointF(10, 12.5), QPointF(10, 14.5));
  });
}

QIcon healthShieldIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    QPainterPath shield;
    shield.moveTo(10, 2.5);
    shield.lineTo(16, 4.8);
    shield.cubicTo(16, 11, 14, 15, 10, 17.5);
    shield.cubicTo(6, 15, 4, 11, 4, 4.8);
    shield.closeSubpath();
    painter.drawPath(shield);
    painter.drawLine(QPointF(10, 7), QPointF(10, 13));
    painter.drawLine(QPointF(7, 10), QPointF(13, 10));
  });
}

QIcon quoteSheetIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    painter.drawRoundedRect(QRectF(4.5, 2.5, 11, 15), 1.5, 1.5);
    painter.drawLine(QPointF(10, 5.5), QPointF(10, 14.5));
    QPainterPath s;
    s.moveTo(12.3, 7.3);
    s.cubicTo(11.5, 6.3, 7.7, 6.3, 7.7, 8.2);
    s.cubicTo(7.7, 10.2, 12.3, 9.6, 12.3, 11.7);
    s.cubicTo(12.3, 13.6, 8.5, 13.6, 7.7, 12.6);
    painter.drawPath(s);
  });
}

QIcon houseIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    const QPointF roof[] = {{2.5, 10}, {10, 3}, {17.5, 10}};
    painter.drawPolyline(roof, 3);
    const QPointF walls[] = {{4.5, 8.5}, {4.5, 17}, {15.5, 17}, {15.5, 8.5}};
    painter.drawPolyline(walls, 4);
    painter.drawRect(QRectF(8.3, 11.5, 3.4, 5.5));
  });
}

QIcon bellIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    QPainterPath bell;
    bell.moveTo(4, 14.5);
    bell.lineTo(16, 14.5);
    bell.cubicTo(14.5, 13, 14.5, 11.5, 14.5, 9);
    bell.cubicTo(14.5, 5.5, 12.5, 3.5, 10, 3.5);
    bell.cubicTo(7.5, 3.5, 5.5, 5.5, 5.5, 9);
    bell.cubicTo(5.5, 11.5, 5.5, 13, 4, 14.5);
    painter.drawPath(bell);
    painter.drawArc(QRectF(8, 15, 4, 3), 180 * 16, 180 * 16);
  });
}

QIcon accountIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    painter.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    painter.drawEllipse(QRectF(7.3, 5.5, 5.4, 5.4));
    painter.drawArc(QRectF(5, 11.8, 10, 7), 30 * 16, 120 * 16);
  });
}

QIcon signInIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& painter) {
    const QPointF door[] = {{11, 3.5}, {16, 3.5}, {16, 16.5}, {11, 16.5}};
    painter.drawPolyline(door, 4);
    painter.drawLine(QPointF(3.5, 10), QPointF(12, 10));
    const QPointF head[] = {{9, 7}, {12, 10}, {9, 13}};
    painter.drawPolyline(head, 3);
  });
}

}  // namespace pv
