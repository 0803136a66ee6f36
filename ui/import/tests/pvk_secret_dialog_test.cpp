#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "import/legacy/pvk/pvk_decryption.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/legacy/pvk_secret_dialog.h"

namespace pv {
namespace {

template <class T>
T* child(QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

struct Attempts {
  QStringList seen;
  QList<std::optional<QString>> answers;  // one per attempt; none after the list
  std::function<void(PvkSecretDialog&)> during;
};

std::unique_ptr<PvkSecretDialog> dialogOf(PvkSecretKind kind, Attempts& attempts,
                                          const std::optional<QString>& error = std::nullopt) {
  auto dialog = std::make_unique<PvkSecretDialog>(
      kind,
      [&attempts](QStringView typed) -> std::optional<QString> {
        attempts.seen << typed.toString();
        if (attempts.during) attempts.during(*dynamic_cast<PvkSecretDialog*>(QApplication::activeModalWidget()));
        return attempts.answers.isEmpty() ? std::nullopt : attempts.answers.takeFirst();
      },
      error);
  dialog->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  return dialog;
}

void type(QWidget* dialog, const QString& text) {
  QLineEdit* field = child<QLineEdit>(dialog, "pvk-secret-field");
  field->setText(text);
}

TEST(PvkSecretDialog, KindsShowTheirTexts) {
  Attempts attempts;
  const auto password = dialogOf(PvkSecretKind::password, attempts);
  EXPECT_EQ(password->windowTitle(), QStringLiteral("This file has a password"));
  EXPECT_EQ(child<QLabel>(password.get(), "pvk-secret-explanation")->text(),
            QStringLiteral("Enter the password you set for this file in Pennyvane Brackel."));
  EXPECT_EQ(child<QLabel>(password.get(), "pvk-secret-label")->text(), QStringLiteral("Password"));
  auto* field = dynamic_cast<PasswordField*>(child<QLineEdit>(password.get(), "pvk-secret-field"));
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->obscured());
  QTRY_VERIFY(field->hasFocus());
  EXPECT_GE(child<QWidget>(password.get(), "pvk-secret-scroll")->width(), 420);
  testsupport::saveScreenshot(*password, QStringLiteral("pvk-password-dialog"));

  const auto host = dialogOf(PvkSecretKind::host, attempts);
  EXPECT_EQ(host->windowTitle(), QStringLiteral("This file is tied to a computer"));
  EXPECT_EQ(child<QLabel>(host.get(), "pvk-secret-explanation")->text(),
            QStringLiteral("Enter the name of the computer where Pennyvane Brackel saved this file."));
  EXPECT_EQ(child<QLabel>(host.get(), "pvk-secret-label")->text(), QStringLiteral("Computer name"));
  QLineEdit* hostField = child<QLineEdit>(host.get(), "pvk-secret-field");
  EXPECT_EQ(dynamic_cast<PasswordField*>(hostField), nullptr);
  EXPECT_EQ(hostField->echoMode(), QLineEdit::Normal);
  EXPECT_TRUE(hostField->inputMethodHints() & Qt::ImhNoPredictiveText);
  testsupport::saveScreenshot(*host, QStringLiteral("pvk-host-dialog"));
}

TEST(PvkSecretDialog, InitialErrorShowsAtOnce) {
  Attempts attempts;
  const QString still = QStringLiteral("Loftdesk still can't open this file.");
  for (const PvkSecretKind kind : {PvkSecretKind::password, PvkSecretKind::host}) {
    const auto dialog = dialogOf(kind, attempts, still);
    QLabel* error = child<QLabel>(dialog.get(), "pvk-secret-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), still);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    testsupport::saveScreenshot(*dialog, kind == PvkSecretKind::password ? QStringLiteral("pvk-password-dialog-error")
                                                                         : QStringLiteral("pvk-host-dialog-error"));
  }
}

TEST(PvkSecretDialog, BlankTextRunsNoAttempt) {
  Attempts attempts;
  const auto dialog = dialogOf(PvkSecretKind::password, attempts);
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t ")}) {
    type(dialog.get(), blank);
    child<QPushButton>(dialog.get(), "pvk-secret-open")->click();
    QTest::keyClick(child<QLineEdit>(dialog.get(), "pvk-secret-field"), Qt::Key_Return);
  }
  EXPECT_TRUE(attempts.seen.isEmpty());
  EXPECT_TRUE(dialog->isVisible());
}

TEST(PvkSecretDialog, WrongAnswerStaysOpenAndTheNextTryClearsIt) {
  Attempts attempts;
  const QString wrong = QStringLiteral("That isn't the password this file was saved with. Check it and try again.");
  attempts.answers = {wrong};
  const auto dialog = dialogOf(PvkSecretKind::password, attempts);
  QLabel* error = child<QLabel>(dialog.get(), "pvk-secret-error");
  type(dialog.get(), QStringLiteral("nope"));
  QTest::keyClick(child<QLineEdit>(dialog.get(), "pvk-secret-field"), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(error->text(), wrong);
  EXPECT_TRUE(error->isVisible());
  EXPECT_FALSE(dialog->busy());
  EXPECT_TRUE(child<QPushButton>(dialog.get(), "pvk-secret-open")->isEnabled());

  bool clearedFirst = false;
  attempts.during = [&](PvkSecretDialog&) { clearedFirst = error->isHidden(); };
  type(dialog.get(), QStringLiteral("sesame "));
  child<QPushButton>(dialog.get(), "pvk-secret-open")->click();
  EXPECT_TRUE(clearedFirst);
  EXPECT_EQ(attempts.seen, (QStringList{QStringLiteral("nope"), QStringLiteral("sesame ")}));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->isVisible());
  const SecretBytes accepted = dialog->takeAccepted();
  EXPECT_EQ(textOf(accepted).toString(), QStringLiteral("sesame "));
  EXPECT_TRUE(child<QLineEdit>(dialog.get(), "pvk-secret-field")->text().isEmpty());
}

TEST(PvkSecretDialog, BusyDisablesButtonsAndIgnoresEscape) {
  Attempts attempts;
  bool checked = false;
  attempts.during = [&](PvkSecretDialog& dialog) {
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(child<QPushButton>(&dialog, "pvk-secret-open")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dialog, "pvk-secret-cancel")->isEnabled());
    EXPECT_TRUE(child<QProgressBar>(&dialog, "pvk-secret-progress")->isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    checked = true;
  };
  attempts.answers = {QStringLiteral("no")};
  const auto dialog = dialogOf(PvkSecretKind::host, attempts);
  type(dialog.get(), QStringLiteral("desk"));
  child<QPushButton>(dialog.get(), "pvk-secret-open")->click();
  EXPECT_TRUE(checked);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(child<QProgressBar>(dialog.get(), "pvk-secret-progress")->isVisible());
}

TEST(PvkSecretDialog, CancelAndEscapeReject) {
  Attempts attempts;
  {
    const auto dialog = dialogOf(PvkSecretKind::password, attempts);
    type(dialog.get(), QStringLiteral("typed"));
    child<QPushButton>(dialog.get(), "pvk-secret-cancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->takeAccepted().empty());
  }
  {
    const auto dialog = dialogOf(PvkSecretKind::host, attempts);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
  EXPECT_TRUE(attempts.seen.isEmpty());
}

}  // namespace
}  // namespace pv
