#include "ui/cloud/account/change_sign_in_password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/state/session_state.h"
#include "app/state/sign_in_services.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/password_rule.h"
#include "core/future_watch.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/account/sign_in_screen_parts.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {
namespace {

using R = SignInFailureReason;

const char* const kChanged =
    "Your sign-in password was changed. Your other devices will ask you to sign in again.";

}  // namespace

ChangeSignInPasswordDialog::ChangeSignInPasswordDialog(ChangeSignInPasswordParts parts, QWidget* parent)
    : QDialog(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("change-password-dialog"));
  setModal(true);
  setWindowTitle(QStringLiteral("Change sign-in password"));
  QVBoxLayout* column = fixedWidthColumn(*this, kContentWidth + 48);
  QWidget* const content = column->parentWidget();
  column->addWidget(dialogTitle(windowTitle(), "change-password-title", this));
  current_ = dialogPasswordField("change-password-current", content);
  column->addWidget(labelledField(QStringLiteral("Current password"), current_, content));
  next_ = dialogPasswordField("change-password-new", content);
  column->addWidget(labelledField(QStringLiteral("New password"), next_, content));
  column->addWidget(mutedLine(QStringLiteral("At least 8 characters, with an uppercase letter, a lowercase letter, a "
                                             "number and a symbol such as ! # - or _ (not + or =)."),
                              "change-password-rule", content));
  confirmation_ = dialogPasswordField("change-password-confirmation", content);
  column->addWidget(labelledField(QStringLiteral("Confirm new password"), confirmation_, content));
  error_ = errorLine(QStringLiteral("change-password-error"), content);
  column->addWidget(error_);

  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = dialogActionButton(QStringLiteral("Cancel"), "change-password-cancel", this);
  change_ = dialogActionButton(QString(), "change-password-submit", this, true);
  row->addWidget(cancel_);
  row->addWidget(change_);
  column->addLayout(row);

  for (PasswordField* field : {current_, next_, confirmation_}) {
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
  }
  connect(current_, &QLineEdit::returnPressed, this, [this] { next_->setFocus(); });
  connect(next_, &QLineEdit::returnPressed, this, [this] { confirmation_->setFocus(); });
  connect(confirmation_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(change_, &QPushButton::clicked, this, [this] { submit(); });
  refresh();
  current_->setFocus();
}

bool ChangeSignInPasswordDialog::submitAllowed() const {
  // Nothing is trimmed: a field of spaces is filled.
  return !busy_ && !current_->text().isEmpty() && !next_->text().isEmpty() && !confirmation_->text().isEmpty();
}

void ChangeSignInPasswordDialog::submit() {
  if (!parts_.basics || !submitAllowed() || closed_) return;
  const QString current = current_->text();
  const QString next = next_->text();
  if (next != confirmation_->text()) return setError(QStringLiteral("Passwords don't match."));
  if (!PasswordRule::isSatisfiedBy(next)) return setError(QString::fromUtf8(kPasswordRuleMessage));
  if (next == current) return setError(QStringLiteral("Your new password must be different from your current one."));
  setBusy(true);
  setError(std::nullopt);
  if (!parts_.breachCheck) return change();
  whenFinished(this, parts_.breachCheck->isBreached(next), [this](const QFuture<bool>& checked) {
    if (closed_) return;
    // The check answers false when it cannot reach its service.
    if (holdsValue(checked) && checked.result()) {
      setBusy(false);
      return setError(QStringLiteral("This password has appeared in a data breach. Choose a different one."));
    }
    change();
  });
}

void ChangeSignInPasswordDialog::change() {
  whenFinished(this, parts_.basics->changeSignInPassword(current_->text(), next_->text()),
               [this](const QFuture<void>& changed) {
                 if (closed_) return;
                 setBusy(false);
                 if (const std::exception_ptr failure = failureOf(changed)) return failed(failure);
                 if (!holdsValue(changed)) return;
                 const QPointer<SnackBarHost> messages = parts_.messages;
                 done(QDialog::Accepted);
                 if (!messages.isNull()) messages->show({.message = QString::fromUtf8(kChanged)});
               });
}

void ChangeSignInPasswordDialog::failed(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SignInActionException& error) {
    const QString& code = error.code();
    switch (error.reason()) {
      case R::invalidCredentials: return setError(QStringLiteral("That's not your current password."));
      case R::secondFactorCancelled: return setError(std::nullopt);
      case R::unknown:
        if (code.contains(QStringLiteral("requires-recent-login")) || code.contains(QStringLiteral("CREDENTIAL_TOO_OLD"))) {
          return setError(QStringLiteral("Sign out, sign in again, then change your password."));
        }
        [[fallthrough]];
      default: return setError(basicsFailureLine(error.reason()));
    }
  } catch (...) {
    passOnUnexpectedFailure(this, parts_.reporter, failure);
  }
}

void ChangeSignInPasswordDialog::setError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
}

void ChangeSignInPasswordDialog::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void ChangeSignInPasswordDialog::refresh() {
  for (QWidget* control : {static_cast<QWidget*>(current_), static_cast<QWidget*>(next_),
                           static_cast<QWidget*>(confirmation_), static_cast<QWidget*>(cancel_)}) {
    control->setEnabled(!busy_);
  }
  setLiteralText(*change_, busy_ ? QStringLiteral("Please wait\u2026") : QStringLiteral("Change"));
  change_->setEnabled(submitAllowed());
}

void ChangeSignInPasswordDialog::reject() {
  if (busy_ || closed_) return;
  done(QDialog::Rejected);
}

void ChangeSignInPasswordDialog::done(int result) {
  if (!closed_) {
    closed_ = true;
    for (PasswordField* field : {current_, next_, confirmation_}) field->clear();
  }
  QDialog::done(result);
}

QFuture<void> showChangeSignInPasswordDialog(QWidget* over, StateContainer& container) {
  ChangeSignInPasswordParts parts{container.read(accountBasicsProvider), container.read(passwordBreachCheckProvider),
                                  container.read(crashReporterProvider),
                                  over != nullptr ? nearestSnackBarHost(over) : nullptr};
  return openUntilClosed(new ChangeSignInPasswordDialog(std::move(parts), dialogParent(over)));
}

}  // namespace pv
