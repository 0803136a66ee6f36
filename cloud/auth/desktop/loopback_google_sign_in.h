// Google sign-in through the system browser, OAuth 2.0 for native
// applications: PKCE (S256) and a one-shot loopback listener on 127.0.0.1,
// with the maker's cloud function exchanging the code (the application
// holds no client secret). An attempt ends exactly once: with the tokens,
// or as cancelled, denied, timed out (300 s with nothing back), network or
// exchange. The time limits run on the given clock. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/google_desktop_sign_in.h"
#include "cloud/auth/desktop/google_authorization_url.h"

class QNetworkAccessManager;

namespace pv {

class Clock;
class SecureRandom;

inline constexpr std::chrono::seconds kAttemptTimeout{300};

struct GoogleDesktopFlowSettings {
  GoogleAuthorizationClient client;
  QUrl exchangeEndpoint;
};

// Opens the address in the browser; false (or a failure) when it could not.
using BrowserOpener = std::function<QFuture<bool>(const QString& url)>;

class LoopbackGoogleDesktopSignIn final : public GoogleDesktopSignIn {
 public:
  // Without `network` the flow makes its own; without `random`, libsodium's
  // secure source (throws Error when libsodium cannot start).
  LoopbackGoogleDesktopSignIn(GoogleDesktopFlowSettings settings, BrowserOpener openBrowser,
                              std::shared_ptr<Clock> clock, std::shared_ptr<QNetworkAccessManager> network = nullptr,
                              std::shared_ptr<const SecureRandom> random = nullptr);
  ~LoopbackGoogleDesktopSignIn() override;

  [[nodiscard]] std::shared_ptr<GoogleSignInAttempt> begin(const std::optional<QString>& loginHint) override;

 private:
  GoogleDesktopFlowSettings settings_;
  BrowserOpener openBrowser_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<QNetworkAccessManager> network_;
  std::shared_ptr<const SecureRandom> random_;
};

}  // namespace pv
