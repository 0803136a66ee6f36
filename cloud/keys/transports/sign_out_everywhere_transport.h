// Ending every sign-in of the user: a POST of "{}" to the maker's cloud
// function "SignOutEverywhere" with the signed-in user's ID token as bearer
// token, each attempt bounded by 30 s, one more attempt with a fresh token
// after a 401. The function revokes every sign-in of the token's user; 200
// is success and 429 its daily limit. The token never reaches a log or an
// error text. Futures finish on the UI thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "cloud/store/firestore_access.h"
#include "core/error.h"
#include "network/retry_on_unauthorized.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

// Why the call did not end every sign-in. Its text is
// "SignOutEverywhereFailed: " + message.
class SignOutEverywhereFailed : public Error {
 public:
  SignOutEverywhereFailed(QString message, std::optional<int> statusCode, bool rateLimited);

  [[nodiscard]] const QString& message() const noexcept { return message_; }
  [[nodiscard]] std::optional<int> statusCode() const noexcept { return statusCode_; }
  [[nodiscard]] bool rateLimited() const noexcept { return rateLimited_; }

  friend bool operator==(const SignOutEverywhereFailed& a, const SignOutEverywhereFailed& b) {
    return a.message_ == b.message_ && a.statusCode_ == b.statusCode_ && a.rateLimited_ == b.rateLimited_;
  }

 private:
  QString message_;
  std::optional<int> statusCode_;
  bool rateLimited_ = false;
};

class SignOutEverywhereTransport {
 public:
  virtual ~SignOutEverywhereTransport() = default;
  // Completes, or fails with SignOutEverywhereFailed.
  [[nodiscard]] virtual QFuture<void> signOutEverywhere() const = 0;
};

// The functions' base address is https, or http on 127.0.0.1 where
// `allowLoopbackHttp` (the fakes).
struct CloudFunctionSignOutEverywhereSetup {
  IdTokenGetter idToken;
  CredentialRefresh refreshedIdToken;
  std::shared_ptr<QNetworkAccessManager> network;  // a new one when none
  QUrl functionsBase;
  bool allowLoopbackHttp = false;
  std::shared_ptr<Clock> clock;  // for the 30 s limit; the system clock when none
};

class CloudFunctionSignOutEverywhereTransport final : public SignOutEverywhereTransport {
 public:
  static constexpr std::chrono::seconds kCallLimit{30};
  static constexpr const char* kFunction = "SignOutEverywhere";

  // Throws ArgumentError ("functionsBase") for a base address it refuses.
  explicit CloudFunctionSignOutEverywhereTransport(CloudFunctionSignOutEverywhereSetup setup);

  // Without an ID token: "no ID token is available (this device is not
  // signed in)", before any request. A send that fails (a time-out
  // included): "the request did not complete: <error type>". 429: "too many
  // calls today", rate-limited; any other status but 200: "HTTP <status>".
  [[nodiscard]] QFuture<void> signOutEverywhere() const override;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

// Over this build's functions address (PV_CLOUD_FUNCTIONS_BASE). Throws
// ArgumentError when the build has no usable one.
[[nodiscard]] std::shared_ptr<SignOutEverywhereTransport> signOutEverywhereTransportFor(
    IdTokenGetter idToken, CredentialRefresh refreshedIdToken, std::shared_ptr<QNetworkAccessManager> network,
    std::shared_ptr<Clock> clock = nullptr);

}  // namespace pv
