// Owner computers of one account on the fake store: each with its own
// keychain, document file and device keys, active in the ring and holding
// the account, anchor and document keys.
#pragma once

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <variant>

#include "app/platform/host_channels.h"
#include "cloud/blobs/capture_partition_genesis.h"
#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/crypto/sodium_library.h"
#include "database/database.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

inline const QString kDoc = QStringLiteral("doc1");
inline const QString kUser = QStringLiteral("u1");

template <class T>
T await(QFuture<T> future) {
  return testsupport::awaited(std::move(future), 30000);
}

template <class T, class R>
const T& as(const R& result) {
  EXPECT_TRUE(std::holds_alternative<T>(result)) << "held alternative " << result.index();
  static const T none{};
  return std::holds_alternative<T>(result) ? std::get<T>(result) : none;
}

// The keychain store failing the k-th write whose item name contains the
// given text (k 0: none).
class FailingKthWrite final : public SecureKeyValueStore {
 public:
  explicit FailingKthWrite(std::shared_ptr<const SecureKeyValueStore> inner) : inner_(std::move(inner)) {}
  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& key) const override { return inner_->read(key); }
  [[nodiscard]] QFuture<void> write(const QString& key, const QString& value) const override {
    if (*k > 0 && key.contains(*part) && ++*seen == *k) {
      return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(Error("keychain: the collection is locked")));
    }
    return inner_->write(key, value);
  }
  [[nodiscard]] QFuture<void> remove(const QString& key) const override { return inner_->remove(key); }
  void failAt(const QString& contained, int kth) {
    *part = contained;
    *k = kth;
    *seen = 0;
  }

 private:
  std::shared_ptr<const SecureKeyValueStore> inner_;
  std::shared_ptr<QString> part = std::make_shared<QString>();
  std::shared_ptr<int> k = std::make_shared<int>(0);
  std::shared_ptr<int> seen = std::make_shared<int>(0);
};

enum class Without { nothing, dek, accountKey, anchorKey };

// One owner computer: its own keychain, document file and device keys,
// signed in to the shared account on the shared store.
struct Computer {
  Computer(const QString& deviceId, const std::shared_ptr<const Sodium>& library,
           std::shared_ptr<const CapturePartitionTransport> partitions,
           std::shared_ptr<const EnrollmentRingTransport> ringTransport, std::shared_ptr<FakeClock> sharedClock)
      : id(deviceId),
        sodium(library),
        transport(std::move(partitions)),
        ring(std::move(ringTransport)),
        clock(std::move(sharedClock)) {
    db = std::shared_ptr<AppDatabase>(AppDatabase::forFile(
        QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
        DatabaseServices{*this->clock, backups, scrub, tables.clientDefaults(), tables.computerClock()}));
  }
  ~Computer() { db->close().waitForFinished(); }

  // Active in the ring with the account, anchor and document keys.
  void setUp(const KeyPair& account, const SecretBytes& anchor, const SecretBytes& dek,
             Without without = Without::nothing) {
    await(db->setSetting(QStringLiteral("sync.documentUid"), kDoc));
    await(DocumentBinding(faulty).mint(sodium, *db, kUser, kDoc));
    box = await(devices->ensureKeyPair(sodium, kUser));
    sign = await(devices->ensureSignKeyPair(sodium, kUser));
    await(ring->createPendingDevice(PendingDevice{id, 1, QStringLiteral("m"), QStringLiteral("os"), box->publicKey,
                                                  sign->publicKey},
                                    kUser));
    await(ring->activateDevice(1, id, kUser));
    if (without != Without::accountKey) {
      EXPECT_TRUE(await(accountKeys->write(1, kUser, account.publicKey, account.secretKey)));
    }
    if (without != Without::anchorKey) {
      EXPECT_TRUE(await(anchorKeys->write(kUser, anchor, 1)));
    }
    if (without != Without::dek) await(SyncDekProvisioner(kUser, kDoc, sodium, faulty, devices).adoptDek(dek, 1));
  }
  void trust(const Computer& other) const {
    (void)await(trusted->trust(kUser, other.id, other.sign->publicKey, TrustOrigin::peerVerified));
  }

  [[nodiscard]] CloudCapturePartitionGenesisService service() const {
    return CloudCapturePartitionGenesisService({sodium, db, transport, keys, accountKeys, devices,
                                                std::make_shared<const DocumentBinding>(faulty), trusted, anchorKeys,
                                                ring, faulty, clock});
  }
  [[nodiscard]] QFuture<CapturePartitionStartResult> startLater() const { return service().start(id, kDoc, kUser); }
  [[nodiscard]] CapturePartitionStartResult start() const { return await(startLater()); }
  [[nodiscard]] CaptureRotationRequest change(const QString& partitionId,
                                              PendingCaptureRotationReason reason =
                                                  PendingCaptureRotationReason::capturerApprove) const {
    CaptureRotationRequest request;
    request.userUid = kUser;
    request.documentUid = kDoc;
    request.deviceId = id;
    request.partitionId = partitionId;
    request.reason = reason;
    return request;
  }
  [[nodiscard]] QFuture<CaptureRotationWriteResult> rotateLater(CaptureRotationRequest request) const {
    return service().rotateCaptureKeyEscrowFirst(std::move(request));
  }
  [[nodiscard]] CaptureRotationWriteResult rotate(CaptureRotationRequest request) const {
    return await(rotateLater(std::move(request)));
  }
  [[nodiscard]] std::optional<PendingCaptureRotation> marker(const QString& partitionId) const {
    return await(keys->readPendingRevokeRotation(kUser, kDoc, partitionId));
  }
  [[nodiscard]] QByteArray keyAt(const QString& partitionId, std::int64_t version) const {
    const std::shared_ptr<const SecretBytes> key = await(keys->readVersion(kUser, kDoc, partitionId, version));
    return key ? key->view().toByteArray() : QByteArray();
  }

  QString id;
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const CapturePartitionTransport> transport;
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::shared_ptr<FakeClock> clock;
  std::shared_ptr<testing::FailingSecretStore> secrets = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      secrets, HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<FailingKthWrite> faulty = std::make_shared<FailingKthWrite>(kv);
  std::shared_ptr<const KeychainCapturePartitionKeyStore> keys =
      std::make_shared<const KeychainCapturePartitionKeyStore>(faulty);
  std::shared_ptr<const AccountKeyStore> accountKeys = std::make_shared<const AccountKeyStore>(faulty, sodium);
  std::shared_ptr<const AnchorKeyStore> anchorKeys = std::make_shared<const AnchorKeyStore>(faulty);
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(faulty);
  std::shared_ptr<const TrustedDeviceRegistry> trusted =
      std::make_shared<const TrustedDeviceRegistry>(faulty, sodium);
  SharedKeyPair box;
  SharedKeyPair sign;

  QTemporaryDir folder;
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::shared_ptr<AppDatabase> db;
};


// Two computers, each trusting the other.
class CaptureComputers : public TransportFixture {
 protected:
  CaptureComputers() {
    a.setUp(account, anchor, dek);
    b.setUp(account, anchor, dek);
    a.trust(b);
    b.trust(a);
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const CapturePartitionTransport> transport = capturePartitionTransportFor(access(), tokenGetter());
  std::shared_ptr<const EnrollmentRingTransport> ring = enrollmentRingTransportFor(access(), tokenGetter());
  KeyPair account = sodium->boxKeyPair();
  SecretBytes anchor = SecretBytes::copyOf(QByteArray(32, 'A'));
  SecretBytes dek = SecretBytes::copyOf(QByteArray(32, 'D'));
  Computer a{QStringLiteral("devA"), sodium, transport, ring, clock};
  Computer b{QStringLiteral("devB"), sodium, transport, ring, clock};
};

}  // namespace pv::testsupport
