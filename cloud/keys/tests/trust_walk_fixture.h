// A ring on the fake store for the device trust walk: devices with their own
// keys, signed deliveries of the account key from approver to device, and
// the account's root signed by its genesis device.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/services/device_trust_walker.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/crypto/sodium_library.h"

namespace pv::testsupport {

// Public, for the arrangements that test tables hold.
class TrustWalkFixture : public TransportFixture {
 public:
  using TransportFixture::put;

  struct Device {
    KeyPair box;
    KeyPair sign;
  };

  static QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

  Device& device(const QString& id) {
    auto found = devices.find(id);
    if (found == devices.end()) found = devices.emplace(id, Device{sodium->boxKeyPair(), sodium->signKeyPair()}).first;
    return found->second;
  }
  void enrol(const QString& id, std::int64_t enrolledAt, const char* status = "active") {
    const Device& d = device(id);
    put("devices/" + id.toStdString(), {{"deviceId", id},
                                        {"pubkey", b64(d.box.publicKey)},
                                        {"signPubkey", b64(d.sign.publicKey)},
                                        {"model", "ThinkPad"},
                                        {"os", "Linux"},
                                        {"enrolledAt", enrolledAt},
                                        {"status", status}});
  }
  // The account key sealed to `target` by `approver`, signed with `signer`'s
  // key (the approver's unless given).
  void deliver(const QString& target, const QString& approver, const QString& signer = {}) {
    const Device& t = device(target);
    const QByteArray sealed(80, 'w');
    const AccountPrivkeyProvenance provenance{
        kUid, target, approver, 1, accountPublicKey, t.box.publicKey, t.sign.publicKey, sealed};
    const QByteArray signature =
        signAccountPrivkeyProvenance(*sodium, provenance, device(signer.isEmpty() ? approver : signer).sign.secretKey);
    put("wrapped_privkeys/" + target.toStdString() + "/versions/1", {{"deviceId", target},
                                                                     {"accountKeyVersion", 1},
                                                                     {"sealed", b64(sealed)},
                                                                     {"createdAt", 5},
                                                                     {"approverDeviceId", approver},
                                                                     {"provenanceSig", b64(signature)}});
  }
  // The escrow key's record of version 1, attested by `signer`.
  void root(const QString& signer, const std::optional<QString>& signatureText = std::nullopt) {
    const RotationAttestation attestation =
        signRotationAttestation(*sodium, kUid, 1, accountPublicKey, signer, device(signer).sign.secretKey);
    put("escrowPublicKey/1", {{"escrowPublicKey", b64(accountPublicKey)},
                              {"accountKeyVersion", 1},
                              {"createdAt", 5},
                              {"signerDeviceId", signer},
                              {"provenanceSig", signatureText.value_or(b64(attestation.signature))}});
  }
  void checkHere(const QString& id) { checked[id] = device(id).sign.publicKey; }

  std::optional<DeviceTrustReport> walk(std::int64_t version = 1) {
    return awaited(walker.walk(accountPublicKey, version, checked, kMe, kUid));
  }

  static inline const QString kMe = QStringLiteral("me");
  std::shared_ptr<const Sodium> sodium = loadSodium();
  QByteArray accountPublicKey = sodium->boxKeyPair().publicKey;
  std::map<QString, Device> devices;
  std::map<QString, QByteArray> checked;
  DeviceTrustWalker walker{sodium, enrollmentRingTransportFor(access(), tokenGetter()),
                           accountEscrowTransportFor(access(), tokenGetter())};
};

}  // namespace pv::testsupport
