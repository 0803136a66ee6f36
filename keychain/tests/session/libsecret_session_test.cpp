// Runs on a private session bus with an unlocked GNOME Keyring, started by
// scripts/keyring_session.sh (ctest's keychain.SecretServiceSession).
#include <gtest/gtest.h>

#include <QUuid>
#include <QtGlobal>

#include "keychain/libsecret_store.h"
#include "keychain/testing/secret_store_contract.h"

namespace pv {
namespace {

using testing::waitFor;

QString freshService() {
  return QStringLiteral("Pennyvane Loftdesk test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class SecretServiceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("PV_KEYRING_SESSION") != QStringLiteral("1")) {
      GTEST_FAIL() << "run through scripts/keyring_session.sh: it starts the private bus and keyring";
    }
  }
};

TEST_F(SecretServiceSession, KeepsTheKeychainContract) {
  LibsecretStore store(freshService());
  testing::checkSecretStoreContract(store);
}

TEST_F(SecretServiceSession, ItemsOutliveTheStoreAndStayWithinTheirService) {
  const QString service = freshService();
  const QString name = QStringLiteral("investments.tiingoApiKey");
  {
    LibsecretStore first(service);
    waitFor(first.write(name, QStringLiteral("kept")));
  }
  LibsecretStore again(service);
  EXPECT_EQ(waitFor(again.read(name)), std::optional<QString>(QStringLiteral("kept")));
  LibsecretStore other(freshService());
  EXPECT_EQ(waitFor(other.read(name)), std::nullopt);
  EXPECT_TRUE(waitFor(other.names()).isEmpty());
  waitFor(other.remove(name));
  EXPECT_EQ(waitFor(again.read(name)), std::optional<QString>(QStringLiteral("kept")))
      << "a delete in another service leaves the item";
}

}  // namespace
}  // namespace pv
