// Other devices of one account, for tests of device trust: each has its own
// id and box and signing key pairs, and writes into the store through the
// real transports what such a device writes: its ring entry, the account's
// genesis, and the account, anchor and document keys it delivers to another
// device. The builders seal and sign as an approving device does; a test
// changes their output to make a bad delivery. UI thread; futures finish
// there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace pv {
class DocumentDekLaneTransport;
struct DocumentDekLane;
}  // namespace pv

namespace pv::testing {

struct FakeRingDevice {
  QString id;
  KeyPair box;
  KeyPair sign;
};

// The device keys are delivered to.
struct RingTarget {
  QString deviceId;
  QByteArray boxPublicKey;
  QByteArray signPublicKey;
};

class FakeDeviceRing {
 public:
  FakeDeviceRing(std::shared_ptr<const Sodium> sodium, std::shared_ptr<const EnrollmentRingTransport> ring,
                 std::shared_ptr<const DocumentDekLaneTransport> lanes, QString userUid);

  // A device with new keys; not yet in the ring.
  const FakeRingDevice& make(const QString& id);
  [[nodiscard]] const FakeRingDevice& device(const QString& id) const { return devices_.at(id); }
  [[nodiscard]] RingTarget targetOf(const FakeRingDevice& device) const;

  // The ring entry of any keys, "pending", "active" or "revoked".
  [[nodiscard]] QFuture<void> enter(const QString& id, const QByteArray& box, const QByteArray& sign,
                                    const QString& status) const;
  [[nodiscard]] QFuture<void> enter(const FakeRingDevice& device, const QString& status) const;

  // Mints the account key pair on `genesis` (already entered) and writes the
  // escrow public key of version 1 with genesis's own delivery.
  [[nodiscard]] QFuture<void> mintAccount(const FakeRingDevice& genesis);
  [[nodiscard]] const KeyPair& account() const { return account_; }

  // The account private key sealed to the target at `version` for `user`
  // (default: the ring's), its provenance naming `approverId` and signed
  // with `signer`'s key.
  [[nodiscard]] ApprovalWrapDocument accountWrap(const FakeRingDevice& signer, const QString& approverId,
                                                 const RingTarget& target, std::uint32_t version = 1,
                                                 const QString& user = {}) const;
  // Stored under the document's version for `receivingDeviceId`.
  [[nodiscard]] QFuture<void> write(const ApprovalWrapDocument& wrap, const QString& approverId,
                                    const QString& receivingDeviceId) const;
  [[nodiscard]] QFuture<void> deliverAccountKey(const FakeRingDevice& approver, const RingTarget& target) const;

  // The anchor key of version 1, sealed to the target and signed by the
  // approver.
  [[nodiscard]] QFuture<void> deliverAnchorKey(const FakeRingDevice& approver, const RingTarget& target,
                                               const SecretBytes& anchorKey) const;

  // The DEK of `version` in a lane for the target, its provenance naming
  // `approver` and signed with `signer`'s key.
  [[nodiscard]] DocumentDekLane dekLane(const FakeRingDevice& approver, const FakeRingDevice& signer,
                                        const RingTarget& target, const QString& documentUid, std::int64_t version,
                                        const SecretBytes& dek) const;
  [[nodiscard]] QFuture<void> write(const DocumentDekLane& lane) const;

 private:
  std::shared_ptr<const Sodium> sodium_;
  std::shared_ptr<const EnrollmentRingTransport> ring_;
  std::shared_ptr<const DocumentDekLaneTransport> lanes_;
  QString userUid_;
  std::map<QString, FakeRingDevice> devices_;
  KeyPair account_;
};

}  // namespace pv::testing
