#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/account/factor_removal_dialogs.h"
#include "ui/cloud/account/second_factor_code_dialog.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using A = SecondFactorAnswer;
using testsupport::deletedSoon;
using testsupport::spinUntil;

const QString kPlainBody =
    QStringLiteral("Open your authenticator app and enter the 6-digit sign-in code for Pennyvane.");
const QString kWrongLine =
    QStringLiteral("That code didn't work. Enter the code your app shows now; it changes every 30 seconds.");

SecondFactorHint hint(const char* uid, const char* name) {
  return SecondFactorHint{QString::fromLatin1(uid), QString::fromLatin1(name), QDateTime()};
}

// The dialog's controls by key, for the table below.
const char* const kKeys[] = {"second-factor-code",     "second-factor-error",      "second-factor-clock-hint",
                             "second-factor-different", "second-factor-start-over", "second-factor-close",
                             "second-factor-cancel",   "second-factor-submit",     "second-factor-lost"};

class SecondFactorDialogs : public ::testing::Test {
 protected:
  SecondFactorDialogs() {
    window.resize(800, 600);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~SecondFactorDialogs() override {
    if (!dialog.isNull()) delete dialog.data();
  }

  // Opens the prompt with a submit that records each code and answers from
  // `script` (a missing answer waits on `pending`).
  void prompt(const QList<SecondFactorHint>& hints) {
    closed = loftdeskSecondFactorPrompt(&window)(hints, [this](const QString& uid, const QString& code) {
      sent.emplace_back(uid, code);
      if (script.empty()) {
        pending = std::make_shared<QPromise<SecondFactorResult>>();
        pending->start();
        return pending->future();
      }
      const std::optional<SecondFactorResult> next = script.front();
      script.pop_front();
      if (!next) return QtFuture::makeExceptionalFuture<SecondFactorResult>(std::make_exception_ptr(Error("down")));
      return QtFuture::makeReadyFuture(*next);
    });
    dialog = window.findChild<SecondFactorCodeDialog*>();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
  }
  template <class T>
  T* part(const char* name) const {
    return dialog.isNull() ? nullptr : dialog->findChild<T*>(QString::fromLatin1(name));
  }
  [[nodiscard]] bool shown(const char* name) const {
    auto* widget = part<QWidget>(name);
    return widget != nullptr && widget->isVisible();
  }
  [[nodiscard]] std::set<std::string> shownKeys() const {
    std::set<std::string> keys;
    for (const char* key : kKeys) {
      if (shown(key)) keys.insert(key);
    }
    return keys;
  }
  void sendCode(const char* digits) {
    QLineEdit* code = part<QLineEdit>("second-factor-code");
    code->clear();
    QTest::keyClicks(code, QString::fromLatin1(digits));
    QTest::keyClick(code, Qt::Key_Return);
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  QWidget window;
  QFuture<void> closed;
  QPointer<SecondFactorCodeDialog> dialog;
  std::deque<std::optional<SecondFactorResult>> script;
  std::vector<std::pair<QString, QString>> sent;
  std::shared_ptr<QPromise<SecondFactorResult>> pending;
};

TEST_F(SecondFactorDialogs, EachScriptOfAnswersLeavesItsState) {
  const std::optional<SecondFactorResult> failing;
  const SecondFactorResult wrong{A::wrongCode, false};
  const std::set<std::string> entering{"second-factor-code", "second-factor-cancel", "second-factor-submit",
                                       "second-factor-lost"};
  const auto with = [&](std::set<std::string> keys, std::initializer_list<const char*> more) {
    for (const char* each : more) keys.insert(each);
    return keys;
  };
  const std::set<std::string> ended{"second-factor-error", "second-factor-close", "second-factor-lost"};
  struct Row {
    const char* name;
    QList<SecondFactorHint> hints;
    int choose;  // the choice picked before the first code, or -1
    std::vector<std::optional<SecondFactorResult>> answers;
    QString body;
    std::optional<QString> error;
    std::set<std::string> keys;
    QString sentFor;
  };
  const QList<SecondFactorHint> one{hint("f1", "Phone app")};
  const QList<SecondFactorHint> two{hint("f1", ""), hint("f2", "Work phone")};
  const Row rows[] = {
      {"one-hint-never-named", one, -1, {}, kPlainBody, std::nullopt, entering, {}},
      {"two-hints-first-unnamed", two, -1, {}, kPlainBody, std::nullopt, with(entering, {"second-factor-different"}), {}},
      {"second-chosen-named", two, 1, {wrong}, codeDialogBodyNamed(QStringLiteral("Work phone")), kWrongLine,
       with(entering, {"second-factor-different", "second-factor-error"}), QStringLiteral("f2")},
      {"one-wrong-code", one, -1, {wrong}, kPlainBody, kWrongLine, with(entering, {"second-factor-error"}), "f1"},
      {"wrong-code-offering-start-over", one, -1, {SecondFactorResult{A::wrongCode, true}}, kPlainBody, kWrongLine,
       with(entering, {"second-factor-error", "second-factor-start-over"}), "f1"},
      {"two-wrong-codes", one, -1, {wrong, wrong}, kPlainBody, kWrongLine,
       with(entering, {"second-factor-error", "second-factor-start-over"}), "f1"},
      {"three-wrong-codes", one, -1, {wrong, wrong, wrong}, kPlainBody, kWrongLine,
       with(entering, {"second-factor-error", "second-factor-start-over", "second-factor-clock-hint"}), "f1"},
      {"expired", two, -1, {wrong, wrong, wrong, SecondFactorResult{A::expired, false}}, kPlainBody,
       QStringLiteral("That took too long. Sign in again."), ended, "f1"},
      {"too-many-attempts", one, -1, {SecondFactorResult{A::tooManyAttempts, false}}, kPlainBody,
       QStringLiteral("Too many tries. Wait a few minutes, then try again."), ended, "f1"},
      {"failed", one, -1, {SecondFactorResult{A::failed, false}}, kPlainBody,
       QStringLiteral("Something went wrong \u2014 it's not you. Try again in a moment."), ended, "f1"},
      {"submit-fails", one, -1, {failing}, kPlainBody,
       QStringLiteral("Something went wrong \u2014 it's not you. Try again in a moment."), ended, "f1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    script.assign(row.answers.begin(), row.answers.end());
    sent.clear();
    prompt(row.hints);
    if (row.choose >= 0) {
      part<QPushButton>("second-factor-different")->click();
      ASSERT_TRUE(shown("second-factor-choice-0"));
      EXPECT_EQ(part<QRadioButton>("second-factor-choice-0")->text(), QStringLiteral("Authenticator app"));
      part<QRadioButton>(QStringLiteral("second-factor-choice-%1").arg(row.choose).toLatin1().constData())->click();
      EXPECT_FALSE(shown("second-factor-choice-0")) << "picking closes the list";
    }
    for (std::size_t i = 0; i < row.answers.size(); ++i) {
      sendCode("123456");
      ASSERT_TRUE(spinUntil([&] { return sent.size() == i + 1 && !dialog->busy(); }));
    }
    EXPECT_EQ(part<QLabel>("second-factor-body")->text(), row.body);
    EXPECT_EQ(shownKeys(), row.keys);
    if (row.error) {
      EXPECT_EQ(part<QLabel>("second-factor-error")->text(), *row.error);
    }
    if (!row.sentFor.isEmpty()) {
      EXPECT_EQ(sent.back(), std::make_pair(row.sentFor, QStringLiteral("123456")));
    }
    EXPECT_TRUE(part<QLineEdit>("second-factor-code")->text().isEmpty()) << "each answer empties the code";
    part<QPushButton>("second-factor-lost")->click();
    EXPECT_TRUE(shown("second-factor-lost-text"));
    testsupport::saveScreenshot(*dialog, QStringLiteral("second-factor-") + QString::fromLatin1(row.name));
    // "Close", "Start over" and "Cancel" all close it.
    const char* closer = shown("second-factor-close")        ? "second-factor-close"
                         : shown("second-factor-start-over") ? "second-factor-start-over"
                                                             : "second-factor-cancel";
    part<QPushButton>(closer)->click();
    ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
    ASSERT_TRUE(deletedSoon(dialog));
  }
}

TEST_F(SecondFactorDialogs, OnlyDigitsAreTakenReturnSendsAndACheckedCodeHoldsTheDialogOpen) {
  prompt({hint("f1", "Phone app")});
  QLineEdit* code = part<QLineEdit>("second-factor-code");
  EXPECT_EQ(dialog->focusWidget(), code);
  QTest::keyClicks(code, QStringLiteral("12ab3456789"));
  EXPECT_EQ(code->text(), QStringLiteral("123456"));
  EXPECT_TRUE(part<QPushButton>("second-factor-submit")->isEnabled());
  EXPECT_TRUE(sent.empty()) << "the sixth digit does not send";
  QTest::keyClick(code, Qt::Key_Backspace);
  QTest::keyClick(code, Qt::Key_Return);
  EXPECT_TRUE(sent.empty()) << "five digits are not sent";
  QTest::keyClicks(code, QStringLiteral("6"));
  QTest::keyClick(code, Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(dialog->busy());
  EXPECT_EQ(part<QPushButton>("second-factor-submit")->text(), QStringLiteral("Please wait\u2026"));
  EXPECT_FALSE(part<QPushButton>("second-factor-cancel")->isEnabled());
  EXPECT_FALSE(code->isEnabled());
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  dialog->close();
  EXPECT_TRUE(dialog->isVisible()) << "neither Escape nor closing ends a check";
  EXPECT_FALSE(closed.isFinished());
  pending->addResult(SecondFactorResult{A::signedIn, false});
  pending->finish();
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
  EXPECT_TRUE(deletedSoon(dialog));
}

TEST_F(SecondFactorDialogs, EscapeClosesAnIdleDialogAndNoShownWindowMeansNoPrompt) {
  prompt({hint("f1", "")});
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
  ASSERT_TRUE(deletedSoon(dialog));

  const SecondFactorSubmit never = [](const QString&, const QString&) {
    ADD_FAILURE() << "nothing may be sent";
    return QtFuture::makeReadyFuture(SecondFactorResult{});
  };
  EXPECT_TRUE(loftdeskSecondFactorPrompt(nullptr)({hint("f1", "")}, never).isFinished());
  QWidget hidden;
  EXPECT_TRUE(loftdeskSecondFactorPrompt(&hidden)({hint("f1", "")}, never).isFinished());
  EXPECT_EQ(hidden.findChild<SecondFactorCodeDialog*>(), nullptr);
}

TEST_F(SecondFactorDialogs, TheRemovalPasswordIsAnsweredAsTypedAndNeverEmpty) {
  QFuture<std::optional<QString>> answer = askFactorRemovalPassword(&window);
  QPointer<FactorRemovalPasswordDialog> asked = window.findChild<FactorRemovalPasswordDialog*>();
  ASSERT_FALSE(asked.isNull());
  auto* field = asked->findChild<PasswordField*>(QStringLiteral("two-step-remove-password"));
  auto* go = asked->findChild<QPushButton*>(QStringLiteral("two-step-remove-password-continue"));
  EXPECT_FALSE(go->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(answer.isFinished()) << "an empty password cannot be sent";
  QTest::keyClicks(field, QStringLiteral(" pass word "));
  testsupport::saveScreenshot(*asked, QStringLiteral("two-step-remove-password"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_EQ(answer.result(), QStringLiteral(" pass word "));
  EXPECT_TRUE(field->text().isEmpty()) << "cleared on close";

  answer = askFactorRemovalPassword(&window);
  ASSERT_TRUE(spinUntil([&] { return window.findChildren<FactorRemovalPasswordDialog*>().size() == 1; }));
  asked = window.findChild<FactorRemovalPasswordDialog*>();
  QTest::keyClicks(asked->findChild<PasswordField*>(QStringLiteral("two-step-remove-password")), QStringLiteral("x"));
  QTest::keyClick(asked.data(), Qt::Key_Escape);
  ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
  EXPECT_EQ(answer.result(), std::nullopt);
}

TEST_F(SecondFactorDialogs, TheGoogleConfirmationAnswersYesOnlyForContinue) {
  struct Row {
    const char* how;
    bool yes;
  };
  for (const Row& row : {Row{"two-step-remove-google-continue", true}, Row{"two-step-remove-google-cancel", false},
                         Row{"escape", false}}) {
    SCOPED_TRACE(row.how);
    const QFuture<bool> answer = askFactorRemovalGoogle(&window, QString());
    QPointer<FactorRemovalGoogleDialog> asked;
    ASSERT_TRUE(spinUntil([&] {
      const auto open = window.findChildren<FactorRemovalGoogleDialog*>();
      for (FactorRemovalGoogleDialog* each : open) {
        if (each->isVisible()) asked = each;
      }
      return !asked.isNull();
    }));
    EXPECT_EQ(asked->findChild<QLabel*>(QStringLiteral("two-step-remove-google-prompt"))->text(),
              QStringLiteral("Sign in with Google again to continue."));
    if (QString::fromLatin1(row.how) == QStringLiteral("escape")) {
      QTest::keyClick(asked.data(), Qt::Key_Escape);
    } else {
      asked->findChild<QPushButton*>(QString::fromLatin1(row.how))->click();
    }
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_EQ(answer.result(), row.yes);
    ASSERT_TRUE(deletedSoon(asked));
  }
}

// The real sign-in operations over the identity fake: an account with an
// authenticator is asked for its code over the window, and the fake's
// current code signs in.
TEST(SecondFactorPromptEndToEnd, ASignInWithAnAuthenticatorTakesTheCurrentCode) {
  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testing::FakeIdentityService fake;
  const QUrl origin(fake.origin());
  const std::string key = "12345678901234567890";
  const std::string uid = fake.addAccount("ada@example.com", "Compil3r!", true);
  fake.addTotpFactor(uid, "Phone app", key);
  QWidget window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto flag = std::make_shared<UserInitiatedSignOut>();
  const auto auth = std::make_shared<RestAuthService>(
      IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())}, flag,
      std::make_shared<MemorySecretStore>(), std::make_shared<SystemClock>(), /*allowLoopbackHttp=*/true);
  FirebaseSignInActions actions(std::make_shared<RestAuthActions>(auth, flag, loftdeskSecondFactorPrompt(&window)));

  const QFuture<void> signedIn = actions.signIn(QStringLiteral("ada@example.com"), QStringLiteral("Compil3r!"));
  QPointer<SecondFactorCodeDialog> dialog;
  ASSERT_TRUE(spinUntil([&] { return !(dialog = window.findChild<SecondFactorCodeDialog*>()).isNull(); }));
  EXPECT_FALSE(auth->current().signedIn());
  const QString code = QString::fromStdString(testing::FakeIdentityService::totpCode(key, QDateTime::currentSecsSinceEpoch()));
  auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("second-factor-code"));
  QTest::keyClicks(field, code);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return signedIn.isFinished(); }));
  EXPECT_EQ(failureOf(signedIn), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
  EXPECT_TRUE(deletedSoon(dialog));
}

}  // namespace
}  // namespace pv
