// Grants of a capture partition's shared key to capture devices. They are
// created and revoked through the maker's cloud functions "SpkGrantCreate"
// and "SpkGrantRevoke", called with the signed-in user's ID token, and read
// back from the document store under
// "sync_docs/<owner>/documents/<document>/partitions/<partition>/spk_grants/
// <grantee uid>/devices/<capture device id>"; the application never writes
// those documents itself. Futures finish on the UI thread; nothing is kept
// between calls and no token is ever logged.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <set>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/store/firestore_rest_client.h"
#include "network/retry_on_unauthorized.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

struct SpkGrantEntry {
  QString granteeUid;
  QString captureDeviceId;
  SpkGrant grant;
  std::optional<QString> email;
  std::optional<QString> deviceName;
  friend bool operator==(const SpkGrantEntry&, const SpkGrantEntry&) = default;
};

enum class SpkGrantRevokeResult { committed, versionConflict };

struct SpkGrantReissueEntry {
  QString granteeUid;
  QString captureDeviceId;
  SpkGrant grant;
  std::optional<QString> deviceName;
};

struct SpkGrantDeviceRef {
  QString granteeUid;
  QString captureDeviceId;
  friend bool operator==(const SpkGrantDeviceRef&, const SpkGrantDeviceRef&) = default;
  friend bool operator<(const SpkGrantDeviceRef& a, const SpkGrantDeviceRef& b) {
    return a.granteeUid != b.granteeUid ? a.granteeUid < b.granteeUid : a.captureDeviceId < b.captureDeviceId;
  }
};

class SpkGrantTransport {
 public:
  virtual ~SpkGrantTransport() = default;

  // Done once "SpkGrantCreate" answered 200.
  [[nodiscard]] virtual QFuture<void> createGrant(const QString& captureDeviceId,
                                                  const std::optional<QString>& deviceName,
                                                  const QString& documentUid, const SpkGrant& grant,
                                                  const QString& granteeUid, const QString& ownerUid,
                                                  const QString& partitionId) const = 0;
  // versionConflict when the partition's grants changed meanwhile (409).
  [[nodiscard]] virtual QFuture<SpkGrantRevokeResult> revokeAndReissue(
      const QString& documentUid, const QString& ownerUid, const QString& partitionId,
      const QList<SpkGrantReissueEntry>& reissued, const std::set<QString>& revokeAccountUids,
      const std::set<SpkGrantDeviceRef>& revokeDevices) const = 0;
  // Grouped by grantee in the store's order, each grantee's devices in
  // theirs. A malformed grant document or a failed query fails the whole
  // listing.
  [[nodiscard]] virtual QFuture<QList<SpkGrantEntry>> listGrants(const QString& documentUid,
                                                                 const QString& ownerUid,
                                                                 const QString& partitionId) const = 0;
};

// What the transport is built with. The functions' base address is https,
// or http on 127.0.0.1 where the store's access allows loopback http.
struct CloudFunctionSpkGrantSetup {
  IdTokenGetter idToken;
  CredentialRefresh refreshedIdToken;
  // None where the store is not reached over REST: listing then fails.
  std::optional<FirestoreRestClient> store;
  std::shared_ptr<QNetworkAccessManager> network;
  QUrl functionsBase;
  bool allowLoopbackHttp = false;
  std::shared_ptr<Clock> clock;  // for the 30 s limits; the system clock when none
};

class CloudFunctionSpkGrantTransport final : public SpkGrantTransport {
 public:
  static constexpr std::chrono::seconds kCallLimit{30};

  // Throws ArgumentError ("functionsBase") for a base address it refuses.
  explicit CloudFunctionSpkGrantTransport(CloudFunctionSpkGrantSetup setup);

  // Without an ID token: StateError "CloudFunctionSpkGrantTransport: no
  // Firebase ID token available — sign in first", before any request.
  // Other answers than 200: StateError "SpkGrantCreate failed: HTTP <status>:
  // <body>". A time-out is TimeoutException.
  [[nodiscard]] QFuture<void> createGrant(const QString& captureDeviceId, const std::optional<QString>& deviceName,
                                          const QString& documentUid, const SpkGrant& grant,
                                          const QString& granteeUid, const QString& ownerUid,
                                          const QString& partitionId) const override;
  // As createGrant, with "SpkGrantRevoke failed: …" for answers other than
  // 200 and 409.
  [[nodiscard]] QFuture<SpkGrantRevokeResult> revokeAndReissue(
      const QString& documentUid, const QString& ownerUid, const QString& partitionId,
      const QList<SpkGrantReissueEntry>& reissued, const std::set<QString>& revokeAccountUids,
      const std::set<SpkGrantDeviceRef>& revokeDevices) const override;
  // Store failures come as RestTransportFailure of
  // "CloudFunctionSpkGrantTransport.listGrants", malformed documents as
  // CloudDocumentShapeError; without a store client it is the StateError
  // of nativeDefaultFor.
  [[nodiscard]] QFuture<QList<SpkGrantEntry>> listGrants(const QString& documentUid, const QString& ownerUid,
                                                         const QString& partitionId) const override;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

// The grant transport the key services use: over the functions' base
// address of this build (PV_CLOUD_FUNCTIONS_BASE) and the given network
// manager, a new one when none. Throws ArgumentError when the build has no
// usable base address.
[[nodiscard]] std::shared_ptr<SpkGrantTransport> spkGrantTransportFor(
    CredentialRefresh refreshedIdToken, IdTokenGetter idToken, std::optional<FirestoreRestClient> store,
    std::shared_ptr<QNetworkAccessManager> network, std::shared_ptr<Clock> clock = nullptr);

}  // namespace pv
