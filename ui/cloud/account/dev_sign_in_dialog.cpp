#include "ui/cloud/account/dev_sign_in_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

QString failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
    return QStringLiteral("unknown failure");
  }
}

}  // namespace

DevSignInDialog::DevSignInDialog(std::shared_ptr<FirebaseAuthActions> actions, const QString& projectId,
                                 QWidget* parent)
    : QDialog(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("dev-sign-in-dialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("Dev sign-in"));
  QVBoxLayout* column = fixedWidthColumn(*this, kContentWidth + 48);
  QWidget* const content = column->parentWidget();
  column->setSpacing(10);
  column->addWidget(dialogTitle(windowTitle(), "dev-sign-in-title", this));
  column->addWidget(mutedLine(QStringLiteral("Dev-build only \u2014 email/password authenticate against ") + projectId +
                                  QStringLiteral("."),
                              "dev-sign-in-note", content));
  email_ = new QLineEdit(content);
  email_->setObjectName(QStringLiteral("dev-sign-in-email"));
  column->addWidget(labelledField(QStringLiteral("Email"), email_, content));
  password_ = dialogPasswordField("dev-sign-in-password", content);
  column->addWidget(labelledField(QStringLiteral("Password"), password_, content));
  error_ = errorLine(QStringLiteral("dev-sign-in-error"), content);
  QFont small = error_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  error_->setFont(small);
  column->addWidget(error_);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  QPushButton* cancel = dialogActionButton(QStringLiteral("Cancel"), "dev-sign-in-cancel", this);
  signIn_ = dialogActionButton(QString(), "dev-sign-in-submit", this, true);
  row->addWidget(cancel);
  row->addWidget(signIn_);
  column->addLayout(row);

  for (QLineEdit* field : {email_, static_cast<QLineEdit*>(password_)}) {
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
  }
  connect(email_, &QLineEdit::returnPressed, this, [this] { password_->setFocus(); });
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    if (email_->text().trimmed().isEmpty()) return email_->setFocus();
    if (submitAllowed()) signIn();
  });
  // Always enabled: a sign-in that is still running is then ignored.
  connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(signIn_, &QPushButton::clicked, this, [this] { signIn(); });
  refresh();
  email_->setFocus();
}

bool DevSignInDialog::submitAllowed() const {
  return !busy_ && !email_->text().trimmed().isEmpty() && !password_->text().isEmpty();
}

void DevSignInDialog::signIn() {
  if (busy_ || closed_ || !actions_ || !submitAllowed()) return;
  busy_ = true;
  setError(std::nullopt);
  refresh();
  whenFinished(this, actions_->signInWithEmailAndPassword(email_->text().trimmed(), password_->text()),
               [this](const QFuture<void>& ended) {
                 if (closed_) return;
                 busy_ = false;
                 const std::exception_ptr failure = failureOf(ended);
                 if (!failure && holdsValue(ended)) return done(QDialog::Accepted);
                 try {
                   if (failure) std::rethrow_exception(failure);
                   setError(QStringLiteral("Sign-in failed: cancelled"));
                 } catch (const SecondFactorException& error) {
                   switch (error.failure()) {
                     case SecondFactorFailure::cancelled: setError(std::nullopt); break;
                     case SecondFactorFailure::expired: setError(QStringLiteral("That took too long. Sign in again.")); break;
                     case SecondFactorFailure::tooManyAttempts:
                       setError(QStringLiteral("Too many tries. Wait a few minutes, then try again."));
                       break;
                   }
                 } catch (...) {
                   setError(QStringLiteral("Sign-in failed: ") + failureText(failure));
                 }
                 refresh();
               });
}

void DevSignInDialog::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

void DevSignInDialog::refresh() {
  email_->setEnabled(!busy_);
  password_->setEnabled(!busy_);
  setLiteralText(*signIn_, busy_ ? QStringLiteral("Signing in\u2026") : QStringLiteral("Sign in"));
  signIn_->setEnabled(submitAllowed());
}

void DevSignInDialog::done(int result) {
  if (!closed_) {
    closed_ = true;
    password_->clear();
  }
  QDialog::done(result);
}

QFuture<void> showDevSignInDialog(QWidget* over, StateContainer& container) {
  return openUntilClosed(new DevSignInDialog(container.read(devAuthActionsProvider),
                                             container.read(devCloudProjectIdProvider), dialogParent(over)));
}

}  // namespace pv
