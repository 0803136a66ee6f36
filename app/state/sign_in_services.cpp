#include "app/state/sign_in_services.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include "core/future_watch.h"

namespace pv {
namespace {

QObject* loop() { return QCoreApplication::instance(); }

// The operation's future; a throw of the call itself fails it.
template <class T, class Op>
QFuture<T> started(Op& op) {
  try {
    return op();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

template <class T, class Op>
QFuture<T> guarded(SignInGuard guard, Op op) {
  return continueOn(loop(), started<T>(op), [guard](const QFuture<T>& ended) -> QFuture<T> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      return QtFuture::makeExceptionalFuture<T>(guardedSignInFailure(guard, failure));
    }
    return ended;
  });
}

bool needsRecentLogin(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const IdentityProviderError& error) {
    return error.code() == QStringLiteral("requires-recent-login");
  } catch (...) {
  }
  return false;
}

// Deletes the account; a delete refused for an old sign-in re-authenticates
// and deletes once more.
QFuture<void> deleteRetrying(const std::shared_ptr<FirebaseAuthActions>& auth,
                             std::function<QFuture<void>()> reauthenticate) {
  return continueOn(loop(), auth->deleteCurrentAccount(),
                    [auth, reauthenticate = std::move(reauthenticate)](const QFuture<void>& ended) -> QFuture<void> {
                      if (!needsRecentLogin(failureOf(ended))) return ended;
                      return thenOn(loop(), reauthenticate(), [auth] { return auth->deleteCurrentAccount(); });
                    });
}

// After a deletion, the sign-out; its failure never fails the deletion.
QFuture<void> signOutAfter(const std::shared_ptr<FirebaseAuthActions>& auth, const QFuture<void>& deleted) {
  return thenOn(loop(), deleted, [auth] {
    const auto signOut = [&auth] { return auth->signOut(); };
    return continueOn(loop(), started<void>(signOut), [](const QFuture<void>&) {});
  });
}

// Google re-authentication: the browser sign-in with the user's address as
// hint, then the provider's re-authentication with its tokens.
QFuture<void> googleReauthentication(const std::shared_ptr<FirebaseAuthActions>& auth,
                                     const GoogleTokensSource& tokens) {
  return thenOn(loop(), tokens(auth->currentEmail()), [auth](const GoogleTokens& given) {
    return auth->reauthenticateWithCredential(
        AuthCredential{QString::fromLatin1(kGoogleProviderId), given.idToken, given.accessToken});
  });
}

QFuture<void> unsupported() {
  return QtFuture::makeExceptionalFuture<void>(
      std::make_exception_ptr(SignInActionException(SignInFailureReason::unknown, QStringLiteral("unsupported"))));
}

}  // namespace

AuthService::~AuthService() = default;
SignInActions::~SignInActions() = default;
AccountBasics::~AccountBasics() = default;
ProviderAccountActions::~ProviderAccountActions() = default;
SecondFactorActions::~SecondFactorActions() = default;
FirebaseAuthActions::~FirebaseAuthActions() = default;

bool operator==(const AuthSession& a, const AuthSession& b) {
  if (a.uid != b.uid || a.email != b.email || a.emailVerified != b.emailVerified || a.endedReason != b.endedReason) {
    return false;
  }
  const QSet<QString> left(a.providerIds.begin(), a.providerIds.end());
  const QSet<QString> right(b.providerIds.begin(), b.providerIds.end());
  return left == right;
}

std::size_t qHash(const AuthSession& session, std::size_t seed) noexcept {
  std::size_t providers = 0;
  const QSet<QString> distinct(session.providerIds.begin(), session.providerIds.end());
  for (const QString& id : distinct) providers ^= ::qHash(id);  // order-independent
  return qHashMulti(seed, session.uid.value_or(QString()), session.uid.has_value(), session.email.value_or(QString()),
                    session.email.has_value(), session.emailVerified,
                    session.endedReason.has_value() ? static_cast<int>(*session.endedReason) + 1 : 0, providers);
}

QFuture<std::optional<QString>> StubAuthService::freshIdToken() {
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

QFuture<std::optional<QString>> StubAuthService::forceFreshIdToken() {
  return QtFuture::makeReadyFuture(std::optional<QString>());
}

RecentSignInMethod recentSignInMethodOf(const QStringList& providerIds, const std::optional<QString>& signInProvider) {
  const std::pair<const char*, RecentSignInMethod> ordered[] = {
      {kPasswordProviderId, RecentSignInMethod::password},
      {kGoogleProviderId, RecentSignInMethod::google},
      {kMicrosoftProviderId, RecentSignInMethod::microsoft},
  };
  if (signInProvider && providerIds.contains(*signInProvider)) {
    for (const auto& [id, method] : ordered) {
      if (*signInProvider == QLatin1String(id)) return method;
    }
  }
  for (const auto& [id, method] : ordered) {
    if (providerIds.contains(QLatin1String(id))) return method;
  }
  return providerIds.contains(QLatin1String(kAppleProviderId)) ? RecentSignInMethod::apple : RecentSignInMethod::none;
}

FirebaseSignInActions::FirebaseSignInActions(std::shared_ptr<FirebaseAuthActions> auth) : auth_(std::move(auth)) {}

QFuture<void> FirebaseSignInActions::signIn(const QString& email, const QString& password) {
  return guarded<void>(SignInGuard::fullProvider,
                       [this, email, password] { return auth_->signInWithEmailAndPassword(email, password); });
}

QFuture<void> FirebaseSignInActions::signUp(const QString& email, const QString& password) {
  return guarded<void>(SignInGuard::fullProvider,
                       [this, email, password] { return auth_->registerWithEmailAndPassword(email, password); });
}

QFuture<void> FirebaseSignInActions::signInWithGoogle(const QString& idToken, const std::optional<QString>& accessToken) {
  const AuthCredential credential{QString::fromLatin1(kGoogleProviderId), idToken, accessToken};
  return guarded<void>(SignInGuard::fullProvider,
                       [this, credential] { return auth_->signInOrLinkWithCredential(credential); });
}

QFuture<void> FirebaseSignInActions::deleteAccount(const QString& password) {
  const std::shared_ptr<FirebaseAuthActions> auth = auth_;
  const QFuture<void> deleted = guarded<void>(SignInGuard::fullProvider, [auth, password] {
    const auto reauthenticate = [auth, password] { return auth->reauthenticateWithPassword(password); };
    return thenOn(loop(), auth->checkSessionFreshForDeletion(), [auth, reauthenticate] {
      return thenOn(loop(), reauthenticate(), [auth, reauthenticate] { return deleteRetrying(auth, reauthenticate); });
    });
  });
  return signOutAfter(auth, deleted);
}

QFuture<void> FirebaseSignInActions::sendPasswordReset(const QString& email) {
  return guarded<void>(SignInGuard::basics, [this, email] { return auth_->resetPassword(email); });
}

QFuture<void> FirebaseSignInActions::changeSignInPassword(const QString& currentPassword, const QString& newPassword) {
  return guarded<void>(SignInGuard::basics, [this, currentPassword, newPassword] {
    return auth_->changePassword(currentPassword, newPassword);
  });
}

QFuture<void> FirebaseSignInActions::sendVerificationEmail() {
  return guarded<void>(SignInGuard::basics, [this] { return auth_->sendEmailVerification(); });
}

QFuture<bool> FirebaseSignInActions::checkEmailVerified() {
  const std::shared_ptr<FirebaseAuthActions> auth = auth_;
  return guarded<bool>(SignInGuard::basics, [auth] {
    // Once confirmed, the tokens presented from now on carry it.
    return thenOn(loop(), auth->checkEmailVerified(), [auth](bool verified) -> QFuture<bool> {
      if (!verified) return QtFuture::makeReadyFuture(false);
      return thenOn(loop(), auth->refreshIdToken(), [] { return true; });
    });
  });
}

QFuture<RecentSignInMethod> FirebaseSignInActions::recentSignInMethod() {
  return guarded<RecentSignInMethod>(SignInGuard::basics, [this] { return auth_->recentSignInMethod(); });
}

QFuture<void> FirebaseSignInActions::reauthenticateWithProvider(GoogleTokensSource tokens, RecentSignInMethod method) {
  return guarded<void>(SignInGuard::basics, [this, tokens = std::move(tokens), method] {
    if (method != RecentSignInMethod::google || !tokens) return unsupported();
    return googleReauthentication(auth_, tokens);
  });
}

QFuture<void> FirebaseSignInActions::deleteAccountWithProvider(GoogleTokensSource tokens, RecentSignInMethod method) {
  const std::shared_ptr<FirebaseAuthActions> auth = auth_;
  const QFuture<void> deleted = guarded<void>(SignInGuard::basics, [auth, tokens = std::move(tokens), method] {
    if (method != RecentSignInMethod::google || !tokens) return unsupported();
    const auto reauthenticate = [auth, tokens] { return googleReauthentication(auth, tokens); };
    return thenOn(loop(), auth->checkSessionFreshForDeletion(), [auth, reauthenticate] {
      return thenOn(loop(), reauthenticate(), [auth, reauthenticate] { return deleteRetrying(auth, reauthenticate); });
    });
  });
  return signOutAfter(auth, deleted);
}

std::function<QFuture<void>()> signOutActionFor(const std::shared_ptr<SignInActions>& actions) {
  if (!actions) return nullptr;
  return [actions] { return actions->signOut(); };
}

}  // namespace pv
