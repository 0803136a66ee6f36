#include "ui/foundation/design/symbol_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "ui/foundation/design/stroked_icon.h"

namespace pv {

namespace {

// Each symbol on a 20 by 20 grid.
void drawSymbol(QPainter& p, Symbol symbol) {
  switch (symbol) {
    case Symbol::add:
      p.drawLine(QPointF(10, 4), QPointF(10, 16));
      p.drawLine(QPointF(4, 10), QPointF(16, 10));
      break;
    case Symbol::bank:
      p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(10, 3), QPointF(17, 7)}));
      for (const double x : {5.0, 10.0, 15.0}) p.drawLine(QPointF(x, 9), QPointF(x, 14));
      p.drawLine(QPointF(3, 16), QPointF(17, 16));
      break;
    case Symbol::check:
      p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(8, 14), QPointF(16, 6)}));
      break;
    case Symbol::dropDown:
      p.drawPolyline(QPolygonF({QPointF(6, 8), QPointF(10, 12), QPointF(14, 8)}));
      break;
    case Symbol::eye:
    case Symbol::eyeCrossed: {
      QPainterPath eye;
      eye.moveTo(2, 10);
      eye.quadTo(10, 2, 18, 10);
      eye.quadTo(10, 18, 2, 10);
      p.drawPath(eye);
      p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
      if (symbol == Symbol::eyeCrossed) p.drawLine(QPointF(4, 16), QPointF(16, 4));
      break;
    }
    case Symbol::link:
      p.drawRoundedRect(QRectF(2, 7, 9, 6), 3, 3);
      p.drawRoundedRect(QRectF(9, 7, 9, 6), 3, 3);
      break;
    case Symbol::sync:
      p.drawArc(QRectF(4, 4, 12, 12), 30 * 16, 150 * 16);
      p.drawArc(QRectF(4, 4, 12, 12), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({QPointF(13, 3), QPointF(15.2, 7), QPointF(11, 7.5)}));
      p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(4.8, 13), QPointF(9, 12.5)}));
      break;
    case Symbol::globe:
      p.drawEllipse(QPointF(10, 10), 7, 7);
      p.drawEllipse(QPointF(10, 10), 3, 7);
      p.drawLine(QPointF(3, 10), QPointF(17, 10));
      break;
    case Symbol::paperclip: {
      QPainterPath clip;
      clip.moveTo(12, 6);
      clip.lineTo(12, 14);
      clip.arcTo(QRectF(6, 11, 6, 6), 0, -180);
      clip.lineTo(6, 5);
      clip.arcTo(QRectF(6, 2, 8, 6), 180, -180);
      clip.lineTo(14, 14);
      p.drawPath(clip);
      break;
    }
    case Symbol::pin:
      p.drawEllipse(QPointF(10, 7), 4, 4);
      p.drawLine(QPointF(10, 11), QPointF(10, 17));
      break;
    case Symbol::print:
      p.drawRect(QRectF(6, 3, 8, 4));
      p.drawRect(QRectF(3, 7, 14, 7));
      p.drawRect(QRectF(6, 12, 8, 5));
      break;
    case Symbol::share:
      p.drawPolyline(QPolygonF({QPointF(7, 8), QPointF(4, 8), QPointF(4, 17), QPointF(16, 17), QPointF(16, 8),
                                QPointF(13, 8)}));
      p.drawLine(QPointF(10, 3), QPointF(10, 12));
      p.drawPolyline(QPolygonF({QPointF(7, 6), QPointF(10, 3), QPointF(13, 6)}));
      break;
    case Symbol::split:
      p.drawLine(QPointF(3, 10), QPointF(9, 10));
      p.drawPolyline(QPolygonF({QPointF(17, 4), QPointF(12, 4), QPointF(9, 10), QPointF(12, 16), QPointF(17, 16)}));
      break;
    case Symbol::store:
      p.drawRect(QRectF(3, 4, 14, 4));
      p.drawRect(QRectF(4, 8, 12, 9));
      p.drawRect(QRectF(8, 12, 4, 5));
      break;
    case Symbol::dateRange:
      p.drawRect(QRectF(3, 5, 14, 12));
      p.drawLine(QPointF(3, 9), QPointF(17, 9));
      p.drawLine(QPointF(7, 3), QPointF(7, 6));
      p.drawLine(QPointF(13, 3), QPointF(13, 6));
      p.drawLine(QPointF(6, 13), QPointF(14, 13));
      break;
    case Symbol::filterList:
      p.drawLine(QPointF(3, 6), QPointF(17, 6));
      p.drawLine(QPointF(6, 10), QPointF(14, 10));
      p.drawLine(QPointF(9, 14), QPointF(11, 14));
      break;
    case Symbol::starOutline: {
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 7.5 : 3.2;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << QPointF(10 + radius * std::cos(angle), 10.5 + radius * std::sin(angle));
      }
      p.drawPolygon(star);
      break;
    }
    case Symbol::table:
      p.drawRect(QRectF(3, 4, 14, 12));
      p.drawLine(QPointF(3, 8), QPointF(17, 8));
      p.drawLine(QPointF(3, 12), QPointF(17, 12));
      p.drawLine(QPointF(8, 4), QPointF(8, 16));
      break;
    case Symbol::textLines:
      for (const double y : {5.0, 9.0, 13.0}) p.drawLine(QPointF(3, y), QPointF(17, y));
      p.drawLine(QPointF(3, 17), QPointF(11, 17));
      break;
    case Symbol::personAdd: {
      p.drawEllipse(QPointF(8, 6.5), 3, 3);
      QPainterPath shoulders;
      shoulders.moveTo(2.5, 17);
      shoulders.quadTo(3, 11.5, 8, 11.5);
      shoulders.quadTo(13, 11.5, 13.5, 17);
      p.drawPath(shoulders);
      p.drawLine(QPointF(16, 6), QPointF(16, 12));
      p.drawLine(QPointF(13, 9), QPointF(19, 9));
      break;
    }
    case Symbol::copy:
      p.drawRect(QRectF(7, 7, 10, 10));
      p.drawPolyline(QPolygonF({QPointF(4, 13), QPointF(3, 13), QPointF(3, 3), QPointF(13, 3), QPointF(13, 4)}));
      break;
  }
}

}  // namespace

QIcon symbolIcon(Symbol symbol, const QColor& colour, int size) {
  return strokedIcon(colour, size, [symbol](QPainter& p) { drawSymbol(p, symbol); });
}

}  // namespace pv
