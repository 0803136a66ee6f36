// Turns cloud sync on for the open document. On the first device of an
// account it first makes the account's genesis: it mints the account key
// pair (kept across retries while marked minted here), wins the race to
// write the account's root, mints the anchor and cabinet keys and enrols the
// recovery code (its three Argon2id derivations on the escrow service's pool,
// never on the UI thread). A device already active in the ring instead checks
// that the account key it holds is the one the cloud serves, reclaiming its
// own wrapped copy when it minted the key but lost it here. Then the
// document registry service registers the document, or rematerialises it as
// a new cloud document. A lost genesis race never overwrites the winner: the
// candidate is cleared and the user is sent to peer approval. Every secret
// key is held in guarded memory and let go on every path; a reclaimed
// account key is wiped. Refusals are results; transport and keychain
// failures pass through. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/services/change_requeue_state.h"
#include "cloud/keys/services/document_registry_service.h"

namespace pv {

class AccountEscrowService;
class AccountEscrowTransport;
class AccountKeyStore;
class AnchorKeyStore;
class CabinetKeyStore;
class DeviceEnrollmentService;
class DeviceKeyStore;
class DocumentDekLaneTransport;
class TrustedDeviceRegistry;

struct DocumentSyncEnableFlowIdentityMismatch {
  friend bool operator==(const DocumentSyncEnableFlowIdentityMismatch&,
                         const DocumentSyncEnableFlowIdentityMismatch&) = default;
};
struct DocumentSyncEnableFlowServedKeyMismatch {
  friend bool operator==(const DocumentSyncEnableFlowServedKeyMismatch&,
                         const DocumentSyncEnableFlowServedKeyMismatch&) = default;
};
struct DocumentSyncEnableFlowNeedsAccountKeyClaim {
  friend bool operator==(const DocumentSyncEnableFlowNeedsAccountKeyClaim&,
                         const DocumentSyncEnableFlowNeedsAccountKeyClaim&) = default;
};
struct DocumentSyncEnableFlowOwnKeyTombstoned {
  friend bool operator==(const DocumentSyncEnableFlowOwnKeyTombstoned&,
                         const DocumentSyncEnableFlowOwnKeyTombstoned&) = default;
};
struct DocumentSyncEnableFlowGenesisUnknown {
  friend bool operator==(const DocumentSyncEnableFlowGenesisUnknown&, const DocumentSyncEnableFlowGenesisUnknown&) =
      default;
};
struct DocumentSyncEnableFlowNeedsPeerApproval {
  friend bool operator==(const DocumentSyncEnableFlowNeedsPeerApproval&,
                         const DocumentSyncEnableFlowNeedsPeerApproval&) = default;
};
struct DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest {
  friend bool operator==(const DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest&,
                         const DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest&) = default;
};
// The recovery code (a secret) is to be shown once; none when the account's
// escrows were made before.
struct DocumentSyncEnableFlowRan {
  DocumentSyncEnableResult result;
  std::optional<QString> recoveryCode;
  friend bool operator==(const DocumentSyncEnableFlowRan&, const DocumentSyncEnableFlowRan&) = default;
};
using DocumentSyncEnableFlowResult =
    std::variant<DocumentSyncEnableFlowIdentityMismatch, DocumentSyncEnableFlowServedKeyMismatch,
                 DocumentSyncEnableFlowNeedsAccountKeyClaim, DocumentSyncEnableFlowOwnKeyTombstoned,
                 DocumentSyncEnableFlowGenesisUnknown, DocumentSyncEnableFlowNeedsPeerApproval,
                 DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest, DocumentSyncEnableFlowRan>;

// The outcome, and whether a code came, never the code itself.
void PrintTo(const DocumentSyncEnableFlowRan& value, std::ostream* os);

class DocumentSyncEnableFlow {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    std::shared_ptr<const AccountEscrowTransport> escrow;
    std::shared_ptr<const DeviceEnrollmentService> enrollment;
    std::shared_ptr<const AccountEscrowService> escrowService;
    std::shared_ptr<const DeviceKeyStore> deviceKeyStore;
    std::shared_ptr<const AccountKeyStore> accountKeyStore;
    std::shared_ptr<const AnchorKeyStore> anchorKeyStore;
    std::shared_ptr<const CabinetKeyStore> cabinetKeyStore;
    std::shared_ptr<const TrustedDeviceRegistry> trustedDevices;
    std::shared_ptr<const DocumentRegistryService> registryService;
    // The genesis time; default: the system clock.
    std::shared_ptr<Clock> clock;
  };

  explicit DocumentSyncEnableFlow(Parts parts);

  // `platform` is the system name ("Linux" here, kThisDesktopOs).
  [[nodiscard]] QFuture<DocumentSyncEnableFlowResult> run(std::optional<std::int64_t> consentedHeadVersion,
                                                          const QString& deviceId, const QString& model,
                                                          const QString& platform, const QString& userUid) const;
  [[nodiscard]] QFuture<DocumentSyncEnableFlowResult> runRematerialize(
      std::optional<std::int64_t> consentedHeadVersion, const QString& deviceId, const QString& model,
      const QString& platform, const QString& userUid) const;

 private:
  [[nodiscard]] QFuture<DocumentSyncEnableFlowResult> runFlow(bool rematerialize,
                                                              std::optional<std::int64_t> consentedHeadVersion,
                                                              const QString& deviceId, const QString& model,
                                                              const QString& platform, const QString& userUid) const;

  Parts parts_;
};

// The flow over the open document and one keychain store: the enrolment,
// escrow and registry services over the given transports and keychain-backed
// key stores, trusted registry, floor store, binding and locations.
struct DocumentSyncEnableFlowInputs {
  std::shared_ptr<const Sodium> sodium;
  QString deviceId;  // this device's, for its manifest service
  AppDatabase* database = nullptr;
  std::shared_ptr<const AccountEscrowTransport> escrow;
  std::shared_ptr<const DocumentDekLaneTransport> lanes;
  std::shared_ptr<const DocumentRegistryTransport> registry;
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::shared_ptr<const SecureKeyValueStore> keychain;
  ChangeRequeue requeue;
  std::shared_ptr<Clock> clock;  // default: the system clock
  // For tests: sees every DEK, document uid key and account key the flow
  // made or opened and did not keep, once wiped and before it is freed.
  std::function<void(QByteArrayView)> observeDisposedSecrets;
};
[[nodiscard]] std::shared_ptr<DocumentSyncEnableFlow> documentSyncEnableFlowOver(DocumentSyncEnableFlowInputs inputs);

}  // namespace pv
