// The second-factor actions of the two-step page over the identity
// provider's calls: enrolment of an authenticator app with its setup key and
// QR address, the listing and removal of factors, and the password
// confirmation before such changes. UI thread only.
#pragma once

#include <QFuture>
#include <QList>

#include <exception>
#include <memory>
#include <optional>

#include "app/state/sign_in_services.h"
#include "cloud/auth/identity_answers.h"

namespace pv {

class Clock;

inline constexpr const char* kTotpIssuer = "Pennyvane";

// The identity provider's second-factor calls for the signed-in user,
// failing with its errors (IdentityProviderError) or its platform's.
class SecondFactorCalls {
 public:
  virtual ~SecondFactorCalls();
  [[nodiscard]] virtual bool signedIn() const = 0;
  [[nodiscard]] virtual std::optional<QString> currentEmail() const = 0;
  // An enrolment session and a new TOTP secret for it.
  [[nodiscard]] virtual QFuture<TotpSecret> generateTotpSecret() = 0;
  // Enrols the secret's factor given one of its codes.
  [[nodiscard]] virtual QFuture<void> enrollTotp(const std::shared_ptr<const SecretBytes>& handle, const QString& code,
                                                 const QString& displayName) = 0;
  [[nodiscard]] virtual QFuture<QList<IdentityFactor>> enrolledFactors() = 0;
  [[nodiscard]] virtual QFuture<void> unenroll(const QString& enrollmentId) = 0;
};

// A coded failure of a native identity client ("generate-secret-failed").
class PlatformCallError : public Error {
 public:
  PlatformCallError(QString code, const std::optional<QString>& message)
      : Error("platform call failed: " + code.toStdString()), code_(std::move(code)), message_(message) {}
  [[nodiscard]] const QString& code() const noexcept { return code_; }
  [[nodiscard]] const std::optional<QString>& message() const noexcept { return message_; }

 private:
  QString code_;
  std::optional<QString> message_;
};

// The enrolment failure of a provider code (exact comparison); unknown for
// any code not in the table.
[[nodiscard]] SecondFactorEnrollmentFailure failureForFirebaseCode(const QString& code);
// What the enrolment guard makes of a failure: provider errors become
// SecondFactorEnrollmentException, as does a refused secret for too many
// factors; everything else passes on as it is.
[[nodiscard]] std::exception_ptr guardedEnrollmentFailure(const std::exception_ptr& failure);
// The key in groups of four from the start, joined by single spaces.
[[nodiscard]] SecretBytes groupedSetupKey(QByteArrayView key);

class FirebaseSecondFactorActions final : public SecondFactorActions {
 public:
  // `auth` confirms the password; `calls` are the same provider's
  // second-factor calls; `clock` tells an enrolment past its deadline.
  FirebaseSecondFactorActions(std::shared_ptr<FirebaseAuthActions> auth, std::shared_ptr<SecondFactorCalls> calls,
                              std::shared_ptr<Clock> clock);

  [[nodiscard]] QFuture<std::shared_ptr<EnrollmentSecret>> startEnrollment() override;
  [[nodiscard]] QFuture<void> finishEnrollment(std::shared_ptr<EnrollmentSecret> secret, const QString& code,
                                               const QString& displayName) override;
  [[nodiscard]] QFuture<QList<SecondFactorHint>> listFactors() override;
  [[nodiscard]] QFuture<void> removeFactor(const QString& uid) override;
  [[nodiscard]] QFuture<void> confirmPassword(const QString& password) override;

 private:
  std::shared_ptr<FirebaseAuthActions> auth_;
  std::shared_ptr<SecondFactorCalls> calls_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace pv
