#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "keychain/memory_secret_store.h"
#include "ui/cloud/account/change_sign_in_password_dialog.h"
#include "ui/cloud/account/delete_account_button.h"
#include "ui/cloud/account/dev_sign_in_dialog.h"
#include "ui/cloud/tests/sign_in_fakes.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using R = SignInFailureReason;
using testsupport::ActionCall;
using testsupport::deletedSoon;
using testsupport::SetSession;
using testsupport::spinUntil;

const QString kNotDeleted =
    QStringLiteral("We couldn't delete your account. It was not deleted; try again in a moment.");
const QString kGood = QStringLiteral("Compil3r!x");

std::exception_ptr refusal(R reason, const char* code = "test") {
  return std::make_exception_ptr(SignInActionException(reason, QString::fromLatin1(code)));
}

// A window with its message area, and what the dialogs over it show.
class AccountDialogs : public ::testing::Test {
 protected:
  AccountDialogs() {
    window.resize(900, 700);
    messages = new SnackBarHost(&window, world.clock);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    container = std::make_unique<StateContainer>(world.overrides());
  }
  ~AccountDialogs() override {
    for (QDialog* open : window.findChildren<QDialog*>()) delete open;
  }

  template <class D>
  QPointer<D> opened() {
    QPointer<D> found;
    EXPECT_TRUE(spinUntil([&] {
      for (D* each : window.findChildren<D*>()) {
        if (each->isVisible()) found = each;
      }
      return !found.isNull();
    }));
    return found;
  }
  template <class T>
  static T* in(QWidget* widget, const char* name) {
    T* found = widget == nullptr ? nullptr : widget->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::optional<QString> lineOf(QWidget* widget, const char* name) {
    auto* line = widget->findChild<QLabel*>(QString::fromLatin1(name));
    if (line == nullptr || !line->isVisible()) return std::nullopt;
    return line->text();
  }
  [[nodiscard]] std::optional<QString> notice() const {
    if (messages->current() == nullptr) return std::nullopt;
    return messages->current()->content().message;
  }
  bool noticeIs(const QString& text) {
    return spinUntil([&] { return notice() == text; });
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  testsupport::SignInWorld world;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  SnackBarHost* messages;
};

// ---- the sign-in password change

class PasswordChange : public AccountDialogs {
 protected:
  QPointer<ChangeSignInPasswordDialog> open() {
    closed = showChangeSignInPasswordDialog(&window, *container);
    return opened<ChangeSignInPasswordDialog>();
  }
  static void fill(ChangeSignInPasswordDialog* dialog, const QString& current, const QString& next,
                   const QString& confirmation) {
    in<QLineEdit>(dialog, "change-password-current")->setText(current);
    in<QLineEdit>(dialog, "change-password-new")->setText(next);
    in<QLineEdit>(dialog, "change-password-confirmation")->setText(confirmation);
  }
  QFuture<void> closed;
};

TEST_F(PasswordChange, TheChecksRunInOrderBeforeAnyRequest) {
  struct Row {
    const char* name;
    QString current, next, confirmation;
    bool breached;
    QString error;
  };
  const QString rule = QStringLiteral(
      "Your password needs at least 8 characters, with an uppercase letter, a lowercase letter, a number and a symbol "
      "such as ! # - or _.");
  const Row rows[] = {
      {"match-first", QStringLiteral("short"), QStringLiteral("short"), QStringLiteral("shorter"), false,
       QStringLiteral("Passwords don't match.")},
      {"rule-before-difference", QStringLiteral("short"), QStringLiteral("short"), QStringLiteral("short"), false, rule},
      {"difference", kGood, kGood, kGood, false,
       QStringLiteral("Your new password must be different from your current one.")},
      {"breach", QStringLiteral("Old-pass1"), kGood, kGood, true,
       QStringLiteral("This password has appeared in a data breach. Choose a different one.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    world.breach->breached = row.breached;
    world.breach->asked.clear();
    QPointer<ChangeSignInPasswordDialog> dialog = open();
    ASSERT_FALSE(dialog.isNull());
    fill(dialog, row.current, row.next, row.confirmation);
    QTest::keyClick(in<QLineEdit>(dialog, "change-password-confirmation"), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return lineOf(dialog, "change-password-error").has_value(); }));
    EXPECT_EQ(lineOf(dialog, "change-password-error"), row.error);
    EXPECT_EQ(world.breach->asked.size(), row.breached ? 1u : 0u);
    EXPECT_TRUE(world.actions->calls.empty()) << "nothing reaches the sign-in service";
    EXPECT_EQ(in<QLineEdit>(dialog, "change-password-new")->text(), row.next) << "the typed values stay";
    testsupport::saveScreenshot(*dialog, QStringLiteral("change-password-") + QString::fromLatin1(row.name));
    in<QPushButton>(dialog, "change-password-cancel")->click();
    ASSERT_TRUE(deletedSoon(dialog));
  }
}

TEST_F(PasswordChange, ChangeNeedsEveryFieldAndEachRefusalHasItsLine) {
  QPointer<ChangeSignInPasswordDialog> dialog = open();
  ASSERT_FALSE(dialog.isNull());
  auto* change = in<QPushButton>(dialog, "change-password-submit");
  fill(dialog, QStringLiteral("   "), kGood, QString());
  EXPECT_FALSE(change->isEnabled());
  fill(dialog, QStringLiteral("   "), kGood, kGood);
  EXPECT_TRUE(change->isEnabled()) << "spaces count as filled";

  const QString again = QStringLiteral("Sign out, sign in again, then change your password.");
  struct Row {
    R reason;
    const char* code;
    std::optional<QString> error;
  };
  const Row rows[] = {
      {R::invalidCredentials, "wrong-password", QStringLiteral("That's not your current password.")},
      {R::secondFactorCancelled, "cancelled", std::nullopt},
      {R::unknown, "requires-recent-login", again},
      {R::unknown, "CREDENTIAL_TOO_OLD_LOGIN_AGAIN", again},
      {R::unknown, "internal-error", QStringLiteral("Something went wrong \u2014 it's not you. Try again in a moment.")},
      {R::network, "network-request-failed",
       QStringLiteral("Could not reach the sign-in server \u2014 check your connection and try again.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    world.actions->calls.clear();
    change->click();
    ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
    EXPECT_TRUE(dialog->busy());
    EXPECT_EQ(change->text(), QStringLiteral("Please wait\u2026"));
    EXPECT_FALSE(in<QLineEdit>(dialog, "change-password-current")->isEnabled());
    world.actions->calls.front().fail(refusal(row.reason, row.code));
    ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(lineOf(dialog, "change-password-error"), row.error);
    EXPECT_EQ(in<QLineEdit>(dialog, "change-password-confirmation")->text(), kGood);
  }

  world.actions->calls.clear();
  change->click();
  ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
  auto* current = in<QLineEdit>(dialog, "change-password-current");
  std::optional<QString> atClose;
  QObject::connect(dialog.data(), &QDialog::finished, [&] { atClose = current->text(); });
  world.actions->calls.front().succeed();
  ASSERT_TRUE(noticeIs(
      QStringLiteral("Your sign-in password was changed. Your other devices will ask you to sign in again.")));
  EXPECT_EQ(atClose, QString()) << "cleared on close";
  EXPECT_TRUE(spinUntil([&] { return closed.isFinished(); }));
}

// ---- the account deletion

// The provider account operations: the method the account last signed in
// with, and a deletion that runs the tokens source with its hint.
class ScriptedProviderAccount final : public ProviderAccountActions {
 public:
  QFuture<RecentSignInMethod> recentSignInMethod() override { return QtFuture::makeReadyFuture(method); }
  QFuture<void> reauthenticateWithProvider(GoogleTokensSource, RecentSignInMethod) override {
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> deleteAccountWithProvider(GoogleTokensSource tokens, RecentSignInMethod used) override {
    methods.push_back(used);
    (void)tokens(QStringLiteral("ada@example.com"));
    return outcome ? QtFuture::makeExceptionalFuture(outcome) : QtFuture::makeReadyFuture();
  }
  RecentSignInMethod method = RecentSignInMethod::google;
  std::exception_ptr outcome;
  std::vector<RecentSignInMethod> methods;
};

class AccountDeletion : public AccountDialogs {
 protected:
  AccountDeletion() {
    world.auth->set(SetSession::signedIn("u1", "ada@example.com", true));
    button = new DeleteAccountButton(
        [this](QWidget*) {
          AccountDeletionParts parts;
          parts.deletion = world.actions;
          parts.provider = provider;
          if (browserBuilt) {
            parts.browserTokens = [this](const std::optional<QString>& hint) {
              hints.push_back(hint);
              return QtFuture::makeReadyFuture(GoogleTokens{QStringLiteral("id"), std::nullopt});
            };
          }
          parts.auth = world.auth;
          return parts;
        },
        &window);
    button->show();
  }
  QPointer<DeleteAccountDialog> press() {
    in<QPushButton>(button, "delete-account-button")->click();
    return opened<DeleteAccountDialog>();
  }

  std::shared_ptr<ScriptedProviderAccount> provider = std::make_shared<ScriptedProviderAccount>();
  bool browserBuilt = false;
  std::vector<std::optional<QString>> hints;
  DeleteAccountButton* button;
};

TEST_F(AccountDeletion, EachReasonHasItsLineOnBothPaths) {
  const QString different =
      QStringLiteral("That's a different Google account. Choose ada@example.com, then try again.");
  const QString network = QStringLiteral(
      "Couldn't reach the server. Your account was not deleted. Check your connection and try again.");
  const QString code =
      QStringLiteral("That code didn't work. Enter the code your app shows now; it changes every 30 seconds.");
  const QString late = QStringLiteral("That took too long. Sign in again.");
  const QString tries = QStringLiteral("Too many tries. Wait a few minutes, then try again.");
  const std::optional<QString> none;
  struct Row {
    R reason;
    std::optional<QString> password;
    std::optional<QString> browser;
  };
  const Row rows[] = {
      {R::invalidCredentials, QStringLiteral("That password isn't right. Your account was not deleted."), kNotDeleted},
      {R::differentAccount, kNotDeleted, different},
      {R::network, network, network},
      {R::secondFactorCancelled, none, none},
      {R::secondFactorWrongCode, code, code},
      {R::secondFactorExpired, late, late},
      {R::tooManyAttempts, tries, tries},
      {R::emailAlreadyInUse, kNotDeleted, kNotDeleted},
      {R::unknown, kNotDeleted, kNotDeleted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(signInFailureReasonName(row.reason).toStdString());
    EXPECT_EQ(accountDeletionFailureLine(row.reason, false, QStringLiteral("ada@example.com")), row.password);
    EXPECT_EQ(accountDeletionFailureLine(row.reason, true, QStringLiteral("ada@example.com")), row.browser);
  }
  EXPECT_EQ(accountDeletionFailureLine(R::differentAccount, true, QString()),
            QStringLiteral("That's a different Google account. Choose your own account, then try again."));
}

TEST_F(AccountDeletion, ThePasswordPathAsksForAPasswordAndTellsTheOutcome) {
  // The browser sign-in is off: the password, whatever the last method.
  QPointer<DeleteAccountDialog> dialog = press();
  ASSERT_FALSE(dialog.isNull());
  auto* confirm = in<QPushButton>(dialog, "delete-account-confirm");
  auto* field = in<PasswordField>(dialog, "delete-account-password");
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible()) << "Enter in the empty field does nothing";
  QTest::keyClicks(field, QStringLiteral("wrong one"));
  testsupport::saveScreenshot(*dialog, QStringLiteral("delete-account-password"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
  ASSERT_EQ(world.actions->named(QStringLiteral("deleteAccount")).size(), 1u);
  EXPECT_TRUE(button->busy());
  in<QPushButton>(button, "delete-account-button")->click();
  EXPECT_EQ(window.findChild<DeleteAccountDialog*>(), nullptr) << "a second press while deleting does nothing";
  world.actions->calls.front().fail(refusal(R::invalidCredentials));
  ASSERT_TRUE(noticeIs(QStringLiteral("That password isn't right. Your account was not deleted.")));
  EXPECT_TRUE(isShowingFailureSnackBar(*messages));
  EXPECT_FALSE(button->busy());
  messages->hideCurrent();

  // A plain failure, a cancelled code (silent), then success.
  const std::exception_ptr outcomes[] = {std::make_exception_ptr(Error("disk")), refusal(R::secondFactorCancelled),
                                         nullptr};
  for (const std::exception_ptr& outcome : outcomes) {
    world.actions->calls.clear();
    dialog = press();
    QTest::keyClicks(in<PasswordField>(dialog, "delete-account-password"), QStringLiteral("pw"));
    in<QPushButton>(dialog, "delete-account-confirm")->click();
    ASSERT_TRUE(spinUntil([&] { return !world.actions->calls.empty(); }));
    if (outcome) {
      world.actions->calls.front().fail(outcome);
    } else {
      world.actions->calls.front().succeed();
    }
    ASSERT_TRUE(spinUntil([&] { return !button->busy(); }));
  }
  ASSERT_TRUE(noticeIs(kNotDeleted));
  messages->hideCurrent();
  ASSERT_TRUE(noticeIs(QStringLiteral("Your account was deleted."))) << "the cancelled code left no notice";
  EXPECT_TRUE(provider->methods.empty());

  // Cancelling asks nothing.
  world.actions->calls.clear();
  dialog = press();
  in<QPushButton>(dialog, "delete-account-cancel")->click();
  ASSERT_TRUE(deletedSoon(dialog));
  EXPECT_TRUE(world.actions->calls.empty());
}

TEST_F(AccountDeletion, TheBrowserPathRunsTheTokensSourceWithTheAccountsAddress) {
  browserBuilt = true;
  struct Row {
    const char* name;
    std::exception_ptr outcome;
    QString notice;
  };
  const Row rows[] = {
      {"deleted", nullptr, QStringLiteral("Your account was deleted.")},
      {"cancelled", std::make_exception_ptr(ProviderFlowCancelled()), QStringLiteral("Account deletion cancelled.")},
      {"different-account", refusal(R::differentAccount),
       QStringLiteral("That's a different Google account. Choose ada@example.com, then try again.")},
      {"wrong-password-reads-as-generic", refusal(R::invalidCredentials), kNotDeleted},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    messages->hideCurrent();
    provider->outcome = row.outcome;
    provider->methods.clear();
    hints.clear();
    QPointer<DeleteAccountDialog> dialog = press();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->findChild<PasswordField*>(), nullptr);
    EXPECT_EQ(lineOf(dialog, "delete-account-google"),
              QStringLiteral("To delete your account, sign in with Google again."));
    EXPECT_TRUE(in<QPushButton>(dialog, "delete-account-confirm")->isEnabled());
    if (std::string(row.name) == "deleted") testsupport::saveScreenshot(*dialog, QStringLiteral("delete-account-browser"));
    in<QPushButton>(dialog, "delete-account-confirm")->click();
    ASSERT_TRUE(noticeIs(row.notice));
    EXPECT_EQ(provider->methods, std::vector<RecentSignInMethod>{RecentSignInMethod::google});
    EXPECT_EQ(hints, std::vector<std::optional<QString>>{QStringLiteral("ada@example.com")});
    EXPECT_TRUE(world.actions->calls.empty()) << "no password deletion";
  }

  // An account last signed in otherwise is asked for its password.
  provider->method = RecentSignInMethod::password;
  QPointer<DeleteAccountDialog> dialog = press();
  EXPECT_NE(dialog->findChild<PasswordField*>(QStringLiteral("delete-account-password")), nullptr);
}

// ---- the development sign-in

// The real low-level operations over the identity fake.
struct FakeIdentityWorld {
  FakeIdentityWorld() {
    const QUrl origin(fake.origin());
    auth = std::make_shared<RestAuthService>(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                                             flag, keychain, std::make_shared<SystemClock>(),
                                             /*allowLoopbackHttp=*/true);
    low = std::make_shared<RestAuthActions>(auth, flag);
  }
  testing::FakeIdentityService fake;
  std::shared_ptr<UserInitiatedSignOut> flag = std::make_shared<UserInitiatedSignOut>();
  std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
  std::shared_ptr<RestAuthService> auth;
  std::shared_ptr<RestAuthActions> low;
};

TEST_F(AccountDialogs, TheDevelopmentSignInShowsTheServicesOwnFailureAndSignsIn) {
  FakeIdentityWorld identity;
  identity.fake.addAccount("ada@example.com", "Compil3r!", true);
  std::vector<Override> overrides = world.overrides();
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<FirebaseAuthActions>>(
      devAuthActionsProvider, identity.low, "devAuthActionsProvider"));
  overrides.push_back(testsupport::SignInWorld::constant<QString>(devCloudProjectIdProvider,
                                                                  QStringLiteral("pennyvane-dev"), "devCloudProjectIdProvider"));
  StateContainer dev(std::move(overrides));
  QFuture<void> closed = showDevSignInDialog(&window, dev);
  QPointer<DevSignInDialog> dialog = opened<DevSignInDialog>();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_EQ(lineOf(dialog, "dev-sign-in-note"),
            QStringLiteral("Dev-build only \u2014 email/password authenticate against pennyvane-dev."));
  auto* email = in<QLineEdit>(dialog, "dev-sign-in-email");
  auto* password = in<QLineEdit>(dialog, "dev-sign-in-password");
  auto* signIn = in<QPushButton>(dialog, "dev-sign-in-submit");
  email->setText(QStringLiteral("  "));
  password->setText(QStringLiteral("Wrong-pass1"));
  EXPECT_FALSE(signIn->isEnabled()) << "a blank address";
  QTest::keyClick(password, Qt::Key_Return);
  EXPECT_EQ(dialog->focusWidget(), email);
  email->setText(QStringLiteral(" ada@example.com "));
  QTest::keyClick(password, Qt::Key_Return);
  EXPECT_EQ(signIn->text(), QStringLiteral("Signing in\u2026"));
  ASSERT_TRUE(spinUntil([&] { return !dialog->busy(); }));
  const std::optional<QString> line = lineOf(dialog, "dev-sign-in-error");
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->startsWith(QStringLiteral("Sign-in failed: "))) << line->toStdString();
  EXPECT_TRUE(line->contains(QStringLiteral("INVALID_PASSWORD")) || line->contains(QStringLiteral("wrong-password")) ||
              line->contains(QStringLiteral("invalid-credential")))
      << line->toStdString();
  EXPECT_FALSE(line->contains(QStringLiteral("Wrong-pass1"))) << "the request is never shown";
  EXPECT_FALSE(line->contains(QStringLiteral("fake-api-key")));
  testsupport::saveScreenshot(*dialog, QStringLiteral("dev-sign-in-failed"));

  password->setText(QStringLiteral("Compil3r!"));
  signIn->click();
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
  EXPECT_EQ(identity.auth->current().email, QStringLiteral("ada@example.com"));
}

TEST_F(AccountDialogs, CancellingTheDevelopmentSignInWhileItRunsIgnoresItsResult) {
  std::vector<Override> overrides = world.overrides();
  FakeIdentityWorld identity;
  identity.fake.addAccount("ada@example.com", "Compil3r!", true);
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<FirebaseAuthActions>>(
      devAuthActionsProvider, identity.low, "devAuthActionsProvider"));
  StateContainer dev(std::move(overrides));
  QFuture<void> closed = showDevSignInDialog(&window, dev);
  QPointer<DevSignInDialog> dialog = opened<DevSignInDialog>();
  in<QLineEdit>(dialog, "dev-sign-in-email")->setText(QStringLiteral("ada@example.com"));
  in<QLineEdit>(dialog, "dev-sign-in-password")->setText(QStringLiteral("Compil3r!"));
  in<QPushButton>(dialog, "dev-sign-in-submit")->click();
  ASSERT_TRUE(dialog->busy());
  in<QPushButton>(dialog, "dev-sign-in-cancel")->click();
  ASSERT_TRUE(closed.isFinished());
  ASSERT_TRUE(spinUntil([&] { return identity.auth->current().signedIn(); })) << "the sign-in itself goes on";
  EXPECT_TRUE(deletedSoon(dialog));
}

// The real deletion over the identity fake: the right password removes the
// account there and ends signed out without an ended reason; the kept
// sign-in goes, the sync identity's keychain items stay.
TEST_F(AccountDialogs, DeletingWithTheRightPasswordRemovesTheAccountAndSignsOut) {
  FakeIdentityWorld identity;
  const std::string uid = identity.fake.addAccount("ada@example.com", "Compil3r!", true);
  const auto actions = std::make_shared<FirebaseSignInActions>(identity.low);
  ASSERT_TRUE(spinUntil([&] { return identity.keychain->write(QStringLiteral("pv_sync.device_id.x"), "d1").isFinished(); }));
  const QFuture<void> signedIn = actions->signIn(QStringLiteral("ada@example.com"), QStringLiteral("Compil3r!"));
  ASSERT_TRUE(spinUntil([&] { return signedIn.isFinished(); }));
  ASSERT_TRUE(identity.auth->current().signedIn());
  std::vector<Override> overrides = world.overrides();
  overrides.push_back(
      testsupport::SignInWorld::constant<std::shared_ptr<SignInActions>>(signInActionsProvider, actions, "signInActionsProvider"));
  overrides.push_back(testsupport::SignInWorld::constant<std::shared_ptr<AuthService>>(authServiceProvider, identity.auth,
                                                                                      "authServiceProvider"));
  StateContainer real(std::move(overrides));
  auto* button = new DeleteAccountButton(
      [&real](QWidget* context) { return accountDeletionPartsOf(real, context); }, &window);
  button->show();
  in<QPushButton>(button, "delete-account-button")->click();
  QPointer<DeleteAccountDialog> dialog = opened<DeleteAccountDialog>();
  QTest::keyClicks(in<PasswordField>(dialog, "delete-account-password"), QStringLiteral("Compil3r!"));
  in<QPushButton>(dialog, "delete-account-confirm")->click();
  ASSERT_TRUE(noticeIs(QStringLiteral("Your account was deleted.")));
  EXPECT_FALSE(identity.fake.hasAccount(uid));
  const AuthSession after = identity.auth->current();
  EXPECT_FALSE(after.signedIn());
  EXPECT_EQ(after.endedReason, std::nullopt);
  QFuture<QStringList> names = identity.keychain->names();
  ASSERT_TRUE(spinUntil([&] { return names.isFinished(); }));
  EXPECT_EQ(names.result(), QStringList{QStringLiteral("pv_sync.device_id.x")});
}

}  // namespace
}  // namespace pv
