#include <gtest/gtest.h>

#include <QtGlobal>

#include "keychain/libsecret_store.h"
#include "keychain/memory_secret_store.h"
#include "keychain/testing/secret_store_contract.h"

namespace pv {
namespace {

TEST(MemorySecretStore, KeepsTheKeychainContract) {
  MemorySecretStore store;
  testing::checkSecretStoreContract(store);
}

// With no bus to reach, every operation fails visibly; none falls back.
TEST(LibsecretStore, WithoutASessionBusFailsEveryOperationWithoutTheSecret) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pv-no-bus");
  LibsecretStore store(QStringLiteral("Pennyvane Loftdesk tests"));
  const QString secret = QStringLiteral("never-shown-9d2f");
  QFuture<void> written = store.write(QStringLiteral("investments.finnhubApiKey"), secret);
  try {
    written.waitForFinished();
    ADD_FAILURE() << "the write succeeded";
  } catch (const SecretStoreError& error) {
    const QString text = QString::fromUtf8(error.what());
    EXPECT_TRUE(text.startsWith(QStringLiteral("keychain: could not store \"investments.finnhubApiKey\": "))) << text.toStdString();
    EXPECT_FALSE(text.contains(secret));
  }
  EXPECT_THROW(store.read(QStringLiteral("investments.finnhubApiKey")).waitForFinished(), SecretStoreError);
  EXPECT_THROW(store.remove(QStringLiteral("investments.finnhubApiKey")).waitForFinished(), SecretStoreError);
  EXPECT_THROW(store.names().waitForFinished(), SecretStoreError);
}

}  // namespace
}  // namespace pv
