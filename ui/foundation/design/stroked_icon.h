// The frame of the app's line symbols: `draw` paints on a 20 by 20 grid with a
// round 1.6-wide pen of `colour` and no fill, scaled to a square of `size`
// pixels. UI thread.
#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace pv {

[[nodiscard]] QIcon strokedIcon(const QColor& colour, int size, const std::function<void(QPainter&)>& draw);

}  // namespace pv
