// The line symbols of the top bar, its chips, the help panel and the About
// button, drawn in one colour. UI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace pv {

enum class BarGlyph {
  search,
  help,
  autoBrightness,
  sun,
  moon,
  info,
  systemUpdate,
  document,
  backup,
  folder,
  add,
  dropDown,
  check,
  close,
};

[[nodiscard]] QPixmap barGlyphPixmap(BarGlyph glyph, const QColor& colour, int size, qreal devicePixelRatio = 2.0);
[[nodiscard]] QIcon barGlyphIcon(BarGlyph glyph, const QColor& colour, int size);

}  // namespace pv
