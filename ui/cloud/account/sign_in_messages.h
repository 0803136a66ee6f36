// The words the sign-in screens show for a failure reason, and the e-mail
// confirmation's body. Pure; any thread.
#pragma once

#include <QString>

#include <optional>

#include "app/state/sign_in_failure.h"

namespace pv {

inline constexpr const char* kPasswordRuleMessage =
    "Your password needs at least 8 characters, with an uppercase letter, a lowercase letter, a number and a "
    "symbol such as ! # - or _.";
inline constexpr const char* kNetworkMessage =
    "Could not reach the sign-in server \u2014 check your connection and try again.";
inline constexpr const char* kSomethingWentWrongMessage =
    "Something went wrong \u2014 it's not you. Try again in a moment.";
inline constexpr const char* kGoogleFailedMessage = "Couldn't sign in with Google. Try again.";
inline constexpr const char* kNotConfirmedYetMessage =
    "Your email isn't confirmed yet. Open the link in the email, then try again.";

// What the e-mail and password sign-in shows; none for a cancelled second
// factor.
[[nodiscard]] std::optional<QString> credentialsFailureMessage(SignInFailureReason reason);
// What the browser sign-in shows, naming the ID token's e-mail claim where
// an account exists already; none for a cancelled second factor.
[[nodiscard]] std::optional<QString> browserFailureMessage(SignInFailureReason reason,
                                                           const std::optional<QString>& emailClaim);
// The one line by which every account-basics operation reports a failure.
[[nodiscard]] QString basicsFailureLine(SignInFailureReason reason);

// "We sent a link to " the address ". Open it, then come back here and
// choose " "I've confirmed" in bold ". Check your spam folder if it isn't
// there." as rich text, the address escaped.
[[nodiscard]] QString confirmEmailBodySpan(const QString& email);

}  // namespace pv
