#include "cloud/keys/transports/recovery_anchor_transport.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcRecoveryAnchor, "pv.cloud.keys.recovery_anchor")

}  // namespace

AnchorBeacon recoveryAnchorFromMap(const FirestoreFields& map) { return anchorBeaconFromMap(map); }

RestRecoveryAnchorTransport::RestRecoveryAnchorTransport(FirestoreRestClient client) : client_(std::move(client)) {}

QFuture<QList<AnchorBeacon>> RestRecoveryAnchorTransport::fetchAnchorsDescending(int limit,
                                                                                const QString& userUid) const {
  RestQuery query;
  query.orderBy = {FirestoreOrderBy{QStringLiteral("counter"), true}};
  query.limit = limit;
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(QStringLiteral("RestRecoveryAnchorTransport.fetchAnchorsDescending"),
                                       QStringLiteral("recovery_anchor"), QStringLiteral("sync_docs/") + userUid,
                                       query),
                [userUid](const std::vector<FirestoreQueryDocument>& documents) {
                  QList<AnchorBeacon> beacons;
                  for (const FirestoreQueryDocument& document : documents) {
                    try {
                      beacons.append(recoveryAnchorFromMap(document.fields));
                    } catch (const CloudDocumentShapeError& error) {
                      qCDebug(lcRecoveryAnchor).noquote().nospace()
                          << "RestRecoveryAnchorTransport: recovery_anchor " << userUid << "/"
                          << document_fields::documentIdOf(document.name) << " failed to decode (" << error.what()
                          << ") — skipped.";
                    }
                  }
                  return beacons;
                });
}

std::shared_ptr<RecoveryAnchorTransport> recoveryAnchorTransportFor(const FirestoreAccess& access,
                                                                    IdTokenGetter token) {
  return restTransportFor<RecoveryAnchorTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestRecoveryAnchorTransport>(std::move(client));
  });
}

}  // namespace pv
