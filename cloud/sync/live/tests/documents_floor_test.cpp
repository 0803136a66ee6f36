// One family under both names of the documents floor: a refresh after the
// floor moved renews the value that each name's watcher sees.
#include "app/state/state_container.h"
#include "cloud/sync/live/documents_floor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/state/session_state.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/sodium_library.h"
#include "core/tests/test_application.h"
#include "documents/encryption/enrollment_device_id.h"
#include "keychain/memory_secret_store.h"

namespace pv {
namespace {

const QString kUser = QString::fromLatin1(testing::kHarnessUser);

TEST(DocumentsFloorTest, OneRefreshRenewsTheFloorUnderBothNames) {
  testsupport::ensureApplication();
  testing::SyncWorld world;
  testing::SyncDevice& device = world.addDevice(QStringLiteral("device-a"));
  auto kv = std::make_shared<const KeychainKeyValueStore>(std::make_shared<MemorySecretStore>(), HostChannels{},
                                                          std::make_shared<SyncIdentityWipeState>());
  auto floors = std::make_shared<const DocumentManifestFloorStore>(kv);
  std::shared_ptr<const DocumentManifestService> manifests = std::make_shared<const DocumentManifestService>(
      loadSodium(), QStringLiteral("device-a"),
      documentRegistryTransportFor(
          RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
          [token = device.setup().token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }),
      std::make_shared<const TrustedDeviceRegistry>(kv, loadSodium()), floors);
  StateContainer container({
      Override::of(documentManifestServiceProvider,
                   FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                       QStringLiteral("documentManifestServiceProvider"),
                       [manifests](Ref&) { return QtFuture::makeReadyFuture(manifests); })),
      Override::of(enrollmentDeviceIdProvider,
                   FutureProvider<QString>(QStringLiteral("enrollmentDeviceIdProvider"), [](Ref&) {
                     return QtFuture::makeReadyFuture(QStringLiteral("device-a"));
                   })),
  });
  using Value = AsyncValue<DocumentsFloorDisplayState>;
  std::vector<Value> mine, documents;
  const StateSubscription a = container.listen(
      myDocumentsFloorProvider, kUser, [&](const Value*, const Value& next) { mine.push_back(next); }, true);
  const StateSubscription b = container.listen(
      documentsFloorProvider, kUser, [&](const Value*, const Value& next) { documents.push_back(next); }, true);
  ASSERT_TRUE(testsupport::spinUntil([&] { return !container.read(documentsFloorProvider, kUser).isLoading(); }, 30000));
  const Value before = container.read(documentsFloorProvider, kUser);
  ASSERT_NE(before.dataOrNull(), nullptr);
  EXPECT_FALSE(std::holds_alternative<DocumentsFloorRecorded>(*before.dataOrNull()));

  testing::await(floors->seedVersion(kUser, 4));

  refreshDocumentsFloor(container, kUser);
  ASSERT_TRUE(testsupport::spinUntil(
      [&] {
        const Value now = container.read(documentsFloorProvider, kUser);
        return !now.isLoading() && !(now == before);
      },
      30000));
  EXPECT_EQ(mine.back(), documents.back());
  EXPECT_EQ(mine.size(), documents.size());
}

}  // namespace
}  // namespace pv
