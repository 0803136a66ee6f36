#include "ui/foundation/design/tinted_panel.h"

#include <QPainter>
#include <QPainterPath>

namespace pv {

void TintedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  QColor tint = palette().color(QPalette::Highlight);
  tint.setAlpha(kTintAlpha);
  painter.fillPath(panel, tint);
}

}  // namespace pv
