#include "ui/shell/layout/destination_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace pv {

namespace {

// The motifs are laid out on a 24 by 24 grid.
QPainterPath motifPath(IconMotif motif) {
  QPainterPath path;
  switch (motif) {
    case IconMotif::dashboardTiles:
      path.addRoundedRect(3, 3, 8, 10, 1.5, 1.5);
      path.addRoundedRect(13, 3, 8, 6, 1.5, 1.5);
      path.addRoundedRect(13, 11, 8, 10, 1.5, 1.5);
      path.addRoundedRect(3, 15, 8, 6, 1.5, 1.5);
      break;
    case IconMotif::wallet:
      path.addRoundedRect(3, 6, 18, 14, 2.5, 2.5);
      path.addRoundedRect(14, 10, 7, 6, 1.5, 1.5);
      break;
    case IconMotif::longReceipt:
      path.moveTo(6, 2);
      path.lineTo(18, 2);
      path.lineTo(18, 22);
      path.lineTo(15, 20);
      path.lineTo(12, 22);
      path.lineTo(9, 20);
      path.lineTo(6, 22);
      path.closeSubpath();
      path.addRect(9, 7, 6, 1.5);
      path.addRect(9, 11, 6, 1.5);
      break;
    case IconMotif::calendarEvent:
      path.addRoundedRect(3, 5, 18, 16, 2, 2);
      path.addRect(3, 5, 18, 4);
      path.addRect(14, 14, 4, 4);
      break;
    case IconMotif::risingTrend:
      path.moveTo(3, 18);
      path.lineTo(9, 12);
      path.lineTo(13, 15);
      path.lineTo(20, 7);
      path.lineTo(21, 8);
      path.lineTo(13, 17);
      path.lineTo(9, 14);
      path.lineTo(4, 19);
      path.closeSubpath();
      path.addRect(16, 5, 5, 5);
      break;
    case IconMotif::pieChart:
      path.addEllipse(3, 3, 18, 18);
      path.moveTo(12, 12);
      path.lineTo(12, 3);
      path.arcTo(3, 3, 18, 18, 90, -90);
      path.closeSubpath();
      break;
    case IconMotif::categoryShapes:
      path.moveTo(7, 2);
      path.lineTo(12, 10);
      path.lineTo(2, 10);
      path.closeSubpath();
      path.addEllipse(13, 13, 8, 8);
      path.addRect(3, 13, 8, 8);
      path.addRect(14, 3, 7, 7);
      break;
    case IconMotif::storefront:
      path.addRect(4, 10, 16, 11);
      path.moveTo(2, 10);
      path.lineTo(4, 3);
      path.lineTo(20, 3);
      path.lineTo(22, 10);
      path.closeSubpath();
      path.addRect(10, 14, 4, 7);
      break;
    case IconMotif::bank:
      path.moveTo(2, 9);
      path.lineTo(12, 2);
      path.lineTo(22, 9);
      path.closeSubpath();
      path.addRect(4, 11, 3, 7);
      path.addRect(10.5, 11, 3, 7);
      path.addRect(17, 11, 3, 7);
      path.addRect(2, 19, 20, 3);
      break;
    case IconMotif::priceTag:
      path.moveTo(3, 3);
      path.lineTo(12, 3);
      path.lineTo(21, 12);
      path.lineTo(12, 21);
      path.lineTo(3, 12);
      path.closeSubpath();
      path.addEllipse(6, 6, 3, 3);
      break;
    case IconMotif::splittingArrow:
      path.addRect(11, 12, 2, 10);
      path.moveTo(12, 13);
      path.lineTo(5, 6);
      path.lineTo(6.5, 4.5);
      path.lineTo(12, 10);
      path.lineTo(17.5, 4.5);
      path.lineTo(19, 6);
      path.closeSubpath();
      path.addRect(3, 2, 5, 5);
      path.addRect(16, 2, 5, 5);
      break;
    case IconMotif::forkingRoute:
      path.addEllipse(3, 17, 5, 5);
      path.addEllipse(16, 2, 5, 5);
      path.addEllipse(3, 2, 5, 5);
      path.addRect(4.5, 7, 2, 10);
      path.moveTo(6.5, 14);
      path.lineTo(17.5, 7);
      path.lineTo(18.5, 8.5);
      path.lineTo(6.5, 16);
      path.closeSubpath();
      break;
    case IconMotif::cloudQueue:
    case IconMotif::cloud:
      path.addEllipse(3, 10, 9, 9);
      path.addEllipse(7, 5, 11, 11);
      path.addEllipse(13, 10, 9, 9);
      path.addRect(7.5, 14.5, 10, 4.5);
      if (motif == IconMotif::cloudQueue) path.addRect(9, 20, 7, 2);
      break;
    case IconMotif::devices:
      path.addRoundedRect(2, 4, 14, 10, 1.5, 1.5);
      path.addRect(5, 16, 8, 2);
      path.addRoundedRect(17, 8, 5, 12, 1.5, 1.5);
      break;
    case IconMotif::gear:
      for (int i = 0; i < 8; ++i) {
        QTransform turn;
        turn.translate(12, 12);
        turn.rotate(45.0 * i);
        QPainterPath tooth;
        tooth.addRect(-1.8, -11, 3.6, 4);
        path.addPath(turn.map(tooth));
      }
      path.addEllipse(4, 4, 16, 16);
      path.addEllipse(9, 9, 6, 6);
      break;
    case IconMotif::moreDots:
      path.addEllipse(3, 10, 4, 4);
      path.addEllipse(10, 10, 4, 4);
      path.addEllipse(17, 10, 4, 4);
      break;
  }
  return path;
}

}  // namespace

void paintNavGlyph(QPainter& painter, const QRectF& box, NavGlyph glyph, const QColor& color,
                   const QColor& background) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  const QPainterPath path = motifPath(glyph.motif);
  if (glyph.filled || glyph.motif == IconMotif::moreDots) {
    // The motif's inner lines cut through the filled shape.
    painter.fillPath(path.simplified(), color);
    painter.strokePath(path, QPen(background, 1.2));
  } else {
    painter.strokePath(path, QPen(color, 1.6));
  }
  painter.restore();
}

}  // namespace pv
