// The cancellation of a request to support to turn two-step sign-in off,
// through the maker's account service: one POST with a freshly refreshed ID
// token as bearer credential. Every problem becomes an outcome; the token
// never reaches a log or an outcome. UI thread only; the futures finish
// there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

enum class TwoStepResetCancelOutcome { paused, none, tooLate, signInRequired, tooManyTries, network, failed };

inline constexpr std::chrono::seconds kTwoStepResetCancelTimeout{15};
inline constexpr const char* kTwoStepResetCancelPath = "/account/two-step-reset/cancel";
// An answer is a few bytes; one past this is no answer.
inline constexpr qint64 kMaxTwoStepResetCancelAnswerBytes = 64 * 1024;

// The build's account service and support site.
[[nodiscard]] QString twoStepResetAccountServiceUrl();
[[nodiscard]] QString twoStepResetSupportSiteUrl();

// The base URL's path less one trailing "/", then kTwoStepResetCancelPath.
[[nodiscard]] QUrl twoStepResetCancelEndpoint(const QUrl& base);
// The outcome of an answer that came.
[[nodiscard]] TwoStepResetCancelOutcome twoStepResetCancelOutcomeOf(int status, const QByteArray& body);

class TwoStepResetCancelClient {
 public:
  // The signed-in user's ID token; none or empty when nobody is signed in.
  using TokenSource = std::function<QFuture<std::optional<QString>>()>;

  // Without `network` the client makes its own at its first request.
  TwoStepResetCancelClient(QUrl baseUrl, TokenSource token, std::shared_ptr<Clock> clock,
                           std::shared_ptr<QNetworkAccessManager> network = nullptr);
  ~TwoStepResetCancelClient();

  // Never fails.
  [[nodiscard]] QFuture<TwoStepResetCancelOutcome> cancel();

 private:
  QUrl baseUrl_;
  TokenSource token_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<QNetworkAccessManager> network_;
};

// An HTTP client for the cancel client; none unless a caller puts one in.
extern const ComputedProvider<std::shared_ptr<QNetworkAccessManager>> twoStepResetCancelHttpClientProvider;
// Whether the application talks to a development back end on the loopback
// address, where cancelling is left to support: the build's setting, off
// unless a development build turns it on.
extern const ComputedProvider<bool> twoStepResetCancelIsDevLoopbackProvider;
// A client at the build's account service, with forceFreshIdToken of the
// installed sign-in service, on signInClockProvider's clock.
extern const ComputedProvider<std::shared_ptr<TwoStepResetCancelClient>> twoStepResetCancelClientProvider;

}  // namespace pv
