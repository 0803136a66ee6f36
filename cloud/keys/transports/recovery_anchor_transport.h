// The account's anchor beacons read back from "sync_docs/<user>/
// recovery_anchor", highest counter first, for the recovery flow and the
// re-anchor ceremony. Only reads and decodes: the callers verify the MACs.
// Futures finish on the UI thread; a failed query comes as
// RestTransportFailure of "RestRecoveryAnchorTransport.fetchAnchorsDescending".
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/store/firestore_access.h"

namespace pv {

class RecoveryAnchorTransport {
 public:
  // What both callers ask for.
  static constexpr int kBeaconLimit = 64;

  virtual ~RecoveryAnchorTransport() = default;

  // At most `limit`, highest counter first. A document that does not decode
  // is skipped (with a debug line) and not replaced by an older one.
  [[nodiscard]] virtual QFuture<QList<AnchorBeacon>> fetchAnchorsDescending(int limit,
                                                                            const QString& userUid) const = 0;
};

class RestRecoveryAnchorTransport final : public RecoveryAnchorTransport {
 public:
  explicit RestRecoveryAnchorTransport(FirestoreRestClient client);

  [[nodiscard]] QFuture<QList<AnchorBeacon>> fetchAnchorsDescending(int limit, const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
};

// The beacon document's fields, decoded; throws CloudDocumentShapeError.
[[nodiscard]] AnchorBeacon recoveryAnchorFromMap(const FirestoreFields& map);

[[nodiscard]] std::shared_ptr<RecoveryAnchorTransport> recoveryAnchorTransportFor(const FirestoreAccess& access,
                                                                                  IdTokenGetter token);

}  // namespace pv
