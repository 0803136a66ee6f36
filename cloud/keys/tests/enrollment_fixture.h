// The enrolment service on the fake store, over a keychain in memory, with
// a ring of fake devices of the same account beside it. The ring transport
// under the service counts the app-kind backfills it is asked for and runs
// a test's hook before each device read.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/platform/host_channels.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/pairing_resume_store.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/testing/fake_device_ring.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

// Forwards to the REST ring; counts backfills when they are asked for.
class CountingRing final : public EnrollmentRingTransport {
 public:
  explicit CountingRing(std::shared_ptr<EnrollmentRingTransport> inner) : inner_(std::move(inner)) {}
  mutable std::atomic<int> backfills{0};
  mutable int fetches = 0;
  // Called with the read's number (1 the first) before it is sent.
  std::function<void(int)> beforeFetch;
  // Reports this in place of a genesis batch's own result, once committed
  // or refused.
  std::optional<GenesisRootBatchResult> genesisReported;

  QFuture<std::vector<DeviceEnrollmentRecord>> listDevices(const QString& u) const override {
    return inner_->listDevices(u);
  }
  QFuture<RingDeviceList> listDevicesReporting(const QString& u) const override {
    return inner_->listDevicesReporting(u);
  }
  QFuture<std::optional<DeviceEnrollmentRecord>> fetchDevice(const QString& d, const QString& u) const override {
    const int n = ++fetches;
    if (beforeFetch) beforeFetch(n);
    return inner_->fetchDevice(d, u);
  }
  QFuture<RingDeviceFetch> fetchDeviceReporting(const QString& d, const QString& u) const override {
    return inner_->fetchDeviceReporting(d, u);
  }
  QFuture<void> createPendingDevice(const PendingDevice& p, const QString& u) const override {
    return inner_->createPendingDevice(p, u);
  }
  QFuture<void> activateDevice(std::int64_t v, const QString& d, const QString& u) const override {
    return inner_->activateDevice(v, d, u);
  }
  QFuture<void> revokeDevice(const QString& d, const QString& u) const override { return inner_->revokeDevice(d, u); }
  QFuture<void> renameDevice(const QString& d, const QString& n, const QString& u) const override {
    return inner_->renameDevice(d, n, u);
  }
  QFuture<void> backfillAppKind(const QString& d, const QString& u) const override {
    ++backfills;
    return inner_->backfillAppKind(d, u);
  }
  QFuture<GenesisRootBatchResult> writeGenesisRootBatch(const GenesisRootBatch& b, const QString& u) const override {
    if (!genesisReported) return inner_->writeGenesisRootBatch(b, u);
    const GenesisRootBatchResult reported = *genesisReported;
    return thenOn(QCoreApplication::instance(), inner_->writeGenesisRootBatch(b, u),
                  [reported](GenesisRootBatchResult) { return reported; });
  }
  QFuture<void> writeApprovalKeys(const ApprovalKeys& k, const QString& u) const override {
    return inner_->writeApprovalKeys(k, u);
  }
  QFuture<void> writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation& a, const QString& u) const override {
    return inner_->writeAccountPrivkeyAndActivate(a, u);
  }
  QFuture<std::optional<WrappedAnchorKeyWire>> fetchWrappedAnchorKeyAtVersion(const QString& d, std::int64_t v,
                                                                              const QString& u) const override {
    return inner_->fetchWrappedAnchorKeyAtVersion(d, v, u);
  }
  QFuture<std::optional<WrappedCabinetKeyWire>> fetchWrappedCabinetKeyAtVersion(const QString& d, std::int64_t v,
                                                                                const QString& u) const override {
    return inner_->fetchWrappedCabinetKeyAtVersion(d, v, u);
  }

 private:
  std::shared_ptr<EnrollmentRingTransport> inner_;
};

class EnrollmentFixture : public TransportFixture {
 protected:
  static constexpr std::int64_t kNow = 1750000000123;

  EnrollmentFixture() {
    service.observeDisposedAccountKeys([this](QByteArrayView bytes) {
      ++disposedKeys;
      if (bytes.isEmpty() || bytes.count('\0') != bytes.size()) ++disposedUnwiped;
    });
  }

  // This device as the others deliver to it; its keys made on first use.
  [[nodiscard]] testing::RingTarget me() {
    const QString id = awaited(devices->ensureDeviceId(kUid));
    const SharedKeyPair box = awaited(devices->ensureKeyPair(sodium, kUid));
    const SharedKeyPair sign = awaited(devices->ensureSignKeyPair(sodium, kUid));
    return {id, box->publicKey, sign->publicKey};
  }
  [[nodiscard]] QString wordsOf(const testing::FakeRingDevice& device) const {
    return enrollmentKeysFingerprint(*sodium, device.box.publicKey, device.sign.publicKey);
  }
  // Every keychain item and its value.
  [[nodiscard]] std::map<QString, QString> keychainItems() const {
    std::map<QString, QString> items;
    for (const QString& name : keychain->names().result()) items[name] = keychain->read(name).result().value_or(QString());
    return items;
  }
  [[nodiscard]] RevokedDevice revokedOf(const testing::FakeRingDevice& device) const {
    return RevokedDevice{device.id, signKeyFingerprintHex(*sodium, device.sign.publicKey), 3};
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<testing::FailingSecretStore> keychain = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      keychain, HostChannels(), std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(kv);
  std::shared_ptr<CountingRing> ring =
      std::make_shared<CountingRing>(enrollmentRingTransportFor(access(), tokenGetter()));
  std::shared_ptr<const AccountEscrowTransport> escrow = accountEscrowTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentDekLaneTransport> lanes = documentDekLaneTransportFor(access(), tokenGetter());
  std::shared_ptr<FakeClock> enrolClock = std::make_shared<FakeClock>(QDateTime::fromMSecsSinceEpoch(kNow, QTimeZone::utc()));
  std::shared_ptr<const PairingResumeStore> pairing = std::make_shared<const PairingResumeStore>(kv);
  DeviceEnrollmentService service{{sodium, ring, escrow, lanes, kv, devices, enrolClock, pairing}};
  TrustedDeviceRegistry registry{kv, sodium};
  testing::FakeDeviceRing others{sodium, ring, lanes, kUid};
  int disposedKeys = 0;
  int disposedUnwiped = 0;
};

}  // namespace pv::testsupport
