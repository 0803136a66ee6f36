// The open document's sync service in the state graph, over a harness
// device's document and a keychain in memory.
#include "cloud/sync/wiring/sync_wiring_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/store/firestore_values.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/sodium_library.h"
#include "core/json_text.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "keychain/memory_secret_store.h"

namespace pv {
namespace {

using testing::await;

const QString kUser = QString::fromLatin1(testing::kHarnessUser);
const QString kDoc = QString::fromLatin1(testing::kHarnessDocumentUid);

const SettableProvider<std::optional<QString>> signedIn(QStringLiteral("signedIn"), std::nullopt);
const SettableProvider<bool> gateOpen(QStringLiteral("gateOpen"), false);

class SyncWiringStateTest : public ::testing::Test {
 protected:
  SyncWiringStateTest() {
    AppDatabase* const db = &device.db();
    std::shared_ptr<const KeychainKeyValueStore> store = kv;
    container = std::make_unique<StateContainer>(std::vector<Override>{
        Override::of(databaseProvider,
                     ComputedProvider<AppDatabase*>(QStringLiteral("databaseProvider"), [db](Ref&) { return db; })),
        Override::of(currentUserUidProvider,
                     ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                              [](Ref& ref) { return ref.watch(signedIn); })),
        Override::of(loftdeskSyncGateOpenProvider,
                     ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"),
                                            [](Ref& ref) { return ref.watch(gateOpen); })),
        Override::of(documentManifestServiceProvider, FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                                                          QStringLiteral("documentManifestServiceProvider"),
                                                          [manifests = manifests](Ref&) {
                                                            return std::optional(QtFuture::makeReadyFuture(manifests));
                                                          })),
        Override::of(keychainKeyValueStoreProvider,
                     ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                         QStringLiteral("keychainKeyValueStoreProvider"), [store](Ref&) { return store; })),
    });
    watching = container->listen(
        devSyncServiceProvider, [](const auto*, const auto&) {}, true);
  }

  // The service value once it has settled.
  AsyncValue<std::shared_ptr<SyncService>> settledService() {
    EXPECT_TRUE(testsupport::spinUntil([&] { return !container->read(devSyncServiceProvider).isLoading(); }, 60000));
    return container->read(devSyncServiceProvider);
  }
  static std::string failureText(const AsyncValue<std::shared_ptr<SyncService>>& value) {
    const AsyncError* error = value.errorOrNull();
    if (error == nullptr) return "no failure";
    try {
      std::rethrow_exception(error->error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  testing::SyncWorld world;
  testing::SyncDevice& device = world.addDevice(QStringLiteral("device-a"));
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const TrustedDeviceRegistry> registry = std::make_shared<const TrustedDeviceRegistry>(kv, sodium);
  std::shared_ptr<const DocumentManifestService> manifests = std::make_shared<const DocumentManifestService>(
      sodium, QStringLiteral("device-a"),
      documentRegistryTransportFor(
          RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
          [token = device.setup().token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }),
      registry, std::make_shared<const DocumentManifestFloorStore>(kv));
  std::unique_ptr<StateContainer> container;
  StateSubscription watching;
};

TEST_F(SyncWiringStateTest, TheServiceFailsWithItsReasonUntilTheDocumentIsBoundForTheUser) {
  const std::string closed = "devSyncServiceProvider: Loftdesk sync is closed";
  const std::string noUser = "devSyncServiceProvider: no signed-in user — sign in first";
  const std::string notEnabled =
      "devSyncServiceProvider: cloud sync has not been enabled for this document yet — call "
      "DocumentRegistryService.enableSync first";
  container->set(signedIn, std::optional<QString>(kUser));
  EXPECT_EQ(failureText(settledService()), closed) << "even with a user signed in";

  container->set(gateOpen, true);
  container->set(signedIn, std::optional<QString>());
  EXPECT_EQ(failureText(settledService()), noUser);

  container->set(signedIn, std::optional<QString>(kUser));
  await(device.db().setSetting(QStringLiteral("sync.documentUid"), QString()));
  refreshSyncDocumentProviders(*container);
  EXPECT_EQ(failureText(settledService()), notEnabled);

  // A cloud document uid, but this file is not bound to it here.
  await(device.db().setSetting(QStringLiteral("sync.documentUid"), kDoc));
  refreshSyncDocumentProviders(*container);
  const AsyncValue<std::shared_ptr<SyncService>> unbound = settledService();
  ASSERT_NE(unbound.errorOrNull(), nullptr);
  try {
    std::rethrow_exception(unbound.errorOrNull()->error);
  } catch (const DocumentBindingMismatch& mismatch) {
    EXPECT_EQ(mismatch.documentUid(), kDoc);
  } catch (...) {
    ADD_FAILURE() << failureText(unbound);
  }
  EXPECT_FALSE(container->holds(syncDekProvider, kDoc)) << "no key made for an unbound file";

  await(SyncDekProvisioner(kUser, kDoc, loadSodium(), kv).adoptDek(SecretBytes::copyOf(QByteArray(32, '\x42')), 1));
  await(DocumentBinding(kv).mint(loadSodium(), device.db(), kUser, kDoc));
  refreshSyncDocumentProviders(*container);
  std::weak_ptr<SyncService> first;
  {
    const AsyncValue<std::shared_ptr<SyncService>> bound = settledService();
    ASSERT_NE(bound.dataOrNull(), nullptr) << failureText(bound);
    first = *bound.dataOrNull();
  }

  // A newer key arrives: the keys are read again and the service is built
  // afresh with it.
  await(SyncDekProvisioner(kUser, kDoc, loadSodium(), kv).adoptDek(SecretBytes::copyOf(QByteArray(32, '\x43')), 2));
  refreshSyncKeyProviders(*container);
  EXPECT_TRUE(testsupport::spinUntil(
      [&] {
        const std::int64_t* version = container->read(syncDekVersionProvider, kDoc).dataOrNull();
        return version != nullptr && *version == 2;
      },
      60000));
  std::weak_ptr<SyncService> second;
  {
    const AsyncValue<std::shared_ptr<SyncService>> rebuilt = settledService();
    ASSERT_NE(rebuilt.dataOrNull(), nullptr) << failureText(rebuilt);
    second = *rebuilt.dataOrNull();
  }
  EXPECT_NE(second.lock(), first.lock());
  EXPECT_TRUE(testsupport::spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.expired();
  })) << "the earlier one stopped and let go";

  // The gate closing drops the service.
  container->set(gateOpen, false);
  EXPECT_EQ(failureText(settledService()), closed);
  EXPECT_TRUE(testsupport::spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return second.expired();
  })) << "stopped and let go";
}

TEST_F(SyncWiringStateTest, DiscoveryListsTheManifestsDocumentsThatAreNotOnThisMachine) {
  const auto discovered = [&]() -> AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> {
    const StateSubscription watched = container->listen(
        documentDiscoveryProvider, [](const auto*, const auto&) {}, true);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !container->read(documentDiscoveryProvider).isLoading(); }, 60000));
    return container->read(documentDiscoveryProvider);
  };
  const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> signedOut = discovered();
  ASSERT_NE(signedOut.errorOrNull(), nullptr);
  try {
    std::rethrow_exception(signedOut.errorOrNull()->error);
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "documentDiscoveryProvider: no signed-in user — sign in first");
  }

  // The manifest lists the open document, one whose file is here and one
  // whose recorded file is gone; its signer is verified only once listed.
  const KeyPair signer = sodium->signKeyPair();
  const QString here = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  const QString gone = QStringLiteral("cccccccccccccccccccccccccccccccc");
  const DocumentManifest manifest = signDocumentManifest(*sodium, {{kDoc, 1}, {here, 1}, {gone, 1}}, 1, 0, {},
                                                         QStringLiteral("devT"), signer.secretKey, kUser);
  world.store().putDocument("sync_docs/u1/manifest/1", dumpJson(encodeFields(documentManifestToMap(manifest))));
  const DocumentLocationStore locations(kv);
  await(locations.recordLocation(kUser, here, 1, DocumentLocationOrigin::created,
                                 device.setup().folder + QStringLiteral("/doc.pvdb")));
  await(locations.recordLocation(kUser, gone, 1, DocumentLocationOrigin::created,
                                 device.setup().folder + QStringLiteral("/moved.pvdb")));
  await(device.db().setSetting(QStringLiteral("sync.documentUid"), kDoc));
  container->set(signedIn, std::optional<QString>(kUser));
  const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> unverified = discovered();
  ASSERT_NE(unverified.dataOrNull(), nullptr);
  EXPECT_TRUE(std::holds_alternative<DocumentDiscoveryNeedsAnchor>(**unverified.dataOrNull()));

  // Verifying the signer (as claiming or verifying a device does) has the
  // list read again while it is watched.
  const StateSubscription watched = container->listen(
      documentDiscoveryProvider, [](const auto*, const auto&) {}, true);
  await(registry->trust(kUser, QStringLiteral("devT"), signer.publicKey, TrustOrigin::peerVerified));
  refreshTrustedDeviceIds(*container, kUser);
  ASSERT_TRUE(testsupport::spinUntil(
      [&] {
        const auto* read = container->read(documentDiscoveryProvider).dataOrNull();
        return read != nullptr && std::holds_alternative<DocumentDiscoveryFound>(**read);
      },
      60000));
  const AsyncValue<std::shared_ptr<const DocumentDiscoveryResult>> found = discovered();
  ASSERT_NE(found.dataOrNull(), nullptr);
  const auto* listed = std::get_if<DocumentDiscoveryFound>(found.dataOrNull()->get());
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->entries.size(), 1);
  EXPECT_EQ(listed->entries[0].documentUid, gone);
}

TEST(PullMissingKeyVersions, TheSameMembersTellNobody) {
  testsupport::ensureApplication();
  StateContainer container;
  std::vector<std::set<qint64>> heard;
  const StateSubscription listening = container.listen(
      pullMissingKeyVersionsProvider,
      [&heard](const std::set<qint64>*, const std::set<qint64>& versions) { heard.push_back(versions); });
  EXPECT_TRUE(container.read(pullMissingKeyVersionsProvider).empty());
  container.controller(pullMissingKeyVersionsProvider).publish({3, 2});
  container.controller(pullMissingKeyVersionsProvider).publish({2, 3});
  container.controller(pullMissingKeyVersionsProvider).publish({});
  EXPECT_EQ(heard, (std::vector<std::set<qint64>>{{2, 3}, {}}));
}

}  // namespace
}  // namespace pv
