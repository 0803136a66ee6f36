#include "ui/cloud/account/sign_in_messages.h"

#include "ui/cloud/account/desktop_google_flow.h"

namespace pv {
namespace {

using Reason = SignInFailureReason;

QString text(const char* words) { return QString::fromUtf8(words); }

// The lines both sign-ins share.
std::optional<QString> sharedLine(Reason reason) {
  switch (reason) {
    case Reason::tooManyAttempts: return text("Too many tries. Wait a few minutes, then try again.");
    case Reason::network: return text(kNetworkMessage);
    case Reason::secondFactorWrongCode:
      return text("That code didn't work. Enter the code your app shows now; it changes every 30 seconds.");
    case Reason::secondFactorExpired: return text("That took too long. Sign in again.");
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<QString> credentialsFailureMessage(Reason reason) {
  if (reason == Reason::secondFactorCancelled) return std::nullopt;
  if (std::optional<QString> shared = sharedLine(reason)) return shared;
  switch (reason) {
    case Reason::invalidCredentials: return text("Incorrect email or password.");
    case Reason::emailAlreadyInUse: return text("An account already exists for that email \u2014 try signing in instead.");
    case Reason::weakPassword:
    case Reason::passwordPolicy: return text(kPasswordRuleMessage);
    default: return text(kSomethingWentWrongMessage);
  }
}

std::optional<QString> browserFailureMessage(Reason reason, const std::optional<QString>& emailClaim) {
  if (reason == Reason::secondFactorCancelled) return std::nullopt;
  if (std::optional<QString> shared = sharedLine(reason)) return shared;
  if (reason == Reason::accountExistsWithDifferentCredential) return googleAccountExistsLine(emailClaim);
  return text(kGoogleFailedMessage);
}

QString basicsFailureLine(Reason reason) {
  switch (reason) {
    case Reason::passwordPolicy:
    case Reason::weakPassword: return text(kPasswordRuleMessage);
    default: return sharedLine(reason).value_or(text(kSomethingWentWrongMessage));
  }
}

QString confirmEmailBodySpan(const QString& email) {
  return QStringLiteral("We sent a link to ") + email.toHtmlEscaped() +
         QStringLiteral(". Open it, then come back here and choose <b>I've confirmed</b>. Check your spam folder if "
                        "it isn't there.");
}

}  // namespace pv
