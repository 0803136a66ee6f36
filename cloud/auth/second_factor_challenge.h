// The second-factor challenge inside a sign-in: the provider's demand for a
// code, and the wrapper that answers it through the code prompt so that the
// challenged call completes as if nothing had happened. UI thread only.
#pragma once

#include <QFuture>
#include <QList>

#include <functional>
#include <optional>

#include "app/state/sign_in_services.h"
#include "cloud/auth/identity_answers.h"

namespace pv {

inline constexpr const char* kSecondFactorRequiredCode = "multi-factor-auth-required";

// A sign-in that the provider holds until a factor's code is given: the
// account's factors and the call that finishes the sign-in with one of them.
// Its text names the code only, never the pending credential.
class SecondFactorRequired : public IdentityServiceError {
 public:
  using Resolve = std::function<QFuture<void>(const QString& enrollmentId, const QString& code)>;
  SecondFactorRequired(QList<IdentityFactor> factors, Resolve resolve)
      : IdentityServiceError(QString::fromLatin1(kSecondFactorRequiredCode), 200), factors_(std::move(factors)),
        resolve_(std::move(resolve)) {}
  [[nodiscard]] const QList<IdentityFactor>& factors() const noexcept { return factors_; }
  [[nodiscard]] QFuture<void> resolve(const QString& enrollmentId, const QString& code) const {
    return resolve_(enrollmentId, code);
  }

 private:
  QList<IdentityFactor> factors_;
  Resolve resolve_;
};

// The factors as the user sees them; phone-number factors only when asked.
[[nodiscard]] QList<SecondFactorHint> secondFactorHints(const QList<IdentityFactor>& factors, bool withPhones);

// What the prompt hears of a code the provider refused; none when the
// failure is not about the code and passes on as it is.
[[nodiscard]] std::optional<SecondFactorResult> secondFactorCodeResult(const IdentityProviderError& error);

// Runs one provider call; a SecondFactorRequired with factors other than
// phone numbers is answered through `prompt` (an empty prompt closes at
// once), and the call then ends as the challenge does. Without such a
// factor the challenge itself is the failure.
[[nodiscard]] QFuture<void> answeringSecondFactor(const std::function<QFuture<void>()>& call,
                                                  const SecondFactorPrompt& prompt);

}  // namespace pv
