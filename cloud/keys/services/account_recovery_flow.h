// The account recovery on a computer with no working device: the typed
// recovery code restores the account keys from escrow, they are checked
// against the published escrow public key and stored in the keychain, this
// computer registers and activates itself in the device ring, and the key
// of the document this computer is bound to is restored from its escrow
// when an anchor beacon vouches for it (otherwise that document's sync is
// refused here). Resumable: once the keys are stored with the recovery
// mark, a later run needs no code and leaves the escrows alone; an active
// ring entry is not rewritten. Restored key bytes are wiped before the flow
// ends on every path. Refusals are results; transport, keychain and
// cryptographic failures pass through. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/services/account_escrow_service.h"

namespace pv {

class AccountEscrowTransport;
class AccountKeyStore;
class AnchorKeyStore;
class AppDatabase;
class CabinetKeyStore;
class Clock;
class DeviceEnrollmentService;
class DeviceKeyStore;
class DocumentDekLaneTransport;
class EnrollmentRingTransport;
class RecoveryAnchorTransport;
class SecureKeyValueStore;
class Sodium;

struct AccountRecoveryFlowRecovered {
  std::optional<QString> localDocumentUid;
  std::optional<QString> restoredDocumentUid;
  bool documentKeyEscrowForged = false;
  bool documentKeyEscrowUnanchored = false;
  friend bool operator==(const AccountRecoveryFlowRecovered&, const AccountRecoveryFlowRecovered&) = default;
};
struct AccountRecoveryFlowQuarantined {
  QString reason;
  friend bool operator==(const AccountRecoveryFlowQuarantined&, const AccountRecoveryFlowQuarantined&) = default;
};
// This computer's device id is in the ring with other keys.
struct AccountRecoveryFlowIdentityMismatch {
  friend bool operator==(const AccountRecoveryFlowIdentityMismatch&, const AccountRecoveryFlowIdentityMismatch&) =
      default;
};
using AccountRecoveryFlowResult =
    std::variant<AccountRecoveryFlowRecovered, AccountRecoveryFlowQuarantined, AccountRecoveryFlowIdentityMismatch>;

inline constexpr const char* kInconsistentRecoveryState =
    "local recovery state is inconsistent (provenance set, no key held) — this device cannot resume; contact "
    "support";

class AccountRecoveryFlow {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    // The open document; null when none is open.
    AppDatabase* database = nullptr;
    std::shared_ptr<const AccountEscrowService> escrowService;
    std::shared_ptr<const DeviceEnrollmentService> enrollment;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    std::shared_ptr<const RecoveryAnchorTransport> anchors;
    // The keychain store the key stores below and the DEK provisioner use.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const DeviceKeyStore> deviceKeyStore;
    std::shared_ptr<const AccountKeyStore> accountKeyStore;
    std::shared_ptr<const AnchorKeyStore> anchorKeyStore;
    std::shared_ptr<const CabinetKeyStore> cabinetKeyStore;
    // The activation time; default: the system clock.
    std::shared_ptr<Clock> clock;
  };

  explicit AccountRecoveryFlow(Parts parts);

  // `os` is the platform name ("Linux" here, kThisDesktopOs).
  [[nodiscard]] QFuture<AccountRecoveryFlowResult> run(const QString& deviceId, const QString& typedCode,
                                                       const QString& model, const QString& os,
                                                       const QString& userUid) const;

  // For tests: sees every restored key buffer the flow collects.
  void observeRestoredKeys(RestoredKeyBuffers::Observer observer) { observer_ = std::move(observer); }

 private:
  [[nodiscard]] QFuture<AccountRecoveryFlowRecovered> restoreDocumentKey(const QString& userUid) const;

  Parts parts_;
  RestoredKeyBuffers::Observer observer_;
};

// The flow wired over one keychain store: an escrow service and an
// enrolment service over the given transports, and keychain-backed device,
// account, anchor and cabinet key stores.
[[nodiscard]] std::shared_ptr<AccountRecoveryFlow> accountRecoveryFlowOver(
    std::shared_ptr<const AccountEscrowTransport> escrow, std::shared_ptr<const RecoveryAnchorTransport> anchors,
    AppDatabase* database, std::shared_ptr<const DocumentDekLaneTransport> lanes,
    std::shared_ptr<const EnrollmentRingTransport> ring, std::shared_ptr<const Sodium> sodium,
    std::shared_ptr<const SecureKeyValueStore> keychain, std::shared_ptr<Clock> clock = nullptr);

}  // namespace pv
