#include <gtest/gtest.h>

#include "cloud/keys/tests/keychain_fixture.h"
#include "database/tests/qt_printing.h"
#include "keychain/secret_store_provider.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

class KeychainKeyValueStoreTest : public testsupport::KeychainFixture {};

TEST_F(KeychainKeyValueStoreTest, ReadsWritesAndDeletesEntries) {
  const QString key = QStringLiteral("pv_sync.device_id.u1");
  EXPECT_EQ(await(store().read(key)), std::nullopt);
  EXPECT_EQ(failureText(store().write(key, QStringLiteral("first"))), "");
  EXPECT_EQ(failureText(store().write(key, QStringLiteral("second"))), "");
  EXPECT_EQ(await(store().read(key)), std::optional<QString>(QStringLiteral("second")));
  EXPECT_EQ(failureText(store().remove(key)), "");
  EXPECT_EQ(failureText(store().remove(key)), "") << "a missing entry counts as deleted";
  EXPECT_EQ(await(store().read(key)), std::nullopt);

  keychain->failReads = true;
  EXPECT_EQ(failureText(store().read(key)),
            "keychain: could not read \"device_wipe.sync_identity_in_progress\": the collection is locked")
      << "the guard's marker read fails first, unchanged";
}

TEST_F(KeychainKeyValueStoreTest, ListsTheHostsKeysWithThePrefixInItsOrder) {
  hostOrder = {QStringLiteral("pv_sync.z.u1"), QStringLiteral("pv_pairing.chosen_documents"),
               QStringLiteral("pv_sync.a.u1")};
  EXPECT_EQ(await(store().keysWithPrefix(QStringLiteral("pv_sync."))),
            (QStringList{QStringLiteral("pv_sync.z.u1"), QStringLiteral("pv_sync.a.u1")}));
  EXPECT_EQ(services, QStringList{QString::fromLatin1(kSecretService)});

  listing = testsupport::Listing::null;
  EXPECT_EQ(await(store().keysWithPrefix(QStringLiteral("pv_sync."))), QStringList());
  listing = testsupport::Listing::error;
  EXPECT_EQ(failureText(store().keysWithPrefix(QStringLiteral("pv_sync."))),
            "host channel error Unexpected security result code: locked");
  EXPECT_EQ(failureText(KeychainKeyValueStore(keychain, HostChannels(), state).keysWithPrefix({})),
            "keychain: the host has no \"pennyvane/keychain_keys\" channel");
}

}  // namespace
}  // namespace pv
