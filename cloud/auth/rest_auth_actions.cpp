#include "cloud/auth/rest_auth_actions.h"

#include <QCoreApplication>

#include "cloud/auth/identity_answers.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/auth/second_factor_challenge.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"

namespace pv {
namespace {

QObject* loop() { return QCoreApplication::instance(); }

// The transport's failures as the provider names them; the rest as they are.
template <class T>
QFuture<T> asProvider(const QFuture<T>& call) {
  return continueOn(loop(), call, [](const QFuture<T>& ended) -> QFuture<T> {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return ended;
    const FaultKind kind = classifyFault(failure).kind();
    if (kind == FaultKind::offline || kind == FaultKind::timeout) {
      return QtFuture::makeExceptionalFuture<T>(
          std::make_exception_ptr(IdentityServiceError(QStringLiteral("network-request-failed"), 0)));
    }
    return ended;
  });
}

QFuture<void> noUser() {
  return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
}

}  // namespace

RestAuthActions::RestAuthActions(std::shared_ptr<RestAuthService> auth, std::shared_ptr<UserInitiatedSignOut> userSignOut,
                                 SecondFactorPrompt prompt)
    : auth_(std::move(auth)), userSignOut_(std::move(userSignOut)), prompt_(std::move(prompt)) {
  if (!auth_) throw ArgumentError("auth", "must be given");
  if (!userSignOut_) throw ArgumentError("userSignOut", "must be given");
}

QFuture<void> RestAuthActions::challenged(const std::function<QFuture<void>()>& call) const {
  return answeringSecondFactor(call, prompt_);
}

QFuture<void> RestAuthActions::marked(const std::function<QFuture<void>()>& call) {
  userSignOut_->mark();
  const std::shared_ptr<UserInitiatedSignOut> flag = userSignOut_;
  QFuture<void> started;
  try {
    started = call();
  } catch (...) {
    flag->clear();
    throw;
  }
  return continueOn(loop(), started, [flag](const QFuture<void>& ended) {
    if (failureOf(ended)) flag->clear();
    return ended;
  });
}

QFuture<void> RestAuthActions::signInWithEmailAndPassword(const QString& email, const QString& password) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  return asProvider(challenged([auth, email, password] { return auth->signInWithPassword(email, password); }));
}

// An anonymous user keeps its data: the address is linked to it. When the
// address belongs to another account, that account is signed in instead.
QFuture<void> RestAuthActions::registerWithEmailAndPassword(const QString& email, const QString& password) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  if (!auth->current().signedIn() || !auth->anonymous()) {
    return asProvider(auth->signUpWithPassword(email, password));
  }
  const QFuture<void> linked = continueOn(
      loop(), challenged([auth, email, password] { return auth->linkPassword(email, password); }),
      [auth, email, password, prompt = prompt_](const QFuture<void>& ended) -> QFuture<void> {
        const std::exception_ptr failure = failureOf(ended);
        if (!failure) return ended;
        try {
          std::rethrow_exception(failure);
        } catch (const IdentityProviderError& error) {
          // The service names an e-mail credential in use by its address.
          if (error.code() != QStringLiteral("credential-already-in-use") &&
              error.code() != QStringLiteral("email-already-in-use")) {
            return ended;
          }
        } catch (...) {
          return ended;
        }
        return answeringSecondFactor([auth, email, password] { return auth->signInWithPassword(email, password); },
                                     prompt);
      });
  return asProvider(linked);
}

QFuture<void> RestAuthActions::signInOrLinkWithCredential(const AuthCredential& credential) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  if (!auth->current().signedIn() || !auth->anonymous()) {
    return asProvider(challenged([auth, credential] { return auth->signInWithCredential(credential, false); }));
  }
  const QFuture<void> linked = continueOn(
      loop(), challenged([auth, credential] { return auth->signInWithCredential(credential, true); }),
      [auth, credential, prompt = prompt_](const QFuture<void>& ended) -> QFuture<void> {
        const std::exception_ptr failure = failureOf(ended);
        if (!failure) return ended;
        try {
          std::rethrow_exception(failure);
        } catch (const IdentityProviderError& error) {
          if (error.code() != QStringLiteral("credential-already-in-use")) return ended;
        } catch (...) {
          return ended;
        }
        return answeringSecondFactor([auth, credential] { return auth->signInWithCredential(credential, false); },
                                     prompt);
      });
  return asProvider(linked);
}

QFuture<void> RestAuthActions::reauthenticateWithPassword(const QString& password) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  return asProvider(challenged([auth, password] { return auth->reauthenticateWithPassword(password); }));
}

QFuture<void> RestAuthActions::reauthenticateWithCredential(const AuthCredential& credential) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  return asProvider(challenged([auth, credential] { return auth->reauthenticateWithCredential(credential); }));
}

QFuture<void> RestAuthActions::changePassword(const QString& currentPassword, const QString& newPassword) {
  const std::shared_ptr<RestAuthService> auth = auth_;
  const QFuture<void> reauthenticated =
      challenged([auth, currentPassword] { return auth->reauthenticateWithPassword(currentPassword); });
  return asProvider(thenOn(loop(), reauthenticated, [auth, newPassword] { return auth->updatePassword(newPassword); }));
}

QFuture<void> RestAuthActions::resetPassword(const QString& email) {
  return asProvider(auth_->sendPasswordResetMail(email));
}

QFuture<void> RestAuthActions::sendEmailVerification() {
  const AuthSession session = auth_->current();
  if (!session.signedIn() || session.emailVerified) return QtFuture::makeReadyFuture();
  return asProvider(auth_->sendVerificationMail());
}

QFuture<bool> RestAuthActions::checkEmailVerified() {
  if (!auth_->current().signedIn()) return QtFuture::makeReadyFuture(false);
  return asProvider(thenOn(loop(), auth_->reload(), [](const AuthSession& session) { return session.emailVerified; }));
}

QFuture<void> RestAuthActions::checkSessionFreshForDeletion() {
  if (!auth_->current().signedIn()) return noUser();
  // Only an old sign-in matters here; the deletion meets every other refusal.
  const QFuture<void> reloaded = continueOn(loop(), auth_->reload(), [](const QFuture<AuthSession>& ended) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return QtFuture::makeReadyFuture();
    try {
      std::rethrow_exception(failure);
    } catch (const IdentityProviderError& error) {
      if (error.code() == QStringLiteral("requires-recent-login")) return QtFuture::makeExceptionalFuture(failure);
      return QtFuture::makeReadyFuture();
    } catch (...) {
      return QtFuture::makeExceptionalFuture(failure);
    }
  });
  return asProvider(reloaded);
}

QFuture<void> RestAuthActions::deleteCurrentAccount() {
  if (!auth_->current().signedIn()) return noUser();
  const std::shared_ptr<RestAuthService> auth = auth_;
  return asProvider(marked([auth] { return auth->deleteAccount(); }));
}

// Local: the tokens are forgotten and the kept sign-in deleted.
QFuture<void> RestAuthActions::signOut() {
  const std::shared_ptr<RestAuthService> auth = auth_;
  return marked([auth] { return auth->signOut(); });
}

QFuture<RecentSignInMethod> RestAuthActions::recentSignInMethod() {
  if (!auth_->current().signedIn()) {
    return QtFuture::makeExceptionalFuture<RecentSignInMethod>(std::make_exception_ptr(AuthActionFailure::noUser()));
  }
  if (auth_->anonymous()) return QtFuture::makeReadyFuture(RecentSignInMethod::none);
  const QStringList providers = auth_->current().providerIds;
  // A token that cannot be read counts as no sign-in provider.
  const QFuture<std::optional<QString>> provider =
      recoverOn(loop(), auth_->signInProvider(), [] { return std::optional<QString>(); });
  return thenOn(loop(), provider,
                [providers](const std::optional<QString>& used) { return recentSignInMethodOf(providers, used); });
}

QFuture<void> RestAuthActions::refreshIdToken() {
  return asProvider(thenOn(loop(), auth_->forceFreshIdToken(), [](const std::optional<QString>&) {}));
}

std::optional<QString> RestAuthActions::currentEmail() const { return auth_->current().email; }

bool RestAuthActions::signedIn() const { return auth_->current().signedIn(); }

QFuture<TotpSecret> RestAuthActions::generateTotpSecret() { return asProvider(auth_->startTotpEnrollment()); }

QFuture<void> RestAuthActions::enrollTotp(const std::shared_ptr<const SecretBytes>& handle, const QString& code,
                                          const QString& displayName) {
  return asProvider(auth_->finishTotpEnrollment(handle, code, displayName));
}

QFuture<QList<IdentityFactor>> RestAuthActions::enrolledFactors() { return asProvider(auth_->enrolledFactors()); }

QFuture<void> RestAuthActions::unenroll(const QString& enrollmentId) {
  return asProvider(auth_->withdrawFactor(enrollmentId));
}

}  // namespace pv
