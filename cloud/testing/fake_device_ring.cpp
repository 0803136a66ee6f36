#include "cloud/testing/fake_device_ring.h"

#include <QCoreApplication>

#include <utility>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/device_dek.h"
#include "cloud/keys/codec/key_deliveries.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "core/future_watch.h"

namespace pv::testing {

namespace {
constexpr std::int64_t kAt = 1700000000000;
}

FakeDeviceRing::FakeDeviceRing(std::shared_ptr<const Sodium> sodium, std::shared_ptr<const EnrollmentRingTransport> ring,
                               std::shared_ptr<const DocumentDekLaneTransport> lanes, QString userUid)
    : sodium_(std::move(sodium)), ring_(std::move(ring)), lanes_(std::move(lanes)), userUid_(std::move(userUid)) {}

const FakeRingDevice& FakeDeviceRing::make(const QString& id) {
  return devices_.insert_or_assign(id, FakeRingDevice{id, sodium_->boxKeyPair(), sodium_->signKeyPair()}).first->second;
}

RingTarget FakeDeviceRing::targetOf(const FakeRingDevice& device) const {
  return {device.id, device.box.publicKey, device.sign.publicKey};
}

QFuture<void> FakeDeviceRing::enter(const QString& id, const QByteArray& box, const QByteArray& sign,
                                    const QString& status) const {
  const QFuture<void> pending =
      ring_->createPendingDevice({id, kAt, QStringLiteral("Fake model"), QStringLiteral("Linux"), box, sign}, userUid_);
  if (status == QLatin1String("pending")) return pending;
  const std::shared_ptr<const EnrollmentRingTransport> ring = ring_;
  const QString user = userUid_;
  return thenOn(QCoreApplication::instance(), pending, [ring, id, user, status] {
    const QFuture<void> active = ring->activateDevice(1, id, user);
    if (status == QLatin1String("active")) return active;
    return thenOn(QCoreApplication::instance(), active, [ring, id, user] { return ring->revokeDevice(id, user); });
  });
}

QFuture<void> FakeDeviceRing::enter(const FakeRingDevice& device, const QString& status) const {
  return enter(device.id, device.box.publicKey, device.sign.publicKey, status);
}

QFuture<void> FakeDeviceRing::mintAccount(const FakeRingDevice& genesis) {
  account_ = generateAccountKeyPair(*sodium_);
  const ApprovalWrapDocument own = accountWrap(genesis, genesis.id, targetOf(genesis));
  const RotationAttestation attestation =
      signRotationAttestation(*sodium_, userUid_, 1, account_.publicKey, genesis.id, genesis.sign.secretKey);
  const GenesisRootBatch batch{1,          kAt, genesis.id, attestation.signature, account_.publicKey,
                               own.provenanceSignature, own.sealed};
  return thenOn(QCoreApplication::instance(), ring_->writeGenesisRootBatch(batch, userUid_),
                [](GenesisRootBatchResult result) {
                  if (result != GenesisRootBatchResult::won) throw Error("the fake ring's genesis was refused");
                });
}

ApprovalWrapDocument FakeDeviceRing::accountWrap(const FakeRingDevice& signer, const QString& approverId,
                                                 const RingTarget& target, std::uint32_t version,
                                                 const QString& user) const {
  const QString owner = user.isEmpty() ? userUid_ : user;
  const WrappedAccountPrivkey wrapped =
      wrapAccountPrivkeyToDevice(*sodium_, version, account_.secretKey, target.deviceId, target.boxPublicKey, owner);
  const AccountPrivkeyProvenance provenance{owner,           target.deviceId,       approverId,
                                            version,         account_.publicKey,    target.boxPublicKey,
                                            target.signPublicKey, wrapped.sealed};
  return {version, wrapped.sealed, signAccountPrivkeyProvenance(*sodium_, provenance, signer.sign.secretKey)};
}

QFuture<void> FakeDeviceRing::write(const ApprovalWrapDocument& wrap, const QString& approverId,
                                    const QString& receivingDeviceId) const {
  ApprovalKeys keys;
  keys.account = wrap;
  keys.approverDeviceId = approverId;
  keys.createdAt = kAt;
  keys.receivingDeviceId = receivingDeviceId;
  return ring_->writeApprovalKeys(keys, userUid_);
}

QFuture<void> FakeDeviceRing::deliverAccountKey(const FakeRingDevice& approver, const RingTarget& target) const {
  return write(accountWrap(approver, approver.id, target), approver.id, target.deviceId);
}

QFuture<void> FakeDeviceRing::deliverAnchorKey(const FakeRingDevice& approver, const RingTarget& target,
                                               const SecretBytes& anchorKey) const {
  const QByteArray sealed = sealAnchorKeyToDevice(*sodium_, target.boxPublicKey, anchorKey);
  ApprovalKeys keys;
  keys.anchor = ApprovalKeyDocument{
      1, sealed, signAnchorKeyProvenance(*sodium_, userUid_, approver.sign.secretKey, 1, sealed).signature};
  keys.approverDeviceId = approver.id;
  keys.createdAt = kAt;
  keys.receivingDeviceId = target.deviceId;
  return ring_->writeApprovalKeys(keys, userUid_);
}

DocumentDekLane FakeDeviceRing::dekLane(const FakeRingDevice& approver, const FakeRingDevice& signer,
                                        const RingTarget& target, const QString& documentUid, std::int64_t version,
                                        const SecretBytes& dek) const {
  const WrappedDek wrapped =
      wrapDekForEnrollment(*sodium_, dek, version, target.deviceId, target.boxPublicKey, documentUid, userUid_);
  const DekProvenanceAttestation signature = signDekProvenance(*sodium_, approver.id, signer.sign.secretKey, version,
                                                               documentUid, target.deviceId, userUid_, wrapped);
  return {approver.id, kAt, version, documentUid, signature.signature, wrapped.sealed, target.deviceId,
          wrapped.version};
}

QFuture<void> FakeDeviceRing::write(const DocumentDekLane& lane) const { return lanes_->writeDekLane(lane, userUid_); }

}  // namespace pv::testing
