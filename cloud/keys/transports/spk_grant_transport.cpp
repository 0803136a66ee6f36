#include "cloud/keys/transports/spk_grant_transport.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>

#include <utility>
#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/spk_grant_wire.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/cloud_functions.h"
#include "cloud/store/rest_ops.h"
#include "core/clock.h"
#include "core/future_limit.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"
#include "network/http_exchange.h"


namespace pv {
namespace {

// Far above any answer the grant functions give.
constexpr qint64 kAnswerLimit = 1 << 20;

QObject* application() { return QCoreApplication::instance(); }

const QString kListLabel = QStringLiteral("CloudFunctionSpkGrantTransport.listGrants");

void checkBase(const QUrl& base, bool allowLoopbackHttp) {
  if (!usableCloudFunctionsBase(base, allowLoopbackHttp)) {
    throw ArgumentError("functionsBase", allowLoopbackHttp ? "must be an https address or http://127.0.0.1"
                                                           : "must be an https address");
  }
}

// An id that stands as one path segment.
void checkSegment(const char* field, const QString& id) {
  if (id.isEmpty() || id.contains(u'/') || id == QStringLiteral(".") || id == QStringLiteral(".."))
    throw ArgumentError(field, "must be one non-empty path segment");
}

QString partitionPath(const QString& ownerUid, const QString& documentUid, const QString& partitionId) {
  checkSegment("ownerUid", ownerUid);
  checkSegment("documentUid", documentUid);
  checkSegment("partitionId", partitionId);
  return QStringLiteral("sync_docs/%1/documents/%2/partitions/%3").arg(ownerUid, documentUid, partitionId);
}

QString failedText(const char* function, const HttpResponse& response) {
  return QStringLiteral("%1 failed: HTTP %2: %3")
      .arg(QLatin1String(function))
      .arg(response.statusCode)
      .arg(QString::fromUtf8(response.body));
}

template <class T>
QFuture<T> failedWith(std::exception_ptr failure) {
  return QtFuture::makeExceptionalFuture<T>(std::move(failure));
}

// The exchange's outcome, or a TimeoutException once the limit has passed
// on the clock; the late exchange is cancelled, which aborts it.
QFuture<HttpResponse> withinLimit(QFuture<HttpResponse> exchange, Clock& clock) {
  return boundedOn(clock, std::move(exchange), CloudFunctionSpkGrantTransport::kCallLimit, LateFuture::cancel);
}

}  // namespace

struct CloudFunctionSpkGrantTransport::Shared {
  CloudFunctionSpkGrantSetup setup;

  // The function's answer, after the one 401 retry.
  [[nodiscard]] QFuture<HttpResponse> post(const char* function, QByteArray body) const;
};

QFuture<HttpResponse> CloudFunctionSpkGrantTransport::Shared::post(const char* function, QByteArray body) const {
  QFuture<std::optional<QString>> token;
  try {
    token = setup.idToken();
  } catch (...) {
    return failedWith<HttpResponse>(std::current_exception());
  }
  const QUrl url = cloudFunctionUrl(setup.functionsBase, QString::fromLatin1(function));
  return thenOn(application(), token,
                [setup = setup, url, body = std::move(body)](const std::optional<QString>& idToken) {
                  if (!idToken || idToken->isEmpty()) {
                    throw StateError(
                        "CloudFunctionSpkGrantTransport: no Firebase ID token available — sign in first");
                  }
                  CredentialedSend send = [setup, url, body](const QString& credential) {
                    QNetworkRequest request(url);
                    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + credential.toUtf8());
                    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                    return withinLimit(
                        sendHttp(*setup.network, request, QByteArrayLiteral("POST"), body, kAnswerLimit),
                        *setup.clock);
                  };
                  return sendRetryingOnUnauthorized(setup.refreshedIdToken, std::move(send), *idToken, setup.clock);
                });
}

CloudFunctionSpkGrantTransport::CloudFunctionSpkGrantTransport(CloudFunctionSpkGrantSetup setup) {
  checkBase(setup.functionsBase, setup.allowLoopbackHttp);
  if (!setup.network) setup.network = std::make_shared<QNetworkAccessManager>();
  if (!setup.clock) setup.clock = std::make_shared<SystemClock>();
  shared_ = std::make_shared<const Shared>(Shared{std::move(setup)});
}

QFuture<void> CloudFunctionSpkGrantTransport::createGrant(const QString& captureDeviceId,
                                                          const std::optional<QString>& deviceName,
                                                          const QString& documentUid, const SpkGrant& grant,
                                                          const QString& granteeUid, const QString& ownerUid,
                                                          const QString& partitionId) const {
  const QByteArray body =
      spkGrantCreateBody({ownerUid, documentUid, partitionId}, granteeUid, captureDeviceId, grant, deviceName);
  return thenOn(application(), shared_->post("SpkGrantCreate", body), [](const HttpResponse& response) {
    if (response.statusCode != 200) throw StateError(failedText("SpkGrantCreate", response).toStdString());
  });
}

QFuture<SpkGrantRevokeResult> CloudFunctionSpkGrantTransport::revokeAndReissue(
    const QString& documentUid, const QString& ownerUid, const QString& partitionId,
    const QList<SpkGrantReissueEntry>& reissued, const std::set<QString>& revokeAccountUids,
    const std::set<SpkGrantDeviceRef>& revokeDevices) const {
  const QByteArray body =
      spkGrantRevokeBody({ownerUid, documentUid, partitionId}, reissued, revokeAccountUids, revokeDevices);
  return thenOn(application(), shared_->post("SpkGrantRevoke", body), [](const HttpResponse& response) {
    if (response.statusCode == 200) return SpkGrantRevokeResult::committed;
    if (response.statusCode == 409) return SpkGrantRevokeResult::versionConflict;
    throw StateError(failedText("SpkGrantRevoke", response).toStdString());
  });
}

QFuture<QList<SpkGrantEntry>> CloudFunctionSpkGrantTransport::listGrants(const QString& documentUid,
                                                                       const QString& ownerUid,
                                                                       const QString& partitionId) const {
  QString root;
  try {
    if (!shared_->setup.store) nativeDefaultFor(QStringLiteral("CloudFunctionSpkGrantTransport"));
    root = partitionPath(ownerUid, documentUid, partitionId);
  } catch (...) {
    return failedWith<QList<SpkGrantEntry>>(std::current_exception());
  }
  const RestOps ops(*shared_->setup.store);
  return thenOn(
      application(), ops.query(kListLabel, QStringLiteral("spk_grants"), root),
      [ops, root](const std::vector<FirestoreQueryDocument>& grantees) -> QFuture<QList<SpkGrantEntry>> {
        // Every grantee's devices at once, joined in the grantees' order.
        struct Join {
          QPromise<QList<SpkGrantEntry>> promise;
          std::vector<QString> granteeUids;
          std::vector<std::vector<FirestoreQueryDocument>> devices;
          std::size_t waiting = 0;
          bool settled = false;
        };
        auto join = std::make_shared<Join>();
        join->promise.start();
        QFuture<QList<SpkGrantEntry>> result = join->promise.future();
        join->waiting = grantees.size();
        join->devices.resize(grantees.size());
        for (const FirestoreQueryDocument& grantee : grantees)
          join->granteeUids.push_back(document_fields::documentIdOf(grantee.name));
        const auto finish = [join] {
          QList<SpkGrantEntry> entries;
          for (std::size_t i = 0; i < join->devices.size(); ++i) {
            for (const FirestoreQueryDocument& device : join->devices[i]) {
              entries.append(spkGrantEntryFromFields(join->granteeUids[i],
                                                     document_fields::documentIdOf(device.name), device.fields));
            }
          }
          return entries;
        };
        const auto settleWith = [join](const std::function<QList<SpkGrantEntry>()>& build) {
          if (std::exchange(join->settled, true)) return;
          try {
            join->promise.addResult(build());
          } catch (...) {
            join->promise.setException(std::current_exception());
          }
          join->promise.finish();
        };
        if (grantees.empty()) {
          settleWith(finish);
          return result;
        }
        for (std::size_t i = 0; i < grantees.size(); ++i) {
          const QString parent = root + QStringLiteral("/spk_grants/") + join->granteeUids[i];
          whenFinished(application(), ops.query(kListLabel, QStringLiteral("devices"), parent),
                       [join, i, finish, settleWith](const QFuture<std::vector<FirestoreQueryDocument>>& ended) {
                         if (join->settled) return;
                         if (const std::exception_ptr failure = failureOf(ended); failure || !holdsValue(ended)) {
                           settleWith([failure]() -> QList<SpkGrantEntry> {
                             if (failure) std::rethrow_exception(failure);
                             throw StateError("CloudFunctionSpkGrantTransport.listGrants: a query was cancelled");
                           });
                           return;
                         }
                         join->devices[i] = ended.result();
                         if (--join->waiting == 0) settleWith(finish);
                       });
        }
        return result;
      });
}

std::shared_ptr<SpkGrantTransport> spkGrantTransportFor(CredentialRefresh refreshedIdToken, IdTokenGetter idToken,
                                                        std::optional<FirestoreRestClient> store,
                                                        std::shared_ptr<QNetworkAccessManager> network,
                                                        std::shared_ptr<Clock> clock) {
  return std::make_shared<CloudFunctionSpkGrantTransport>(
      CloudFunctionSpkGrantSetup{std::move(idToken), std::move(refreshedIdToken), std::move(store),
                                 std::move(network), builtCloudFunctionsBase(), false,
                                 std::move(clock)});
}

}  // namespace pv
