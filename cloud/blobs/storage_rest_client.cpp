#include "cloud/blobs/storage_rest_client.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <utility>

#include "cloud/blobs/storage_bounds.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

// Far above a page of listing or an object's metadata.
constexpr qint64 kReplyLimit = 4LL * 1024 * 1024;

void checkOrigin(const QUrl& origin, bool allowLoopbackHttp) {
  const bool bare = origin.isValid() && !origin.host().isEmpty() && origin.userInfo().isEmpty() &&
                    !origin.hasQuery() && !origin.hasFragment() && (origin.path().isEmpty() || origin.path() == "/");
  const bool https = origin.scheme() == QStringLiteral("https");
  const bool loopback = allowLoopbackHttp && origin.scheme() == QStringLiteral("http") &&
                        origin.host() == QStringLiteral("127.0.0.1");
  if (!bare || !(https || loopback)) {
    throw ArgumentError("origin", allowLoopbackHttp ? "must be an https origin or http://127.0.0.1"
                                                    : "must be an https origin");
  }
}

void checkBucket(const QString& bucket) {
  static const QRegularExpression rule(QStringLiteral("^[a-z0-9][a-z0-9._-]{1,220}[a-z0-9]$"));
  if (!rule.match(bucket).hasMatch()) throw ArgumentError("bucket", "must be a storage bucket name");
}

void checkName(const QString& name) {
  if (name.isEmpty() || name.size() > 1024 || name.startsWith(u'/')) {
    throw ArgumentError("name", "must be an object name without a leading slash");
  }
}

// One call's exchange once it has started. A call given up (its bound
// passed, or its future cancelled) aborts the exchange, or keeps it from
// starting, so that its connection is closed rather than left waiting.
struct Flight {
  bool abandoned = false;
  std::optional<QFuture<HttpResponse>> exchange;

  void abandon() {
    abandoned = true;
    if (exchange) exchange->cancel();
  }
};

}  // namespace

struct StorageRestClient::Shared {
  Shared(const RestStorageAccess& access, IdTokenGetter getter, std::shared_ptr<Clock> timeSource,
         std::chrono::milliseconds bound)
      : origin(access.origin), bucket(access.bucket),
        objectsPath(QStringLiteral("/v0/b/") + QString::fromLatin1(QUrl::toPercentEncoding(access.bucket)) +
                    QStringLiteral("/o")),
        token(std::move(getter)), clock(timeSource ? std::move(timeSource) : std::make_shared<SystemClock>()),
        callBound(bound), network(new QNetworkAccessManager()) {}
  ~Shared() { network->deleteLater(); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // The objects address, then "/" and the encoded name when one is given.
  [[nodiscard]] QUrl address(const QString& name, const QByteArray& query) const {
    QUrl url = origin;
    QString path = objectsPath;
    if (!name.isEmpty()) path += u'/' + QString::fromLatin1(encodedName(name));
    url.setPath(path, QUrl::TolerantMode);
    if (!query.isEmpty()) url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    return url;
  }

  QUrl origin;
  QString bucket;
  QString objectsPath;
  IdTokenGetter token;
  std::shared_ptr<Clock> clock;
  std::chrono::milliseconds callBound;
  QNetworkAccessManager* network;
};

struct StorageRestClient::Request {
  QByteArray verb;
  QUrl url;
  QByteArray body;
  std::optional<qint64> limit;
};

StorageRestClient::StorageRestClient(const RestStorageAccess& access, IdTokenGetter token,
                                     std::shared_ptr<Clock> clock, std::chrono::milliseconds callBound) {
  checkOrigin(access.origin, access.allowLoopbackHttp);
  checkBucket(access.bucket);
  if (!token) throw ArgumentError("token", "must be given");
  if (callBound <= std::chrono::milliseconds(0)) throw ArgumentError("callBound", "must be positive");
  shared_ = std::make_shared<const Shared>(access, std::move(token), std::move(clock), callBound);
}

const QString& StorageRestClient::bucket() const noexcept { return shared_->bucket; }

QByteArray StorageRestClient::encodedName(const QString& name) { return QUrl::toPercentEncoding(name); }

template <class T, class Read>
QFuture<T> StorageRestClient::send(Request request, Read read) const {
  std::shared_ptr<const Shared> shared = shared_;
  auto flight = std::make_shared<Flight>();
  const auto call = [shared, flight, request = std::move(request), read = std::move(read)]() -> QFuture<T> {
    QFuture<std::optional<QString>> token = shared->token();
    return continueOn(shared->network, token,
                      [shared, flight, request, read](const QFuture<std::optional<QString>>& fetched) -> QFuture<T> {
                        if (flight->abandoned) {
                          return QtFuture::makeExceptionalFuture<T>(
                              std::make_exception_ptr(SocketException("the call was given up")));
                        }
                        if (const std::exception_ptr failure = failureOf(fetched)) {
                          return QtFuture::makeExceptionalFuture<T>(failure);
                        }
                        if (!holdsValue(fetched) || !fetched.result() || fetched.result()->isEmpty()) {
                          return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(
                              StorageFailure(QString::fromLatin1(StorageFailure::kUnauthenticated), 0,
                                             QStringLiteral("no signed-in session to attach an ID token from"))));
                        }
                        QNetworkRequest http(request.url);
                        http.setRawHeader(QByteArrayLiteral("Authorization"), "Firebase " + fetched.result()->toUtf8());
                        if (request.verb == "POST") {
                          http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
                        }
                        const QFuture<HttpResponse> exchange =
                            sendHttp(*shared->network, http, request.verb, request.body, request.limit);
                        flight->exchange = exchange;
                        return continueOn(shared->network, exchange, [flight, read](const QFuture<HttpResponse>& answered) {
                          flight->exchange.reset();
                          if (const std::exception_ptr failure = failureOf(answered)) std::rethrow_exception(failure);
                          if (!holdsValue(answered)) throw SocketException("the exchange ended without an answer");
                          const HttpResponse& response = answered.result();
                          return read(response.statusCode, response.body);
                        });
                      });
  };
  const QFuture<T> bounded = boundedStorageCall<T>(*shared->clock, call, shared->callBound, /*cancelLate=*/true);
  // The call bound is a time-out of the exchange, told as such.
  QFuture<T> result = continueOn(shared->network, bounded, [shared, flight](const QFuture<T>& ended) -> QFuture<T> {
    if (const std::exception_ptr failure = failureOf(ended)) {
      try {
        std::rethrow_exception(failure);
      } catch (const StorageTimeout&) {
        flight->abandon();
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(TimeoutException(
            "no answer from storage within " + std::to_string(shared->callBound.count() / 1000) + "s")));
      } catch (...) {
      }
    }
    return ended;
  });
  // A caller that cancels the call gives it up. (A failed call reads as
  // cancelled too; its exchange has ended by then.)
  auto* cancelled = new QFutureWatcher<T>(shared->network);
  QObject::connect(cancelled, &QFutureWatcherBase::canceled, cancelled, [flight] { flight->abandon(); });
  QObject::connect(cancelled, &QFutureWatcherBase::finished, cancelled, &QObject::deleteLater);
  cancelled->setFuture(result);
  return result;
}

QFuture<void> StorageRestClient::upload(const QString& name, const QByteArray& bytes) const {
  try {
    checkName(name);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  Request request{QByteArrayLiteral("POST"),
                  shared_->address(QString(), "uploadType=media&name=" + encodedName(name)), bytes, kReplyLimit};
  return send<void>(std::move(request), [](int status, const QByteArray& body) {
    if (status < 200 || status > 299) throw storageFailureOf(status, body);
  });
}

QFuture<std::optional<QByteArray>> StorageRestClient::download(const QString& name, qint64 maxBytes) const {
  try {
    checkName(name);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(std::current_exception());
  }
  Request request{QByteArrayLiteral("GET"), shared_->address(name, "alt=media"), {}, maxBytes};
  return send<std::optional<QByteArray>>(std::move(request),
                                         [](int status, const QByteArray& body) -> std::optional<QByteArray> {
                                           if (status == 404) return std::nullopt;
                                           if (status < 200 || status > 299) throw storageFailureOf(status, body);
                                           return body;
                                         });
}

QFuture<std::optional<StorageObjectMetadata>> StorageRestClient::metadata(const QString& name) const {
  try {
    checkName(name);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<std::optional<StorageObjectMetadata>>(std::current_exception());
  }
  Request request{QByteArrayLiteral("GET"), shared_->address(name, {}), {}, kReplyLimit};
  return send<std::optional<StorageObjectMetadata>>(
      std::move(request), [](int status, const QByteArray& body) -> std::optional<StorageObjectMetadata> {
        if (status == 404) return std::nullopt;
        if (status < 200 || status > 299) throw storageFailureOf(status, body);
        return readStorageMetadata(body);
      });
}

QFuture<StorageListPage> StorageRestClient::list(const QString& prefix, const QString& pageToken) const {
  QByteArray query = "prefix=" + encodedName(prefix) + "&delimiter=%2F";
  if (!pageToken.isEmpty()) query += "&pageToken=" + encodedName(pageToken);
  Request request{QByteArrayLiteral("GET"), shared_->address(QString(), query), {}, kReplyLimit};
  return send<StorageListPage>(std::move(request), [](int status, const QByteArray& body) {
    if (status < 200 || status > 299) throw storageFailureOf(status, body);
    return readStorageListPage(body);
  });
}

QFuture<bool> StorageRestClient::remove(const QString& name) const {
  try {
    checkName(name);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  Request request{QByteArrayLiteral("DELETE"), shared_->address(name, {}), {}, kReplyLimit};
  return send<bool>(std::move(request), [](int status, const QByteArray& body) {
    if (status == 404) return false;
    if (status < 200 || status > 299) throw storageFailureOf(status, body);
    return true;
  });
}

}  // namespace pv
