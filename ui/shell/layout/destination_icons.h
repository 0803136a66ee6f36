// Draws the navigation icons: one simple motif per destination, outlined
// or filled.
#pragma once

#include <QColor>

#include "ui/shell/navigation/destinations.h"

class QPainter;
class QRectF;

namespace pv {

// Paints `glyph` into `box` (a square) in `color`.
void paintNavGlyph(QPainter& painter, const QRectF& box, NavGlyph glyph, const QColor& color);

}  // namespace pv
