#include "ui/foundation/design/rounded_label.h"

#include <QPainter>
#include <QPainterPath>

namespace pv {

RoundedLabel::RoundedLabel(QPalette::ColorRole fill, int radius, QWidget* parent)
    : QLabel(parent), fill_(fill), radius_(radius) {
  setTextFormat(Qt::PlainText);
}

RoundedLabel* RoundedLabel::badge(QWidget* parent) {
  auto* badge = new RoundedLabel(QPalette::Highlight, 8, parent);
  badge->setForegroundRole(QPalette::HighlightedText);
  badge->setAlignment(Qt::AlignCenter);
  badge->setContentsMargins(3, 0, 3, 0);
  QFont digits = badge->font();
  digits.setPixelSize(10);
  badge->setFont(digits);
  return badge;
}

void RoundedLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const qreal radius = std::min<qreal>(radius_, std::min(area.width(), area.height()) / 2);
    QPainterPath patch;
    patch.addRoundedRect(area, radius, radius);
    painter.fillPath(patch, palette().color(fill_));
  }
  QLabel::paintEvent(event);
}

}  // namespace pv
