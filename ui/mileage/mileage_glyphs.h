// The mileage screens' small line pictures, drawn in one colour with the
// painter, so that none depends on a font or an icon theme. UI thread only.
#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace pv::mileage {

enum class MileageGlyph { route, car, priceQuote, rule, locationFix, note, briefcase, person, receipt, checkMark, bin, pin, plus, star, starOutline, ruleFolder };

// Into `box`, strokes scaled to its size.
void paintMileageGlyph(QPainter& painter, const QRectF& box, MileageGlyph glyph, const QColor& colour);
// Square, `size` pixels.
[[nodiscard]] QIcon mileageIcon(MileageGlyph glyph, const QColor& colour, int size = 20);

}  // namespace pv::mileage
