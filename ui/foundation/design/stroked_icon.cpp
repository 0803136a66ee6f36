#include "ui/foundation/design/stroked_icon.h"

#include <QPainter>
#include <QPixmap>

namespace pv {

QIcon strokedIcon(const QColor& colour, int size, const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 20.0, size / 20.0);
  p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p);
  return QIcon(pixmap);
}

}  // namespace pv
