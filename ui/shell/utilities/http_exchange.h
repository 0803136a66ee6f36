// One HTTP exchange over Qt Network as a future: the answer whatever its
// status; a failure only when no answer came (HttpTransportError). Its
// futures finish on the network manager's thread, from its event loop.
#pragma once

#include <QByteArray>
#include <QFuture>

#include "core/error.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace pv {

struct HttpResponse {
  int statusCode = 0;
  QByteArray body;
};

class HttpTransportError : public Error {
 public:
  using Error::Error;
};

// On the manager's thread, which runs an event loop.
[[nodiscard]] QFuture<HttpResponse> sendHttp(QNetworkAccessManager& network, const QNetworkRequest& request,
                                             const QByteArray& verb, const QByteArray& body = {});

}  // namespace pv
