// Draws the navigation icons: one simple motif per destination, outlined
// or filled.
#pragma once

#include <QColor>

#include "ui/shell/navigation/destinations.h"

class QPainter;
class QRectF;

namespace pv {

// Paints `glyph` into `box` (a square) in `color`; a filled glyph's inner
// lines are drawn in `background`.
void paintNavGlyph(QPainter& painter, const QRectF& box, NavGlyph glyph, const QColor& color,
                   const QColor& background);

}  // namespace pv
