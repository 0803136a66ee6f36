#include "ui/documents/encryption/enable_encryption_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sodium.h>

#include "core/crypto/password_bytes.h"
#include "core/crypto/recovery_code.h"
#include "core/future_watch.h"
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

const char* const kWhatItCovers =
    "Encrypts the document file itself, so a copy, a stolen disk, or a document that ends up in a cloud-drive folder "
    "needs the password to read. It isn't an absolute guarantee: your operating system may already have kept old "
    "plaintext copies outside this app (Time Machine or local snapshots), deleted files can sometimes still be "
    "recovered from disk, and files you attach (like receipt images) stay as plain files next to the document, not "
    "covered by this. If you renamed or moved this document before today, an old backup from its previous location "
    "may also still be plain text. It also doesn't protect against something already running on your unlocked, "
    "signed-in computer.";

const char* encryptionStepTitle(EnableEncryptionDialog::Step step) {
  switch (step) {
    case EnableEncryptionDialog::Step::password: return "Protect this document with a password?";
    case EnableEncryptionDialog::Step::passwordWarning: return "Before you continue";
    case EnableEncryptionDialog::Step::recoveryCode: return "Your recovery code";
    case EnableEncryptionDialog::Step::converting: return "Encrypting\u2026";
    case EnableEncryptionDialog::Step::done: return "Encryption enabled";
    case EnableEncryptionDialog::Step::failed: return "Couldn't enable encryption";
  }
  return "";
}

}  // namespace

QString undeletedBackupsNote(int count) {
  if (count <= 0) return {};
  const QString what = count == 1 ? QStringLiteral("an old backup copy") : QStringLiteral("%1 old backup copies").arg(count);
  return QStringLiteral("Encryption is on, but %1 of this document could not be removed automatically. Delete %2 "
                        "from Settings \u25B8 Backups.")
      .arg(what, count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

EnableEncryptionDialog::EnableEncryptionDialog(StateContainer& container, QWidget* parent)
    : QDialog(parent), container_(container) {
  setObjectName(QStringLiteral("enable-encryption-dialog"));
  setModal(true);
  const DialogFrame frame = addDialogFrame(this, "encryption-title");
  title_ = frame.title;
  pages_ = frame.pages;

  // password
  DialogPage page = addDialogPage(pages_, 420, true);
  page.body->addWidget(dialogText(QString::fromUtf8(kWhatItCovers), page.widget, "encryption-explanation", true));
  password_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), page.widget);
  password_->setObjectName(QStringLiteral("encryption-password"));
  password_->setPlaceholderText(QStringLiteral("Password"));
  confirm_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), page.widget);
  confirm_->setObjectName(QStringLiteral("encryption-confirm"));
  confirm_->setPlaceholderText(QStringLiteral("Confirm password"));
  error_ = new InlineFailure(page.widget);
  error_->setObjectName(QStringLiteral("encryption-error"));
  error_->setWordWrap(true);
  page.body->addWidget(password_);
  page.body->addWidget(confirm_);
  page.body->addWidget(error_);
  connect(password_, &QLineEdit::returnPressed, confirm_, qOverload<>(&QWidget::setFocus));
  connect(confirm_, &QLineEdit::returnPressed, this, [this] { continueFromPassword(); });
  connect(dialogButton(page.buttons, QStringLiteral("Not now"), "encryption-not-now", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  continue_ = dialogButton(page.buttons, QStringLiteral("Continue"), "encryption-continue", QDialogButtonBox::AcceptRole);
  connect(continue_, &QPushButton::clicked, this, [this] { continueFromPassword(); });

  // passwordWarning
  page = addDialogPage(pages_, 420, false);
  page.body->addWidget(dialogText(QString::fromUtf8(kRoundTripWarningText), page.widget, "encryption-warning"));
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "encryption-warning-back", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { goTo(Step::password); });
  connect(dialogButton(page.buttons, QStringLiteral("I understand, continue"), "encryption-warning-continue",
                 QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { goTo(Step::recoveryCode); });

  // recoveryCode
  page = addDialogPage(pages_, 420, true);
  auto* slot = new QWidget(page.widget);
  codeSlot_ = new QVBoxLayout(slot);
  codeSlot_->setContentsMargins(0, 0, 0, 0);
  page.body->addWidget(slot);
  page.body->addWidget(dialogText(QStringLiteral("Enabling this will also delete every existing backup of this document, "
                                           "including any you made manually \u2014 they're still plain text, so keeping "
                                           "them would leave the same data exposed elsewhere."),
                            page.widget, "encryption-backups-warning", true));
  connect(dialogButton(page.buttons, QStringLiteral("Back"), "encryption-code-back", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { goTo(Step::password); });
  enable_ = dialogButton(page.buttons, QStringLiteral("Enable encryption"), "encryption-enable", QDialogButtonBox::AcceptRole);
  connect(enable_, &QPushButton::clicked, this, [this] { enable(); });

  // converting
  page = addDialogPage(pages_, 380, false);
  auto* progress = new QProgressBar(page.widget);
  progress->setObjectName(QStringLiteral("encryption-progress"));
  progress->setRange(0, 0);
  page.body->addWidget(progress);
  page.body->addWidget(dialogText(QStringLiteral("This only takes a moment. If anything goes wrong, nothing is lost."),
                            page.widget, "encryption-converting"));

  // done
  page = addDialogPage(pages_, 380, false);
  page.body->addWidget(dialogText(QStringLiteral("This document is now encrypted. Make sure you saved the recovery code "
                                           "\u2014 it will not be shown again."),
                            page.widget, "encryption-done-text"));
  backupNote_ = new InlineFailure(page.widget);
  backupNote_->setObjectName(QStringLiteral("encryption-backup-note"));
  backupNote_->setWordWrap(true);
  page.body->addWidget(backupNote_);
  connect(dialogButton(page.buttons, QStringLiteral("Done"), "encryption-done", QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

  // failed
  page = addDialogPage(pages_, 380, false);
  failure_ = dialogText(QString(), page.widget, "encryption-failure");
  page.body->addWidget(failure_);
  connect(dialogButton(page.buttons, QStringLiteral("Close"), "encryption-close", QDialogButtonBox::RejectRole),
          &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(dialogButton(page.buttons, QStringLiteral("Try again"), "encryption-try-again", QDialogButtonBox::AcceptRole),
          &QPushButton::clicked, this, [this] { goTo(Step::recoveryCode); });

  goTo(Step::password);
  password_->setFocus();
}

EnableEncryptionDialog::~EnableEncryptionDialog() = default;

void EnableEncryptionDialog::goTo(Step step) {
  step_ = step;
  title_->setText(QString::fromUtf8(encryptionStepTitle(step)));
  setWindowTitle(title_->text());
  pages_->setCurrentIndex(static_cast<int>(step));
  if (step == Step::password) password_->setFocus();
  if (step == Step::recoveryCode && display_ != nullptr) display_->confirmation()->setFocus();
  refreshButtons();
}

void EnableEncryptionDialog::setError(const QString& words) {
  error_->setMessage(words);
}

void EnableEncryptionDialog::refreshButtons() {
  continue_->setEnabled(!busy_);
  enable_->setEnabled(codeConfirmed_);
}

void EnableEncryptionDialog::continueFromPassword() {
  if (busy_ || closed_) return;
  const QString password = password_->text();
  if (const std::optional<QString> refusal = newPasswordRefusal(password, confirm_->text(), "Passwords don't match.")) {
    return setError(*refusal);
  }
  QString refusal;
  std::shared_ptr<const SecretBytes> chosen = newPasswordSecret(password, refusal);
  if (!chosen) return setError(refusal);
  passwordBytes_ = std::move(chosen);
  const bool warn = passwordMightRoundTripDifferently(password);
  busy_ = true;
  refreshButtons();
  drawFreshRecoveryCode(this, container_, [this, warn](std::shared_ptr<const SecretBytes> code) {
    busy_ = false;
    refreshButtons();
    if (closed_) return;
    if (!code) return setError(QString::fromUtf8(kUnexpectedErrorText));
    setError(QString());
    recoveryCode_ = std::move(code);
    drawRecoveryCode();
    goTo(warn ? Step::passwordWarning : Step::recoveryCode);
  });
}

void EnableEncryptionDialog::drawRecoveryCode() {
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

void EnableEncryptionDialog::enable() {
  if (!codeConfirmed_ || closed_) return;
  goTo(Step::converting);
  whenFinished(this, documentManagerOf(container_).enableEncryption(passwordBytes_, recoveryCode_),
               [this](const QFuture<std::vector<QString>>& converted) {
                 if (closed_) return;
                 try {
                   const QString note = undeletedBackupsNote(static_cast<int>(converted.result().size()));
                   backupNote_->setMessage(note);
                   goTo(Step::done);
                 } catch (const std::exception& failure) {
                   const QString words = QString::fromUtf8(failure.what());
                   failure_->setText(words.isEmpty() ? QString::fromUtf8(kUnexpectedErrorText) : words);
                   goTo(Step::failed);
                 } catch (...) {
                   failure_->setText(QString::fromUtf8(kUnexpectedErrorText));
                   goTo(Step::failed);
                 }
               });
}

void EnableEncryptionDialog::reject() {
  // Escape acts as "Not now" or "Close", never while the file is converted.
  if (step_ == Step::converting) return;
  done(step_ == Step::done ? QDialog::Accepted : QDialog::Rejected);
}

void EnableEncryptionDialog::done(int result) {
  closed_ = true;
  password_->clear();
  confirm_->clear();
  delete display_;
  display_ = nullptr;
  passwordBytes_.reset();
  recoveryCode_.reset();
  QDialog::done(result);
}

}  // namespace pv
