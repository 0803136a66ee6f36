// Signing in with Google in the system browser, as the sign-in screens use
// it: an attempt of the flow with the waiting dialog over the window, its
// tokens or the failure the screens understand. The account lines name
// the address read from the tokens. UI thread only; the future finishes
// there.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "app/state/sign_in_services.h"

class QWidget;

namespace pv {

// The tokens, or:
//   no loopback listener                SignInActionException(unknown, "google-listen")
//   cancelled, denied (the user's own   ProviderFlowCancelled, which the screens
//     refusal at Google)                  keep silent
//   network                             SignInActionException(network, "google-exchange")
//   exchange, timed out                 SignInActionException(unknown, "google-exchange:" error or kind)
// The waiting dialog opens over `context`'s window.
[[nodiscard]] QFuture<GoogleTokens> runDesktopGoogleFlow(QWidget* context, const std::shared_ptr<GoogleDesktopSignIn>& flow,
                                                         const std::optional<QString>& loginHint = std::nullopt);

// The failure of runDesktopGoogleFlow for a failure of its attempt.
[[nodiscard]] std::exception_ptr desktopGoogleFlowFailure(const std::exception_ptr& attemptFailure);

// "An Pennyvane account already uses " the address (or "your email
// address") ". Sign in the way you did before."
[[nodiscard]] QString googleAccountExistsLine(const std::optional<QString>& email);
// "That's a different Google account. Choose " the address (or "your own
// account") ", then try again."
[[nodiscard]] QString googleDifferentAccountLine(const std::optional<QString>& email);

}  // namespace pv
