#include "cloud/auth/second_factor_challenge.h"

#include <QCoreApplication>

#include "core/future_watch.h"

namespace pv {

QList<SecondFactorHint> secondFactorHints(const QList<IdentityFactor>& factors, bool withPhones) {
  QList<SecondFactorHint> hints;
  for (const IdentityFactor& factor : factors) {
    if (factor.phone && !withPhones) continue;
    hints << SecondFactorHint{factor.enrollmentId, factor.displayName, factor.enrolledAt};
  }
  return hints;
}

std::optional<SecondFactorResult> secondFactorCodeResult(const IdentityProviderError& error) {
  using A = SecondFactorAnswer;
  const QString& code = error.code();
  if (code == QStringLiteral("invalid-verification-code")) return SecondFactorResult{A::wrongCode, false};
  if (code == QStringLiteral("invalid-multi-factor-session")) return SecondFactorResult{A::expired, false};
  if (code == QStringLiteral("too-many-requests")) return SecondFactorResult{A::tooManyAttempts, false};
  if (code == QStringLiteral("resolve-signin-failed")) {
    const QString message = QString::fromUtf8(error.what());
    if (message.startsWith(QStringLiteral("Assertion could not be created"))) return std::nullopt;
    const bool plainWrongCode = message.startsWith(
        QStringLiteral("The multifactor verification code used to create the auth credential is invalid"));
    return SecondFactorResult{A::wrongCode, !plainWrongCode};
  }
  return std::nullopt;
}

QFuture<void> answeringSecondFactor(const std::function<QFuture<void>()>& call, const SecondFactorPrompt& prompt) {
  QObject* const loop = QCoreApplication::instance();
  QFuture<void> first;
  try {
    first = call();
  } catch (...) {
    first = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  return continueOn(loop, first, [loop, prompt](const QFuture<void>& ended) -> QFuture<void> {
    const std::exception_ptr failure = failureOf(ended);
    if (!failure) return ended;
    std::optional<SecondFactorRequired> challenge;
    try {
      std::rethrow_exception(failure);
    } catch (const SecondFactorRequired& required) {
      challenge = required;
    } catch (...) {
      return ended;
    }
    const QList<SecondFactorHint> hints = secondFactorHints(challenge->factors(), false);
    if (hints.isEmpty()) return ended;
    SecondFactorSubmit answer = [loop, challenge = *challenge](const QString& factorUid, const QString& code) {
      return continueOn(loop, challenge.resolve(factorUid, code),
                        [](const QFuture<void>& resolved) -> QFuture<SecondFactorResult> {
                          const std::exception_ptr refused = failureOf(resolved);
                          if (!refused) return QtFuture::makeReadyFuture(SecondFactorResult{SecondFactorAnswer::signedIn, false});
                          try {
                            std::rethrow_exception(refused);
                          } catch (const IdentityProviderError& error) {
                            if (const std::optional<SecondFactorResult> result = secondFactorCodeResult(error)) {
                              return QtFuture::makeReadyFuture(*result);
                            }
                          } catch (...) {
                          }
                          return QtFuture::makeExceptionalFuture<SecondFactorResult>(refused);
                        });
    };
    return runSecondFactorPrompt(prompt, std::move(answer), hints);
  });
}

}  // namespace pv
