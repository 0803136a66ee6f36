#include "ui/accounts/form/account_form_parts.h"

#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>

#include "ui/foundation/design/busy_bar.h"

namespace pv {

QLineEdit* accountFormLine(QWidget* parent, const QString& name, const QString& label, const QString& text) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

QProgressBar* accountFormBusyBar(const QString& name, QWidget* parent) {
  QProgressBar* bar = busyBar(name, parent);
  bar->setMinimumWidth(0);
  bar->setMaximumWidth(QWIDGETSIZE_MAX);
  bar->setFixedHeight(4);
  return bar;
}

QLayout* layoutHolding(QLayout* root, QWidget* widget) {
  if (root->indexOf(widget) >= 0) return root;
  for (int i = 0; i < root->count(); ++i) {
    if (QLayout* inner = root->itemAt(i)->layout()) {
      if (QLayout* found = layoutHolding(inner, widget)) return found;
    }
  }
  return nullptr;
}

}  // namespace pv
