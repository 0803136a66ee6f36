#include "network/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <memory>

#include "core/outside_errors.h"

namespace pv {
namespace {

std::atomic<int> exchangesInFlight{0};

// The promise of one exchange, counted while unfinished. One dropped
// unfinished (its manager went first) ends cancelled.
class ExchangePromise {
 public:
  ExchangePromise() {
    exchangesInFlight.fetch_add(1);
    promise_.start();
  }
  ~ExchangePromise() {
    if (!finished_) {
      promise_.future().cancel();
      finish();
    }
  }
  ExchangePromise(const ExchangePromise&) = delete;
  ExchangePromise& operator=(const ExchangePromise&) = delete;

  [[nodiscard]] QFuture<HttpResponse> future() { return promise_.future(); }
  [[nodiscard]] bool isCanceled() const { return promise_.isCanceled(); }
  void addResult(HttpResponse response) { promise_.addResult(std::move(response)); }
  void setException(const std::exception_ptr& error) { promise_.setException(error); }
  void finish() {
    if (finished_) return;
    finished_ = true;
    promise_.finish();
    exchangesInFlight.fetch_sub(1);
  }

 private:
  QPromise<HttpResponse> promise_;
  bool finished_ = false;
};

// The outside failure for an exchange that gave no answer. Qt's own error
// string is left out: it carries the URL.
std::exception_ptr transportFailure(QNetworkReply::NetworkError error) {
  using E = QNetworkReply::NetworkError;
  switch (error) {
    // The transfer time-out aborts the reply, which is never aborted otherwise.
    case E::OperationCanceledError:
    case E::TimeoutError:
      return std::make_exception_ptr(TimeoutException("no answer in time"));
    case E::HostNotFoundError:
      return std::make_exception_ptr(HostNotFoundException("host not found"));
    case E::RemoteHostClosedError:
      return std::make_exception_ptr(SocketException("connection closed by the server"));
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
      return std::make_exception_ptr(SocketException("no network"));
    case E::SslHandshakeFailedError:
      return std::make_exception_ptr(HandshakeException("TLS handshake failed"));
    case E::ConnectionRefusedError:
      return std::make_exception_ptr(ConnectionException("connection refused"));
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
      return std::make_exception_ptr(ConnectionException("the proxy failed"));
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
      return std::make_exception_ptr(ClientException("redirect refused"));
    case E::UnknownNetworkError:
      return std::make_exception_ptr(SocketException("network failure"));
    default:
      return std::make_exception_ptr(ClientException("no usable answer"));
  }
}

}  // namespace

namespace {

void startExchange(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& verb,
                   const QByteArray& body, std::optional<qint64> maxBodyBytes,
                   const std::shared_ptr<ExchangePromise>& promise) {
  // Cancelled while the request waited for the manager's thread.
  if (promise->isCanceled()) {
    promise->finish();
    return;
  }
  QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
  // Cancelling the future aborts the exchange.
  auto* cancelled = new QFutureWatcher<HttpResponse>(reply);
  QObject::connect(cancelled, &QFutureWatcherBase::canceled, reply, [reply] { reply->abort(); });
  cancelled->setFuture(promise->future());
  auto oversize = std::make_shared<bool>(false);
  if (maxBodyBytes.has_value()) {
    const qint64 limit = *maxBodyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, oversize](qint64 received, qint64) {
      if (received > limit && !*oversize) {
        *oversize = true;
        reply->abort();
      }
    });
  }
  const bool bodyExpected = verb != "HEAD";
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, oversize, maxBodyBytes, bodyExpected] {
    reply->deleteLater();
    if (*oversize || (maxBodyBytes.has_value() && reply->bytesAvailable() > *maxBodyBytes)) {
      promise->setException(std::make_exception_ptr(ResponseTooLarge(*maxBodyBytes)));
      promise->finish();
      return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes under 200 are the transport's own: a connection lost after the
    // status line leaves a truncated body, which is no answer.
    const bool transportError = reply->error() != QNetworkReply::NoError && reply->error() < 200;
    if (!status.isValid() || transportError) {
      promise->setException(transportFailure(reply->error()));
      promise->finish();
      return;
    }
    QByteArray received = reply->readAll();
    // A server that closes a "Connection: close" exchange early can leave a
    // body shorter than its declared length with no error from Qt. Without
    // a content coding the length counts the bytes read.
    bool declared = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&declared);
    const int code = status.toInt();
    if (bodyExpected && code != 204 && code != 304 && declared && !reply->hasRawHeader("Content-Encoding") &&
        received.size() < length) {
      promise->setException(transportFailure(QNetworkReply::RemoteHostClosedError));
    } else {
      promise->addResult(HttpResponse{code, std::move(received)});
    }
    promise->finish();
  });
}

}  // namespace

QFuture<HttpResponse> sendHttp(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& verb,
                               const QByteArray& body, std::optional<qint64> maxBodyBytes) {
  auto promise = std::make_shared<ExchangePromise>();
  QFuture<HttpResponse> future = promise->future();
  if (QThread::currentThread() == network.thread()) {
    startExchange(network, request, verb, body, maxBodyBytes, promise);
  } else {
    // A manager gone before the call runs drops it, and with it the
    // promise, which then ends cancelled.
    QMetaObject::invokeMethod(
        &network,
        [manager = &network, request, verb, body, maxBodyBytes, promise] {
          startExchange(*manager, request, verb, body, maxBodyBytes, promise);
        },
        Qt::QueuedConnection);
  }
  return future;
}

int httpExchangesInFlight() noexcept { return exchangesInFlight.load(); }

}  // namespace pv
