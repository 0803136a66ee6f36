#include "ui/shell/utilities/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include <memory>

namespace pv {

QFuture<HttpResponse> sendHttp(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& verb,
                               const QByteArray& body) {
  auto promise = std::make_shared<QPromise<HttpResponse>>();
  promise->start();
  QFuture<HttpResponse> future = promise->future();
  QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      promise->setException(std::make_exception_ptr(
          HttpTransportError("no answer: " + reply->errorString().toStdString())));
    } else {
      promise->addResult(HttpResponse{status.toInt(), reply->readAll()});
    }
    promise->finish();
  });
  return future;
}

}  // namespace pv
