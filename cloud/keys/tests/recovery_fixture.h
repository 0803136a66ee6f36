// An account whose only device is lost, on the fake store: the lost device
// minted the account key, holds anchor and cabinet keys and enrolled them
// under a recovery code; this computer has an empty keychain of its own and
// runs the recovery flow. Argon2id is the recording cheap hash, which aborts
// when it runs on the UI thread. Every restored key buffer the flow or the
// escrow service collects is kept to be looked at after the call.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/host_channels.h"
#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/account_escrow_service.h"
#include "cloud/keys/services/account_recovery_flow.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/recovery_anchor_transport.h"
#include "cloud/testing/fake_device_ring.h"
#include "cloud/testing/recording_password_hash.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

// A keychain in memory with the identity's store over it.
struct MemoryKeychain {
  std::shared_ptr<testing::FailingSecretStore> secrets = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      secrets, HostChannels(), std::make_shared<SyncIdentityWipeState>());

  [[nodiscard]] std::map<QString, QString> items() const {
    std::map<QString, QString> all;
    for (const QString& name : secrets->names().result()) all[name] = secrets->read(name).result().value_or(QString());
    return all;
  }
};

class RecoveryFixture : public TransportFixture {
 protected:
  static constexpr std::int64_t kNow = 1750000000123;
  static inline const QString kDoc = QStringLiteral("doc-1");
  static inline const QString kModel = QStringLiteral("ThinkPad X1");
  static inline const QString kLinux = QString::fromLatin1(kThisDesktopOs);

  // The real derivations take seconds each, more on a loaded machine.
  [[nodiscard]] int boundMs() const { return realArgon2id_ ? 300'000 : 60'000; }

  explicit RecoveryFixture(bool realArgon2id = false) : realArgon2id_(realArgon2id) {
    lost = &others.make(QStringLiteral("lost-device"));
    awaited(others.enter(*lost, QStringLiteral("active")));
    awaited(others.mintAccount(*lost));
    code = enrol();
  }

  // The lost device's enrolment of the three keys under a new code.
  QString enrol() {
    const std::optional<QString> text = awaited(lostEscrow.ensureRecoveryCodeEnrolled(
        1, others.account().secretKey, cabinetKey, 1, anchorKey, 1, kUid), boundMs());
    return text.value_or(QString());
  }

  [[nodiscard]] std::shared_ptr<AccountRecoveryFlow> makeFlow(AppDatabase* document) {
    auto made = accountRecoveryFlowOver(escrow, anchors, document, lanes, ring, sodium, mine.kv, clock);
    made->observeRestoredKeys([this](const RestoredKey& key) { collected.push_back(key); });
    return made;
  }
  [[nodiscard]] AccountRecoveryFlowResult recover(const QString& typed, AppDatabase* document = nullptr) {
    return awaited(makeFlow(document)->run(deviceId, typed, kModel, kLinux, kUid), boundMs());
  }
  [[nodiscard]] std::shared_ptr<RestoredKeyBuffers> buffers() {
    return std::make_shared<RestoredKeyBuffers>([this](const RestoredKey& key) { collected.push_back(key); });
  }
  // Every collected buffer is zero.
  [[nodiscard]] bool collectedAllZero() const {
    for (const RestoredKey& key : collected) {
      for (unsigned char byte : key->span()) {
        if (byte != 0) return false;
      }
    }
    return true;
  }

  // The document database of this computer, bound to `documentUid`.
  [[nodiscard]] AppDatabase* openDocument(const QString& documentUid = kDoc) {
    database = AppDatabase::forFile(QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")),
                                    DatabaseServices{dbClock, backups, scrub, tables.clientDefaults(),
                                                     tables.computerClock()});
    awaited(database->setSetting(QString(settingKeys::kSyncDocumentUid), documentUid));
    return database.get();
  }

  // The document's DEK escrowed to the account at `dekVersion`, its anchor
  // MAC under the anchor key (or a forged one), and a beacon at `counter`
  // whose floor lists `listed` at that version.
  void publishDocument(std::int64_t dekVersion, bool forgedMac = false, const QString& listed = kDoc,
                       std::int64_t counter = 1) {
    const AccountDekEscrow sealed = wrapDekToAccount(*sodium, dek, kDoc, others.account().publicKey, kUid);
    QByteArray mac = mintDekEscrowAnchorMac(*sodium, 1, kDoc, anchorKey, sealed.sealed, kUid);
    if (forgedMac) mac[0] = static_cast<char>(mac[0] ^ 1);
    put("documents/" + kDoc.toStdString() + "/dek_escrow/" + std::to_string(dekVersion),
        FirestoreFields{{"dekVersion", dekVersion},
                        {"sealed", QString::fromLatin1(sealed.sealed.toBase64())},
                        {"anchorMac", QString::fromLatin1(mac.toBase64())},
                        {"anchorKeyVersion", 1}});
    putBeacon(counter, listed, dekVersion, anchorKey);
  }
  void putBeacon(std::int64_t counter, const QString& documentUid, std::int64_t dekVersion, const SecretBytes& key,
                 std::int64_t epoch = 0, std::int64_t manifestVersion = 1, const QList<RevokedDevice>& revoked = {}) {
    const AnchorBeaconFloorSeed seed{manifestVersion, {AnchorBeaconFloorEntry{dekVersion, documentUid}}};
    const AnchorBeacon beacon =
        mintAnchorBeaconMac(*sodium, counter, epoch, seed, key, 1, revokedDevicesDigest(*sodium, revoked));
    put("recovery_anchor/" + std::to_string(counter), anchorBeaconToMap(beacon));
    put("meta/recovery_anchor", FirestoreFields{{"counter", counter}, {"manifestVersion", manifestVersion}});
  }

  // Every stored document with its fields.
  [[nodiscard]] std::vector<std::string> cloud() const {
    std::vector<std::string> documents;
    for (const std::string& path : storedPaths()) documents.push_back(path + " " + store.fieldsOf(path).value_or(""));
    return documents;
  }
  [[nodiscard]] bool usedFlag(const std::string& collection, int version = 1) const {
    const std::optional<FirestoreFields> fields = stored(collection + "/" + std::to_string(version));
    const FirestoreValue* used = fields ? fields->find(QStringLiteral("used")) : nullptr;
    return used != nullptr && used->as<bool>() && *used->as<bool>();
  }

  bool realArgon2id_ = false;
  std::shared_ptr<testing::RecordingPasswordHash> hash =
      std::make_shared<testing::RecordingPasswordHash>(std::this_thread::get_id());
  std::shared_ptr<const Sodium> sodium = std::make_shared<const Sodium>(
      std::make_shared<const SodiumSecureRandom>(),
      realArgon2id_ ? std::shared_ptr<const PasswordHash>(std::make_shared<const SodiumPasswordHash>())
                    : std::shared_ptr<const PasswordHash>(hash));
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromMSecsSinceEpoch(kNow, QTimeZone::utc()));
  std::shared_ptr<const EnrollmentRingTransport> ring = enrollmentRingTransportFor(access(), tokenGetter());
  std::shared_ptr<const AccountEscrowTransport> escrow = accountEscrowTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentDekLaneTransport> lanes = documentDekLaneTransportFor(access(), tokenGetter());
  std::shared_ptr<const RecoveryAnchorTransport> anchors = recoveryAnchorTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentRegistryTransport> registry = documentRegistryTransportFor(access(), tokenGetter());
  testing::FakeDeviceRing others{sodium, ring, lanes, kUid};
  const testing::FakeRingDevice* lost = nullptr;
  SecretBytes anchorKey = SecretBytes::copyOf(QByteArray(32, '\x3a'));
  SecretBytes cabinetKey = SecretBytes::copyOf(QByteArray(32, '\x4c'));
  SecretBytes dek = SecretBytes::copyOf(QByteArray(32, '\x5d'));

  MemoryKeychain lostKeychain;
  AccountEscrowService lostEscrow{{sodium, escrow, lostKeychain.kv, clock}};
  QString code;

  // This computer.
  MemoryKeychain mine;
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(mine.kv);
  std::shared_ptr<const AccountKeyStore> accountKeys = std::make_shared<const AccountKeyStore>(mine.kv, sodium);
  std::shared_ptr<const AnchorKeyStore> anchorKeys = std::make_shared<const AnchorKeyStore>(mine.kv);
  std::shared_ptr<const CabinetKeyStore> cabinetKeys = std::make_shared<const CabinetKeyStore>(mine.kv);
  AccountEscrowService myEscrow{{sodium, escrow, mine.kv, clock}};
  QString deviceId = awaited(devices->ensureDeviceId(kUid));
  std::vector<RestoredKey> collected;

  QTemporaryDir folder;
  FakeClock dbClock{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::unique_ptr<AppDatabase> database;
};

}  // namespace pv::testsupport
