#include "ui/shell/crash/rest_crash_sender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#ifndef PV_CRASH_REPORT_ENDPOINT
#define PV_CRASH_REPORT_ENDPOINT ""
#endif

namespace pv {

QString buildCrashReportEndpoint() { return QStringLiteral(PV_CRASH_REPORT_ENDPOINT); }

RestCrashEventSender::RestCrashEventSender(QUrl endpoint)
    : endpoint_(std::move(endpoint)), anchor_(std::make_unique<QObject>()),
      network_(new QNetworkAccessManager(anchor_.get())) {}

RestCrashEventSender::~RestCrashEventSender() = default;

void RestCrashEventSender::send(const CrashEvent& event) {
  const QByteArray body = QByteArray::fromStdString(crashEventJson(event).dump());
  QMetaObject::invokeMethod(anchor_.get(), [network = network_, endpoint = endpoint_, body] {
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  });
}

std::shared_ptr<CrashEventSender> makeCrashEventSender(const QString& endpoint) {
  const QUrl url(endpoint, QUrl::StrictMode);
  if (endpoint.isEmpty() || !url.isValid() || url.host().isEmpty() ||
      (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
    return std::make_shared<NoCrashEventSender>();
  }
  return std::make_shared<RestCrashEventSender>(url);
}

}  // namespace pv
