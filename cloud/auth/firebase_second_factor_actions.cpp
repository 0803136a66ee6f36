#include "cloud/auth/firebase_second_factor_actions.h"

#include <QCoreApplication>
#include <QHash>

#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QObject* loop() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> enrollmentFailure(SecondFactorEnrollmentFailure failure, const char* code) {
  return QtFuture::makeExceptionalFuture<T>(
      std::make_exception_ptr(SecondFactorEnrollmentException(failure, QString::fromLatin1(code))));
}

// The operation inside the enrolment guard; a throw of the call itself
// counts as its failure.
template <class T, class Op>
QFuture<T> enrollmentGuarded(Op op) {
  QFuture<T> started;
  try {
    started = op();
  } catch (...) {
    started = QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
  return continueOn(loop(), started, [](const QFuture<T>& ended) -> QFuture<T> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      return QtFuture::makeExceptionalFuture<T>(guardedEnrollmentFailure(failure));
    }
    return ended;
  });
}

bool hasNonBlank(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

}  // namespace

SecondFactorCalls::~SecondFactorCalls() = default;

SecondFactorEnrollmentFailure failureForFirebaseCode(const QString& code) {
  using F = SecondFactorEnrollmentFailure;
  static const QHash<QString, SecondFactorEnrollmentFailure> failures = {
      {QStringLiteral("unverified-email"), F::unverifiedEmail},
      {QStringLiteral("invalid-multi-factor-session"), F::sessionExpired},
      {QStringLiteral("second-factor-session-expired"), F::sessionExpired},
      {QStringLiteral("requires-recent-login"), F::recentLoginRequired},
      {QStringLiteral("invalid-verification-code"), F::wrongCode},
      {QStringLiteral("second-factor-already-in-use"), F::alreadyEnrolled},
      {QStringLiteral("maximum-second-factor-count-exceeded"), F::limitExceeded},
      {QStringLiteral("unsupported-first-factor"), F::unsupportedFirstFactor},
      {QStringLiteral("multi-factor-info-not-found"), F::notFound},
      {QStringLiteral("too-many-requests"), F::tooManyAttempts},
      {QStringLiteral("network-request-failed"), F::network},
  };
  return failures.value(code, F::unknown);
}

std::exception_ptr guardedEnrollmentFailure(const std::exception_ptr& failure) {
  if (!failure) return failure;
  try {
    std::rethrow_exception(failure);
  } catch (const SecondFactorEnrollmentException&) {
    return failure;
  } catch (const IdentityProviderError& error) {
    return std::make_exception_ptr(SecondFactorEnrollmentException(failureForFirebaseCode(error.code()), error.code()));
  } catch (const PlatformCallError& error) {
    if (error.code() == QStringLiteral("generate-secret-failed") &&
        error.message().value_or(QString()).contains(QStringLiteral("Too many TOTP based second factors"))) {
      return std::make_exception_ptr(
          SecondFactorEnrollmentException(SecondFactorEnrollmentFailure::alreadyEnrolled, error.code()));
    }
    return failure;
  } catch (...) {
    return failure;
  }
}

SecretBytes groupedSetupKey(QByteArrayView key) {
  const qsizetype size = key.size();
  if (size == 0) return {};
  SecretBytes grouped(static_cast<std::size_t>(size + (size - 1) / 4));
  char* out = reinterpret_cast<char*>(grouped.data());
  for (qsizetype i = 0; i < size; ++i) {
    if (i > 0 && i % 4 == 0) *out++ = ' ';
    *out++ = key[i];
  }
  return grouped;
}

FirebaseSecondFactorActions::FirebaseSecondFactorActions(std::shared_ptr<FirebaseAuthActions> auth,
                                                         std::shared_ptr<SecondFactorCalls> calls,
                                                         std::shared_ptr<Clock> clock)
    : auth_(std::move(auth)), calls_(std::move(calls)), clock_(std::move(clock)) {
  if (!auth_) throw ArgumentError("auth", "must be given");
  if (!calls_) throw ArgumentError("calls", "must be given");
  if (!clock_) throw ArgumentError("clock", "must be given");
}

QFuture<std::shared_ptr<EnrollmentSecret>> FirebaseSecondFactorActions::startEnrollment() {
  using Result = std::shared_ptr<EnrollmentSecret>;
  const std::shared_ptr<SecondFactorCalls> calls = calls_;
  return enrollmentGuarded<Result>([calls]() -> QFuture<Result> {
    if (!calls->signedIn()) return enrollmentFailure<Result>(SecondFactorEnrollmentFailure::unknown, "no-user");
    const std::optional<QString> email = calls->currentEmail();
    if (!email || email->isEmpty()) {
      return enrollmentFailure<Result>(SecondFactorEnrollmentFailure::unknown, "no-email");
    }
    return thenOn(loop(), calls->generateTotpSecret(), [email = *email](const TotpSecret& secret) {
      const SecretBytes url = totpProvisioningUrl(secret, email, QString::fromLatin1(kTotpIssuer));
      const SecretBytes setupKey = groupedSetupKey(secret.secretKey ? secret.secretKey->view() : QByteArrayView());
      const QByteArrayView handle = secret.session ? secret.session->view() : QByteArrayView();
      return std::make_shared<EnrollmentSecret>(setupKey.view(), url.view(), handle, secret.deadline);
    });
  });
}

QFuture<void> FirebaseSecondFactorActions::finishEnrollment(std::shared_ptr<EnrollmentSecret> secret,
                                                            const QString& code, const QString& displayName) {
  if (!secret) throw ArgumentError("secret", "must be given");
  const std::shared_ptr<const SecretBytes> handle = secret->takeHandle();
  const bool pastDeadline = secret->deadline() && !(clock_->now() < *secret->deadline());
  if (!handle || pastDeadline) {
    secret->clear();
    return enrollmentFailure<void>(SecondFactorEnrollmentFailure::sessionExpired, "enrollment-expired");
  }
  const std::shared_ptr<SecondFactorCalls> calls = calls_;
  const QFuture<void> enrolled = enrollmentGuarded<void>([calls, handle, code, displayName]() -> QFuture<void> {
    if (!calls->signedIn()) return enrollmentFailure<void>(SecondFactorEnrollmentFailure::unknown, "no-user");
    if (hasNonBlank(displayName)) return calls->enrollTotp(handle, code, displayName);
    // Unnamed: the first factor is the app, any later one a backup.
    return thenOn(loop(), calls->enrolledFactors(), [calls, handle, code](const QList<IdentityFactor>& factors) {
      return calls->enrollTotp(handle, code,
                               factors.isEmpty() ? QStringLiteral("Authenticator app")
                                                 : QStringLiteral("Backup authenticator"));
    });
  });
  return continueOn(loop(), enrolled, [secret](const QFuture<void>& ended) {
    bool wrongCode = false;
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const SecondFactorEnrollmentException& error) {
        wrongCode = error.failure() == SecondFactorEnrollmentFailure::wrongCode;
      } catch (...) {
      }
    }
    // A wrong code leaves the secret for a fresh one.
    if (!wrongCode) secret->clear();
    return ended;
  });
}

QFuture<QList<SecondFactorHint>> FirebaseSecondFactorActions::listFactors() {
  using Result = QList<SecondFactorHint>;
  const std::shared_ptr<SecondFactorCalls> calls = calls_;
  return enrollmentGuarded<Result>([calls]() -> QFuture<Result> {
    if (!calls->signedIn()) return enrollmentFailure<Result>(SecondFactorEnrollmentFailure::unknown, "no-user");
    return thenOn(loop(), calls->enrolledFactors(), [](const QList<IdentityFactor>& factors) {
      QList<SecondFactorHint> hints;
      for (const IdentityFactor& factor : factors) {
        hints << SecondFactorHint{factor.enrollmentId, factor.displayName, factor.enrolledAt};
      }
      return hints;
    });
  });
}

QFuture<void> FirebaseSecondFactorActions::removeFactor(const QString& uid) {
  const std::shared_ptr<SecondFactorCalls> calls = calls_;
  return enrollmentGuarded<void>([calls, uid]() -> QFuture<void> {
    if (!calls->signedIn()) return enrollmentFailure<void>(SecondFactorEnrollmentFailure::unknown, "no-user");
    return calls->unenroll(uid);
  });
}

QFuture<void> FirebaseSecondFactorActions::confirmPassword(const QString& password) {
  QFuture<void> reauthenticated;
  try {
    reauthenticated = auth_->reauthenticateWithPassword(password);
  } catch (...) {
    reauthenticated = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  // Second-factor and provider failures as the sign-in actions give them;
  // anything else as it is.
  return continueOn(loop(), reauthenticated, [](const QFuture<void>& ended) -> QFuture<void> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      return QtFuture::makeExceptionalFuture(guardedSignInFailure(SignInGuard::fullProvider, failure));
    }
    return ended;
  });
}

}  // namespace pv
