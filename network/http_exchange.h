// One HTTP exchange over Qt Network as a future: the answer whatever its
// status; a failure only when no usable answer came, as the exception of
// core/outside_errors.h for its kind, so that classifyFault tells a time-out,
// no network and a TLS refusal apart:
//   transfer time-out (QNetworkRequest::setTransferTimeout)   TimeoutException
//   host not found                                             HostNotFoundException
//   closed or reset socket, no network                         SocketException
//   TLS handshake failure                                      HandshakeException
//   connection refused, proxy failures                         ConnectionException
//   redirects, protocol failures and the rest                  ClientException
//   a body longer than the limit asked for                     ResponseTooLarge
// The texts name the failure's kind only: never the URL, a header or Qt's
// error string, which holds the URL and so any key in its query. A body cut
// short by a lost connection is a failure too, not an answer. Cancelling
// the future aborts the exchange. Its futures finish on the network
// manager's thread, from its event loop; the exchange is made there too.
#pragma once

#include <QByteArray>
#include <QFuture>

#include <optional>

#include "core/error.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace pv {

struct HttpResponse {
  int statusCode = 0;
  QByteArray body;
};

// The body passed the limit the caller set: read as a malformed answer,
// not a transient failure.
class ResponseTooLarge : public Error {
 public:
  explicit ResponseTooLarge(qint64 limit)
      : Error("the answer is longer than " + std::to_string(limit) + " bytes") {}
};

// From any thread: from another than the manager's (which runs an event
// loop) the request is posted there, and a manager gone meanwhile leaves
// the future cancelled. With `maxBodyBytes`, a body past that many bytes
// aborts the exchange with ResponseTooLarge.
[[nodiscard]] QFuture<HttpResponse> sendHttp(QNetworkAccessManager& network, const QNetworkRequest& request,
                                             const QByteArray& verb, const QByteArray& body = {},
                                             std::optional<qint64> maxBodyBytes = std::nullopt);

// The exchanges of this process begun and not yet finished; one stops
// counting after its future finished. Any thread.
[[nodiscard]] int httpExchangesInFlight() noexcept;

}  // namespace pv
