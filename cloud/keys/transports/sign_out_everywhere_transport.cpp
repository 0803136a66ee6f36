#include "cloud/keys/transports/sign_out_everywhere_transport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <utility>

#include "cloud/store/cloud_functions.h"
#include "core/clock.h"
#include "core/resilience.h"
#include "core/future_limit.h"
#include "core/future_watch.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

// Far above any answer the function gives.
constexpr qint64 kAnswerLimit = 64 * 1024;

QObject* app() { return QCoreApplication::instance(); }

}  // namespace

SignOutEverywhereFailed::SignOutEverywhereFailed(QString message, std::optional<int> statusCode, bool rateLimited)
    : Error("SignOutEverywhereFailed: " + message.toStdString()),
      message_(std::move(message)),
      statusCode_(statusCode),
      rateLimited_(rateLimited) {}

struct CloudFunctionSignOutEverywhereTransport::Shared {
  CloudFunctionSignOutEverywhereSetup setup;
  QUrl url;
};

CloudFunctionSignOutEverywhereTransport::CloudFunctionSignOutEverywhereTransport(
    CloudFunctionSignOutEverywhereSetup setup) {
  if (!usableCloudFunctionsBase(setup.functionsBase, setup.allowLoopbackHttp)) {
    throw ArgumentError("functionsBase", setup.allowLoopbackHttp ? "must be an https address or http://127.0.0.1"
                                                                 : "must be an https address");
  }
  if (!setup.network) setup.network = std::make_shared<QNetworkAccessManager>();
  if (!setup.clock) setup.clock = std::make_shared<SystemClock>();
  const QUrl url = cloudFunctionUrl(setup.functionsBase, QString::fromLatin1(kFunction));
  shared_ = std::make_shared<const Shared>(Shared{std::move(setup), url});
}

QFuture<void> CloudFunctionSignOutEverywhereTransport::signOutEverywhere() const {
  const std::shared_ptr<const Shared> shared = shared_;
  QFuture<std::optional<QString>> token;
  try {
    token = shared->setup.idToken();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  return thenOn(app(), token, [shared](const std::optional<QString>& idToken) {
    if (!idToken || idToken->isEmpty()) {
      throw SignOutEverywhereFailed(QStringLiteral("no ID token is available (this device is not signed in)"),
                                    std::nullopt, false);
    }
    CredentialedSend send = [shared](const QString& credential) {
      QNetworkRequest request(shared->url);
      request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + credential.toUtf8());
      request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
      return boundedOn(*shared->setup.clock,
                       sendHttp(*shared->setup.network, request, QByteArrayLiteral("POST"), QByteArrayLiteral("{}"),
                                kAnswerLimit),
                       kCallLimit, LateFuture::cancel);
    };
    QFuture<HttpResponse> sent;
    try {
      sent = sendRetryingOnUnauthorized(shared->setup.refreshedIdToken, std::move(send), *idToken, shared->setup.clock);
    } catch (...) {
      sent = QtFuture::makeExceptionalFuture<HttpResponse>(std::current_exception());
    }
    return continueOn(app(), sent, [](const QFuture<HttpResponse>& ended) {
      if (const std::exception_ptr failure = failureOf(ended)) {
        throw SignOutEverywhereFailed(QStringLiteral("the request did not complete: ") + errorTypeName(failure),
                                      std::nullopt, false);
      }
      if (!holdsValue(ended)) {
        throw SignOutEverywhereFailed(QStringLiteral("the request did not complete: cancelled"), std::nullopt, false);
      }
      const int status = ended.result().statusCode;
      if (status == 200) return;
      if (status == 429) throw SignOutEverywhereFailed(QStringLiteral("too many calls today"), 429, true);
      throw SignOutEverywhereFailed(QStringLiteral("HTTP %1").arg(status), status, false);
    });
  });
}

std::shared_ptr<SignOutEverywhereTransport> signOutEverywhereTransportFor(IdTokenGetter idToken,
                                                                          CredentialRefresh refreshedIdToken,
                                                                          std::shared_ptr<QNetworkAccessManager> network,
                                                                          std::shared_ptr<Clock> clock) {
  return std::make_shared<CloudFunctionSignOutEverywhereTransport>(CloudFunctionSignOutEverywhereSetup{
      std::move(idToken), std::move(refreshedIdToken), std::move(network), builtCloudFunctionsBase(), false,
      std::move(clock)});
}

}  // namespace pv
