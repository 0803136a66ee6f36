#include "ui/register/page/register_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/foundation/design/stroked_icon.h"

namespace pv {

namespace {

void filterLines(QPainter& p) {
  p.drawLine(QPointF(3, 6), QPointF(17, 6));
  p.drawLine(QPointF(6, 10), QPointF(14, 10));
  p.drawLine(QPointF(8.5, 14), QPointF(11.5, 14));
}

// Each icon on a 20 by 20 grid.
void draw(QPainter& p, RegisterIcon icon) {
  using I = RegisterIcon;
  switch (icon) {
    case I::add:
      p.drawLine(QPointF(10, 4), QPointF(10, 16));
      p.drawLine(QPointF(4, 10), QPointF(16, 10));
      break;
    case I::edit:
      p.drawPolygon(QPolygonF({QPointF(4, 16), QPointF(4.5, 12.5), QPointF(13, 4), QPointF(16, 7),
                               QPointF(7.5, 15.5)}));
      p.drawLine(QPointF(11, 6), QPointF(14, 9));
      break;
    case I::copy:
      p.drawRoundedRect(QRectF(7, 7, 9, 10), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(4, 3), QPointF(12, 3)}));
      break;
    case I::repeat:
      p.drawPolyline(QPolygonF({QPointF(4, 11), QPointF(4, 7), QPointF(15, 7)}));
      p.drawPolyline(QPolygonF({QPointF(12.5, 4.5), QPointF(15, 7), QPointF(12.5, 9.5)}));
      p.drawPolyline(QPolygonF({QPointF(16, 9), QPointF(16, 13), QPointF(5, 13)}));
      p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(5, 13), QPointF(7.5, 15.5)}));
      break;
    case I::remove:
      p.drawLine(QPointF(4, 6), QPointF(16, 6));
      p.drawPolyline(QPolygonF({QPointF(8, 6), QPointF(8, 3.5), QPointF(12, 3.5), QPointF(12, 6)}));
      p.drawPolyline(QPolygonF({QPointF(5.5, 6), QPointF(6.5, 17), QPointF(13.5, 17), QPointF(14.5, 6)}));
      break;
    case I::openInNew:
      p.drawPolyline(QPolygonF({QPointF(9, 4), QPointF(4, 4), QPointF(4, 16), QPointF(16, 16), QPointF(16, 11)}));
      p.drawLine(QPointF(9, 11), QPointF(16, 4));
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(16, 4), QPointF(16, 9)}));
      break;
    case I::split:
      p.drawLine(QPointF(3, 10), QPointF(9, 10));
      p.drawPolyline(QPolygonF({QPointF(17, 4), QPointF(12, 4), QPointF(9, 10), QPointF(12, 16), QPointF(17, 16)}));
      break;
    case I::checklist:
      p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(4.5, 7.5), QPointF(7, 4.5)}));
      p.drawPolyline(QPolygonF({QPointF(3, 13), QPointF(4.5, 14.5), QPointF(7, 11.5)}));
      p.drawLine(QPointF(10, 6), QPointF(17, 6));
      p.drawLine(QPointF(10, 13), QPointF(17, 13));
      break;
    case I::flag:
      p.drawLine(QPointF(5, 3), QPointF(5, 17));
      p.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(15, 4), QPointF(12.5, 7.5), QPointF(15, 11), QPointF(5, 11)}));
      break;
    case I::share:
      p.drawPolyline(QPolygonF({QPointF(7, 8), QPointF(4, 8), QPointF(4, 17), QPointF(16, 17), QPointF(16, 8),
                                QPointF(13, 8)}));
      p.drawLine(QPointF(10, 3), QPointF(10, 12));
      p.drawPolyline(QPolygonF({QPointF(7, 6), QPointF(10, 3), QPointF(13, 6)}));
      break;
    case I::columns:
      p.drawRect(QRectF(3, 4, 14, 12));
      p.drawLine(QPointF(7.7, 4), QPointF(7.7, 16));
      p.drawLine(QPointF(12.3, 4), QPointF(12.3, 16));
      break;
    case I::print:
      p.drawRect(QRectF(6, 3, 8, 4));
      p.drawRect(QRectF(3, 7, 14, 7));
      p.drawRect(QRectF(6, 12, 8, 5));
      break;
    case I::filterList:
      filterLines(p);
      break;
    case I::filterOff:
      filterLines(p);
      p.drawLine(QPointF(4, 3), QPointF(16, 17));
      break;
    case I::moreVertical:
      p.setBrush(p.pen().color());
      for (const double y : {4.5, 10.0, 15.5}) p.drawEllipse(QPointF(10, y), 1.3, 1.3);
      break;
    case I::info:
      p.drawEllipse(QPointF(10, 10), 7, 7);
      p.drawLine(QPointF(10, 9), QPointF(10, 14));
      p.drawPoint(QPointF(10, 6.5));
      break;
    case I::restart: {
      QPainterPath arc;
      arc.arcMoveTo(QRectF(4, 4, 12, 12), 120);
      arc.arcTo(QRectF(4, 4, 12, 12), 120, -300);
      p.drawPath(arc);
      p.drawPolyline(QPolygonF({QPointF(4.5, 4), QPointF(7, 5), QPointF(6.5, 8)}));
      break;
    }
  }
}

}  // namespace

QIcon registerIcon(RegisterIcon icon, const QColor& colour, int size) {
  return strokedIcon(colour, size, [icon](QPainter& p) { draw(p, icon); });
}

}  // namespace pv
