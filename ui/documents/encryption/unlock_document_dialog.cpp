#include "ui/documents/encryption/unlock_document_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/crypto/password_bytes.h"
#include "core/future_watch.h"
#include "core/crypto/recovery_code.h"
#include "database/engine/state_error.h"
#include "documents/commands/document_commands.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/lock/document_locked_exception.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/documents/encryption/dialog_pages.h"
#include "ui/documents/encryption/recovery_code_display.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "app/state/state_container.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

const char* const kOlderVersion =
    "This document was encrypted by an older version of Pennyvane Loftdesk and must be re-created.";
const char* const kDamaged =
    "This document's security data appears damaged and can't be read. Try restoring a recent backup (Settings "
    "\u25B8 Backups).";
const QString kOpenAction = QStringLiteral("open this document");
const QString kRecoverAction = QStringLiteral("finish recovering this document");

// Sidecar faults in words; none for anything else.
std::optional<QString> sidecarFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PvKeysVersionException&) {
    return QString::fromUtf8(kOlderVersion);
  } catch (const PvKeysException&) {
    return QString::fromUtf8(kDamaged);
  } catch (...) {
    return std::nullopt;
  }
}

bool livenessUnknown(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DocumentLockedException& locked) {
    return locked.livenessUnknown();
  } catch (...) {
    return false;
  }
}

QByteArray keyCopy(const SecretBytes& key) {
  return {reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())};
}

const char* titleOf(UnlockDocumentDialog::Mode mode) {
  switch (mode) {
    case UnlockDocumentDialog::Mode::password: return "This document is protected";
    case UnlockDocumentDialog::Mode::recoveryCode: return "Use your recovery code";
    case UnlockDocumentDialog::Mode::forcedReset: return "Set a new password";
    case UnlockDocumentDialog::Mode::forcedResetWarning: return "Before you finish";
  }
  return "";
}

}  // namespace

UnlockDocumentDialog::UnlockDocumentDialog(StateContainer& container, QString path, QWidget* parent)
    : QDialog(parent), container_(container), path_(std::move(path)) {
  setObjectName(QStringLiteral("unlock-document-dialog"));
  setModal(true);
  const DialogFrame frame = addDialogFrame(this, "unlock-title");
  title_ = frame.title;
  pages_ = frame.pages;
  const char* errorNames[] = {"unlock-error-password", "unlock-error-code", "unlock-error-reset"};

  // password
  DialogPage page = addDialogPage(pages_, 380, false);
  password_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), page.widget);
  password_->setObjectName(QStringLiteral("unlock-password"));
  password_->setPlaceholderText(QStringLiteral("Password"));
  page.body->addWidget(password_);
  errors_[0] = new InlineFailure(page.widget);
  page.body->addWidget(errors_[0]);
  forgot_ = new QPushButton(literalText(QStringLiteral("Forgot password? Use a recovery code")), page.widget);
  forgot_->setObjectName(QStringLiteral("unlock-forgot"));
  forgot_->setFlat(true);
  forgot_->setAutoDefault(false);
  page.body->addWidget(forgot_, 0, Qt::AlignLeft);
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    if (!busy_) submitPassword();
  });
  connect(forgot_, &QPushButton::clicked, this, [this] {
    setError(QString());
    goTo(Mode::recoveryCode);
  });
  cancel_ = dialogButton(page.buttons, QStringLiteral("Cancel"), "unlock-cancel", QDialogButtonBox::RejectRole);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  openAnyway_ =
      dialogButton(page.buttons, QStringLiteral("Open Anyway"), "unlock-open-anyway", QDialogButtonBox::ActionRole);
  connect(openAnyway_, &QPushButton::clicked, this, [this] { openAnyway(); });
  unlock_ = dialogButton(page.buttons, QStringLiteral("Unlock"), "unlock-submit", QDialogButtonBox::AcceptRole);
  connect(unlock_, &QPushButton::clicked, this, [this] { submitPassword(); });

  // recoveryCode
  page = addDialogPage(pages_, 380, false);
  page.body->addWidget(dialogText(QStringLiteral("Enter the one-time recovery code you saved when you set up "
                                                 "encryption for this document. Using it will require setting a new "
                                                 "password."),
                                  page.widget, "unlock-code-explanation"));
  code_ = new QLineEdit(page.widget);
  code_->setObjectName(QStringLiteral("unlock-recovery-code"));
  code_->setPlaceholderText(QStringLiteral("XXXXX-XXXXX-XXXXX-XXXXX-XXXXX"));
  code_->setAccessibleName(QStringLiteral("Recovery code"));
  page.body->addWidget(code_);
  errors_[1] = new InlineFailure(page.widget);
  page.body->addWidget(errors_[1]);
  connect(code_, &QLineEdit::returnPressed, this, [this] { continueWithCode(); });
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "unlock-code-back", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] {
            setError(QString());
            goTo(Mode::password);
          });
  connect(dialogButton(page.buttons, QStringLiteral("Continue"), "unlock-code-continue", QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { continueWithCode(); });

  // forcedReset
  page = addDialogPage(pages_, 420, true);
  page.body->addWidget(dialogText(QStringLiteral("Your recovery code checks out. Set a new password to finish "
                                                 "recovering this document \u2014 the old password no longer works."),
                                  page.widget, "unlock-reset-explanation"));
  newPassword_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), page.widget);
  newPassword_->setObjectName(QStringLiteral("unlock-new-password"));
  newPassword_->setPlaceholderText(QStringLiteral("New password"));
  confirmNewPassword_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), page.widget);
  confirmNewPassword_->setObjectName(QStringLiteral("unlock-confirm-new-password"));
  confirmNewPassword_->setPlaceholderText(QStringLiteral("Confirm new password"));
  page.body->addWidget(newPassword_);
  page.body->addWidget(confirmNewPassword_);
  errors_[2] = new InlineFailure(page.widget);
  page.body->addWidget(errors_[2]);
  auto* slot = new QWidget(page.widget);
  codeSlot_ = new QVBoxLayout(slot);
  codeSlot_->setContentsMargins(0, 0, 0, 0);
  page.body->addWidget(slot);
  connect(newPassword_, &QLineEdit::returnPressed, confirmNewPassword_, qOverload<>(&QWidget::setFocus));
  connect(confirmNewPassword_, &QLineEdit::returnPressed, this, [this] {
    if (display_ != nullptr) display_->confirmation()->setFocus();
  });
  resetCancel_ =
      dialogButton(page.buttons, QStringLiteral("Cancel"), "unlock-reset-cancel", QDialogButtonBox::RejectRole);
  connect(resetCancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  resetOpenAnyway_ = dialogButton(page.buttons, QStringLiteral("Open Anyway"), "unlock-reset-open-anyway",
                                  QDialogButtonBox::ActionRole);
  connect(resetOpenAnyway_, &QPushButton::clicked, this, [this] {
    if (lastNewPassword_) completeReset(lastNewPassword_, true);
  });
  finish_ = dialogButton(page.buttons, QStringLiteral("Finish"), "unlock-finish", QDialogButtonBox::AcceptRole);
  connect(finish_, &QPushButton::clicked, this, [this] { finish(); });

  // forcedResetWarning
  page = addDialogPage(pages_, 420, false);
  page.body->addWidget(dialogText(QString::fromUtf8(kRoundTripWarningText), page.widget, "unlock-warning"));
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "unlock-warning-back", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] {
            // The fresh code is confirmed again.
            if (display_ != nullptr) display_->confirmation()->clear();
            freshConfirmed_ = false;
            goTo(Mode::forcedReset);
          });
  connect(dialogButton(page.buttons, QStringLiteral("I understand, continue"), "unlock-warning-continue",
                       QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] {
            if (pendingNewPassword_) completeReset(pendingNewPassword_, false);
          });

  for (int i = 0; i < 3; ++i) {
    errors_[i]->setObjectName(QString::fromLatin1(errorNames[i]));
    errors_[i]->setWordWrap(true);
  }
  goTo(Mode::password);
}

UnlockDocumentDialog::~UnlockDocumentDialog() = default;

void UnlockDocumentDialog::goTo(Mode mode) {
  mode_ = mode;
  title_->setText(QString::fromUtf8(titleOf(mode)));
  setWindowTitle(title_->text());
  pages_->setCurrentIndex(static_cast<int>(mode));
  if (mode == Mode::password) password_->setFocus();
  if (mode == Mode::recoveryCode) code_->setFocus();
  if (mode == Mode::forcedReset) newPassword_->setFocus();
  refresh();
}

void UnlockDocumentDialog::setError(const QString& text) {
  error_ = text;
  for (InlineFailure* shown : errors_) shown->setMessage(text);
}

void UnlockDocumentDialog::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void UnlockDocumentDialog::refresh() {
  forgot_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  openAnyway_->setVisible(offerOpenAnyway_);
  openAnyway_->setEnabled(!busy_);
  unlock_->setEnabled(!busy_);
  setLiteralText(*unlock_, busy_ ? QStringLiteral("\u2026") : QStringLiteral("Unlock"));
  resetCancel_->setEnabled(!busy_);
  resetOpenAnyway_->setVisible(offerResetOpenAnyway_);
  resetOpenAnyway_->setEnabled(!busy_);
  finish_->setEnabled(!busy_);
  setLiteralText(*finish_, busy_ ? QStringLiteral("\u2026") : QStringLiteral("Finish"));
}

void UnlockDocumentDialog::submitPassword() {
  if (busy_ || closed_) return;
  setBusy(true);
  setError(QString());
  offerOpenAnyway_ = false;
  refresh();
  QByteArray bytes;
  try {
    bytes = passwordBytes(password_->text());
  } catch (const EmptyPasswordException&) {
    setError(QStringLiteral("Enter a password."));
  } catch (const PasswordTooLongException&) {
    setError(QString::fromUtf8(kLongPasswordText));
  } catch (const Error&) {
    setError(QStringLiteral("Incorrect password."));
  }
  if (!error_.isEmpty()) return setBusy(false);
  whenFinished(this, documentManagerOf(container_).unlockWithPassword(path_, wipedSecret(bytes)),
               [this](const QFuture<std::shared_ptr<const SecretBytes>>& unlocked) {
                 if (closed_) return;
                 try {
                   unlockedKey_ = unlocked.result();
                 } catch (...) {
                   setBusy(false);
                   setError(sidecarFailure(std::current_exception()).value_or(QStringLiteral("Incorrect password.")));
                   return;
                 }
                 openWithKey(false);
               });
}

void UnlockDocumentDialog::openWithKey(bool force) {
  OpenOptions options;
  options.documentKey = keyCopy(*unlockedKey_);
  options.forceIfLivenessUnknown = force;
  whenFinished(this, documentManagerOf(container_).openDocument(path_, std::move(options)),
               [this](QFuture<void> opened) {
                 if (closed_) return;
                 try {
                   rethrowIfFailed(opened);
                 } catch (...) {
                   const std::exception_ptr error = std::current_exception();
                   offerOpenAnyway_ = livenessUnknown(error);
                   setBusy(false);
                   setError(describeOpenFailure(error, kOpenAction));
                   return;
                 }
                 done(QDialog::Accepted);
               });
}

void UnlockDocumentDialog::openAnyway() {
  if (busy_ || closed_ || !unlockedKey_) return;
  setBusy(true);
  setError(QString());
  openWithKey(true);
}

void UnlockDocumentDialog::continueWithCode() {
  if (busy_ || closed_) return;
  std::optional<SecretBytes> decoded = DocumentEncryptionService::decodeRecoveryCode(code_->text());
  if (!decoded.has_value()) return setError(QStringLiteral("Check the code and try again."));
  auto entered = std::make_shared<const SecretBytes>(std::move(*decoded));
  drawFreshRecoveryCode(this, container_, [this, entered](std::shared_ptr<const SecretBytes> code) {
    if (closed_) return;
    if (!code) {
      return setError(QStringLiteral("Couldn't finish recovering this document. Nothing was changed \u2014 try again."));
    }
    setError(QString());
    enteredCode_ = entered;
    freshCode_ = std::move(code);
    drawFreshCode();
    goTo(Mode::forcedReset);
  });
}

void UnlockDocumentDialog::drawFreshCode() {
  freshCodeText_ = encodeRecoveryCode(freshCode_->view());
  freshConfirmed_ = false;
  delete display_;
  display_ = new RecoveryCodeDisplay(
      freshCodeText_, [this](bool confirmed) { freshConfirmed_ = confirmed; },
      container_.read(secretClipboardProvider), codeSlot_->parentWidget());
  codeSlot_->addWidget(display_);
}

void UnlockDocumentDialog::finish() {
  if (busy_ || closed_) return;
  const QString password = newPassword_->text();
  if (const std::optional<QString> refusal =
          newPasswordRefusal(password, confirmNewPassword_->text(), "New passwords don't match.")) {
    return setError(*refusal);
  }
  if (!freshConfirmed_) return setError(QStringLiteral("Confirm the new recovery code first."));
  QString refusal;
  std::shared_ptr<const SecretBytes> secret = newPasswordSecret(password, refusal);
  if (!secret) return setError(refusal);
  if (passwordMightRoundTripDifferently(password)) {
    setError(QString());
    pendingNewPassword_ = std::move(secret);
    return goTo(Mode::forcedResetWarning);
  }
  completeReset(std::move(secret), false);
}

void UnlockDocumentDialog::completeReset(std::shared_ptr<const SecretBytes> newPassword, bool force) {
  if (busy_ || closed_) return;
  lastNewPassword_ = newPassword;
  setBusy(true);
  setError(QString());
  offerResetOpenAnyway_ = false;
  refresh();
  whenFinished(this,
               documentManagerOf(container_)
                   .openDocumentAfterRecovery(path_, force, std::move(newPassword), freshCode_, enteredCode_),
               [this](const QFuture<void>& recovered) {
                 if (closed_) return;
                 if (const std::exception_ptr failure = failureOf(recovered)) {
                   setBusy(false);
                   resetFailed(failure);
                   return;
                 }
                 done(QDialog::Accepted);
               });
}

void UnlockDocumentDialog::resetFailed(const std::exception_ptr& error) {
  if (mode_ == Mode::forcedResetWarning) goTo(Mode::forcedReset);
  if (const std::optional<QString> words = sidecarFailure(error)) return setError(*words);
  try {
    std::rethrow_exception(error);
  } catch (const DocumentLockedException& locked) {
    offerResetOpenAnyway_ = locked.livenessUnknown();
    refresh();
    setError(describeOpenFailure(error, kRecoverAction));
  } catch (const DocumentCorruptException&) {
    setError(describeOpenFailure(error, kRecoverAction));
  } catch (const StateError&) {
    setError(QStringLiteral("Couldn't finish recovering this document. Nothing was changed \u2014 try again."));
  } catch (...) {
    goTo(Mode::recoveryCode);
    setError(QStringLiteral("That recovery code is not valid for this document."));
  }
}

void UnlockDocumentDialog::reject() {
  if (busy_) return;
  done(QDialog::Rejected);
}

void UnlockDocumentDialog::done(int result) {
  closed_ = true;
  for (QLineEdit* field : {static_cast<QLineEdit*>(password_), code_, static_cast<QLineEdit*>(newPassword_),
                           static_cast<QLineEdit*>(confirmNewPassword_)}) {
    field->clear();
  }
  delete display_;
  display_ = nullptr;
  unlockedKey_.reset();
  enteredCode_.reset();
  freshCode_.reset();
  pendingNewPassword_.reset();
  lastNewPassword_.reset();
  QDialog::done(result);
}

}  // namespace pv
