#include "ui/documents/encryption/unlock_document_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/crypto/recovery_code.h"
#include "ui/documents/tests/encryption_dialog_fixture.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using UnlockMode = UnlockDocumentDialog::Mode;

using testsupport::kPassword;
using testsupport::kRecoveryCode;
using testsupport::secret;
const QString kNotValid = QStringLiteral("That recovery code is not valid for this document.");

class UnlockDocument : public testsupport::EncryptionDialogFixture {
 protected:
  // An encrypted document, closed, and the dialog for it.
  std::unique_ptr<UnlockDocumentDialog> openDialog() {
    path_ = file("Budget.pvdb");
    makeDocument(path_, QStringLiteral("kept"));
    DocumentManager& manager = startWithEncryption();
    EXPECT_EQ(wait(manager.openDocument(path_)), nullptr);
    EXPECT_EQ(wait(manager.enableEncryption(secret(kPassword), secret(kRecoveryCode))), nullptr);
    EXPECT_EQ(wait(manager.closeDocument()), nullptr);
    auto dialog = std::make_unique<UnlockDocumentDialog>(*container_, path_);
    dialog->show();
    return dialog;
  }
  static void submit(QWidget& dialog, const char* field, const QString& text, const char* button) {
    type(dialog, field, text);
    click(dialog, button);
  }
  template <class Dialog>
  static void waitIdle(Dialog& dialog) {
    eventually([&] { return !dialog.busy() || dialog.result() != 0; });
    settle();
  }
  void reachReset(UnlockDocumentDialog& dialog, const QString& code) {
    click(dialog, "unlock-forgot");
    submit(dialog, "unlock-recovery-code", code, "unlock-code-continue");
    ASSERT_EQ(dialog.mode(), UnlockMode::forcedReset);
  }
  [[nodiscard]] bool unlocks(const QByteArray& password) {
    try {
      (void)DocumentEncryptionService().unlockWithPassword(*sodium_, path_, password);
      return true;
    } catch (const DecryptionFailedException&) {
      return false;
    }
  }

  QString path_;
};

TEST_F(UnlockDocument, AWrongPasswordIsToldAndTheRightOneOpensTheDocument) {
  const auto dialog = openDialog();
  EXPECT_EQ(labelText(*dialog, "unlock-title"), QStringLiteral("This document is protected"));
  submit(*dialog, "unlock-password", QString(), "unlock-submit");
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Enter a password."));
  submit(*dialog, "unlock-password", QStringLiteral("wrong horse"), "unlock-submit");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Incorrect password."));
  EXPECT_EQ(labelText(*dialog, "unlock-error-password"), QStringLiteral("Incorrect password."));
  EXPECT_TRUE(dialog->isVisible());
  testsupport::saveScreenshot(*dialog, QStringLiteral("unlock_incorrect_password"));

  submit(*dialog, "unlock-password", QString::fromLatin1(kPassword), "unlock-submit");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(session().path, path_);
  EXPECT_TRUE(child<QLineEdit>(*dialog, "unlock-password")->text().isEmpty());
}

TEST_F(UnlockDocument, ASidecarOfAnotherVersionIsToldWhateverThePassword) {
  const auto dialog = openDialog();
  const QString sidecar = DocumentEncryptionService::pvKeysPath(path_);
  QByteArray bytes = testsupport::fileBytes(sidecar);
  bytes[6] = 1;
  LocalEncryptionFiles().writeSynced(sidecar, bytes);
  submit(*dialog, "unlock-password", QStringLiteral("anything at all"), "unlock-submit");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->errorText(), QStringLiteral("This document was encrypted by an older version of Pennyvane "
                                                "Loftdesk and must be re-created."));
  bytes[6] = 2;
  LocalEncryptionFiles().writeSynced(sidecar, bytes.first(30));
  submit(*dialog, "unlock-password", QString::fromLatin1(kPassword), "unlock-submit");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->errorText(), QStringLiteral("This document's security data appears damaged and can't be read. "
                                                "Try restoring a recent backup (Settings \u25B8 Backups)."));
}

TEST_F(UnlockDocument, AnotherDocumentsCodeIsRefusedOnlyWhenTheResetFinishes) {
  const auto dialog = openDialog();
  const QString ours = encodeRecoveryCode(kRecoveryCode);
  QString badCheck = ours;
  badCheck[badCheck.size() - 1] = badCheck.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
  click(*dialog, "unlock-forgot");
  submit(*dialog, "unlock-recovery-code", badCheck, "unlock-code-continue");
  EXPECT_EQ(dialog->mode(), UnlockMode::recoveryCode);
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Check the code and try again."));

  submit(*dialog, "unlock-recovery-code", encodeRecoveryCode(QByteArray(15, '\x01')), "unlock-code-continue");
  ASSERT_EQ(dialog->mode(), UnlockMode::forcedReset);
  const QString fresh = dialog->freshCodeText();
  EXPECT_TRUE(decodeRecoveryCode(fresh, 15).has_value());

  struct Case {
    const char* what;
    QString password;
    QString confirmation;
    bool confirmCode;
    QString error;
  };
  const Case cases[] = {
      {"seven characters", QStringLiteral("1234567"), QStringLiteral("1234567"), true,
       QStringLiteral("Use at least 8 characters.")},
      {"mismatch", QStringLiteral("12345678"), QStringLiteral("12345670"), true,
       QStringLiteral("New passwords don't match.")},
      {"code not confirmed", QStringLiteral("12345678"), QStringLiteral("12345678"), false,
       QStringLiteral("Confirm the new recovery code first.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    type(*dialog, "unlock-new-password", c.password);
    type(*dialog, "unlock-confirm-new-password", c.confirmation);
    type(*dialog, "recovery-code-confirm", c.confirmCode ? fresh.section(QLatin1Char('-'), -1) : QString());
    click(*dialog, "unlock-finish");
    EXPECT_EQ(dialog->errorText(), c.error);
    EXPECT_EQ(dialog->mode(), UnlockMode::forcedReset);
  }
  testsupport::saveScreenshot(*dialog, QStringLiteral("unlock_forced_reset"));
  type(*dialog, "unlock-confirm-new-password", QStringLiteral("12345678"));
  type(*dialog, "recovery-code-confirm", fresh.section(QLatin1Char('-'), -1));
  click(*dialog, "unlock-finish");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->mode(), UnlockMode::recoveryCode);
  EXPECT_EQ(dialog->errorText(), kNotValid);
  EXPECT_TRUE(unlocks(kPassword));
}

TEST_F(UnlockDocument, ARecoveryResetsBothSecretsAndOpensTheDocument) {
  const auto dialog = openDialog();
  reachReset(*dialog, encodeRecoveryCode(kRecoveryCode).toLower());
  const QString fresh = dialog->freshCodeText();
  // Leading space: it may be typed differently, so the warning comes first;
  // back from it the fresh code must be confirmed again.
  type(*dialog, "unlock-new-password", QStringLiteral(" battery staple"));
  type(*dialog, "unlock-confirm-new-password", QStringLiteral(" battery staple"));
  type(*dialog, "recovery-code-confirm", fresh.section(QLatin1Char('-'), -1));
  click(*dialog, "unlock-finish");
  ASSERT_EQ(dialog->mode(), UnlockMode::forcedResetWarning);
  click(*dialog, "unlock-warning-back");
  EXPECT_EQ(dialog->mode(), UnlockMode::forcedReset);
  click(*dialog, "unlock-finish");
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Confirm the new recovery code first."));
  type(*dialog, "recovery-code-confirm", fresh.section(QLatin1Char('-'), -1));
  click(*dialog, "unlock-finish");
  click(*dialog, "unlock-warning-continue");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(session().path, path_);

  EXPECT_FALSE(unlocks(kPassword));
  EXPECT_TRUE(unlocks(" battery staple"));
  const std::optional<SecretBytes> freshBytes = DocumentEncryptionService::decodeRecoveryCode(fresh);
  ASSERT_TRUE(freshBytes.has_value());
  EXPECT_NO_THROW((void)DocumentEncryptionService().unlockWithRecoveryCode(*sodium_, path_, freshBytes->view()));
  EXPECT_THROW((void)DocumentEncryptionService().unlockWithRecoveryCode(*sodium_, path_, kRecoveryCode),
               DecryptionFailedException);
}

TEST_F(UnlockDocument, OpenAnywayReusesTheUnlockedKeyWhenTheLockCannotBeJudged) {
  const auto dialog = openDialog();
  // A holder on this computer that neither ps nor kill can judge.
  {
    const SecretBytes key = DocumentEncryptionService().unlockWithPassword(*sodium_, path_, kPassword);
    Connection connection = Connection::open(path_);
    executeKeyStatement(connection, *DocumentKey::fromRaw(QByteArray(reinterpret_cast<const char*>(key.data()), 32)));
    connection.execute("PRAGMA busy_timeout=3000;");
    // The close releases this process's own row after it has returned.
    eventually([&] {
      Statement rows = connection.prepare("SELECT count(*) FROM _pv_document_lock");
      return rows.step() && rows.row().integer(0) == 0;
    });
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO _pv_document_lock VALUES (0, 901, "
                                      "'2026-01-02T03:04:05.000', 'desk', 'linux', '%1', NULL)")
                           .arg(testsupport::kOurMachine));
  }
  computer_->psRuns = false;
  computer_->kill = {-1, EINVAL};
  EXPECT_FALSE(child<QPushButton>(*dialog, "unlock-open-anyway")->isVisibleTo(dialog.get()));
  submit(*dialog, "unlock-password", QString::fromLatin1(kPassword), "unlock-submit");
  waitIdle(*dialog);
  ASSERT_EQ(dialog->result(), 0);
  EXPECT_FALSE(dialog->errorText().isEmpty());
  ASSERT_TRUE(child<QPushButton>(*dialog, "unlock-open-anyway")->isVisibleTo(dialog.get()));

  // No password is asked again: the field may be empty.
  type(*dialog, "unlock-password", QString());
  click(*dialog, "unlock-open-anyway");
  waitIdle(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(session().path, path_);
}

}  // namespace
}  // namespace pv
