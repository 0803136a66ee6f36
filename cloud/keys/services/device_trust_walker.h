// How each active device of the ring came to hold the account key: the walk
// follows the signed deliveries of the account private key (version 1) from
// device to approver, up to a device this computer checked itself or to the
// genesis signer whose rotation attestation and own delivery verify. It
// examines at most 32 active devices (the earliest enrolled), climbs at most
// 8 devices above each, reads each delivery at most once and checks the
// genesis signer at most once. It reads the cloud, writes nothing and never
// changes trust; any failure gives no report. Futures finish on the
// application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "cloud/keys/ring/ring_values.h"  // DeviceTrustOutcome
#include "cloud/keys/transports/enrollment_ring_transport.h"

namespace pv {

class AccountEscrowTransport;
class Sodium;

inline constexpr int kTrustWalkDeviceLimit = 32;
inline constexpr int kTrustWalkDepthLimit = 8;

struct DeviceTrustFinding {
  DeviceEnrollmentRecord device;
  DeviceTrustOutcome outcome = DeviceTrustOutcome::unexplained;
  std::optional<DeviceEnrollmentRecord> via;   // the approver, for checkedViaGenesisSigner
  std::optional<QString> checkTargetDeviceId;  // whose fingerprints to compare
  bool removable = true;
  friend bool operator==(const DeviceTrustFinding&, const DeviceTrustFinding&) = default;
};

struct DeviceTrustReport {
  QList<DeviceTrustFinding> findings;  // at most 32
  int activeDeviceCount = 0;           // before the limit, undecodable entries included
  // The findings that are not checkedHere, in order.
  [[nodiscard]] QList<DeviceTrustFinding> notices() const;
};

class DeviceTrustWalker {
 public:
  DeviceTrustWalker(std::shared_ptr<const Sodium> sodium, std::shared_ptr<const EnrollmentRingTransport> ring,
                    std::shared_ptr<const AccountEscrowTransport> escrow);

  // `checkedKeys` maps the devices this computer verified (this device
  // among them) to their signing keys. None for an account key version
  // other than 1 (without reading the cloud) and on any failure.
  [[nodiscard]] QFuture<std::optional<DeviceTrustReport>> walk(const QByteArray& accountPublicKey,
                                                               std::int64_t accountKeyVersion,
                                                               const std::map<QString, QByteArray>& checkedKeys,
                                                               const QString& thisDeviceId,
                                                               const QString& userUid) const;

 private:
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const EnrollmentRingTransport> ring_;
  std::shared_ptr<const AccountEscrowTransport> escrow_;
};

}  // namespace pv
