#include "app/state/state_container.h"
#include "ui/documents/encryption/change_password_dialog.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/crypto/recovery_code.h"
#include "core/outside_errors.h"
#include "documents/encryption/encryption_files.h"
#include "ui/documents/encryption/unlock_document_dialog.h"
#include "ui/documents/tests/encryption_dialog_fixture.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using PasswordStep = ChangePasswordDialog::Step;

using testsupport::kPassword;
using testsupport::kRecoveryCode;
using testsupport::secret;
const QString kNewPassword = QStringLiteral("battery staple");

// This computer's files; writes fail while `failWrites` is set.
class SwitchableFiles final : public EncryptionFiles {
 public:
  bool exists(const QString& path) const override { return local_.exists(path); }
  QByteArray readAll(const QString& path) const override { return local_.readAll(path); }
  void writeSynced(const QString& path, QByteArrayView bytes) const override {
    if (failWrites) throw FileSystemException("injected failure: write");
    local_.writeSynced(path, bytes);
  }
  void rename(const QString& from, const QString& to) const override { local_.rename(from, to); }
  void copy(const QString& from, const QString& to) const override { local_.copy(from, to); }
  void remove(const QString& path) const override { local_.remove(path); }
  mutable std::atomic<bool> failWrites = false;

 private:
  LocalEncryptionFiles local_;
};

class ChangePassword : public testsupport::EncryptionDialogFixture {
 protected:
  ChangePassword() {
    const std::shared_ptr<const DocumentEncryptionService> service =
        std::make_shared<const DocumentEncryptionService>(files_);
    extraOverrides_.push_back(Override::of(
        documentEncryptionServiceProvider,
        ComputedProvider<std::shared_ptr<const DocumentEncryptionService>>(
            QStringLiteral("service"), [service](Ref&) { return service; })));
  }

  // The open document, encrypted under kPassword and kRecoveryCode.
  void openEncrypted() {
    path_ = file("Budget.pvdb");
    makeDocument(path_, QStringLiteral("kept"));
    DocumentManager& manager = startWithEncryption();
    ASSERT_EQ(wait(manager.openDocument(path_)), nullptr);
    ASSERT_EQ(wait(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))), nullptr);
  }
  std::unique_ptr<ChangePasswordDialog> openDialog() {
    auto dialog = std::make_unique<ChangePasswordDialog>(*container_);
    dialog->show();
    return dialog;
  }
  static void choose(QWidget& dialog, const QString& current, const QString& password) {
    type(dialog, "change-password-current", current);
    type(dialog, "change-password-new", password);
    type(dialog, "change-password-confirm", password);
    click(dialog, "change-password-continue");
  }
  static void confirmCode(ChangePasswordDialog& dialog) {
    type(dialog, "recovery-code-confirm", dialog.recoveryCodeText().section(QLatin1Char('-'), -1));
  }
  // Through every step with `current`; gives the new code's text.
  static QString applyWith(ChangePasswordDialog& dialog, const QString& current) {
    choose(dialog, current, kNewPassword);
    EXPECT_EQ(dialog.step(), PasswordStep::recoveryCode);
    confirmCode(dialog);
    const QString code = dialog.recoveryCodeText();
    click(dialog, "change-password-apply");
    eventually([&] { return dialog.step() != PasswordStep::applying; });
    return code;
  }
  static bool applyAllowed(QWidget& dialog) { return child<QPushButton>(dialog, "change-password-apply")->isEnabled(); }
  [[nodiscard]] bool unlocks(const QByteArray& password) const {
    try {
      (void)DocumentEncryptionService().unlockWithPassword(*sodium_, path_, password);
      return true;
    } catch (const DecryptionFailedException&) {
      return false;
    }
  }

  std::shared_ptr<SwitchableFiles> files_ = std::make_shared<SwitchableFiles>();
  QString path_;
};

TEST_F(ChangePassword, NewPasswordChecksStopAtTheFirstFailure) {
  openEncrypted();
  const auto dialog = openDialog();
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Change password"));
  struct Case {
    const char* what;
    QString password;
    QString confirmation;
    QString error;  // empty: passes
    PasswordStep next = PasswordStep::passwords;
  };
  const Case cases[] = {
      {"seven characters", QStringLiteral("1234567"), QStringLiteral("1234567"),
       QStringLiteral("Use at least 8 characters.")},
      {"different confirmation", QStringLiteral("12345678"), QStringLiteral("12345679"),
       QStringLiteral("New passwords don't match.")},
      {"unassigned code point", QStringLiteral("12345678\u0378"), QStringLiteral("12345678\u0378"),
       QStringLiteral("This password has a character this version of Pennyvane doesn't recognize. Choose another, so "
                      "you can always type it again.")},
      {"over 1024 code points", QString(1025, QLatin1Char('a')), QString(1025, QLatin1Char('a')),
       QStringLiteral("That password is too long.")},
      // The current password, left empty, is not looked at yet.
      {"eight characters", QStringLiteral("12345678"), QStringLiteral("12345678"), QString(),
       PasswordStep::recoveryCode},
      {"a trailing space", QStringLiteral("12345678 "), QStringLiteral("12345678 "), QString(),
       PasswordStep::passwordWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    type(*dialog, "change-password-new", c.password);
    type(*dialog, "change-password-confirm", c.confirmation);
    click(*dialog, "change-password-continue");
    EXPECT_EQ(labelText(*dialog, "change-password-error"), c.error);
    EXPECT_EQ(dialog->step(), c.next);
    if (dialog->step() == PasswordStep::recoveryCode) click(*dialog, "change-password-code-back");
    if (dialog->step() == PasswordStep::passwordWarning) click(*dialog, "change-password-warning-back");
  }
  click(*dialog, "change-password-cancel");
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_TRUE(child<QLineEdit>(*dialog, "change-password-new")->text().isEmpty());
  EXPECT_TRUE(unlocks(kPassword));
}

TEST_F(ChangePassword, EachContinueDrawsANewCodeThatMustBeConfirmed) {
  openEncrypted();
  const auto dialog = openDialog();
  choose(*dialog, QString::fromLatin1(kPassword), QStringLiteral("battery staple "));
  ASSERT_EQ(dialog->step(), PasswordStep::passwordWarning);
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Before you continue"));
  click(*dialog, "change-password-warning-continue");
  ASSERT_EQ(dialog->step(), PasswordStep::recoveryCode);
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Your new recovery code"));
  const QString first = dialog->recoveryCodeText();
  EXPECT_TRUE(decodeRecoveryCode(first, 15).has_value());
  EXPECT_EQ(child<QLabel>(*dialog, "recovery-code-text")->text(), first);
  EXPECT_FALSE(applyAllowed(*dialog));
  confirmCode(*dialog);
  EXPECT_TRUE(applyAllowed(*dialog));
  testsupport::saveScreenshot(*dialog, QStringLiteral("change_password_recovery_code"));

  click(*dialog, "change-password-code-back");
  type(*dialog, "change-password-new", kNewPassword);
  type(*dialog, "change-password-confirm", kNewPassword);
  click(*dialog, "change-password-continue");
  ASSERT_EQ(dialog->step(), PasswordStep::recoveryCode);
  EXPECT_NE(dialog->recoveryCodeText(), first);
  EXPECT_FALSE(applyAllowed(*dialog));
}

TEST_F(ChangePassword, AChangeRefusesTheOldSecretsAndAcceptsTheNewOnes) {
  openEncrypted();
  const QByteArray database = testsupport::fileBytes(path_);
  const QByteArray sidecar = testsupport::fileBytes(DocumentEncryptionService::pvKeysPath(path_));
  const auto dialog = openDialog();
  choose(*dialog, QString::fromLatin1(kPassword), kNewPassword);
  confirmCode(*dialog);
  const QString code = dialog->recoveryCodeText();
  QTest::mouseClick(child<QPushButton>(*dialog, "change-password-apply"), Qt::LeftButton);
  // On screen before the key derivations begin.
  EXPECT_EQ(dialog->step(), PasswordStep::applying);
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Applying\u2026"));
  EXPECT_TRUE(child<QWidget>(*dialog, "change-password-progress")->isVisible());
  EXPECT_EQ(testsupport::fileBytes(DocumentEncryptionService::pvKeysPath(path_)), sidecar);
  testsupport::saveScreenshot(*dialog, QStringLiteral("change_password_applying"));
  eventually([&] { return dialog->step() != PasswordStep::applying; });
  ASSERT_EQ(dialog->step(), PasswordStep::done);
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Password changed"));
  EXPECT_EQ(labelText(*dialog, "change-password-done-text"),
            QStringLiteral("Your new password and recovery code are active."));
  click(*dialog, "change-password-done");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(testsupport::fileBytes(path_), database);

  // The unlock dialog refuses the old password and the old code, and opens
  // with the new password.
  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  UnlockDocumentDialog unlock(*container_, path_);
  unlock.show();
  type(unlock, "unlock-password", QString::fromLatin1(kPassword));
  click(unlock, "unlock-submit");
  eventually([&] { return !unlock.busy(); });
  EXPECT_EQ(unlock.errorText(), QStringLiteral("Incorrect password."));
  click(unlock, "unlock-forgot");
  type(unlock, "unlock-recovery-code", encodeRecoveryCode(kRecoveryCode));
  click(unlock, "unlock-code-continue");
  ASSERT_EQ(unlock.mode(), UnlockDocumentDialog::Mode::forcedReset);
  type(unlock, "unlock-new-password", QStringLiteral("another staple"));
  type(unlock, "unlock-confirm-new-password", QStringLiteral("another staple"));
  type(unlock, "recovery-code-confirm", unlock.freshCodeText().section(QLatin1Char('-'), -1));
  click(unlock, "unlock-finish");
  eventually([&] { return !unlock.busy(); });
  EXPECT_EQ(unlock.mode(), UnlockDocumentDialog::Mode::recoveryCode);
  EXPECT_EQ(unlock.errorText(), QStringLiteral("That recovery code is not valid for this document."));
  click(unlock, "unlock-code-back");
  type(unlock, "unlock-password", kNewPassword);
  click(unlock, "unlock-submit");
  eventually([&] { return unlock.result() != 0; });
  EXPECT_EQ(unlock.result(), QDialog::Accepted);
  EXPECT_EQ(session().path, path_);

  const std::optional<SecretBytes> fresh = DocumentEncryptionService::decodeRecoveryCode(code);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NO_THROW((void)DocumentEncryptionService().unlockWithRecoveryCode(*sodium_, path_, fresh->view()));
}

TEST_F(ChangePassword, AWrongCurrentPasswordFailsOnlyWhenAppliedAndTryAgainKeepsTheInputs) {
  openEncrypted();
  const auto dialog = openDialog();
  (void)applyWith(*dialog, QStringLiteral("wrong horse"));
  ASSERT_EQ(dialog->step(), PasswordStep::failed);
  EXPECT_EQ(labelText(*dialog, "change-password-title"), QStringLiteral("Couldn't change password"));
  EXPECT_EQ(labelText(*dialog, "change-password-failure"), QStringLiteral("Incorrect current password."));
  testsupport::saveScreenshot(*dialog, QStringLiteral("change_password_failed"));
  click(*dialog, "change-password-try-again");
  EXPECT_EQ(dialog->step(), PasswordStep::passwords);
  EXPECT_EQ(child<QLineEdit>(*dialog, "change-password-current")->text(), QStringLiteral("wrong horse"));
  EXPECT_EQ(child<QLineEdit>(*dialog, "change-password-new")->text(), kNewPassword);
  EXPECT_EQ(child<QLineEdit>(*dialog, "change-password-confirm")->text(), kNewPassword);
  EXPECT_TRUE(unlocks(kPassword));
  EXPECT_FALSE(unlocks(kNewPassword.toUtf8()));
  click(*dialog, "change-password-continue");
  click(*dialog, "change-password-code-back");
  click(*dialog, "change-password-cancel");
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(ChangePassword, FailuresWhileApplyingAreToldInTheirOwnWords) {
  openEncrypted();
  const QString sidecarPath = DocumentEncryptionService::pvKeysPath(path_);
  const QByteArray sidecar = testsupport::fileBytes(sidecarPath);
  const auto rewrite = [&](const QByteArray& bytes) {
    QFile file(sidecarPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  const QString kDocumentId = QStringLiteral("crypto.documentId");
  QFuture<std::optional<QString>> idRead = session().database->getSetting(kDocumentId);
  ASSERT_EQ(wait(idRead), nullptr);
  const QString documentId = idRead.result().value_or(QString());
  const QString notSaved = QStringLiteral("Couldn't save the new password. Nothing was changed \u2014 try again.");
  struct Case {
    const char* what;
    QString current;
    std::function<void()> arrange;
    QString failure;
  };
  const Case cases[] = {
      {"no current password", QString(), nullptr, QStringLiteral("Enter your current password.")},
      {"a sidecar of another version", QString::fromLatin1(kPassword),
       [&] {
         QByteArray older = sidecar;
         older[6] = '\x01';
         rewrite(older);
       },
       QStringLiteral("This document was encrypted by an older version of Pennyvane Loftdesk and must be re-created.")},
      {"a damaged sidecar", QString::fromLatin1(kPassword), [&] { rewrite(sidecar.left(10)); },
       QStringLiteral("This document's security data appears damaged and can't be read. Try restoring a recent "
                      "backup (Settings \u25B8 Backups).")},
      // A disk that refused the new sidecar was told as a wrong password.
      {"the new sidecar cannot be written", QString::fromLatin1(kPassword), [&] { files_->failWrites = true; },
       notSaved},
      {"the document id setting missing", QString::fromLatin1(kPassword),
       [&] { ASSERT_EQ(wait(session().database->clearSetting(kDocumentId)), nullptr); }, notSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.arrange) c.arrange();
    const auto dialog = openDialog();
    (void)applyWith(*dialog, c.current);
    EXPECT_EQ(dialog->step(), PasswordStep::failed);
    EXPECT_EQ(labelText(*dialog, "change-password-failure"), c.failure);
    click(*dialog, "change-password-close");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    files_->failWrites = false;
    rewrite(sidecar);
    ASSERT_EQ(wait(session().database->setSetting(kDocumentId, documentId)), nullptr);
    EXPECT_FALSE(QFile::exists(sidecarPath + QStringLiteral(".bak")));
    EXPECT_TRUE(unlocks(kPassword));
  }
}

}  // namespace
}  // namespace pv
