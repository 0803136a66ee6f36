// The enrolment ring in the cloud store: one document per device of the
// account under "sync_docs/<user>/devices/", the account escrow public key
// versions, and the account private, anchor and cabinet keys delivered to
// each device. EnrollmentRingTransport is the one way the key services reach
// them; RestEnrollmentRingTransport is its twin over the REST client. Ring
// documents that do not decode are reported, with whether the ring's removal
// accepts them, by the reporting reads. Futures finish on the UI thread;
// failures of the store come as RestTransportFailure of the operation's
// label. Nothing here logs key bytes or signatures.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "cloud/keys/ring/ring_values.h"
#include "cloud/store/firestore_access.h"

namespace pv {

// The app kind this edition writes into new and backfilled ring documents.
inline constexpr RingAppKind kThisEditionAppKind = RingAppKind::loftdeskDesktop;
// The operating system this desktop reports in its ring document.
inline constexpr const char* kThisDesktopOs = "Linux";

struct DeviceEnrollmentRecord {
  QString deviceId;
  QByteArray boxPublicKey;   // 32-byte X25519
  QByteArray signPublicKey;  // 32-byte Ed25519
  QString model;
  QString os;
  std::int64_t enrolledAt = 0;  // Unix milliseconds
  QString status;               // "pending", "active" or "revoked"
  std::optional<QString> name;
  std::optional<RingAppKind> appKind;
  friend bool operator==(const DeviceEnrollmentRecord&, const DeviceEnrollmentRecord&) = default;
};

struct UndecodableRingDevice {
  QString deviceId;  // the document id
  std::optional<QString> status;
  std::optional<QString> name;
  bool acceptsRevoke = false;
  friend bool operator==(const UndecodableRingDevice&, const UndecodableRingDevice&) = default;
};

// Each in the order the store returned the documents.
struct RingDeviceList {
  std::vector<DeviceEnrollmentRecord> records;
  std::vector<UndecodableRingDevice> undecodable;
};

// Both none when the document does not exist.
struct RingDeviceFetch {
  std::optional<DeviceEnrollmentRecord> record;
  std::optional<UndecodableRingDevice> undecodable;
};

// A delivered anchor or cabinet key as stored.
struct WrappedKeyWire {
  std::int64_t keyVersion = 0;
  QByteArray sealed;
  QString approverDeviceId;
  QByteArray provenanceSignature;
  friend bool operator==(const WrappedKeyWire&, const WrappedKeyWire&) = default;
};
using WrappedAnchorKeyWire = WrappedKeyWire;
using WrappedCabinetKeyWire = WrappedKeyWire;

// The account private key sealed to a device, with the approver's signature.
struct ApprovalWrapDocument {
  std::int64_t accountKeyVersion = 0;
  QByteArray sealed;
  QByteArray provenanceSignature;  // 64 bytes
};

// The anchor or cabinet key sealed to a device, with the approver's signature.
struct ApprovalKeyDocument {
  std::int64_t keyVersion = 0;
  QByteArray sealed;
  QByteArray provenanceSignature;  // 64 bytes
};

// won: committed; lost: refused for lack of permission (another device's
// root is there); unknown: any other failure.
enum class GenesisRootBatchResult { won, lost, unknown };

struct GenesisRootBatch {
  std::int64_t accountKeyVersion = 0;
  std::int64_t createdAt = 0;
  QString deviceId;
  QByteArray escrowSignature;
  QByteArray accountPublicKey;
  QByteArray deliverySignature;
  QByteArray sealedAccountPrivkey;
};

struct ApprovalKeys {
  std::optional<ApprovalKeyDocument> anchor;
  std::optional<ApprovalKeyDocument> cabinet;
  std::optional<ApprovalWrapDocument> account;
  QString approverDeviceId;
  std::int64_t createdAt = 0;
  QString receivingDeviceId;
};

struct AccountPrivkeyActivation {
  std::int64_t accountKeyVersion = 0;
  QString approverDeviceId;
  std::int64_t createdAt = 0;
  QString deviceId;
  QByteArray deliverySignature;
  QByteArray sealedAccountPrivkey;
};

struct PendingDevice {
  QString deviceId;
  std::int64_t enrolledAt = 0;
  QString model;
  QString os;
  QByteArray boxPublicKey;
  QByteArray signPublicKey;
};

// The ring document decoded; throws CloudDocumentShapeError (a field
// missing, mistyped or not Base64). Extra fields are ignored.
[[nodiscard]] DeviceEnrollmentRecord decodeRingDocument(const FirestoreFields& fields);
// Whether the ring's removal accepts the document as it stands: only the
// known fields, the id matching, bounded texts, a numeric "enrolledAt", an
// "accountKeyVersion" of 1 or more, a name of 1 to 64 characters and a known
// app kind. Never throws.
[[nodiscard]] bool ringDocAcceptsRevoke(const QString& documentId, const FirestoreFields& fields);
// The decoded record, or the document described when it does not decode.
[[nodiscard]] std::variant<DeviceEnrollmentRecord, UndecodableRingDevice> splitRingDocument(
    const QString& documentId, const FirestoreFields& fields);

class EnrollmentRingTransport {
 public:
  virtual ~EnrollmentRingTransport() = default;

  // Fails when any document does not decode.
  [[nodiscard]] virtual QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<RingDeviceList> listDevicesReporting(const QString& userUid) const = 0;
  // None when absent; fails when the document does not decode.
  [[nodiscard]] virtual QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& deviceId,
                                                                                  const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<RingDeviceFetch> fetchDeviceReporting(const QString& deviceId,
                                                                      const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> createPendingDevice(const PendingDevice& device,
                                                          const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> activateDevice(std::int64_t accountKeyVersion, const QString& deviceId,
                                                     const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> revokeDevice(const QString& deviceId, const QString& userUid) const = 0;
  // `name` is already cleaned.
  [[nodiscard]] virtual QFuture<void> renameDevice(const QString& deviceId, const QString& name,
                                                   const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> backfillAppKind(const QString& deviceId, const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch& batch,
                                                                              const QString& userUid) const = 0;
  // Throws ArgumentError before writing when no delivery is given.
  [[nodiscard]] virtual QFuture<void> writeApprovalKeys(const ApprovalKeys& keys, const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation& activation,
                                                                     const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(
      const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(
      const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const = 0;
};

class RestEnrollmentRingTransport final : public EnrollmentRingTransport {
 public:
  explicit RestEnrollmentRingTransport(FirestoreRestClient client, RingAppKind appKind = kThisEditionAppKind);

  [[nodiscard]] QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString& userUid) const override;
  [[nodiscard]] QFuture<RingDeviceList> listDevicesReporting(const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& deviceId,
                                                                          const QString& userUid) const override;
  [[nodiscard]] QFuture<RingDeviceFetch> fetchDeviceReporting(const QString& deviceId,
                                                              const QString& userUid) const override;
  [[nodiscard]] QFuture<void> createPendingDevice(const PendingDevice& device, const QString& userUid) const override;
  [[nodiscard]] QFuture<void> activateDevice(std::int64_t accountKeyVersion, const QString& deviceId,
                                             const QString& userUid) const override;
  [[nodiscard]] QFuture<void> revokeDevice(const QString& deviceId, const QString& userUid) const override;
  [[nodiscard]] QFuture<void> renameDevice(const QString& deviceId, const QString& name,
                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<void> backfillAppKind(const QString& deviceId, const QString& userUid) const override;
  [[nodiscard]] QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch& batch,
                                                                      const QString& userUid) const override;
  [[nodiscard]] QFuture<void> writeApprovalKeys(const ApprovalKeys& keys, const QString& userUid) const override;
  [[nodiscard]] QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation& activation,
                                                             const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(
      const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const override;
  [[nodiscard]] QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(
      const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
  RingAppKind appKind_;
};

// The ring transport for the access: the REST twin with this edition's app
// kind.
[[nodiscard]] std::shared_ptr<EnrollmentRingTransport> enrollmentRingTransportFor(const FirestoreAccess& access,
                                                                                  IdTokenGetter token);

}  // namespace pv
