#include "ui/cloud/account/factor_removal_dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/cloud/account/google_continue_button.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

QVBoxLayout* dialogColumn(QDialog& dialog, int width) {
  dialog.setModal(true);
  return fixedWidthColumn(dialog, width);
}

}  // namespace

FactorRemovalPasswordDialog::FactorRemovalPasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("two-step-remove-password-dialog"));
  QVBoxLayout* column = dialogColumn(*this, kWidth);
  column->addWidget(bodyLine(QStringLiteral("Enter your Pennyvane password to continue."),
                             "two-step-remove-password-text", this));
  password_ = dialogPasswordField("two-step-remove-password", this);
  column->addWidget(labelledField(QStringLiteral("Password"), password_, this));
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(QStringLiteral("Cancel"), "two-step-remove-password-cancel", this);
  continue_ = dialogActionButton(QStringLiteral("Continue"), "two-step-remove-password-continue", this, true);
  row->addWidget(cancel);
  row->addWidget(continue_);
  column->addLayout(row);
  continue_->setEnabled(false);
  connect(password_, &QLineEdit::textChanged, this,
          [this](const QString& text) { continue_->setEnabled(!text.isEmpty()); });
  connect(password_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(continue_, &QPushButton::clicked, this, [this] { submit(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  password_->setFocus();
}

void FactorRemovalPasswordDialog::submit() {
  if (password_->text().isEmpty() || answer_) return;
  answer_ = password_->text();
  accept();
}

void FactorRemovalPasswordDialog::done(int result) {
  if (result != QDialog::Accepted) answer_.reset();
  password_->clear();
  QDialog::done(result);
}

FactorRemovalGoogleDialog::FactorRemovalGoogleDialog(const QString& assetsFolder, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("two-step-remove-google-dialog"));
  QVBoxLayout* column = dialogColumn(*this, kWidth);
  column->addWidget(
      bodyLine(QStringLiteral("Sign in with Google again to continue."), "two-step-remove-google-prompt", this));
  auto* google = new GoogleContinueButton(assetsFolder, [this] { accept(); }, this);
  google->setObjectName(QStringLiteral("two-step-remove-google-continue"));
  google->setAutoDefault(false);
  column->addWidget(google);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(QStringLiteral("Cancel"), "two-step-remove-google-cancel", this);
  row->addWidget(cancel);
  column->addLayout(row);
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

QFuture<std::optional<QString>> askFactorRemovalPassword(QWidget* over) {
  auto* dialog = new FactorRemovalPasswordDialog(dialogParent(over));
  return openForAnswer<std::optional<QString>>(
      dialog, [dialog] { return dialog->answer(); }, std::nullopt);
}

QFuture<bool> askFactorRemovalGoogle(QWidget* over, const QString& assetsFolder) {
  auto* dialog = new FactorRemovalGoogleDialog(assetsFolder, dialogParent(over));
  return openForAnswer<bool>(
      dialog, [dialog] { return dialog->result() == QDialog::Accepted; }, false);
}

}  // namespace pv
