// The owner side of a document's capture partition: minting it on the
// first owner computer that asks (genesis) and, everywhere else, adopting
// the partition the cloud names by opening and checking every escrowed
// version of its key. Local steps are stored before each cloud write, so an
// interrupted mint resumes with the same partition id and key. Between
// computers the store's create-only writes decide: a refused genesis is
// read back and the winner adopted. Keys never reach a log; key copies are
// wiped when their last holder lets go. Futures finish on the application's
// thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>
#include <variant>

#include "cloud/keys/ring/ring_values.h"
#include "cloud/keys/services/capture_partition_services.h"

namespace pv {

class AccountKeyStore;
class AnchorKeyStore;
class AppDatabase;
class CapturePartitionTransport;
class Clock;
class DeviceKeyStore;
class DocumentBinding;
class EnrollmentRingTransport;
class KeychainCapturePartitionKeyStore;
class SecureKeyValueStore;
class Sodium;
class TrustedDeviceRegistry;
struct AnchorKeyRecord;
struct CapturePartitionRecord;
struct SpkEscrowWire;

struct CapturerListVerified {
  std::int64_t keyVersion = 0;
  QList<SpkEscrowGrantee> grantees;
};
// No verified list is stored for the version on this computer.
struct CapturerListUncheckable {
  std::int64_t keyVersion = 0;
};
// A precondition failed or the genesis is incomplete.
struct CapturerListUnavailable {
  CapturePartitionStartResult result;
};
struct CapturerListDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
using CapturerListRead =
    std::variant<CapturerListVerified, CapturerListUncheckable, CapturerListUnavailable, CapturerListDiagnosed>;

class CloudCapturePartitionGenesisService final : public CapturePartitionGenesisService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<const CapturePartitionTransport> transport;
    std::shared_ptr<const KeychainCapturePartitionKeyStore> partitionKeys;
    std::shared_ptr<const AccountKeyStore> accountKeys;
    std::shared_ptr<const DeviceKeyStore> deviceKeys;
    std::shared_ptr<const DocumentBinding> binding;
    std::shared_ptr<const TrustedDeviceRegistry> trusted;
    std::shared_ptr<const AnchorKeyStore> anchorKeys;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    // Where the document key's wraps are held.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const Clock> clock;
  };
  // Throws ArgumentError for a missing part.
  explicit CloudCapturePartitionGenesisService(Parts parts);

  // Never mints over a partition record; never adopts when a precondition
  // fails. Missing account or anchor keys fail with StateError.
  [[nodiscard]] QFuture<CapturePartitionStartResult> start(const QString& thisDeviceId, const QString& documentUid,
                                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<CapturerListRead> adoptAndReadVerifiedList(const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const QString& userUid) const;
  // The adoption step, also after a rotation lost its escrow write.
  [[nodiscard]] QFuture<CapturePartitionStartResult> adoptExisting(const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const CapturePartitionRecord& record,
                                                                   const QString& userUid) const;
  // Not yet built here: every prune is lost.
  [[nodiscard]] QFuture<CapturePartitionRevokePruneResult> pruneRevokedSignersAndRotate(
      const QString& thisDeviceId, const QString& documentUid, const std::set<QString>& revokedDeviceIds,
      const QString& partitionId, const QString& userUid) const override;

  // False without a MAC or its key version, or for an anchor key of another
  // version; a record with a grantee list is checked with the list.
  [[nodiscard]] static bool anchorMacVerifies(const Sodium& sodium, const AnchorKeyRecord& anchor,
                                              const QString& documentUid, const QString& partitionId,
                                              const QString& userUid, std::int64_t version,
                                              const SpkEscrowWire& escrow);

 private:
  std::shared_ptr<const Parts> parts_;
};

}  // namespace pv
