// The failures of the sign-in actions: the identity provider's refusals by
// their code, the second factor's, the plain ones of the low-level actions,
// and the one exception the screens catch, with the one table from codes to
// reasons. No text here ever holds a password, a token or a reply's body.
#pragma once

#include <QString>

#include <exception>

#include "core/error.h"

namespace pv {

enum class SignInFailureReason {
  invalidCredentials,
  emailAlreadyInUse,
  weakPassword,
  passwordPolicy,
  tooManyAttempts,
  secondFactorWrongCode,
  secondFactorExpired,
  secondFactorCancelled,
  accountExistsWithDifferentCredential,
  differentAccount,
  network,
  unknown,
};

[[nodiscard]] QString signInFailureReasonName(SignInFailureReason reason);

// The reason of an identity provider's error code (exact comparison); any
// code not in the table gives unknown.
[[nodiscard]] SignInFailureReason signInFailureReasonOf(const QString& code);

// The failure the screens catch. `code` is the provider's code, a second
// factor failure's name, "unsupported", or the class name of an unexpected
// failure. Text: "SignInActionException(reason, code)".
class SignInActionException : public Error {
 public:
  SignInActionException(SignInFailureReason reason, QString code);
  [[nodiscard]] SignInFailureReason reason() const noexcept { return reason_; }
  [[nodiscard]] const QString& code() const noexcept { return code_; }

 private:
  SignInFailureReason reason_;
  QString code_;
};

// A refusal of the identity provider, by its code ("wrong-password", ...).
// Its text names the code, never the reply.
class IdentityProviderError : public Error {
 public:
  explicit IdentityProviderError(QString code, const std::string& text)
      : Error(text), code_(std::move(code)) {}
  [[nodiscard]] const QString& code() const noexcept { return code_; }

 private:
  QString code_;
};

// The plain failures of the low-level actions.
class AuthActionFailure : public Error {
 public:
  using Error::Error;
  static AuthActionFailure noUser() { return AuthActionFailure("No user signed in"); }
  static AuthActionFailure noEmail() { return AuthActionFailure("User has no email"); }
};

// The user gave up a provider flow (the browser sign-in); never reported.
class ProviderFlowCancelled : public Error {
 public:
  ProviderFlowCancelled() : Error("ProviderFlowCancelled()") {}
};

enum class SecondFactorFailure { cancelled, expired, tooManyAttempts };

[[nodiscard]] QString secondFactorFailureName(SecondFactorFailure failure);

// A second-factor challenge that did not sign in.
// Text: "SecondFactorException(name)".
class SecondFactorException : public Error {
 public:
  explicit SecondFactorException(SecondFactorFailure failure);
  [[nodiscard]] SecondFactorFailure failure() const noexcept { return failure_; }

 private:
  SecondFactorFailure failure_;
};

[[nodiscard]] SignInActionException secondFactorSignInFailure(const SecondFactorException& failure);
[[nodiscard]] SignInActionException nativeSignInFailure(const IdentityProviderError& error);

// What the guards of the sign-in actions make of a failure. Both turn second
// factor and provider failures into SignInActionException and pass that,
// ProviderFlowCancelled and programming errors on; the basics guard also
// turns any other failure into (unknown, its class name), where the
// full-provider guard passes it on.
enum class SignInGuard { fullProvider, basics };
[[nodiscard]] std::exception_ptr guardedSignInFailure(SignInGuard guard, const std::exception_ptr& failure);

}  // namespace pv
