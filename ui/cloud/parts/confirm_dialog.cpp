#include "ui/cloud/parts/confirm_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"

namespace pv {

QDialog* confirmDialog(QWidget* over, const ConfirmDialogShape& shape) {
  auto* dialog = new QDialog(dialogParent(over));
  dialog->setObjectName(shape.name);
  dialog->setWindowTitle(shape.windowTitle);
  QVBoxLayout* column = fixedWidthColumn(*dialog, shape.width);
  if (!shape.title.isEmpty()) column->addWidget(dialogTitle(shape.title, shape.titleName, dialog));
  column->addWidget(bodyLine(shape.body, shape.bodyName, dialog, shape.richBody));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* cancel = dialogActionButton(shape.cancelText, shape.cancelName, dialog);
  QPushButton* accept = dialogActionButton(shape.acceptText, shape.acceptName, dialog, true);
  buttons->addWidget(cancel);
  buttons->addWidget(accept);
  column->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  return dialog;
}

QFuture<bool> askToConfirm(QWidget* over, const ConfirmDialogShape& shape) {
  QDialog* dialog = confirmDialog(over, shape);
  return openForAnswer<bool>(
      dialog, [dialog] { return dialog->result() == QDialog::Accepted; }, false);
}

}  // namespace pv
