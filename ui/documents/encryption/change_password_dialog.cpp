#include "ui/documents/encryption/change_password_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/crypto/password_bytes.h"
#include "core/crypto/recovery_code.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/documents/encryption/dialog_pages.h"
#include "ui/documents/encryption/recovery_code_display.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "app/state/state_container.h"

namespace pv {
namespace {

const char* const kIncorrectCurrent = "Incorrect current password.";
const char* const kNotSaved = "Couldn't save the new password. Nothing was changed \u2014 try again.";

const char* passwordStepTitle(ChangePasswordDialog::Step step) {
  switch (step) {
    case ChangePasswordDialog::Step::passwords: return "Change password";
    case ChangePasswordDialog::Step::passwordWarning: return "Before you continue";
    case ChangePasswordDialog::Step::recoveryCode: return "Your new recovery code";
    case ChangePasswordDialog::Step::applying: return "Applying\u2026";
    case ChangePasswordDialog::Step::done: return "Password changed";
    case ChangePasswordDialog::Step::failed: return "Couldn't change password";
  }
  return "";
}

PasswordField* passwordField(const char* name, const QString& label, QWidget* parent) {
  auto* field = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setPlaceholderText(label);
  field->setAccessibleName(label);
  return field;
}

}  // namespace

QString describePasswordChangeFailure(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const PvKeysVersionException&) {
    return QStringLiteral("This document was encrypted by an older version of Pennyvane Loftdesk and must be "
                          "re-created.");
  } catch (const PvKeysException&) {
    return QStringLiteral("This document's security data appears damaged and can't be read. Try restoring a recent "
                          "backup (Settings \u25B8 Backups).");
  } catch (const StateError&) {
    return QString::fromUtf8(kNotSaved);
  } catch (const FileSystemException&) {
    // The sidecar could not be read or replaced: the password was not the
    // fault, and the re-wrap put the previous sidecar back.
    return QString::fromUtf8(kNotSaved);
  } catch (...) {
  }
  return QString::fromUtf8(kIncorrectCurrent);
}

ChangePasswordDialog::ChangePasswordDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container) {
  setObjectName(QStringLiteral("change-password-dialog"));
  setModal(true);
  const DialogFrame frame = addDialogFrame(this, "change-password-title");
  title_ = frame.title;
  pages_ = frame.pages;

  // passwords
  DialogPage page = addDialogPage(pages_, 380, false);
  current_ = passwordField("change-password-current", QStringLiteral("Current password"), page.widget);
  newPassword_ = passwordField("change-password-new", QStringLiteral("New password"), page.widget);
  confirm_ = passwordField("change-password-confirm", QStringLiteral("Confirm new password"), page.widget);
  error_ = new InlineFailure(page.widget);
  error_->setObjectName(QStringLiteral("change-password-error"));
  error_->setWordWrap(true);
  page.body->addWidget(current_);
  page.body->addWidget(newPassword_);
  page.body->addWidget(confirm_);
  page.body->addWidget(error_);
  connect(current_, &QLineEdit::returnPressed, newPassword_, qOverload<>(&QWidget::setFocus));
  connect(newPassword_, &QLineEdit::returnPressed, confirm_, qOverload<>(&QWidget::setFocus));
  connect(confirm_, &QLineEdit::returnPressed, this, [this] { continueFromPasswords(); });
  connect(dialogButton(page.buttons, QStringLiteral("Cancel"), "change-password-cancel", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  continue_ =
      dialogButton(page.buttons, QStringLiteral("Continue"), "change-password-continue", QDialogButtonBox::AcceptRole);
  connect(continue_, &QPushButton::clicked, this, [this] { continueFromPasswords(); });

  // passwordWarning
  page = addDialogPage(pages_, 420, false);
  page.body->addWidget(dialogText(QString::fromUtf8(kRoundTripWarningText), page.widget, "change-password-warning"));
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "change-password-warning-back",
                       QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { goTo(Step::passwords); });
  connect(dialogButton(page.buttons, QStringLiteral("I understand, continue"), "change-password-warning-continue",
                       QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { goTo(Step::recoveryCode); });

  // recoveryCode
  page = addDialogPage(pages_, 420, true);
  page.body->addWidget(dialogText(QStringLiteral("Changing your password also replaces your recovery code \u2014 the "
                                                 "old one stops working."),
                                  page.widget, "change-password-code-note"));
  auto* slot = new QWidget(page.widget);
  codeSlot_ = new QVBoxLayout(slot);
  codeSlot_->setContentsMargins(0, 0, 0, 0);
  page.body->addWidget(slot);
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "change-password-code-back", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { goTo(Step::passwords); });
  change_ = dialogButton(page.buttons, QStringLiteral("Change password"), "change-password-apply",
                         QDialogButtonBox::AcceptRole);
  connect(change_, &QPushButton::clicked, this, [this] { startApplying(); });

  // applying
  page = addDialogPage(pages_, 320, false);
  auto* progress = new QProgressBar(page.widget);
  progress->setObjectName(QStringLiteral("change-password-progress"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  page.body->addWidget(progress);

  // done
  page = addDialogPage(pages_, 380, false);
  page.body->addWidget(dialogText(QStringLiteral("Your new password and recovery code are active."), page.widget,
                                  "change-password-done-text"));
  connect(dialogButton(page.buttons, QStringLiteral("Done"), "change-password-done", QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  // failed
  page = addDialogPage(pages_, 380, false);
  failure_ = dialogText(QString(), page.widget, "change-password-failure");
  page.body->addWidget(failure_);
  connect(dialogButton(page.buttons, QStringLiteral("Close"), "change-password-close", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(dialogButton(page.buttons, QStringLiteral("Try again"), "change-password-try-again",
                       QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { goTo(Step::passwords); });

  goTo(Step::passwords);
  current_->setFocus();
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::goTo(Step step) {
  step_ = step;
  title_->setText(QString::fromUtf8(passwordStepTitle(step)));
  setWindowTitle(title_->text());
  pages_->setCurrentIndex(static_cast<int>(step));
  if (step == Step::passwords) current_->setFocus();
  if (step == Step::recoveryCode && display_ != nullptr) display_->confirmation()->setFocus();
  refreshButtons();
}

void ChangePasswordDialog::setError(const QString& words) { error_->setMessage(words); }

void ChangePasswordDialog::refreshButtons() {
  continue_->setEnabled(!busy_);
  change_->setEnabled(codeConfirmed_);
}

void ChangePasswordDialog::continueFromPasswords() {
  if (busy_ || closed_) return;
  // The current password is looked at only when the change is applied.
  const QString password = newPassword_->text();
  if (const std::optional<QString> refusal =
          newPasswordRefusal(password, confirm_->text(), "New passwords don't match.")) {
    return setError(*refusal);
  }
  QString refusal;
  std::shared_ptr<const SecretBytes> chosen = newPasswordSecret(password, refusal);
  if (!chosen) return setError(refusal);
  const bool warn = passwordMightRoundTripDifferently(password);
  busy_ = true;
  refreshButtons();
  drawFreshRecoveryCode(this, container_, [this, warn, chosen = std::move(chosen)](std::shared_ptr<const SecretBytes> code) {
    busy_ = false;
    refreshButtons();
    if (closed_) return;
    if (!code) return setError(QString::fromUtf8(kUnexpectedErrorText));
    setError(QString());
    newPasswordBytes_ = chosen;
    recoveryCode_ = std::move(code);
    drawRecoveryCode();
    goTo(warn ? Step::passwordWarning : Step::recoveryCode);
  });
}

void ChangePasswordDialog::drawRecoveryCode() {
  codeText_ = encodeRecoveryCode(recoveryCode_->view());
  codeConfirmed_ = false;
  delete display_;
  display_ = new RecoveryCodeDisplay(
      codeText_,
      [this](bool confirmed) {
        codeConfirmed_ = confirmed;
        refreshButtons();
      },
      container_.read(secretClipboardProvider), codeSlot_->parentWidget());
  codeSlot_->addWidget(display_);
  refreshButtons();
}

void ChangePasswordDialog::startApplying() {
  if (!codeConfirmed_ || closed_ || step_ != Step::recoveryCode) return;
  goTo(Step::applying);
  // The key derivations keep the machine busy for seconds: the step is on
  // screen before they start.
  repaint();
  QTimer::singleShot(0, this, [this] { apply(); });
}

void ChangePasswordDialog::fail(const QString& words) {
  failure_->setText(words.isEmpty() ? QString::fromUtf8(kUnexpectedErrorText) : words);
  goTo(Step::failed);
}

void ChangePasswordDialog::apply() {
  if (closed_) return;
  QByteArray bytes;
  try {
    bytes = passwordBytes(current_->text());
  } catch (const EmptyPasswordException&) {
    return fail(QStringLiteral("Enter your current password."));
  } catch (const PasswordTooLongException&) {
    return fail(QString::fromUtf8(kLongPasswordText));
  } catch (const Error&) {
    return fail(QString::fromUtf8(kIncorrectCurrent));
  }
  whenFinished(this, documentManagerOf(container_).changePassword(wipedSecret(bytes), newPasswordBytes_, recoveryCode_),
               [this](const QFuture<void>& changed) {
                 if (closed_) return;
                 if (const std::exception_ptr failure = failureOf(changed)) {
                   return fail(describePasswordChangeFailure(failure));
                 }
                 goTo(Step::done);
               });
}

void ChangePasswordDialog::reject() {
  // Dismissing acts as "Cancel" or "Close", never while the change is applied.
  if (step_ == Step::applying) return;
  done(step_ == Step::done ? QDialog::Accepted : QDialog::Rejected);
}

void ChangePasswordDialog::done(int result) {
  closed_ = true;
  current_->clear();
  newPassword_->clear();
  confirm_->clear();
  delete display_;
  display_ = nullptr;
  newPasswordBytes_.reset();
  recoveryCode_.reset();
  QDialog::done(result);
}

}  // namespace pv
