#include "market/internal/market_request.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <optional>

#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "core/resilience.h"
#include "market/market_data_client.h"
#include "market/quote.h"
#include "network/http_exchange.h"

namespace pv::market {

QUrl serviceUrl(const QString& base, const QString& encodedPath, const Query& query) {
  QByteArray text = base.toUtf8() + encodedPath.toUtf8();
  char separator = '?';
  for (const auto& [name, value] : query) {
    text += separator + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    separator = '&';
  }
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QFuture<Json> getJson(QNetworkAccessManager& network, const QUrl& url, const Headers& headers,
                      std::chrono::milliseconds timeout) {
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  return thenOn(&network, sendHttp(network, request, QByteArrayLiteral("GET"), {}, kMarketAnswerLimit),
                [](const HttpResponse& response) {
                  if (response.statusCode != 200) throw HttpStatusException(response.statusCode);
                  return parseAnswer(response.body);
                });
}

template <class T>
QFuture<T> getWithRetry(MarketDataClient& client, QUrl url, Headers headers, std::function<T(const Json&)> read) {
  QNetworkAccessManager* const network = &client.network();
  const std::chrono::milliseconds timeout = client.timeout();
  return retry(
      client.clock(),
      [network, url = std::move(url), headers = std::move(headers), timeout, read = std::move(read)] {
        return thenOn(network, getJson(*network, url, headers, timeout), read);
      },
      client.policy());
}

template QFuture<std::optional<Quote>> getWithRetry(MarketDataClient&, QUrl, Headers,
                                                    std::function<std::optional<Quote>(const Json&)>);
template QFuture<std::optional<Json>> getWithRetry(MarketDataClient&, QUrl, Headers,
                                                   std::function<std::optional<Json>(const Json&)>);

}  // namespace pv::market
