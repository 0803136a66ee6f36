// The HTTP client of the market-data requests: the network manager, the
// clock and retry policy of the retries, the per-request time-out and the
// services' base addresses. The addresses are the build's HTTPS constants;
// only tests give others (their loopback fakes), never a user setting.
// Used from the UI thread. The manager may live on another thread (the
// network thread): the continuations that name it run there.
#pragma once

#include <QString>

#include <chrono>

#include "core/resilience.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

struct MarketEndpoints {
  QString yahooChart;
  QString yahooSearch;
  QString finnhub;
  QString alphaVantage;
  QString twelveData;
  QString fmp;
  QString alpaca;
  QString polygon;
  QString eodhd;
  QString tiingo;
  QString marketstack;
  // The reference-rate service of the exchange-rate fallback.
  QString referenceRates;

  // The services' public HTTPS addresses.
  [[nodiscard]] static MarketEndpoints builtIn();
  // Every service at one address: a test's loopback fake.
  [[nodiscard]] static MarketEndpoints allAt(const QString& origin);
};

inline constexpr std::chrono::milliseconds kMarketRequestTimeout{10'000};
// A longer answer is read as malformed.
inline constexpr qint64 kMarketAnswerLimit = 1024 * 1024;

class MarketDataClient {
 public:
  // `network` and `clock` must outlive the client and every request it made.
  MarketDataClient(QNetworkAccessManager& network, Clock& clock, MarketEndpoints endpoints = MarketEndpoints::builtIn(),
                   RetryPolicy policy = RetryPolicy(), std::chrono::milliseconds timeout = kMarketRequestTimeout)
      : network_(network), clock_(clock), endpoints_(std::move(endpoints)), policy_(policy), timeout_(timeout) {}

  [[nodiscard]] QNetworkAccessManager& network() const noexcept { return network_; }
  [[nodiscard]] Clock& clock() const noexcept { return clock_; }
  [[nodiscard]] const MarketEndpoints& endpoints() const noexcept { return endpoints_; }
  [[nodiscard]] const RetryPolicy& policy() const noexcept { return policy_; }
  [[nodiscard]] std::chrono::milliseconds timeout() const noexcept { return timeout_; }

 private:
  QNetworkAccessManager& network_;
  Clock& clock_;
  MarketEndpoints endpoints_;
  RetryPolicy policy_;
  std::chrono::milliseconds timeout_;
};

}  // namespace pv
