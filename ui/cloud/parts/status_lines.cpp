#include "ui/cloud/parts/status_lines.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "ui/cloud/parts/text_lines.h"

namespace pv {

namespace {

const QColor kErrorRed(0xB3, 0x26, 0x1E);

}  // namespace

QLabel* statusLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  label->setForegroundRole(QPalette::Highlight);
  return label;
}

void paintErrorRed(QWidget* widget) {
  QPalette red = widget->palette();
  red.setColor(QPalette::WindowText, kErrorRed);
  widget->setPalette(red);
}

QLabel* failureLine(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = bodyLine(text, name, parent);
  paintErrorRed(label);
  return label;
}

QLabel* resultLine(const QString& text, bool succeeded, const char* name, QWidget* parent) {
  return succeeded ? statusLine(text, name, parent) : failureLine(text, name, parent);
}

}  // namespace pv
