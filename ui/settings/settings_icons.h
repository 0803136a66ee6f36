// The settings tabs' line symbols, drawn on the 20 by 20 grid of
// strokedIcon in the given colour. UI thread.
#pragma once

#include <QColor>
#include <QIcon>

namespace pv {

[[nodiscard]] QIcon lockIcon(const QColor& colour, bool closed);
// A shield with a cross: the document check.
[[nodiscard]] QIcon healthShieldIcon(const QColor& colour);
// A sheet with a currency sign: the loan calculator.
[[nodiscard]] QIcon quoteSheetIcon(const QColor& colour);
[[nodiscard]] QIcon houseIcon(const QColor& colour);
[[nodiscard]] QIcon bellIcon(const QColor& colour);
// A head and shoulders in a circle.
[[nodiscard]] QIcon accountIcon(const QColor& colour);
// An arrow entering a door.
[[nodiscard]] QIcon signInIcon(const QColor& colour);

}  // namespace pv
