// Turning sync on for real temporary documents of this computer, on the fake
// store, over a keychain in memory. The store keeps an account's root as its
// rules do (escrow public keys are create-only). Argon2id is the recording
// cheap hash, which aborts when it runs on the UI thread. Every DEK,
// document uid key and account key the flow lets go is kept as a view of its
// wiped bytes, to be looked at after the call.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/keys/services/document_sync_enable_flow.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"

namespace pv::testsupport {

class EnableFlowFixture : public TransportFixture {
 protected:
  static constexpr std::int64_t kNow = 1750000000123;
  static inline const QString kModel = QStringLiteral("ThinkPad X1");
  static inline const QString kLinux = QString::fromLatin1(kThisDesktopOs);

  EnableFlowFixture() { store.addCreateOnly("sync_docs/[^/]+/escrowPublicKey/.*"); }

  // A new document file of this computer, empty but for what every new
  // document is seeded with.
  [[nodiscard]] AppDatabase& openDocument(const QString& name = QStringLiteral("doc.pvdb")) {
    documents.push_back(AppDatabase::forFile(QDir(folder.path()).filePath(name),
                                             DatabaseServices{dbClock, backups, scrub, tables.clientDefaults(),
                                                              tables.computerClock()}));
    return *documents.back();
  }

  [[nodiscard]] std::shared_ptr<DocumentSyncEnableFlow> flowFor(AppDatabase& document) {
    AppDatabase* const db = &document;
    DocumentSyncEnableFlowInputs inputs;
    inputs.sodium = sodium;
    inputs.deviceId = deviceId;
    inputs.database = db;
    inputs.escrow = escrow;
    inputs.lanes = lanes;
    inputs.registry = registry;
    inputs.ring = ring;
    inputs.keychain = mine.kv;
    inputs.requeue = [db] {
      PendingChangesTracker tracker(*db, db->clock());
      return tracker.requeueAll();
    };
    inputs.clock = clock;
    inputs.observeDisposedSecrets = [this](QByteArrayView bytes) { disposed.push_back(QByteArray(bytes.data(), bytes.size())); };
    return documentSyncEnableFlowOver(std::move(inputs));
  }
  [[nodiscard]] DocumentSyncEnableFlowResult enable(AppDatabase& document,
                                                    std::optional<std::int64_t> consented = std::nullopt) {
    return awaited(flowFor(document)->run(consented, deviceId, kModel, kLinux, kUid));
  }
  // The registry step's outcome; a failing test when the flow stopped before it.
  [[nodiscard]] static DocumentSyncEnableResult registered(const DocumentSyncEnableFlowResult& result) {
    const auto* ran = std::get_if<DocumentSyncEnableFlowRan>(&result);
    EXPECT_NE(ran, nullptr) << "the flow stopped at outcome " << result.index();
    return ran ? ran->result : DocumentSyncEnableResult(DocumentSyncAlreadyEnabled{});
  }

  [[nodiscard]] std::optional<QString> setting(AppDatabase& document, const QString& key) {
    return awaited(document.getSetting(key));
  }
  [[nodiscard]] std::optional<QString> documentUidOf(AppDatabase& document) {
    return setting(document, QString(settingKeys::kSyncDocumentUid));
  }
  // The cloud documents and keychain items, to show that a refusal wrote nothing.
  [[nodiscard]] std::pair<std::vector<std::string>, std::map<QString, QString>> everything() const {
    std::vector<std::string> stored;
    for (const std::string& path : storedPaths()) stored.push_back(path + " " + store.fieldsOf(path).value_or(""));
    return {stored, mine.items()};
  }
  [[nodiscard]] bool disposedAllZero() const {
    for (const QByteArray& bytes : disposed) {
      if (bytes.count('\0') != bytes.size()) return false;
    }
    return true;
  }
  [[nodiscard]] bool noHashOnThisThread() const {
    for (const testing::PasswordHashCall& call : hash->calls()) {
      if (call.thread == std::this_thread::get_id()) return false;
    }
    return true;
  }

  std::shared_ptr<testing::RecordingPasswordHash> hash =
      std::make_shared<testing::RecordingPasswordHash>(std::this_thread::get_id());
  std::shared_ptr<const Sodium> sodium =
      std::make_shared<const Sodium>(std::make_shared<const SodiumSecureRandom>(), hash);
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime::fromMSecsSinceEpoch(kNow, QTimeZone::utc()));
  std::shared_ptr<CountingRing> ring =
      std::make_shared<CountingRing>(enrollmentRingTransportFor(access(), tokenGetter()));
  std::shared_ptr<const AccountEscrowTransport> escrow = accountEscrowTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentDekLaneTransport> lanes = documentDekLaneTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentRegistryTransport> registry = documentRegistryTransportFor(access(), tokenGetter());
  testing::FakeDeviceRing others{sodium, ring, lanes, kUid};

  MemoryKeychain mine;
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(mine.kv);
  std::shared_ptr<const AccountKeyStore> accountKeys = std::make_shared<const AccountKeyStore>(mine.kv, sodium);
  QString deviceId = awaited(devices->ensureDeviceId(kUid));
  std::vector<QByteArray> disposed;

  QTemporaryDir folder;
  FakeClock dbClock{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::vector<std::unique_ptr<AppDatabase>> documents;
};

}  // namespace pv::testsupport
