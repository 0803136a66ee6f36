// An authorised request that gets one more try with a fresh credential
// after a 401 answer. Its futures finish on the application's thread, from
// its event loop.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.h"
#include "network/http_exchange.h"

namespace pv {

class Clock;

// The fresh credential did not come in time.
class CredentialRefreshTimeout : public Error {
 public:
  CredentialRefreshTimeout() : Error("the credential refresh took longer than 30 s") {}
};

inline constexpr std::chrono::seconds kCredentialRefreshLimit{30};

using CredentialRefresh = std::function<QFuture<std::optional<QString>>()>;
using CredentialedSend = std::function<QFuture<HttpResponse>(const QString& credential)>;

// Sends with `credential`; on 401 waits at most 30 s (on `clock`) for
// `refresh` and sends once more with what it gives. A refresh that fails or
// gives nothing or an empty text gives the first answer; one that takes too
// long fails with CredentialRefreshTimeout. Failures of either send pass on.
// UI thread.
[[nodiscard]] QFuture<HttpResponse> sendRetryingOnUnauthorized(CredentialRefresh refresh, CredentialedSend send,
                                                               const QString& credential,
                                                               std::shared_ptr<Clock> clock);

}  // namespace pv
