#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <map>

#include "app/state/sign_in_services.h"
#include "core/outside_errors.h"
#include "app/tests/sign_in_failure_reading.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using R = SignInFailureReason;
using testsupport::failureOfFinished;
using testsupport::reasonOf;
using testsupport::spinUntil;

// Low-level actions that answer as scripted and write down what was asked.
class ScriptedAuthActions final : public FirebaseAuthActions {
 public:
  // By operation name: the failure its next calls give, in turn; none left
  // means success.
  std::map<QString, std::vector<std::exception_ptr>> failures;
  QStringList asked;
  bool verified = false;

  QFuture<void> answer(const QString& name) {
    asked << name;
    std::vector<std::exception_ptr>& queued = failures[name];
    if (queued.empty()) return QtFuture::makeReadyFuture();
    const std::exception_ptr failure = queued.front();
    queued.erase(queued.begin());
    return QtFuture::makeExceptionalFuture(failure);
  }

  QFuture<void> signInWithEmailAndPassword(const QString&, const QString&) override { return answer("signIn"); }
  QFuture<void> registerWithEmailAndPassword(const QString&, const QString&) override { return answer("register"); }
  QFuture<void> signInOrLinkWithCredential(const AuthCredential&) override { return answer("credential"); }
  QFuture<void> reauthenticateWithPassword(const QString&) override { return answer("reauthPassword"); }
  QFuture<void> reauthenticateWithCredential(const AuthCredential& credential) override {
    return answer("reauthCredential:" + credential.idToken);
  }
  QFuture<void> changePassword(const QString&, const QString&) override { return answer("changePassword"); }
  QFuture<void> resetPassword(const QString&) override { return answer("reset"); }
  QFuture<void> sendEmailVerification() override { return answer("verify"); }
  QFuture<bool> checkEmailVerified() override {
    asked << "checkVerified";
    return QtFuture::makeReadyFuture(verified);
  }
  QFuture<void> checkSessionFreshForDeletion() override { return answer("fresh"); }
  QFuture<void> deleteCurrentAccount() override { return answer("delete"); }
  QFuture<void> signOut() override { return answer("signOut"); }
  QFuture<RecentSignInMethod> recentSignInMethod() override {
    asked << "recent";
    return QtFuture::makeExceptionalFuture<RecentSignInMethod>(std::make_exception_ptr(AuthActionFailure::noUser()));
  }
  QFuture<void> refreshIdToken() override { return answer("refresh"); }
  std::optional<QString> currentEmail() const override { return QStringLiteral("ada@example.com"); }
};

std::exception_ptr provider(const char* code) {
  return std::make_exception_ptr(IdentityProviderError(QString::fromLatin1(code), code));
}


TEST(SignInFailures, EachProviderCodeHasItsReason) {
  const std::pair<const char*, R> table[] = {
      {"user-not-found", R::invalidCredentials},
      {"wrong-password", R::invalidCredentials},
      {"invalid-credential", R::invalidCredentials},
      {"invalid-email", R::invalidCredentials},
      {"email-already-in-use", R::emailAlreadyInUse},
      {"weak-password", R::weakPassword},
      {"password-does-not-meet-requirements", R::passwordPolicy},
      {"too-many-requests", R::tooManyAttempts},
      {"invalid-verification-code", R::secondFactorWrongCode},
      {"invalid-multi-factor-session", R::secondFactorExpired},
      {"account-exists-with-different-credential", R::accountExistsWithDifferentCredential},
      {"user-mismatch", R::differentAccount},
      {"network-request-failed", R::network},
      {"requires-recent-login", R::unknown},
      {"User-Not-Found", R::unknown},
      {"unknown", R::unknown},
      {"", R::unknown},
  };
  for (const auto& [code, reason] : table) {
    SCOPED_TRACE(code);
    const SignInActionException made = nativeSignInFailure(IdentityProviderError(QString::fromLatin1(code), code));
    EXPECT_EQ(made.reason(), reason);
    EXPECT_EQ(made.code(), QString::fromLatin1(code));
  }
  EXPECT_STREQ(SignInActionException(R::invalidCredentials, QStringLiteral("wrong-password")).what(),
               "SignInActionException(invalidCredentials, wrong-password)");
}

// What each guard makes of each kind of failure.
TEST(SignInFailures, TheGuardsTranslateExpectedFailuresAndPassTheRestOn) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::pair<std::optional<R>, QString> fullProvider;
    std::pair<std::optional<R>, QString> basics;
  };
  const auto same = [](const char* text) { return std::pair<std::optional<R>, QString>{std::nullopt, text}; };
  const Case cases[] = {
      {"second factor cancelled", std::make_exception_ptr(SecondFactorException(SecondFactorFailure::cancelled)),
       {R::secondFactorCancelled, "cancelled"}, {R::secondFactorCancelled, "cancelled"}},
      {"second factor expired", std::make_exception_ptr(SecondFactorException(SecondFactorFailure::expired)),
       {R::secondFactorExpired, "expired"}, {R::secondFactorExpired, "expired"}},
      {"second factor attempts", std::make_exception_ptr(SecondFactorException(SecondFactorFailure::tooManyAttempts)),
       {R::tooManyAttempts, "tooManyAttempts"}, {R::tooManyAttempts, "tooManyAttempts"}},
      {"provider code", provider("weak-password"), {R::weakPassword, "weak-password"}, {R::weakPassword, "weak-password"}},
      {"already translated", std::make_exception_ptr(SignInActionException(R::network, "x")), {R::network, "x"},
       {R::network, "x"}},
      {"flow cancelled", std::make_exception_ptr(ProviderFlowCancelled()), same("ProviderFlowCancelled()"),
       same("ProviderFlowCancelled()")},
      {"no user", std::make_exception_ptr(AuthActionFailure::noUser()), same("No user signed in"),
       {R::unknown, "AuthActionFailure"}},
      {"keychain or transport", std::make_exception_ptr(SocketException("socket closed")), same("socket closed"),
       {R::unknown, "SocketException"}},
      {"programming error", std::make_exception_ptr(ArgumentError("email", "must not be empty")),
       same("email: must not be empty"), same("email: must not be empty")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasonOf(guardedSignInFailure(SignInGuard::fullProvider, c.failure)), c.fullProvider);
    EXPECT_EQ(reasonOf(guardedSignInFailure(SignInGuard::basics, c.failure)), c.basics);
  }
}

TEST(SignInMethods, TheLastSignInWinsWhenLinkedElseTheFixedOrder) {
  const QString password = QString::fromLatin1(kPasswordProviderId);
  const QString google = QString::fromLatin1(kGoogleProviderId);
  const QString microsoft = QString::fromLatin1(kMicrosoftProviderId);
  const QString apple = QString::fromLatin1(kAppleProviderId);
  struct Case {
    QStringList linked;
    std::optional<QString> used;
    RecentSignInMethod method;
  };
  const Case cases[] = {
      {{password, google}, google, RecentSignInMethod::google},
      {{google, password}, std::nullopt, RecentSignInMethod::password},
      {{google, microsoft}, microsoft, RecentSignInMethod::microsoft},
      {{google, microsoft}, QStringLiteral("anonymous"), RecentSignInMethod::google},
      {{google}, password, RecentSignInMethod::google},  // not linked any more
      {{apple}, apple, RecentSignInMethod::apple},
      {{QStringLiteral("github.com")}, QStringLiteral("github.com"), RecentSignInMethod::none},
      {{}, std::nullopt, RecentSignInMethod::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked.join(',').toStdString());
    EXPECT_EQ(recentSignInMethodOf(c.linked, c.used), c.method);
  }
}

class SignInActionsOver : public ::testing::Test {
 protected:
  SignInActionsOver() { testsupport::ensureApplication(); }
  std::shared_ptr<ScriptedAuthActions> low = std::make_shared<ScriptedAuthActions>();
  FirebaseSignInActions actions{low};
};

TEST_F(SignInActionsOver, ADeletionRefusedForAnOldSignInReauthenticatesOnceAndSignsOutAfter) {
  low->failures["delete"] = {provider("requires-recent-login")};
  EXPECT_EQ(failureOfFinished(actions.deleteAccount(QStringLiteral("pw"))), nullptr);
  EXPECT_EQ(low->asked, (QStringList{"fresh", "reauthPassword", "delete", "reauthPassword", "delete", "signOut"}));

  low->asked.clear();
  low->failures["delete"] = {provider("requires-recent-login"), provider("requires-recent-login")};
  low->failures["signOut"] = {provider("internal-error")};
  EXPECT_EQ(reasonOf(failureOfFinished(actions.deleteAccount(QStringLiteral("pw")))),
            (std::pair<std::optional<R>, QString>{R::unknown, "requires-recent-login"}));
  EXPECT_EQ(low->asked, (QStringList{"fresh", "reauthPassword", "delete", "reauthPassword", "delete"}))
      << "a failed deletion signs nobody out";

  low->asked.clear();
  low->failures["reauthPassword"] = {provider("invalid-credential")};
  EXPECT_EQ(reasonOf(failureOfFinished(actions.deleteAccount(QStringLiteral("wrong")))).first, R::invalidCredentials);
  EXPECT_EQ(low->asked, (QStringList{"fresh", "reauthPassword"})) << "nothing deleted";

  low->asked.clear();
  low->failures["signOut"] = {provider("internal-error")};
  EXPECT_EQ(failureOfFinished(actions.deleteAccount(QStringLiteral("pw"))), nullptr)
      << "the sign-out after never fails the deletion";
}

TEST_F(SignInActionsOver, ProviderOperationsCallTheTokensSourceOnlyForGoogle) {
  int flows = 0;
  const GoogleTokensSource tokens = [&flows](const std::optional<QString>& hint) {
    ++flows;
    EXPECT_EQ(hint, QStringLiteral("ada@example.com"));
    return QtFuture::makeReadyFuture(GoogleTokens{QStringLiteral("g%1").arg(flows), std::nullopt});
  };
  for (const RecentSignInMethod method :
       {RecentSignInMethod::password, RecentSignInMethod::microsoft, RecentSignInMethod::apple, RecentSignInMethod::none}) {
    EXPECT_EQ(reasonOf(failureOfFinished(actions.reauthenticateWithProvider(tokens, method))),
              (std::pair<std::optional<R>, QString>{R::unknown, "unsupported"}));
    EXPECT_EQ(reasonOf(failureOfFinished(actions.deleteAccountWithProvider(tokens, method))).second, "unsupported");
  }
  EXPECT_EQ(flows, 0);
  EXPECT_TRUE(low->asked.isEmpty());

  EXPECT_EQ(failureOfFinished(actions.reauthenticateWithProvider(tokens, RecentSignInMethod::google)), nullptr);
  EXPECT_EQ(low->asked, QStringList{"reauthCredential:g1"});
  low->asked.clear();
  low->failures["delete"] = {provider("requires-recent-login")};
  EXPECT_EQ(failureOfFinished(actions.deleteAccountWithProvider(tokens, RecentSignInMethod::google)), nullptr);
  EXPECT_EQ(low->asked, (QStringList{"fresh", "reauthCredential:g2", "delete", "reauthCredential:g3", "delete", "signOut"}))
      << "the browser flow runs again for the second attempt";

  low->asked.clear();
  const GoogleTokensSource cancelled = [](const std::optional<QString>&) {
    return QtFuture::makeExceptionalFuture<GoogleTokens>(std::make_exception_ptr(ProviderFlowCancelled()));
  };
  EXPECT_EQ(reasonOf(failureOfFinished(actions.deleteAccountWithProvider(cancelled, RecentSignInMethod::google))).second,
            "ProviderFlowCancelled()");
  EXPECT_EQ(low->asked, QStringList{"fresh"});
}

TEST_F(SignInActionsOver, AConfirmedAddressRefreshesTheTokenAndBasicsFailAsReasons) {
  QFuture<bool> unconfirmed = actions.checkEmailVerified();
  ASSERT_EQ(failureOfFinished(unconfirmed), nullptr);
  EXPECT_FALSE(unconfirmed.result());
  EXPECT_EQ(low->asked, QStringList{"checkVerified"});
  low->verified = true;
  low->failures["refresh"] = {provider("network-request-failed")};
  EXPECT_EQ(reasonOf(failureOfFinished(actions.checkEmailVerified())).first, R::network);
  QFuture<bool> confirmed = actions.checkEmailVerified();
  ASSERT_EQ(failureOfFinished(confirmed), nullptr);
  EXPECT_TRUE(confirmed.result());
  EXPECT_EQ(low->asked.count(QStringLiteral("refresh")), 2);

  EXPECT_EQ(reasonOf(failureOfFinished(actions.recentSignInMethod())),
            (std::pair<std::optional<R>, QString>{R::unknown, "AuthActionFailure"}));
  low->failures["signIn"] = {std::make_exception_ptr(AuthActionFailure::noUser())};
  EXPECT_EQ(reasonOf(failureOfFinished(actions.signIn(QStringLiteral("a"), QStringLiteral("b")))).second,
            "No user signed in")
      << "the full-provider guard passes plain failures on";
  low->failures["signOut"] = {provider("internal-error")};
  EXPECT_EQ(reasonOf(failureOfFinished(actions.signOut())).second, "internal-error") << "sign-out is not guarded";
}

}  // namespace
}  // namespace pv
