#include "ui/foundation/design/busy_bar.h"

#include <QProgressBar>
#include <QString>

namespace pv {

QProgressBar* busyBar(const QString& objectName, QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(objectName);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(48);
  return bar;
}

}  // namespace pv
