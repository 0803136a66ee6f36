// The request frame of the market-data services: the URL from a base
// address, an encoded path and the query in the order sent; one GET with the
// time-out and the answer limit; a quote attempt inside the shared retry.
// UI thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

#include "market/internal/market_json.h"

class QNetworkAccessManager;

namespace pv {
class MarketDataClient;
}

namespace pv::market {

using Query = std::vector<std::pair<QString, QString>>;
using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// `encodedPath` is already encoded (symbols through symbolPathSegment); the
// query's names and values are encoded here.
[[nodiscard]] QUrl serviceUrl(const QString& base, const QString& encodedPath, const Query& query);

// One GET. A status other than 200 fails with HttpStatusException; a body
// that is not JSON with MalformedAnswer; then `read` takes the body.
[[nodiscard]] QFuture<Json> getJson(QNetworkAccessManager& network, const QUrl& url, const Headers& headers,
                                    std::chrono::milliseconds timeout);

// getJson and `read` inside the shared retry of the client.
template <class T>
[[nodiscard]] QFuture<T> getWithRetry(MarketDataClient& client, QUrl url, Headers headers,
                                      std::function<T(const Json&)> read);

}  // namespace pv::market
