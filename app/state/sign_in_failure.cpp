#include "app/state/sign_in_failure.h"

#include <QHash>

#include <stdexcept>

#include "core/resilience.h"

namespace pv {
namespace {

bool isProgrammingError(const std::exception& failure) {
  return dynamic_cast<const std::logic_error*>(&failure) != nullptr ||
         dynamic_cast<const ArgumentError*>(&failure) != nullptr ||
         dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
}

}  // namespace

QString signInFailureReasonName(SignInFailureReason reason) {
  switch (reason) {
    case SignInFailureReason::invalidCredentials: return QStringLiteral("invalidCredentials");
    case SignInFailureReason::emailAlreadyInUse: return QStringLiteral("emailAlreadyInUse");
    case SignInFailureReason::weakPassword: return QStringLiteral("weakPassword");
    case SignInFailureReason::passwordPolicy: return QStringLiteral("passwordPolicy");
    case SignInFailureReason::tooManyAttempts: return QStringLiteral("tooManyAttempts");
    case SignInFailureReason::secondFactorWrongCode: return QStringLiteral("secondFactorWrongCode");
    case SignInFailureReason::secondFactorExpired: return QStringLiteral("secondFactorExpired");
    case SignInFailureReason::secondFactorCancelled: return QStringLiteral("secondFactorCancelled");
    case SignInFailureReason::accountExistsWithDifferentCredential:
      return QStringLiteral("accountExistsWithDifferentCredential");
    case SignInFailureReason::differentAccount: return QStringLiteral("differentAccount");
    case SignInFailureReason::network: return QStringLiteral("network");
    case SignInFailureReason::unknown: return QStringLiteral("unknown");
  }
  return QStringLiteral("unknown");
}

SignInFailureReason signInFailureReasonOf(const QString& code) {
  using R = SignInFailureReason;
  static const QHash<QString, SignInFailureReason> reasons = {
      {QStringLiteral("user-not-found"), R::invalidCredentials},
      {QStringLiteral("wrong-password"), R::invalidCredentials},
      {QStringLiteral("invalid-credential"), R::invalidCredentials},
      {QStringLiteral("invalid-email"), R::invalidCredentials},
      {QStringLiteral("email-already-in-use"), R::emailAlreadyInUse},
      {QStringLiteral("weak-password"), R::weakPassword},
      {QStringLiteral("password-does-not-meet-requirements"), R::passwordPolicy},
      {QStringLiteral("too-many-requests"), R::tooManyAttempts},
      {QStringLiteral("invalid-verification-code"), R::secondFactorWrongCode},
      {QStringLiteral("invalid-multi-factor-session"), R::secondFactorExpired},
      {QStringLiteral("account-exists-with-different-credential"), R::accountExistsWithDifferentCredential},
      {QStringLiteral("user-mismatch"), R::differentAccount},
      {QStringLiteral("network-request-failed"), R::network},
  };
  return reasons.value(code, R::unknown);
}

SignInActionException::SignInActionException(SignInFailureReason reason, QString code)
    : Error(QStringLiteral("SignInActionException(%1, %2)").arg(signInFailureReasonName(reason), code).toStdString()),
      reason_(reason), code_(std::move(code)) {}

QString secondFactorFailureName(SecondFactorFailure failure) {
  switch (failure) {
    case SecondFactorFailure::cancelled: return QStringLiteral("cancelled");
    case SecondFactorFailure::expired: return QStringLiteral("expired");
    case SecondFactorFailure::tooManyAttempts: return QStringLiteral("tooManyAttempts");
  }
  return QStringLiteral("cancelled");
}

SecondFactorException::SecondFactorException(SecondFactorFailure failure)
    : Error("SecondFactorException(" + secondFactorFailureName(failure).toStdString() + ")"), failure_(failure) {}

SignInActionException secondFactorSignInFailure(const SecondFactorException& failure) {
  SignInFailureReason reason = SignInFailureReason::secondFactorCancelled;
  switch (failure.failure()) {
    case SecondFactorFailure::cancelled: reason = SignInFailureReason::secondFactorCancelled; break;
    case SecondFactorFailure::expired: reason = SignInFailureReason::secondFactorExpired; break;
    case SecondFactorFailure::tooManyAttempts: reason = SignInFailureReason::tooManyAttempts; break;
  }
  return {reason, secondFactorFailureName(failure.failure())};
}

SignInActionException nativeSignInFailure(const IdentityProviderError& error) {
  return {signInFailureReasonOf(error.code()), error.code()};
}

std::exception_ptr guardedSignInFailure(SignInGuard guard, const std::exception_ptr& failure) {
  if (!failure) return failure;
  try {
    std::rethrow_exception(failure);
  } catch (const SignInActionException&) {
    return failure;
  } catch (const ProviderFlowCancelled&) {
    return failure;
  } catch (const SecondFactorException& error) {
    return std::make_exception_ptr(secondFactorSignInFailure(error));
  } catch (const IdentityProviderError& error) {
    return std::make_exception_ptr(nativeSignInFailure(error));
  } catch (const std::exception& error) {
    if (guard == SignInGuard::fullProvider || isProgrammingError(error)) return failure;
    return std::make_exception_ptr(SignInActionException(SignInFailureReason::unknown, errorTypeName(error)));
  } catch (...) {
    return failure;
  }
}

}  // namespace pv
