// The app's line icons: SVG files in the resources under ":/assets/icons/",
// drawn in one colour, so that no picture or button depends on a font or an
// icon theme the machine may lack. UI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <span>

#include "ui/foundation/design/app_icon.h"

class QPainter;
class QRectF;

namespace pv {

// Every icon, in the order of the enumeration.
[[nodiscard]] std::span<const AppIcon> allAppIcons();

// The resource holding its SVG.
[[nodiscard]] QString appIconPath(AppIcon icon);

// Drawn in `colour`; disabled, at 40% of its opacity.
[[nodiscard]] QIcon appIcon(AppIcon icon, const QColor& colour);
// Drawn in the application palette's colour of `role` as it is when painted,
// so that it follows the theme; disabled, in the role's disabled colour.
[[nodiscard]] QIcon appIcon(AppIcon icon, QPalette::ColorRole role = QPalette::ButtonText);

// Square, `size` device-independent pixels, for a screen of that pixel ratio.
[[nodiscard]] QPixmap appPixmap(AppIcon icon, const QColor& colour, int size, qreal devicePixelRatio = 1);
// Into `box`, for item delegates that paint rather than hold widgets.
void paintAppIcon(QPainter& painter, const QRectF& box, AppIcon icon, const QColor& colour);

// A label showing one icon, `size` pixels square, in its foreground colour:
// it repaints in the new colour when its palette changes.
class IconLabel final : public QLabel {
 public:
  IconLabel(AppIcon icon, int size, QWidget* parent = nullptr);

  [[nodiscard]] AppIcon icon() const noexcept { return icon_; }
  void setIcon(AppIcon icon);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIcon icon_;
  int size_;
};

}  // namespace pv
