#include "ui/documents/encryption/enable_encryption_dialog.h"

#include <gmock/gmock.h>

#include "core/crypto/recovery_code.h"
#include "ui/documents/encryption/recovery_code_display.h"
#include "ui/documents/tests/encryption_dialog_fixture.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using EncryptionStep = EnableEncryptionDialog::Step;

class EnableEncryption : public testsupport::EncryptionDialogFixture {
 protected:
  // The dialog over a plain document open from a file.
  std::unique_ptr<EnableEncryptionDialog> openDialog() {
    path_ = file("Budget.pvdb");
    makeDocument(path_, QStringLiteral("kept"));
    DocumentManager& manager = startWithEncryption();
    EXPECT_EQ(wait(manager.openDocument(path_)), nullptr);
    auto dialog = std::make_unique<EnableEncryptionDialog>(*container_);
    dialog->show();
    return dialog;
  }
  void choosePassword(QWidget& dialog, const QString& password) {
    type(dialog, "encryption-password", password);
    type(dialog, "encryption-confirm", password);
    click(dialog, "encryption-continue");
  }
  static QString lastGroup(const EnableEncryptionDialog& dialog) {
    return dialog.recoveryCodeText().section(QLatin1Char('-'), -1);
  }
  static bool enableAllowed(QWidget& dialog) { return child<QPushButton>(dialog, "encryption-enable")->isEnabled(); }

  QString path_;
};

TEST_F(EnableEncryption, PasswordChecksStopAtTheFirstFailure) {
  const auto dialog = openDialog();
  struct Case {
    const char* what;
    QString password;
    QString confirmation;
    QString error;  // empty: passes
    EncryptionStep next = EncryptionStep::password;
  };
  const QString unrecognised = QStringLiteral(
      "This password has a character this version of Pennyvane doesn't recognize. Choose another, so you can always "
      "type it again.");
  const Case cases[] = {
      {"seven characters", QStringLiteral("1234567"), QStringLiteral("1234567"),
       QStringLiteral("Use at least 8 characters.")},
      {"an accent typed as two code points counts once", QStringLiteral("abcdefe\u0301").left(8),
       QStringLiteral("abcdefe\u0301").left(8), QStringLiteral("Use at least 8 characters.")},
      {"different confirmation", QStringLiteral("12345678"), QStringLiteral("12345679"),
       QStringLiteral("Passwords don't match.")},
      {"unassigned code point", QStringLiteral("12345678\u0378"), QStringLiteral("12345678\u0378"), unrecognised},
      {"over 1024 code points", QString(1025, QLatin1Char('a')), QString(1025, QLatin1Char('a')),
       QStringLiteral("That password is too long.")},
      {"eight characters", QStringLiteral("12345678"), QStringLiteral("12345678"), QString(),
       EncryptionStep::recoveryCode},
      // Not in NFC: it may be typed differently elsewhere.
      {"eight characters, one of them composed from two", QStringLiteral("abcdefge\u0301"),
       QStringLiteral("abcdefge\u0301"), QString(), EncryptionStep::passwordWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    type(*dialog, "encryption-password", c.password);
    type(*dialog, "encryption-confirm", c.confirmation);
    click(*dialog, "encryption-continue");
    EXPECT_EQ(labelText(*dialog, "encryption-error"), c.error);
    EXPECT_EQ(dialog->step(), c.next);
    if (dialog->step() == EncryptionStep::recoveryCode) click(*dialog, "encryption-code-back");
  }
  testsupport::saveScreenshot(*dialog, QStringLiteral("enable_encryption_recovery_code"));
}

TEST_F(EnableEncryption, TheCodeMustBeConfirmedAndADrawnAgainCodeAgain) {
  const auto dialog = openDialog();
  choosePassword(*dialog, QStringLiteral("correct horse"));
  ASSERT_EQ(dialog->step(), EncryptionStep::recoveryCode);
  const QString first = dialog->recoveryCodeText();
  EXPECT_TRUE(decodeRecoveryCode(first, 15).has_value());
  EXPECT_EQ(child<QLabel>(*dialog, "recovery-code-text")->text(), first);
  EXPECT_FALSE(enableAllowed(*dialog));
  type(*dialog, "recovery-code-confirm", QStringLiteral("XXXXX"));
  EXPECT_FALSE(enableAllowed(*dialog));
  type(*dialog, "recovery-code-confirm", QStringLiteral("  ") + lastGroup(*dialog).toLower() + QStringLiteral(" "));
  EXPECT_TRUE(enableAllowed(*dialog));

  click(*dialog, "encryption-code-back");
  EXPECT_EQ(dialog->step(), EncryptionStep::password);
  click(*dialog, "encryption-continue");
  EXPECT_EQ(dialog->step(), EncryptionStep::recoveryCode);
  EXPECT_NE(dialog->recoveryCodeText(), first);
  EXPECT_FALSE(enableAllowed(*dialog));
}

TEST_F(EnableEncryption, APasswordThatMayBeTypedDifferentlyIsWarnedAbout) {
  const auto dialog = openDialog();
  choosePassword(*dialog, QStringLiteral("correct horse "));
  EXPECT_EQ(dialog->step(), EncryptionStep::passwordWarning);
  EXPECT_EQ(labelText(*dialog, "encryption-title"), QStringLiteral("Before you continue"));
  click(*dialog, "encryption-warning-back");
  EXPECT_EQ(dialog->step(), EncryptionStep::password);
  click(*dialog, "encryption-continue");
  click(*dialog, "encryption-warning-continue");
  EXPECT_EQ(dialog->step(), EncryptionStep::recoveryCode);
}

// The code stayed on the system clipboard after the display was gone.
TEST_F(EnableEncryption, CopyingPutsTheGroupedCodeOnTheClipboardUntilTheDisplayGoes) {
  const auto dialog = openDialog();
  choosePassword(*dialog, QStringLiteral("correct horse"));
  click(*dialog, "recovery-code-copy");
  ASSERT_EQ(clipboard_->copies.size(), 1U);
  EXPECT_EQ(clipboard_->copies[0], dialog->recoveryCodeText());
  EXPECT_EQ(clipboard_->copies[0].count(QLatin1Char('-')), 4);
  EXPECT_EQ(child<QPushButton>(*dialog, "recovery-code-copy")->text(), QStringLiteral("Copied"));
  EXPECT_THAT(clipboard_->clears, ::testing::IsEmpty());
  click(*dialog, "encryption-code-back");
  click(*dialog, "encryption-not-now");
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_THAT(clipboard_->clears, ::testing::ElementsAre(1));
  EXPECT_TRUE(child<QLineEdit>(*dialog, "encryption-password")->text().isEmpty());
}

TEST_F(EnableEncryption, EnablingEncryptsTheDocumentAndClosesWithTrue) {
  const auto dialog = openDialog();
  choosePassword(*dialog, QStringLiteral("correct horse"));
  type(*dialog, "recovery-code-confirm", lastGroup(*dialog));
  const QString code = dialog->recoveryCodeText();
  click(*dialog, "encryption-enable");
  EXPECT_EQ(dialog->step(), EncryptionStep::converting);
  eventually([&] { return dialog->step() != EncryptionStep::converting; });
  ASSERT_EQ(dialog->step(), EncryptionStep::done);
  EXPECT_EQ(labelText(*dialog, "encryption-backup-note"), QString());
  testsupport::saveScreenshot(*dialog, QStringLiteral("enable_encryption_done"));
  click(*dialog, "encryption-done");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  EXPECT_TRUE(DocumentEncryptionService::hasPvKeys(path_));
  EXPECT_EQ(session().path, path_);
  const std::optional<SecretBytes> recovery = DocumentEncryptionService::decodeRecoveryCode(code);
  ASSERT_TRUE(recovery.has_value());
  EXPECT_NO_THROW((void)DocumentEncryptionService().unlockWithRecoveryCode(*sodium_, path_, recovery->view()));
  EXPECT_NO_THROW((void)DocumentEncryptionService().unlockWithPassword(*sodium_, path_, "correct horse"));
}

TEST_F(EnableEncryption, AFailureShowsItsTextAndTryAgainKeepsTheCode) {
  // The default document cannot be encrypted.
  (void)startWithEncryption();
  EnableEncryptionDialog dialog(*container_);
  dialog.show();
  choosePassword(dialog, QStringLiteral("correct horse"));
  const QString code = dialog.recoveryCodeText();
  type(dialog, "recovery-code-confirm", lastGroup(dialog));
  click(dialog, "encryption-enable");
  eventually([&] { return dialog.step() != EncryptionStep::converting; });
  ASSERT_EQ(dialog.step(), EncryptionStep::failed);
  EXPECT_EQ(labelText(dialog, "encryption-failure"),
            QStringLiteral("Encryption can only be enabled on a document saved to a file. Use File \u25B8 Save As to "
                           "save this document first, then enable encryption."));
  EXPECT_EQ(labelText(dialog, "encryption-title"), QStringLiteral("Couldn't enable encryption"));
  click(dialog, "encryption-try-again");
  EXPECT_EQ(dialog.step(), EncryptionStep::recoveryCode);
  EXPECT_EQ(dialog.recoveryCodeText(), code);
  EXPECT_TRUE(enableAllowed(dialog));
  click(dialog, "encryption-enable");
  eventually([&] { return dialog.step() != EncryptionStep::converting; });
  click(dialog, "encryption-close");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(UndeletedBackupsNote, CountsOneApartFromMore) {
  EXPECT_EQ(undeletedBackupsNote(0), QString());
  EXPECT_EQ(undeletedBackupsNote(1),
            QStringLiteral("Encryption is on, but an old backup copy of this document could not be removed "
                           "automatically. Delete it from Settings \u25B8 Backups."));
  EXPECT_EQ(undeletedBackupsNote(2),
            QStringLiteral("Encryption is on, but 2 old backup copies of this document could not be removed "
                           "automatically. Delete them from Settings \u25B8 Backups."));
}

}  // namespace
}  // namespace pv
