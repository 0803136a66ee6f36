// The browser sign-in as the screens see it: the flow, one attempt of it,
// its tokens and how an attempt fails. The flow itself lies in
// cloud/auth/desktop/.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

#include "core/error.h"

class QDebug;

namespace pv {

// The tokens of one browser sign-in attempt. They print as the type name
// only, so that they never reach a log.
struct DesktopGoogleTokens {
  QString idToken;  // never empty
  std::optional<QString> accessToken;
};
QDebug operator<<(QDebug debug, const DesktopGoogleTokens& tokens);

// How a browser sign-in attempt ended without tokens.
enum class GoogleSignInFailure { cancelled, denied, timedOut, network, exchange, listen };

[[nodiscard]] QString googleSignInFailureName(GoogleSignInFailure failure);

// `error` is the code exchange's own error code (a short snake_case word),
// or "unknown". Text: "GoogleSignInException(failure)" or
// "GoogleSignInException(failure, error)".
class GoogleSignInException : public Error {
 public:
  explicit GoogleSignInException(GoogleSignInFailure failure, std::optional<QString> error = std::nullopt);
  [[nodiscard]] GoogleSignInFailure failure() const noexcept { return failure_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }

 private:
  GoogleSignInFailure failure_;
  std::optional<QString> error_;
};

// One run of the browser sign-in: the browser is opening and the loopback
// listener waits for the redirect. UI thread only; its futures finish on
// the UI thread.
class GoogleSignInAttempt {
 public:
  virtual ~GoogleSignInAttempt();
  // Whether the browser took the authorisation address.
  [[nodiscard]] virtual QFuture<bool> opened() const = 0;
  // The tokens, or GoogleSignInException; finishes exactly once.
  [[nodiscard]] virtual QFuture<DesktopGoogleTokens> result() const = 0;
  // The address to copy into a browser by hand.
  [[nodiscard]] virtual QString authorizationUrl() const = 0;
  // Ends the attempt as cancelled, unless it ended already; the listener is
  // closed when the future finishes.
  virtual QFuture<void> cancel() = 0;
};

// Google sign-in through the system browser.
class GoogleDesktopSignIn {
 public:
  virtual ~GoogleDesktopSignIn();
  // A started attempt; throws GoogleSignInException(listen) when no loopback
  // listener could be started (nothing is opened then). UI thread.
  [[nodiscard]] virtual std::shared_ptr<GoogleSignInAttempt> begin(const std::optional<QString>& loginHint) = 0;
};

}  // namespace pv
