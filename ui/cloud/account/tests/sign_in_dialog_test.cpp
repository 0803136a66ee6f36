#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/state/state_container.h"
#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "core/clock.h"
#include "core/tests/test_application.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/account/confirm_email_step.h"
#include "ui/cloud/account/sign_in_dialog.h"
#include "ui/cloud/account/sign_in_messages.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using R = SignInFailureReason;
using View = SignInDialog::View;
using testsupport::SetSession;
using testsupport::spinUntil;

const QString kRuleLine = QStringLiteral(
    "Your password needs at least 8 characters, with an uppercase letter, a lowercase letter, a number and a symbol "
    "such as ! # - or _.");
const QString kNetworkLine =
    QStringLiteral("Could not reach the sign-in server \u2014 check your connection and try again.");
const QString kWrongLine = QStringLiteral("Something went wrong \u2014 it's not you. Try again in a moment.");
const QString kGoogleLine = QStringLiteral("Couldn't sign in with Google. Try again.");

TEST(SignInMessages, EveryReasonHasItsLineForBothSignInsAndTheAccountBasics) {
  const QString tries = QStringLiteral("Too many tries. Wait a few minutes, then try again.");
  const QString code =
      QStringLiteral("That code didn't work. Enter the code your app shows now; it changes every 30 seconds.");
  const QString late = QStringLiteral("That took too long. Sign in again.");
  const std::optional<QString> none;
  struct Row {
    R reason;
    std::optional<QString> credentials;
    std::optional<QString> browser;
    QString basics;
  };
  const Row rows[] = {
      {R::invalidCredentials, QStringLiteral("Incorrect email or password."), kGoogleLine, kWrongLine},
      {R::emailAlreadyInUse, QStringLiteral("An account already exists for that email \u2014 try signing in instead."),
       kGoogleLine, kWrongLine},
      {R::weakPassword, kRuleLine, kGoogleLine, kRuleLine},
      {R::passwordPolicy, kRuleLine, kGoogleLine, kRuleLine},
      {R::tooManyAttempts, tries, tries, tries},
      {R::network, kNetworkLine, kNetworkLine, kNetworkLine},
      {R::secondFactorWrongCode, code, code, code},
      {R::secondFactorExpired, late, late, late},
      {R::secondFactorCancelled, none, none, kWrongLine},
      {R::accountExistsWithDifferentCredential, kWrongLine,
       QStringLiteral("An Pennyvane account already uses ada@example.com. Sign in the way you did before."), kWrongLine},
      {R::differentAccount, kWrongLine, kGoogleLine, kWrongLine},
      {R::unknown, kWrongLine, kGoogleLine, kWrongLine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(signInFailureReasonName(row.reason).toStdString());
    EXPECT_EQ(credentialsFailureMessage(row.reason), row.credentials);
    EXPECT_EQ(browserFailureMessage(row.reason, QStringLiteral("ada@example.com")), row.browser);
    EXPECT_EQ(basicsFailureLine(row.reason), row.basics);
  }
  const QString anyAddress =
      QStringLiteral("An Pennyvane account already uses your email address. Sign in the way you did before.");
  EXPECT_EQ(browserFailureMessage(R::accountExistsWithDifferentCredential, std::nullopt), anyAddress);
  EXPECT_EQ(browserFailureMessage(R::accountExistsWithDifferentCredential, QString()), anyAddress);
  EXPECT_EQ(confirmEmailBodySpan(QStringLiteral("<b>x</b>@example.com")),
            QStringLiteral("We sent a link to &lt;b&gt;x&lt;/b&gt;@example.com. Open it, then come back here and "
                           "choose <b>I've confirmed</b>. Check your spam folder if it isn't there."));
}

class SignInDialogTest : public ::testing::Test {
 protected:
  SignInDialogTest() {
    window.resize(900, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~SignInDialogTest() override {
    // A dialog still open ends with the test.
    if (!dialog.isNull()) delete dialog.data();
  }

  void open() {
    if (!container) container = std::make_unique<StateContainer>(world.overrides());
    answer = showSignInDialog(&window, *container);
    // The newest: one closed before may wait for its deletion.
    dialog = window.findChildren<SignInDialog*>(QString(), Qt::FindDirectChildrenOnly).last();
    ASSERT_FALSE(dialog.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
  }
  template <class T>
  T* part(const char* name) const {
    T* found = dialog.isNull() ? nullptr : dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void type(const char* name, const QString& text) const { part<QLineEdit>(name)->setText(text); }
  void typeAll(const QString& email, const QString& password, const QString& confirmation = {}) const {
    type("sign-in-email", email);
    type("sign-in-password", password);
    if (!confirmation.isEmpty()) type("sign-in-confirmation", confirmation);
  }
  void click(const char* name) const { part<QPushButton>(name)->click(); }
  [[nodiscard]] QString text(const char* name) const {
    if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    return part<QAbstractButton>(name)->text();
  }
  [[nodiscard]] bool shown(const char* name) const {
    auto* widget = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    return widget != nullptr && widget->isVisible();
  }
  // Once the dialog has taken the size of its view.
  void shoot(const QString& name) {
    (void)spinUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      return dialog->size() == dialog->sizeHint();
    }, 1000);
    testsupport::saveScreenshot(*dialog, name);
  }
  // The dialog's answer, once it has closed.
  std::optional<bool> answered() {
    if (!spinUntil([&] { return answer.isFinished(); })) return std::nullopt;
    return answer.result();
  }
  [[nodiscard]] std::optional<QString> error() const {
    if (!shown("sign-in-error")) return std::nullopt;
    return text("sign-in-error");
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QFuture<bool> answer;
  QPointer<SignInDialog> dialog;
};

TEST_F(SignInDialogTest, TheViewsShareTheirFieldsAndEachHasItsTitleAndActions) {
  open();
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->view(), View::signIn);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Sign in"));
  EXPECT_EQ(text("sign-in-title"), QStringLiteral("Sign in"));
  EXPECT_EQ(dialog->focusWidget(), part<QLineEdit>("sign-in-email"));
  EXPECT_FALSE(shown("sign-in-google")) << "no browser sign-in while its flow is off";
  EXPECT_TRUE(shown("sign-in-intro"));
  EXPECT_TRUE(shown("sign-in-forgot-password"));
  EXPECT_FALSE(shown("sign-in-confirmation"));
  EXPECT_FALSE(shown("sign-in-back"));
  EXPECT_EQ(text("sign-in-toggle"), QStringLiteral("Don't have an account? Create one"));
  EXPECT_EQ(text("sign-in-submit"), QStringLiteral("Sign in"));
  EXPECT_EQ(part<PasswordField>("sign-in-password")->toggle()->toolTip(), QStringLiteral("Show password"));
  EXPECT_FALSE(part<QPushButton>("sign-in-submit")->isEnabled());
  type("sign-in-email", QStringLiteral("   "));
  type("sign-in-password", QStringLiteral("x"));
  EXPECT_FALSE(part<QPushButton>("sign-in-submit")->isEnabled()) << "a blank address is no address";
  typeAll(QStringLiteral("ada@example.com"), QStringLiteral("abcDef1!"));
  EXPECT_TRUE(part<QPushButton>("sign-in-submit")->isEnabled());
  shoot(QStringLiteral("sign-in-dialog-sign-in"));

  click("sign-in-toggle");
  EXPECT_EQ(dialog->view(), View::signUp);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create account"));
  EXPECT_EQ(text("sign-in-password-rule"),
            QStringLiteral("At least 8 characters, with an uppercase letter, a lowercase letter, a number and a symbol "
                           "such as ! # - or _ (not + or =)."));
  EXPECT_TRUE(shown("sign-in-confirmation"));
  EXPECT_FALSE(shown("sign-in-forgot-password"));
  EXPECT_EQ(text("sign-in-toggle"), QStringLiteral("Already have an account? Sign in"));
  EXPECT_EQ(text("sign-in-submit"), QStringLiteral("Create account"));
  EXPECT_EQ(part<QLineEdit>("sign-in-email")->text(), QStringLiteral("ada@example.com"));
  EXPECT_EQ(part<QLineEdit>("sign-in-password")->text(), QStringLiteral("abcDef1!"));
  EXPECT_FALSE(part<QPushButton>("sign-in-submit")->isEnabled()) << "the confirmation is still empty";
  type("sign-in-confirmation", QStringLiteral("abcDef1?"));
  EXPECT_TRUE(part<QPushButton>("sign-in-submit")->isEnabled());
  shoot(QStringLiteral("sign-in-dialog-create-account"));
  click("sign-in-submit");
  EXPECT_EQ(error(), QStringLiteral("Passwords don't match."));

  click("sign-in-toggle");
  EXPECT_EQ(error(), std::nullopt) << "a change of view clears the error";
  click("sign-in-forgot-password");
  EXPECT_EQ(dialog->view(), View::reset);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reset your password"));
  EXPECT_EQ(text("sign-in-reset-text"), QStringLiteral("Enter the email you use for Pennyvane. If an account exists "
                                                       "for it, we'll send a link to set a new password."));
  EXPECT_FALSE(shown("sign-in-password"));
  EXPECT_FALSE(shown("sign-in-cancel"));
  EXPECT_TRUE(shown("sign-in-back"));
  EXPECT_EQ(text("sign-in-submit"), QStringLiteral("Send link"));
  EXPECT_EQ(part<QLineEdit>("sign-in-email")->text(), QStringLiteral("ada@example.com"));
  shoot(QStringLiteral("sign-in-dialog-reset"));
  click("sign-in-back");
  EXPECT_EQ(dialog->view(), View::signIn);
  EXPECT_EQ(part<QLineEdit>("sign-in-password")->text(), QStringLiteral("abcDef1!"));
  EXPECT_TRUE(world.actions->calls.empty());
}

TEST_F(SignInDialogTest, OnlyTheAddressIsTrimmedAndTheSignInViewSendsItUnchecked) {
  struct Case {
    QString typed;
    QString sent;
  };
  const Case cases[] = {{QStringLiteral("  ada@example.com \t"), QStringLiteral("ada@example.com")},
                        {QStringLiteral("ada"), QStringLiteral("ada")}};
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", true));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    world.actions->calls.clear();
    open();
    typeAll(c.typed, QStringLiteral("  two words  "));
    QTest::keyClick(part<QLineEdit>("sign-in-password"), Qt::Key_Return);
    ASSERT_EQ(world.actions->names(), std::vector<QString>{QStringLiteral("signIn")});
    EXPECT_EQ(world.actions->calls[0].email, c.sent);
    EXPECT_EQ(world.actions->calls[0].password, QStringLiteral("  two words  "));
    EXPECT_TRUE(dialog->busy());
    EXPECT_EQ(text("sign-in-submit"), QStringLiteral("Please wait\u2026"));
    for (const char* name : {"sign-in-email", "sign-in-password", "sign-in-cancel", "sign-in-toggle",
                             "sign-in-forgot-password", "sign-in-submit"}) {
      EXPECT_FALSE(part<QWidget>(name)->isEnabled()) << name;
    }
    world.actions->calls[0].succeed();
    EXPECT_EQ(answered(), true) << "a confirmed address closes the dialog at once";
    EXPECT_TRUE(world.breach->asked.empty()) << "signing in checks no password";
  }
}

TEST_F(SignInDialogTest, CreatingAnAccountChecksInOrderBeforeAnyRequestThenAlwaysAsksForConfirmation) {
  struct Case {
    QString email;
    QString password;
    QString confirmation;
    QString error;
  };
  const QString strong = QStringLiteral("abcDef1!");
  const Case cases[] = {
      {QStringLiteral("ada@example"), strong, strong, QStringLiteral("Enter a valid email address.")},
      {QStringLiteral("ada example.com"), QStringLiteral("weak"), strong, QStringLiteral("Enter a valid email address.")},
      {QStringLiteral("ada@@example.com"), strong, strong, QStringLiteral("Enter a valid email address.")},
      {QStringLiteral("ada@example.com"), QStringLiteral("abcdefg+"), QStringLiteral("abcdefg="),
       QStringLiteral("Passwords don't match.")},
      {QStringLiteral("ada@example.com"), strong, strong + QStringLiteral(" "), QStringLiteral("Passwords don't match.")},
      {QStringLiteral("ada@example.com"), QStringLiteral("abcDef1+"), QStringLiteral("abcDef1+"), kRuleLine},
  };
  open();
  click("sign-in-toggle");
  for (const Case& c : cases) {
    SCOPED_TRACE((c.email + QStringLiteral(" / ") + c.password).toStdString());
    typeAll(c.email, c.password, c.confirmation);
    click("sign-in-submit");
    EXPECT_EQ(error(), c.error);
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(part<QLineEdit>("sign-in-password")->text(), c.password) << "the typed input stays";
  }
  EXPECT_TRUE(world.actions->calls.empty());
  EXPECT_TRUE(world.breach->asked.empty());

  world.breach->breached = true;
  typeAll(QStringLiteral(" new@example.com "), strong, strong);
  click("sign-in-submit");
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(world.breach->asked, std::vector<QString>{strong});
  EXPECT_EQ(error(), QStringLiteral("This password has appeared in a data breach. Choose a different one."));
  EXPECT_TRUE(world.actions->calls.empty());
  EXPECT_FALSE(dialog->busy());

  // Even a session that reports the address confirmed gets the step.
  world.breach->breached = false;
  world.auth->set(SetSession::signedIn("uid-new", "new@example.com", true));
  click("sign-in-submit");
  ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
  ASSERT_EQ(world.actions->names(), std::vector<QString>{QStringLiteral("signUp")});
  EXPECT_EQ(world.actions->calls[0].email, QStringLiteral("new@example.com"));
  world.actions->calls[0].succeed();
  ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::confirm; }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirm your email"));
  EXPECT_FALSE(shown("sign-in-submit"));
  EXPECT_FALSE(world.prompts->wasPrompted(QStringLiteral("uid-new"))) << "creating touches no prompt";
  ASSERT_TRUE(shown("confirm-email-body"));
  EXPECT_TRUE(text("confirm-email-body").contains(QStringLiteral("new@example.com")));
  EXPECT_EQ(world.actions->named(QStringLiteral("sendVerificationEmail")).size(), 1U) << "the step sent a link";
  shoot(QStringLiteral("sign-in-dialog-confirm"));

  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  EXPECT_EQ(answered(), true) << "the confirm view cannot be dismissed: it finishes";
}

TEST_F(SignInDialogTest, ExpectedFailuresShowTheirLineAndKeepTheInput) {
  struct Case {
    R reason;
    std::optional<QString> error;
  };
  const Case cases[] = {{R::invalidCredentials, QStringLiteral("Incorrect email or password.")},
                        {R::network, kNetworkLine},
                        {R::secondFactorCancelled, std::nullopt},
                        {R::unknown, kWrongLine}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(signInFailureReasonName(c.reason).toStdString());
    world.actions->calls.clear();
    typeAll(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
    click("sign-in-submit");
    ASSERT_EQ(world.actions->calls.size(), 1U);
    world.actions->calls[0].fail(c.reason);
    ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(error(), c.error);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(part<QLineEdit>("sign-in-email")->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(part<QLineEdit>("sign-in-password")->text(), QStringLiteral("secret"));
  }
  // A failure the dialog does not expect goes to the crash reporter and
  // leaves the dialog usable.
  world.actions->calls.clear();
  click("sign-in-submit");
  world.actions->calls[0].fail(std::make_exception_ptr(std::runtime_error("broken")));
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(world.reporter->errors.size(), 1U);
  EXPECT_EQ(error(), std::nullopt);
  EXPECT_TRUE(part<QPushButton>("sign-in-submit")->isEnabled());
  EXPECT_FALSE(answer.isFinished());
}

TEST_F(SignInDialogTest, AnUnconfirmedUserIsAskedOnceOnThisComputer) {
  const auto signIn = [this](const char* uid, bool verified) {
    world.auth->set(SetSession::signedIn(uid, "ada@example.com", verified));
    world.actions->calls.clear();
    open();
    typeAll(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
    click("sign-in-submit");
    world.actions->calls.at(0).succeed();
  };
  signIn("uid-a", false);
  ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::confirm; }));
  EXPECT_TRUE(world.prompts->wasPrompted(QStringLiteral("uid-a")));
  click("confirm-email-later");
  EXPECT_EQ(answered(), true);
  EXPECT_EQ(world.actions->named(QStringLiteral("checkEmailVerified")).size(), 0U) << "\"Later\" checks nothing";

  signIn("uid-a", false);
  EXPECT_EQ(answered(), true) << "asked before: the dialog closes at once";
  EXPECT_EQ(world.actions->named(QStringLiteral("sendVerificationEmail")).size(), 0U);

  signIn("uid-b", false);
  ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::confirm; }));
  click("confirm-email-later");
  EXPECT_EQ(answered(), true);

  signIn("uid-c", true);
  EXPECT_EQ(answered(), true);
  EXPECT_FALSE(world.prompts->wasPrompted(QStringLiteral("uid-c")));
}

TEST_F(SignInDialogTest, AResetLinkIsAskedForAValidAddressAndAnUnknownOneEndsTheSame) {
  open();
  click("sign-in-forgot-password");
  type("sign-in-email", QStringLiteral("not-an-address"));
  QTest::keyClick(part<QLineEdit>("sign-in-email"), Qt::Key_Return);
  EXPECT_EQ(error(), QStringLiteral("Enter a valid email address."));
  EXPECT_TRUE(world.actions->calls.empty());

  const QString sentLine = QStringLiteral(
      "If an account exists for ada@example.com, a link to reset its password is on its way. Check your inbox and "
      "spam folder. Setting a new password signs you out of Pennyvane on your other devices.");
  for (const std::optional<R> outcome : {std::optional<R>(), std::optional<R>(R::invalidCredentials)}) {
    SCOPED_TRACE(outcome ? "no account" : "sent");
    world.actions->calls.clear();
    if (dialog->view() != View::reset) click("sign-in-forgot-password");
    type("sign-in-email", QStringLiteral(" ada@example.com "));
    click("sign-in-submit");
    ASSERT_EQ(world.actions->names(), std::vector<QString>{QStringLiteral("sendPasswordReset")});
    EXPECT_EQ(world.actions->calls[0].email, QStringLiteral("ada@example.com"));
    if (outcome) {
      world.actions->calls[0].fail(*outcome);
    } else {
      world.actions->calls[0].succeed();
    }
    ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::resetSent; }));
    EXPECT_EQ(text("sign-in-reset-sent-line"), sentLine);
    EXPECT_FALSE(shown("sign-in-submit"));
    shoot(QStringLiteral("sign-in-dialog-reset-sent"));
    click("sign-in-back");
    EXPECT_EQ(dialog->view(), View::signIn);
  }

  world.actions->calls.clear();
  click("sign-in-forgot-password");
  click("sign-in-submit");
  world.actions->calls.at(0).fail(R::tooManyAttempts);
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(dialog->view(), View::reset);
  EXPECT_EQ(error(), QStringLiteral("Too many tries. Wait a few minutes, then try again."));
}

TEST_F(SignInDialogTest, DismissingAnswersNoButNeverWhileARequestRuns) {
  container = std::make_unique<StateContainer>(world.overrides());
  SignInDialog held(SignInScreenParts::of(*container), &window);
  held.open();
  auto* password = held.findChild<QLineEdit*>(QStringLiteral("sign-in-password"));
  held.findChild<QLineEdit*>(QStringLiteral("sign-in-email"))->setText(QStringLiteral("ada@example.com"));
  password->setText(QStringLiteral("secret"));
  QTest::keyClick(&held, Qt::Key_Escape);
  EXPECT_FALSE(held.isVisible());
  EXPECT_EQ(held.result(), QDialog::Rejected);
  EXPECT_TRUE(password->text().isEmpty()) << "the password goes with the dialog";

  // While the sign-in runs, Escape and closing the window are refused: the
  // answer then tells what happened.
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", true));
  open();
  typeAll(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
  click("sign-in-submit");
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  dialog->close();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(answer.isFinished());
  world.actions->calls.at(0).succeed();
  EXPECT_EQ(answered(), true);
}

TEST_F(SignInDialogTest, ResultsAfterTheDialogClosedChangeNothing) {
  world.auth->set(SetSession::signedIn("uid-a", "ada@example.com", false));
  open();
  typeAll(QStringLiteral("ada@example.com"), QStringLiteral("secret"));
  click("sign-in-submit");
  world.actions->calls.at(0).succeed();
  ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::confirm; }));
  const testsupport::ActionCall sent = world.actions->named(QStringLiteral("sendVerificationEmail")).at(0);
  click("confirm-email-confirmed");
  const testsupport::ActionCall check = world.actions->named(QStringLiteral("checkEmailVerified")).at(0);
  QTest::keyClick(dialog.data(), Qt::Key_Escape);
  EXPECT_EQ(answered(), true);
  ASSERT_TRUE(testsupport::deletedSoon(dialog));
  sent.succeed();
  check.answer(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(world.clock->pendingTimers(), 0) << "no resend timer outlives the step";
}

// A browser flow whose attempts end as the test says.
class ReadyAttempt final : public GoogleSignInAttempt {
 public:
  explicit ReadyAttempt(QFuture<DesktopGoogleTokens> result) : result_(std::move(result)) {}
  [[nodiscard]] QFuture<bool> opened() const override { return QtFuture::makeReadyFuture(true); }
  [[nodiscard]] QFuture<DesktopGoogleTokens> result() const override { return result_; }
  [[nodiscard]] QString authorizationUrl() const override { return QStringLiteral("https://accounts.example/auth"); }
  QFuture<void> cancel() override { return QtFuture::makeReadyFuture(); }

 private:
  QFuture<DesktopGoogleTokens> result_;
};

class ReadyFlow final : public GoogleDesktopSignIn {
 public:
  std::shared_ptr<GoogleSignInAttempt> begin(const std::optional<QString>&) override {
    if (cancelled) {
      return std::make_shared<ReadyAttempt>(QtFuture::makeExceptionalFuture<DesktopGoogleTokens>(
          std::make_exception_ptr(GoogleSignInException(GoogleSignInFailure::cancelled))));
    }
    // An ID token whose claims name the address.
    const QByteArray claims =
        QByteArrayLiteral(R"({"email":"grace@example.com"})").toBase64(QByteArray::Base64UrlEncoding |
                                                                        QByteArray::OmitTrailingEquals);
    return std::make_shared<ReadyAttempt>(QtFuture::makeReadyFuture(
        DesktopGoogleTokens{QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(claims) +
                                QStringLiteral(".c2ln"),
                            {}}));
  }
  bool cancelled = false;
};

TEST_F(SignInDialogTest, TheBrowserSignInNamesTheTokensAddressAndKeepsACancellationQuiet) {
  auto flow = std::make_shared<ReadyFlow>();
  std::vector<Override> overrides = world.overrides();
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<GoogleDesktopSignIn>>(
      desktopGoogleFlowProvider, flow, "desktopGoogleFlowProvider"));
  container = std::make_unique<StateContainer>(std::move(overrides));
  open();
  ASSERT_TRUE(shown("sign-in-google"));
  EXPECT_EQ(text("sign-in-or"), QStringLiteral("\u2014 or \u2014"));
  click("sign-in-google");
  ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
  ASSERT_EQ(world.actions->names(), std::vector<QString>{QStringLiteral("signInWithGoogle")});
  EXPECT_TRUE(dialog->busy());
  world.actions->calls[0].fail(R::accountExistsWithDifferentCredential);
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(error(), QStringLiteral("An Pennyvane account already uses grace@example.com. Sign in the way you did "
                                    "before."));

  flow->cancelled = true;
  click("sign-in-google");
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  EXPECT_EQ(error(), std::nullopt);
  EXPECT_EQ(world.actions->calls.size(), 1U);

  // Signed in: the session's address is the one the step speaks of.
  flow->cancelled = false;
  world.auth->set(SetSession::signedIn("uid-g", "grace@example.com", false));
  click("sign-in-google");
  ASSERT_TRUE(spinUntil([&] { return world.actions->calls.size() == 2; }));
  world.actions->calls[1].succeed();
  ASSERT_TRUE(spinUntil([&] { return dialog->view() == View::confirm; }));
  EXPECT_TRUE(text("confirm-email-body").contains(QStringLiteral("grace@example.com")));
}

// The real sign-in actions over the identity fake: an account created in
// the dialog is asked to confirm its address, and its user, signed in again
// on this computer, is asked once more and confirms.
TEST(SignInDialogEndToEnd, CreatesAnAccountThenSignsInAndConfirmsTheAddress) {
  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testing::FakeIdentityService fake;
  const QUrl origin(fake.origin());
  const auto flag = std::make_shared<UserInitiatedSignOut>();
  const auto auth = std::make_shared<RestAuthService>(
      IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())}, flag,
      std::make_shared<MemorySecretStore>(), std::make_shared<SystemClock>(), /*allowLoopbackHttp=*/true);
  const auto actions = std::make_shared<FirebaseSignInActions>(std::make_shared<RestAuthActions>(auth, flag));
  testsupport::SignInWorld world;
  std::vector<Override> overrides = world.overrides();
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<SignInActions>>(
      signInActionsProvider, actions, "signInActionsProvider"));
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<AccountBasics>>(
      accountBasicsProvider, actions, "accountBasicsProvider"));
  overrides.push_back(
      testsupport::SignInWorld::constant<std::shared_ptr<AuthService>>(authServiceProvider, auth, "authServiceProvider"));
  StateContainer container(std::move(overrides));
  QWidget window;
  window.show();
  const QString email = QStringLiteral("grace@example.com");
  const QString password = QStringLiteral("Compil3r!");

  const auto run = [&](bool creating) -> QPointer<SignInDialog> {
    (void)showSignInDialog(&window, container);
    QPointer<SignInDialog> dialog = window.findChildren<SignInDialog*>(QString(), Qt::FindDirectChildrenOnly).last();
    if (creating) dialog->findChild<QPushButton*>(QStringLiteral("sign-in-toggle"))->click();
    dialog->findChild<QLineEdit*>(QStringLiteral("sign-in-email"))->setText(email);
    dialog->findChild<QLineEdit*>(QStringLiteral("sign-in-password"))->setText(password);
    dialog->findChild<QLineEdit*>(QStringLiteral("sign-in-confirmation"))->setText(password);
    dialog->findChild<QPushButton*>(QStringLiteral("sign-in-submit"))->click();
    EXPECT_TRUE(spinUntil([&] { return dialog.isNull() || dialog->view() == View::confirm; }));
    return dialog;
  };
  const auto verifyMails = [&] {
    int count = 0;
    for (const testing::FakeIdentityService::Mail& mail : fake.mails()) {
      count += mail.requestType == "VERIFY_EMAIL" && mail.email == email.toStdString() ? 1 : 0;
    }
    return count;
  };

  QPointer<SignInDialog> dialog = run(true);
  ASSERT_FALSE(dialog.isNull());
  ASSERT_EQ(dialog->view(), View::confirm);
  EXPECT_EQ(auth->current().email, email);
  ASSERT_TRUE(spinUntil([&] { return verifyMails() == 1; }));
  dialog->findChild<QPushButton*>(QStringLiteral("confirm-email-later"))->click();
  ASSERT_TRUE(testsupport::deletedSoon(dialog));

  QFuture<void> signedOut = actions->signOut();
  ASSERT_TRUE(spinUntil([&] { return signedOut.isFinished() && !auth->current().signedIn(); }));
  dialog = run(false);
  ASSERT_FALSE(dialog.isNull()) << "not asked on this computer yet: the step shows";
  ASSERT_TRUE(spinUntil([&] { return verifyMails() == 2; }));
  fake.setEmailVerified(auth->current().uid.value().toStdString(), true);
  dialog->findChild<QPushButton*>(QStringLiteral("confirm-email-confirmed"))->click();
  ASSERT_TRUE(testsupport::deletedSoon(dialog));
  EXPECT_TRUE(auth->current().signedIn());
  EXPECT_TRUE(auth->current().emailVerified);
}

}  // namespace
}  // namespace pv
