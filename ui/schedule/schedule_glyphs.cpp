#include "ui/schedule/schedule_glyphs.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include "ui/foundation/design/stroked_icon.h"

namespace pv {

QIcon scheduleGlyph(ScheduleGlyph glyph, const QColor& colour) {
  return strokedIcon(colour, kScheduleGlyphSize, [glyph](QPainter& p) {
    switch (glyph) {
      case ScheduleGlyph::postArrow:
        p.drawLine(QPointF(4, 10), QPointF(16, 10));
        p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(16, 10), QPointF(11, 15)}));
        break;
      case ScheduleGlyph::postTick:
        p.drawEllipse(QRectF(3, 3, 14, 14));
        p.drawPolyline(QPolygonF({QPointF(6.5, 10), QPointF(9, 12.5), QPointF(13.5, 7.5)}));
        break;
      case ScheduleGlyph::enterArrow:
        p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(16, 3), QPointF(16, 17), QPointF(9, 17)}));
        p.drawLine(QPointF(3, 10), QPointF(12, 10));
        p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(12, 10), QPointF(9, 13)}));
        break;
      case ScheduleGlyph::enterLines:
        p.drawLine(QPointF(3, 5), QPointF(13, 5));
        p.drawLine(QPointF(3, 9), QPointF(13, 9));
        p.drawLine(QPointF(3, 13), QPointF(9, 13));
        p.drawLine(QPointF(14, 11), QPointF(14, 17));
        p.drawLine(QPointF(11, 14), QPointF(17, 14));
        break;
      case ScheduleGlyph::skip:
        p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(11, 10), QPointF(4, 15)}));
        p.drawLine(QPointF(15, 5), QPointF(15, 15));
        break;
      case ScheduleGlyph::edit:
        p.drawLine(QPointF(4, 16), QPointF(14, 6));
        p.drawLine(QPointF(12, 4), QPointF(16, 8));
        break;
      case ScheduleGlyph::remove:
        p.drawLine(QPointF(4, 6), QPointF(16, 6));
        p.drawRect(QRectF(6, 6, 8, 11));
        p.drawLine(QPointF(8, 3), QPointF(12, 3));
        break;
      case ScheduleGlyph::more:
        for (double y : {5.0, 10.0, 15.0}) p.drawEllipse(QPointF(10, y), 0.8, 0.8);
        break;
    }
  });
}

}  // namespace pv
