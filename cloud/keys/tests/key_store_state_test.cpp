#include "cloud/keys/stores/key_store_state.h"

#include <gtest/gtest.h>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "core/crypto/sodium_library.h"
#include "database/tests/qt_printing.h"
#include "documents/encryption/encryption_state.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::spinUntil;

const SettableProvider<std::optional<QString>> signedInUid(QStringLiteral("signedInUid"), std::nullopt);

class KeyStoreStateTest : public testsupport::KeychainFixture {
 protected:
  // The value once it is no longer loading.
  template <class Read>
  auto settle(Read read) {
    EXPECT_TRUE(spinUntil([&] { return !read().isLoading(); }));
    return read();
  }
  static std::string errorText(const AsyncError* error) {
    if (error == nullptr) return {};
    try {
      std::rethrow_exception(error->error);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  StateContainer container{{
      Override::of(currentUserUidProvider,
                   ComputedProvider<std::optional<QString>>(QStringLiteral("uid"),
                                                            [](Ref& ref) { return ref.watch(signedInUid); })),
      Override::of(keychainKeyValueStoreProvider,
                   ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                       QStringLiteral("kv"), [kv = kv](Ref&) { return kv; })),
      Override::of(sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                                       QStringLiteral("sodium"),
                                       [sodium = sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                                         return QtFuture::makeReadyFuture(sodium);
                                       })),
  }};
};

TEST_F(KeyStoreStateTest, SignedOutTheDekValuesFailWithTheirNamesAndTheMarksAreFalse) {
  const QString d = QStringLiteral("doc1");
  const auto dek = settle([&] { return container.read(syncDekProvider, d); });
  const auto version = settle([&] { return container.read(syncDekVersionProvider, d); });
  const auto held = settle([&] { return container.read(heldDekVersionsProvider, d); });
  const auto byVersion = settle([&] { return container.read(dekForVersionProvider, std::pair<std::int64_t, QString>(2, d)); });
  EXPECT_EQ(errorText(dek.errorOrNull()), "syncDekProvider read while signed out");
  EXPECT_EQ(errorText(version.errorOrNull()), "syncDekVersionProvider read while signed out");
  EXPECT_EQ(errorText(held.errorOrNull()), "heldDekVersionsProvider read while signed out");
  EXPECT_EQ(errorText(byVersion.errorOrNull()), "dekForVersionProvider read while signed out");
  EXPECT_FALSE(*settle([&] { return container.read(documentSyncRefusedProvider, d); }).dataOrNull());
  keychain->failReads = true;  // signed out, the re-anchor mark reads nothing
  EXPECT_FALSE(*settle([&] { return container.read(accountWasReAnchoredProvider); }).dataOrNull());
}

TEST_F(KeyStoreStateTest, SignedInTheValuesReadTheUsersStores) {
  const QString d = QStringLiteral("doc1");
  await(SyncDekProvisioner(QStringLiteral("u1"), d, sodium, kv).adoptDek(SecretBytes::copyOf(QByteArray(32, '2')), 2));
  put(QStringLiteral("pv_sync.account_key_reanchored.u1"), QStringLiteral("true"));
  container.set(signedInUid, std::optional<QString>(QStringLiteral("u1")));

  const auto dek = settle([&] { return container.read(syncDekProvider, d); });
  ASSERT_NE(dek.dataOrNull(), nullptr) << errorText(dek.errorOrNull());
  EXPECT_TRUE((*dek.dataOrNull())->equals(QByteArray(32, '2')));
  EXPECT_EQ(*settle([&] { return container.read(syncDekVersionProvider, d); }).dataOrNull(), 2);
  EXPECT_EQ(*settle([&] { return container.read(heldDekVersionsProvider, d); }).dataOrNull(), std::set<std::int64_t>{2});
  EXPECT_EQ(*settle([&] { return container.read(dekForVersionProvider, std::pair<std::int64_t, QString>(1, d)); })
                 .dataOrNull(),
            nullptr);
  EXPECT_TRUE(*settle([&] { return container.read(accountWasReAnchoredProvider); }).dataOrNull());
  EXPECT_NE(container.read(accountKeyStoreProvider), nullptr);
  EXPECT_NE(container.read(anchorKeyStoreProvider), nullptr);
  EXPECT_NE(container.read(documentBindingProvider), nullptr);
}

}  // namespace
}  // namespace pv
