// The push and pull runs on two devices of one document over the fake store,
// with the manifest service over the same store and a keychain in memory.
#include "cloud/sync/wiring/sync_runs.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <memory>
#include <string>
#include <vector>

#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/store/firestore_values.h"
#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/sodium_library.h"
#include "core/json_text.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/lifecycle_gates.h"
#include "keychain/memory_secret_store.h"

namespace pv {
namespace {

using testing::await;
using testing::SyncDevice;
using testing::SyncWorld;

const QString kUser = QString::fromLatin1(testing::kHarnessUser);
const QString kMe = QStringLiteral("device-a");
const QString kTrusted = QStringLiteral("devT");
const QString kUnverified = QStringLiteral("devX");

// Lets go of what finished watchers still hold; true once `gone` holds.
template <class Done>
bool releasedUntil(Done gone) {
  return testsupport::spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone();
  });
}

class SyncRunsTest : public ::testing::Test {
 protected:
  SyncRunsTest() { await(registry->trust(kUser, kTrusted, trustedKey.publicKey, TrustOrigin::peerVerified)); }

  // Hands a fresh anchor key at each ask and keeps only a weak handle, so
  // that a test sees when the run let it go.
  HeldAnchorKeySource anchorSpy() {
    return [this](const QString& userUid) {
      EXPECT_EQ(userUid, kUser);
      auto key = std::make_shared<const SecretBytes>(SecretBytes::copyOf(QByteArray(32, 'k')));
      issued.push_back(key);
      return QtFuture::makeReadyFuture(SharedAnchorKey(key));
    };
  }
  [[nodiscard]] bool everyKeyLetGo() const {
    for (const std::weak_ptr<const SecretBytes>& key : issued) {
      if (!key.expired()) return false;
    }
    return !issued.empty();
  }

  void putManifest(std::int64_t version, const QString& signer, const KeyPair& key, QList<RevokedDevice> revoked = {}) {
    const DocumentManifest manifest =
        signDocumentManifest(*sodium, {{QString::fromLatin1(testing::kHarnessDocumentUid), 1}}, version, 0, revoked,
                             signer, key.secretKey, kUser);
    world.store().putDocument("sync_docs/u1/manifest/" + std::to_string(version),
                              dumpJson(encodeFields(documentManifestToMap(manifest))));
  }
  void putFloor(const ManifestFloor& floor) {
    await(kv->write(QStringLiteral("pv_sync.manifest_floor.u1"), encodeManifestFloor(floor)));
  }

  QFuture<PullCounts> pull(SyncDevice& device) {
    return pullWithHeldAnchor(manifests, device.service(), device.db(), kUser, anchorSpy());
  }
  QFuture<PushRunResult> push(SyncDevice& device) {
    return pushWithTriage(manifests, device.service(), device.db(), kUser, anchorSpy());
  }

  SyncWorld world;
  SyncDevice& a = world.addDevice(kMe);
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
  std::shared_ptr<const Sodium> sodium = loadSodium();
  KeyPair trustedKey = sodium->signKeyPair();
  KeyPair unverifiedKey = sodium->signKeyPair();
  KeyPair myKey = sodium->signKeyPair();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<const TrustedDeviceRegistry> registry = std::make_shared<const TrustedDeviceRegistry>(kv, sodium);
  std::shared_ptr<const DocumentManifestFloorStore> floors = std::make_shared<const DocumentManifestFloorStore>(kv);
  std::shared_ptr<const DocumentManifestService> manifests = std::make_shared<const DocumentManifestService>(
      sodium, kMe,
      documentRegistryTransportFor(
          RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
          [token = a.setup().token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }),
      registry, floors);
  std::vector<std::weak_ptr<const SecretBytes>> issued;
};

TEST_F(SyncRunsTest, ARefusedPushPullsRestampsTheJunkAndPushesHoldingTheRefusedAsideWithANotice) {
  const QString account = a.createAccount(QStringLiteral("Cash"));
  ASSERT_EQ(a.push(), 1);
  // The cloud copy no longer opens, and a newer local edit is queued.
  ASSERT_TRUE(world.store().flipStoredByte(
      "sync_docs/u1/documents/" + std::string(testing::kHarnessDocumentUid) + "/records/" + account.toStdString(), "ct",
      5));
  world.advance(std::chrono::seconds(5));
  (void)a.set(QStringLiteral("accounts"), account, QStringLiteral("name"), SqlValue(QStringLiteral("Wallet")));
  std::set<QString> refused;
  for (const char* comment : {"rent", "food", "fuel"}) {
    const QString tx = a.createTransaction(account, QString::fromLatin1(comment));
    world.store().refuseRecordUid(tx.toStdString());
    refused.insert(tx);
  }

  const PushRunResult result = await(push(a));
  EXPECT_EQ(result.refused, refused);
  EXPECT_EQ(result.notice, QStringLiteral("3 changes couldn't be synced. They'll be retried."));
  EXPECT_TRUE(result.heldAside.empty());
  EXPECT_GE(result.pushed, 1);
  EXPECT_EQ(a.queueLength(), 3) << "only the refused stay queued";
  EXPECT_TRUE(releasedUntil([&] { return everyKeyLetGo(); }));

  // The other device reads the account that replaced the junk.
  const PullCounts counts = await(pull(b));
  EXPECT_TRUE(counts.junkRecordUids.empty());
  EXPECT_EQ(b.value(QStringLiteral("SELECT name FROM accounts WHERE uid = ?"), {SqlValue(account)}),
            SqlValue(QStringLiteral("Wallet")));
  EXPECT_TRUE(b.db().gates().hasPulledThisOpen());
}

TEST_F(SyncRunsTest, ARefusedPushWhoseRetryHoldsNothingAsideGivesNoNotice) {
  const QString account = a.createAccount(QStringLiteral("Cash"));
  const QString tx = a.createTransaction(account, QStringLiteral("rent"));
  // Refused at the first write only: the store turns it down once.
  world.store().failNext(testing::FakeDocumentStore::Fault{testing::FakeDocumentStore::Fault::Kind::serverError,
                                                           std::chrono::milliseconds(0), 403},
                         1, testing::FakeDocumentStore::kCommit);
  const PushRunResult result = await(push(a));
  EXPECT_EQ(result.notice, std::nullopt);
  EXPECT_TRUE(result.refused.empty());
  EXPECT_GE(result.pushed, 2);
  EXPECT_EQ(a.queueLength(), 0);
  EXPECT_EQ(world.store()
                .fieldsOf("sync_docs/u1/documents/" + std::string(testing::kHarnessDocumentUid) + "/records/" +
                          tx.toStdString())
                .has_value(),
            true);
}

TEST_F(SyncRunsTest, PushesOfOneServiceRunOneAfterTheOtherAndAFailedOneLetsTheNextRun) {
  const QString account = a.createAccount(QStringLiteral("Cash"));
  // The first push's write is slow; the second must not write before it
  // has returned.
  world.store().failNext(
      testing::FakeDocumentStore::Fault{testing::FakeDocumentStore::Fault::Kind::delay, std::chrono::milliseconds(400)},
      1, testing::FakeDocumentStore::kCommit);
  const QFuture<PushRunResult> first = push(a);
  const QFuture<PushRunResult> second = push(a);
  std::vector<int> order;
  whenFinished(first, [&](const QFuture<PushRunResult>&) { order.push_back(1); });
  whenFinished(second, [&](const QFuture<PushRunResult>&) { order.push_back(2); });
  EXPECT_EQ(await(first).pushed, 1);
  EXPECT_EQ(await(second).pushed, 0) << "nothing left once the first has run";
  ASSERT_TRUE(testsupport::spinUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // A push that fails still lets the one queued behind it run.
  (void)a.createTransaction(account, QStringLiteral("rent"));
  world.store().failNext(testing::FakeDocumentStore::Fault{}, 1, testing::FakeDocumentStore::kCommit);
  const QFuture<PushRunResult> failing = push(a);
  const QFuture<PushRunResult> next = push(a);
  EXPECT_THROW((void)await(failing), std::exception);
  EXPECT_EQ(await(next).pushed, 1);
}

TEST_F(SyncRunsTest, EachManifestFloorRefusalFetchesNothingAndLetsTheAnchorKeyGo) {
  (void)b.createAccount(QStringLiteral("Cash"));
  ASSERT_EQ(b.push(), 1);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string text;
  } cases[] = {
      {"a floor and no manifest",
       [&] {
         putFloor(ManifestFloor{1, {}, false, 0});
       },
       "ManifestFloorAlarmedException: prior manifestVersion 1, candidate null"},
      {"a seeded floor under an unverified signer",
       [&] {
         putFloor(ManifestFloor{1, {}, true, 0});
         putManifest(1, kUnverified, unverifiedKey);
       },
       "ManifestFloorNeedsVerificationException: verify device devX (manifest version 1) before retrying"},
      {"this device revoked",
       [&] {
         putManifest(1, kTrusted, trustedKey, {RevokedDevice{kMe, signKeyFingerprintHex(*sodium, myKey.publicKey), 1}});
       },
       "ManifestFloorSelfRevokedException: this device was revoked from this account — stop syncing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    await(kv->remove(QStringLiteral("pv_sync.manifest_floor.u1")));
    world.store().removeDocument("sync_docs/u1/manifest/1");
    c.arrange();
    issued.clear();
    // What the floor's own reads ask of the store; the pull may ask no more.
    const auto queries = [&] { return world.store().requests(testing::FakeDocumentStore::kRunQuery); };
    const int before = queries();
    (void)await(manifests->enforcePullFloor(kUser, nullptr));
    const int floorQueries = queries() - before;
    const QFuture<PullCounts> pulled = pull(a);
    ASSERT_TRUE(testsupport::spinUntil([&] { return pulled.isFinished(); }, 60000));
    try {
      (void)pulled.result();
      ADD_FAILURE() << "the pull ran";
    } catch (const Error& refused) {
      EXPECT_EQ(std::string(refused.what()), c.text);
    }
    EXPECT_EQ(queries() - before, 2 * floorQueries) << "no record fetched";
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE name = 'Cash'")), 0);
    EXPECT_FALSE(a.db().gates().hasPulledThisOpen());
    EXPECT_TRUE(releasedUntil([&] { return everyKeyLetGo(); }));
  }
}

TEST_F(SyncRunsTest, APullMarksTheOpenPulledUnlessAPostingStaysParked) {
  const QString account = b.createAccount(QStringLiteral("Cash"));
  (void)b.createTransaction(account, QStringLiteral("rent"));
  ASSERT_EQ(b.push(), 2);
  // A parked transaction that may still apply holds the mark back.
  a.exec(
      QStringLiteral("INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, "
                     "parked_at_secs) VALUES ('t-parked', 'Transaction', 1, '{}', 'unknownColumn', 1)"));
  const PullCounts counts = await(pull(a));
  EXPECT_EQ(counts.needsNewerKeyVersion, 0);
  EXPECT_FALSE(a.db().gates().hasPulledThisOpen());
  a.exec(QStringLiteral("UPDATE sync_pending_apply SET reason = 'tombstoneOfNothing' WHERE record_uid = 't-parked'"));
  (void)await(pull(a));
  EXPECT_TRUE(a.db().gates().hasPulledThisOpen());
  EXPECT_TRUE(releasedUntil([&] { return everyKeyLetGo(); }));
}

TEST(RefusedPushNotice, CountsInTheCatalogue) {
  EXPECT_EQ(refusedPushNotice(1), QStringLiteral("1 change couldn't be synced. It'll be retried."));
  EXPECT_EQ(refusedPushNotice(3), QStringLiteral("3 changes couldn't be synced. They'll be retried."));
}

}  // namespace
}  // namespace pv
