// The SimpleFIN bank feed over HTTP. Each call opens its own network
// manager on the calling thread and closes it when the call ends; nothing is
// kept between calls and nothing is written anywhere. Both futures finish on
// the calling thread, which runs an event loop (the UI thread).
//
// The claim is not retried as the fetch is: a setup token works once, so
// only failures that no request can have passed (host not found, TLS
// handshake, connection refused) are tried again, and a claim that ran out
// of time says that the token may be used up.
#pragma once

#include <chrono>
#include <exception>
#include <memory>

#include "core/resilience.h"
#include "import/feeds/bank_feed_provider.h"
#include "import/feeds/simplefin_answer.h"

namespace pv {

class Clock;

inline constexpr std::chrono::milliseconds kSimpleFinClaimTimeout{15'000};
inline constexpr std::chrono::milliseconds kSimpleFinFetchTimeout{20'000};
// Longer answers are read as malformed.
inline constexpr qint64 kSimpleFinClaimLimit = 16 * 1024;
inline constexpr qint64 kSimpleFinAnswerLimit = 32 * 1024 * 1024;

inline const QString kSimpleFinClaimTimedOut = QStringLiteral(
    "SimpleFIN took too long to answer. The setup token may have been used up: if connecting again fails, "
    "create a new token.");

struct SimpleFinOptions {
  std::chrono::milliseconds claimTimeout = kSimpleFinClaimTimeout;
  std::chrono::milliseconds fetchTimeout = kSimpleFinFetchTimeout;
  RetryPolicy policy{};
  // Tests only: their bridge is plain http on 127.0.0.1.
  SimpleFinTransport transport = SimpleFinTransport::httpsOnly;
};

// Whether a failed claim may be sent again: only when the request cannot
// have reached the bridge.
[[nodiscard]] bool claimMayBeRepeated(const std::exception_ptr& failure);

class SimpleFinProvider final : public BankFeedProvider {
 public:
  // `clock` times the retries and dates undated transactions.
  explicit SimpleFinProvider(std::shared_ptr<Clock> clock, SimpleFinOptions options = {})
      : clock_(std::move(clock)), options_(options) {}

  [[nodiscard]] QString id() const override { return QStringLiteral("simplefin"); }
  [[nodiscard]] QFuture<QString> claim(const QString& setupToken) const override;
  [[nodiscard]] QFuture<BankFeedFetchResult> fetchTransactions(const QString& accessUrl) const override;

 private:
  std::shared_ptr<Clock> clock_;
  SimpleFinOptions options_;
};

}  // namespace pv
