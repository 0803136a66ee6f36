#include "ui/foundation/design/error_line.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

#include "ui/foundation/design/literal_text.h"

namespace pv {

QLabel* errorLine(const QString& objectName, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
  label->setPalette(red);
  label->hide();
  return label;
}

}  // namespace pv
