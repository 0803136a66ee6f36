#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <chrono>

#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/rest_auth_actions.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/testing/fake_identity_service.h"
#include "cloud/testing/recording_message_handler.h"
#include "core/testing/fake_clock.h"
#include "app/tests/sign_in_failure_reading.h"
#include "core/tests/test_application.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using R = SignInFailureReason;
using testsupport::failureOfFinished;
using testsupport::reasonOf;
using testsupport::spinUntil;

const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0), Qt::UTC);
const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("correct horse 42");


std::pair<std::optional<R>, QString> refused(R reason, const char* code) { return {reason, QString::fromLatin1(code)}; }

// The sign-in actions as start-up builds them, over the fake service.
class RestActions : public ::testing::Test {
 protected:
  RestActions() {
    testsupport::ensureApplication();
    fake.setClock([this] { return serviceSeconds.load(); });
    uid = fake.addAccount(kEmail.toStdString(), kPassword.toStdString(), false, {"password"});
    const QUrl origin(fake.origin());
    auth = std::make_shared<RestAuthService>(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                                             flag, keychain, clock, /*allowLoopbackHttp=*/true);
    actions = std::make_shared<FirebaseSignInActions>(std::make_shared<RestAuthActions>(auth, flag));
    subscription = auth->watch()([this](const AuthSession& session) { heard.push_back(session); },
                                 [](std::exception_ptr) {});
  }

  void signIn() { ASSERT_EQ(failureOfFinished(actions->signIn(kEmail, kPassword)), nullptr); }
  void advance(std::chrono::seconds by) {
    clock->advance(by);
    serviceSeconds += by.count();
  }
  std::optional<QString> kept() { return keychain->read(QString::fromLatin1(kKeptSignInItem)).result(); }
  // Signs in the fake's anonymous user as a kept sign-in restored at launch.
  std::string restoreAnonymous() {
    const std::string anonymous = fake.addAnonymousAccount();
    KeptSignIn item;
    item.uid = QString::fromStdString(anonymous);
    item.refreshToken = QString::fromStdString(fake.refreshTokenFor(anonymous));
    keychain->write(QString::fromLatin1(kKeptSignInItem), keptSignInText(item)).waitForFinished();
    QFuture<bool> restored = auth->restore();
    EXPECT_EQ(failureOfFinished(restored), nullptr);
    EXPECT_TRUE(restored.result());
    return anonymous;
  }

  // Before the service, which reads it until it stops.
  std::atomic<std::int64_t> serviceSeconds{kStart.toSecsSinceEpoch()};
  testing::FakeIdentityService fake;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kStart);
  std::shared_ptr<testing::FailingSecretStore> keychain = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<UserInitiatedSignOut> flag = std::make_shared<UserInitiatedSignOut>();
  std::shared_ptr<RestAuthService> auth;
  std::shared_ptr<FirebaseSignInActions> actions;
  std::vector<AuthSession> heard;
  std::shared_ptr<void> subscription;
  std::string uid;
};

TEST_F(RestActions, RefusedSignInsGiveTheirReasonsAndRepeatedWrongPasswordsLockTheAccount) {
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, QStringLiteral("wrong")))),
            refused(R::invalidCredentials, "invalid-credential"));
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(QStringLiteral("nobody@example.com"), kPassword))),
            refused(R::invalidCredentials, "invalid-credential"))
      << "an unknown address is not told from a wrong password";
  for (int i = 1; i < testing::FakeIdentityService::kLockoutAfter; ++i) {
    (void)failureOfFinished(actions->signIn(kEmail, QStringLiteral("wrong")));
  }
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, kPassword))),
            refused(R::tooManyAttempts, "too-many-requests"))
      << "locked out, even with the right password";
  EXPECT_EQ(fake.calls("/v1/accounts:signInWithPassword"), testing::FakeIdentityService::kLockoutAfter + 2)
      << "nothing retried a refused sign-in";
  advance(std::chrono::seconds(testing::FakeIdentityService::kLockoutTime));
  signIn();
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));

  fake.stop();
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signIn(kEmail, kPassword))),
            refused(R::network, "network-request-failed"));
}

TEST_F(RestActions, SignUpCreatesTheAccountOrSaysWhyNot) {
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signUp(kEmail, QStringLiteral("another pw")))),
            refused(R::emailAlreadyInUse, "email-already-in-use"));
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signUp(QStringLiteral("new@example.com"), QStringLiteral("abc")))),
            refused(R::weakPassword, "weak-password"));
  EXPECT_EQ(reasonOf(failureOfFinished(actions->signUp(QStringLiteral("no address"), kPassword))),
            refused(R::invalidCredentials, "invalid-email"));
  EXPECT_FALSE(auth->current().signedIn());
  ASSERT_EQ(failureOfFinished(actions->signUp(QStringLiteral("new@example.com"), kPassword)), nullptr);
  EXPECT_EQ(auth->current().email, QStringLiteral("new@example.com"));
  EXPECT_EQ(auth->current().providerIds, QStringList{QStringLiteral("password")});
  EXPECT_TRUE(kept().has_value());
}

// The link path: an anonymous user keeps its uid when an address is added;
// an address that belongs to another account signs in to that one instead.
TEST_F(RestActions, SignUpOverAnAnonymousUserLinksOrSignsInToTheOwner) {
  const std::string anonymous = restoreAnonymous();
  QFuture<RecentSignInMethod> method = actions->recentSignInMethod();
  ASSERT_EQ(failureOfFinished(method), nullptr);
  EXPECT_EQ(method.result(), RecentSignInMethod::none);
  ASSERT_EQ(failureOfFinished(actions->signUp(QStringLiteral("linked@example.com"), kPassword)), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(anonymous));
  EXPECT_EQ(auth->current().email, QStringLiteral("linked@example.com"));
  EXPECT_EQ(fake.calls("/v1/accounts:signUp"), 0);

  (void)failureOfFinished(actions->signOut());
  restoreAnonymous();
  ASSERT_EQ(failureOfFinished(actions->signUp(kEmail, kPassword)), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
}

TEST_F(RestActions, MailsGoOnlyWhereTheyAreNeededAndAConfirmationShowsInTheSession) {
  QFuture<bool> signedOut = actions->checkEmailVerified();
  ASSERT_EQ(failureOfFinished(signedOut), nullptr);
  EXPECT_FALSE(signedOut.result());
  EXPECT_EQ(fake.calls("/v1/accounts:lookup"), 0) << "signed out: the service is not asked";

  ASSERT_EQ(failureOfFinished(actions->sendPasswordReset(kEmail)), nullptr);
  ASSERT_EQ(failureOfFinished(actions->sendPasswordReset(QStringLiteral("nobody@example.com"))), nullptr)
      << "an unknown address is not told apart";
  signIn();
  ASSERT_EQ(failureOfFinished(actions->sendVerificationEmail()), nullptr);
  ASSERT_EQ(fake.mails().size(), 2u);
  EXPECT_EQ(fake.mails()[0].requestType, "PASSWORD_RESET");
  EXPECT_EQ(fake.mails()[1].requestType, "VERIFY_EMAIL");

  fake.setEmailVerified(uid, true);
  const int refreshes = fake.calls("/v1/token");
  QFuture<bool> confirmed = actions->checkEmailVerified();
  ASSERT_EQ(failureOfFinished(confirmed), nullptr);
  EXPECT_TRUE(confirmed.result());
  EXPECT_TRUE(auth->current().emailVerified);
  EXPECT_TRUE(heard.back().emailVerified);
  EXPECT_EQ(fake.calls("/v1/token"), refreshes + 1) << "the next tokens carry the confirmation";
  ASSERT_EQ(failureOfFinished(actions->sendVerificationEmail()), nullptr);
  EXPECT_EQ(fake.mails().size(), 2u) << "a confirmed address gets no mail";
}

TEST_F(RestActions, APasswordChangeNeedsTheCurrentPasswordAndKeepsTheSession) {
  signIn();
  EXPECT_EQ(reasonOf(failureOfFinished(actions->changeSignInPassword(QStringLiteral("wrong"), QStringLiteral("new one 42")))),
            refused(R::invalidCredentials, "invalid-credential"));
  EXPECT_TRUE(fake.passwordIs(uid, kPassword.toStdString()));
  EXPECT_EQ(reasonOf(failureOfFinished(actions->changeSignInPassword(kPassword, QStringLiteral("abc")))),
            refused(R::weakPassword, "weak-password"));
  advance(1h);  // long after the sign-in: the change signs in again first
  ASSERT_EQ(failureOfFinished(actions->changeSignInPassword(kPassword, QStringLiteral("new one 42"))), nullptr);
  EXPECT_TRUE(fake.passwordIs(uid, "new one 42"));
  advance(1s);
  ASSERT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr) << "the new refresh token holds";
  EXPECT_TRUE(auth->current().signedIn());
  EXPECT_TRUE(spinUntil([&] { return readKeptSignIn(kept().value_or(QString())).has_value(); }));

  // A refresh in flight during a change never brings back the revoked token.
  advance(10s);
  QFuture<std::optional<QString>> during = auth->forceFreshIdToken();
  ASSERT_EQ(failureOfFinished(actions->changeSignInPassword(QStringLiteral("new one 42"), QStringLiteral("newer one 7"))),
            nullptr);
  ASSERT_EQ(failureOfFinished(during), nullptr);
  advance(1s);
  EXPECT_EQ(failureOfFinished(auth->forceFreshIdToken()), nullptr);
  EXPECT_TRUE(auth->current().signedIn());
}

TEST_F(RestActions, ReauthenticationAsAnotherUserChangesNothing) {
  signIn();
  // The address moved to another account since this sign-in.
  fake.setEmail(uid, "ada.old@example.com");
  const std::string other = fake.addAccount(kEmail.toStdString(), kPassword.toStdString());
  EXPECT_EQ(reasonOf(failureOfFinished(actions->changeSignInPassword(kPassword, QStringLiteral("new one 42")))),
            refused(R::differentAccount, "user-mismatch"));
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
  EXPECT_TRUE(fake.passwordIs(other, kPassword.toStdString()));
  EXPECT_TRUE(fake.passwordIs(uid, kPassword.toStdString()));
}

// A chosen sign-out or deletion reaches the watchers as a plain signed-out
// session; a deletion refused for a wrong password deletes nothing.
TEST_F(RestActions, DeletionNeedsTheRightPasswordAndEndsThePlainWay) {
  signIn();
  EXPECT_EQ(reasonOf(failureOfFinished(actions->deleteAccount(QStringLiteral("wrong")))).first, R::invalidCredentials);
  EXPECT_TRUE(fake.hasAccount(uid));
  EXPECT_TRUE(auth->current().signedIn());

  // The low-level delete alone is refused long after the sign-in.
  advance(std::chrono::seconds(testing::FakeIdentityService::kRecentLoginWindow) + 60s);
  RestAuthActions low(auth, flag);
  EXPECT_EQ(reasonOf(guardedSignInFailure(SignInGuard::basics, failureOfFinished(low.deleteCurrentAccount()))),
            refused(R::unknown, "requires-recent-login"));
  EXPECT_FALSE(flag->isMarked()) << "cleared after the failed delete";

  ASSERT_EQ(failureOfFinished(actions->deleteAccount(kPassword)), nullptr);
  EXPECT_FALSE(fake.hasAccount(uid));
  EXPECT_FALSE(auth->current().signedIn());
  EXPECT_EQ(heard.back(), AuthSession::signedOut());
  EXPECT_FALSE(heard.back().endedReason.has_value());
  EXPECT_TRUE(spinUntil([&] { return !kept().has_value(); }));
}

TEST_F(RestActions, SignOutIsLocalAndPlainAndAFailedOneClearsTheMark) {
  signIn();
  const int calls = fake.calls("/v1/token") + fake.calls("/v1/accounts:lookup");
  ASSERT_EQ(failureOfFinished(actions->signOut()), nullptr);
  EXPECT_EQ(heard.back(), AuthSession::signedOut());
  EXPECT_FALSE(kept().has_value());
  EXPECT_EQ(fake.calls("/v1/token") + fake.calls("/v1/accounts:lookup"), calls) << "nothing asked of the service";

  signIn();
  EXPECT_FALSE(flag->isMarked()) << "the new session cleared the last choice";
  keychain->failWrites = true;
  EXPECT_NE(failureOfFinished(actions->signOut()), nullptr) << "the keychain's failure arrives as it is";
  EXPECT_FALSE(flag->isMarked());
  EXPECT_EQ(heard.back(), AuthSession::signedOut());
}

TEST_F(RestActions, GoogleSignInReauthenticationAndTheLastMethod) {
  fake.linkGoogle(uid, "g-ada");
  // The browser flow signs in the given Google identity, with the hint's
  // address unless another is given.
  const auto tokensOf = [](const char* subject, const char* email = nullptr) -> GoogleTokensSource {
    return [subject, email](const std::optional<QString>& hint) {
      const std::string address = email ? std::string(email) : hint.value_or(QString()).toStdString();
      return QtFuture::makeReadyFuture(GoogleTokens{
          QString::fromStdString(testing::FakeIdentityService::googleIdToken(subject, address)), QStringLiteral("access")});
    };
  };
  const GoogleTokens google{QString::fromStdString(testing::FakeIdentityService::googleIdToken("g-ada", "ada@example.com")),
                            std::nullopt};
  ASSERT_EQ(failureOfFinished(actions->signInWithGoogle(google.idToken, google.accessToken)), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
  QFuture<RecentSignInMethod> method = actions->recentSignInMethod();
  ASSERT_EQ(failureOfFinished(method), nullptr);
  EXPECT_EQ(method.result(), RecentSignInMethod::google);

  EXPECT_EQ(failureOfFinished(actions->reauthenticateWithProvider(tokensOf("g-ada"), RecentSignInMethod::google)), nullptr);
  EXPECT_EQ(reasonOf(failureOfFinished(actions->reauthenticateWithProvider(tokensOf("g-someone"), RecentSignInMethod::google))),
            refused(R::accountExistsWithDifferentCredential, "account-exists-with-different-credential"))
      << "another Google identity with this account's address";
  EXPECT_EQ(reasonOf(failureOfFinished(
                actions->reauthenticateWithProvider(tokensOf("g-bob", "bob@example.com"), RecentSignInMethod::google))),
            refused(R::differentAccount, "user-mismatch"));
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));

  ASSERT_EQ(failureOfFinished(actions->deleteAccountWithProvider(tokensOf("g-ada"), RecentSignInMethod::google)), nullptr);
  EXPECT_FALSE(fake.hasAccount(uid));
  EXPECT_EQ(heard.back(), AuthSession::signedOut());

  QFuture<RecentSignInMethod> signedOut = actions->recentSignInMethod();
  EXPECT_EQ(reasonOf(failureOfFinished(signedOut)), refused(R::unknown, "AuthActionFailure"));
}

// A Google sign-in over an anonymous user links to it; a Google identity
// that another account holds signs in to that account instead.
TEST_F(RestActions, GoogleSignInOverAnAnonymousUserLinksOrSignsInToTheOwner) {
  const std::string anonymous = restoreAnonymous();
  const auto google = [](const char* subject, const char* email) {
    return QString::fromStdString(testing::FakeIdentityService::googleIdToken(subject, email));
  };
  ASSERT_EQ(failureOfFinished(actions->signInWithGoogle(google("g-new", "new@example.com"), std::nullopt)), nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(anonymous));
  EXPECT_EQ(auth->current().providerIds, QStringList{QString::fromLatin1(kGoogleProviderId)});

  (void)failureOfFinished(actions->signOut());
  fake.linkGoogle(uid, "g-ada");
  restoreAnonymous();
  ASSERT_EQ(failureOfFinished(actions->signInWithGoogle(google("g-ada", "ada@example.com"), QStringLiteral("access"))),
            nullptr);
  EXPECT_EQ(auth->current().uid, QString::fromStdString(uid));
}

// A wrong-password sign-in, a sign-in and a deletion with every log category
// on: no password or token in a line or a failure's text; an answer that is
// not the service's gives unknown with a fixed code, not the answer.
TEST_F(RestActions, NoSecretOrAnswerTextReachesALogOrAFailure) {
  QStringList texts;
  {
    testing::RecordingMessageHandler recording;
    texts << reasonOf(failureOfFinished(actions->signIn(kEmail, QStringLiteral("wrong secret 9")))).second;
    try {
      std::rethrow_exception(failureOfFinished(actions->signIn(kEmail, QStringLiteral("wrong secret 9"))));
    } catch (const std::exception& error) {
      texts << QString::fromUtf8(error.what());
    }
    signIn();
    EXPECT_EQ(reasonOf(failureOfFinished(actions->deleteAccount(QStringLiteral("wrong secret 9")))).first,
              R::invalidCredentials);
    // The reload before it shrugs off any refusal; the sign-in again meets it.
    fake.failNext(2, 500);
    const std::pair<std::optional<R>, QString> unexpected = reasonOf(failureOfFinished(actions->deleteAccount(kPassword)));
    EXPECT_EQ(unexpected, refused(R::unknown, "unknown"));
    texts << unexpected.second;
    ASSERT_EQ(failureOfFinished(actions->deleteAccount(kPassword)), nullptr);
    texts << recording.lines();
  }
  std::vector<std::string> secrets = fake.secretsIssued();
  secrets.push_back("wrong secret 9");
  secrets.push_back("unavailable");  // the failing answer's body
  for (const QString& text : texts) {
    for (const std::string& secret : secrets) {
      EXPECT_FALSE(text.contains(QString::fromStdString(secret))) << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace pv
