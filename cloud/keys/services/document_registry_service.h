// Registers the open document as a new cloud document of the account: a new
// document uid and DEK, the DEK escrowed to the account key and bound to the
// anchor key, the next signed manifest listing the document with its
// coupling beacon, and the document's first record, in one atomic batch of
// the registry transport; then the local records. The DEK is stored in the
// keychain before the batch (a key no document uses is harmless); after the
// batch come the binding's keychain half, then the document uid key, the
// file's binding nonce and "sync.documentUid" in one database transaction,
// and the location last, so a failure never leaves a file that names its
// cloud document without its key or binding. A forged or unanchored chain
// stops before anything is written unless the caller consented to the exact
// head version; the cap, a missing anchor key and the manifest alarms write
// nothing either. Two devices enabling at once read the same head: the
// manifest and beacon are create-only, so the later batch fails whole and
// nothing local is written; a rerun builds on the new head. Secret keys are
// held in guarded memory and let go on every path. Transport, keychain and
// database failures pass through. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/services/change_requeue_state.h"
#include "core/crypto/secret_bytes.h"

namespace pv {

class AnchorKeyStore;
class AppDatabase;
class Clock;
class DeviceKeyStore;
class DocumentBinding;
class DocumentLocationStore;
class DocumentManifestService;
class DocumentRegistryTransport;
class EnrollmentRingTransport;
class SecureKeyValueStore;
class Sodium;

// Documents an account may synchronise.
inline constexpr std::int64_t kSyncDocumentCap = 5;

struct DocumentSyncAlreadyEnabled {
  friend bool operator==(const DocumentSyncAlreadyEnabled&, const DocumentSyncAlreadyEnabled&) = default;
};
struct DocumentSyncEnableCapReached {
  friend bool operator==(const DocumentSyncEnableCapReached&, const DocumentSyncEnableCapReached&) = default;
};
struct DocumentSyncEnableForged {
  std::int64_t headVersion = 0;
  std::optional<QString> forgedSignerDescription;
  friend bool operator==(const DocumentSyncEnableForged&, const DocumentSyncEnableForged&) = default;
};
struct DocumentSyncEnableUnanchored {
  std::int64_t headVersion = 0;
  QString unanchoredSignerDescription;
  bool hasVerifiedManifest = false;
  friend bool operator==(const DocumentSyncEnableUnanchored&, const DocumentSyncEnableUnanchored&) = default;
};
struct DocumentSyncEnableNeedsReAnchorAdoption {
  friend bool operator==(const DocumentSyncEnableNeedsReAnchorAdoption&,
                         const DocumentSyncEnableNeedsReAnchorAdoption&) = default;
};
struct DocumentSyncEnableManifestAlarmed {
  friend bool operator==(const DocumentSyncEnableManifestAlarmed&, const DocumentSyncEnableManifestAlarmed&) = default;
};
struct DocumentSyncEnableNoAnchorKeyHeld {
  friend bool operator==(const DocumentSyncEnableNoAnchorKeyHeld&, const DocumentSyncEnableNoAnchorKeyHeld&) = default;
};
struct DocumentSyncEnabled {
  bool floorRecordFailed = false;
  friend bool operator==(const DocumentSyncEnabled&, const DocumentSyncEnabled&) = default;
};
using DocumentSyncEnableResult =
    std::variant<DocumentSyncAlreadyEnabled, DocumentSyncEnableCapReached, DocumentSyncEnableForged,
                 DocumentSyncEnableUnanchored, DocumentSyncEnableNeedsReAnchorAdoption,
                 DocumentSyncEnableManifestAlarmed, DocumentSyncEnableNoAnchorKeyHeld, DocumentSyncEnabled>;

// "an unknown device" when a signer has no ring entry or its fetch fails.
inline constexpr const char* kUnknownSignerDevice = "an unknown device";

class DocumentRegistryService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    // The open document; must outlive the futures.
    AppDatabase* database = nullptr;
    std::shared_ptr<const DocumentRegistryTransport> registry;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    std::shared_ptr<const DocumentManifestService> manifests;
    // The keychain store of the key stores and the DEK provisioner.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const AnchorKeyStore> anchorKeyStore;
    std::shared_ptr<const DeviceKeyStore> deviceKeyStore;
    std::shared_ptr<const DocumentBinding> binding;
    std::shared_ptr<const DocumentLocationStore> locations;
    // Queues every row for push again, for rematerialising.
    ChangeRequeue requeue;
    // The registration and location times; default: the system clock.
    std::shared_ptr<Clock> clock;
  };

  explicit DocumentRegistryService(Parts parts);

  // `signSecretKey` (this device's, 64 bytes) stays the caller's.
  [[nodiscard]] QFuture<DocumentSyncEnableResult> enableSync(std::optional<std::int64_t> consentedHeadVersion,
                                                             const QByteArray& accountEscrowPublicKey,
                                                             const QString& thisDeviceId,
                                                             std::shared_ptr<const SecretBytes> signSecretKey,
                                                             const QString& userUid) const;
  // Forgets the document's cloud uid and its pull position, queues every row
  // again, then enables it as a new cloud document.
  [[nodiscard]] QFuture<DocumentSyncEnableResult> rematerializeAsNewDocument(
      std::optional<std::int64_t> consentedHeadVersion, const QByteArray& accountEscrowPublicKey,
      const QString& thisDeviceId, std::shared_ptr<const SecretBytes> signSecretKey, const QString& userUid) const;

  // For tests: sees the DEK and the document uid key once wiped, before they
  // are freed.
  void observeDisposedSecrets(std::function<void(QByteArrayView)> observer);

 private:
  Parts parts_;
  std::shared_ptr<std::function<void(QByteArrayView)>> disposed_;
};

}  // namespace pv
