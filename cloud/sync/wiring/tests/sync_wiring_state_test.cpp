// The open document's sync service in the state graph, over a harness
// device's document and a keychain in memory.
#include "cloud/sync/wiring/sync_wiring_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/app_state.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/sodium_library.h"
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

  // The gate closing drops the service.
  container->set(gateOpen, false);
  EXPECT_EQ(failureText(settledService()), closed);
  EXPECT_TRUE(testsupport::spinUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return first.expired();
  })) << "stopped and let go";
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
