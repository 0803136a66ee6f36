#include "ui/portfolio/portfolio_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/foundation/design/stroked_icon.h"

namespace pv {
namespace {

void draw(QPainter& p, PortfolioSymbol symbol) {
  switch (symbol) {
    case PortfolioSymbol::clock:
      p.drawEllipse(QPointF(10, 10), 7, 7);
      p.drawPolyline(QPolygonF({QPointF(10, 5.5), QPointF(10, 10), QPointF(13.5, 12)}));
      break;
    case PortfolioSymbol::currencyExchange:
      p.drawLine(QPointF(4, 7), QPointF(16, 7));
      p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(16, 7), QPointF(13, 10)}));
      p.drawLine(QPointF(4, 13), QPointF(16, 13));
      p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(4, 13), QPointF(7, 16)}));
      break;
    case PortfolioSymbol::tradeList:
      p.drawRoundedRect(QRectF(4, 3, 12, 14), 1.5, 1.5);
      for (const double y : {7.0, 10.0, 13.0}) p.drawLine(QPointF(7, y), QPointF(13, y));
      break;
    case PortfolioSymbol::bin:
      p.drawLine(QPointF(4, 6), QPointF(16, 6));
      p.drawLine(QPointF(8, 6), QPointF(8.5, 4));
      p.drawLine(QPointF(8.5, 4), QPointF(11.5, 4));
      p.drawLine(QPointF(11.5, 4), QPointF(12, 6));
      p.drawPolyline(QPolygonF({QPointF(5.5, 6), QPointF(6.5, 17), QPointF(13.5, 17), QPointF(14.5, 6)}));
      p.drawLine(QPointF(8.5, 9), QPointF(8.5, 14));
      p.drawLine(QPointF(11.5, 9), QPointF(11.5, 14));
      break;
    case PortfolioSymbol::openInNew:
      p.drawPolyline(QPolygonF({QPointF(9, 4), QPointF(4, 4), QPointF(4, 16), QPointF(16, 16), QPointF(16, 11)}));
      p.drawLine(QPointF(9, 11), QPointF(16, 4));
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(16, 4), QPointF(16, 9)}));
      break;
    case PortfolioSymbol::sync:
      p.drawArc(QRectF(4, 4, 12, 12), 30 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({QPointF(3, 7.5), QPointF(4.8, 10.8), QPointF(7.8, 9)}));
      p.drawArc(QRectF(4, 4, 12, 12), 210 * 16, 150 * 16);
      p.drawPolyline(QPolygonF({QPointF(17, 12.5), QPointF(15.2, 9.2), QPointF(12.2, 11)}));
      break;
    case PortfolioSymbol::trendingUp:
      p.drawPolyline(QPolygonF({QPointF(3, 15), QPointF(8, 10), QPointF(11, 13), QPointF(17, 6)}));
      p.drawPolyline(QPolygonF({QPointF(12.5, 6), QPointF(17, 6), QPointF(17, 10.5)}));
      break;
  }
}

}  // namespace

QIcon portfolioIcon(PortfolioSymbol symbol, const QColor& colour, int size) {
  return strokedIcon(colour, size, [symbol](QPainter& p) { draw(p, symbol); });
}

}  // namespace pv
