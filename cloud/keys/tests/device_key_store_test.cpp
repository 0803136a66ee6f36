#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "database/tests/qt_printing.h"
#include "keychain/secret_store_provider.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QString base64(const SecretBytes& bytes) { return base64(bytes.view().toByteArray()); }

class DeviceKeyStoreTest : public testsupport::KeychainFixture {
 protected:
  std::shared_ptr<const Sodium> sodium = loadSodium();
  DeviceKeyStore devices{std::make_shared<const KeychainKeyValueStore>(store())};
};

TEST_F(DeviceKeyStoreTest, TheDeviceIdIsMadeOncePerUserAndABlankOneIsReplaced) {
  const QString first = await(devices.ensureDeviceId(QStringLiteral("u1")));
  EXPECT_THAT(first.toStdString(), ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(await(devices.ensureDeviceId(QStringLiteral("u1"))), first);
  EXPECT_NE(await(devices.ensureDeviceId(QStringLiteral("u2"))), first);
  EXPECT_EQ(stored(QStringLiteral("pv_sync.device_id.u1")), std::optional<QString>(first));

  put(QStringLiteral("pv_sync.device_id.u3"), QString());
  const QString replaced = await(devices.ensureDeviceId(QStringLiteral("u3")));
  EXPECT_EQ(replaced.size(), 32);
  EXPECT_EQ(stored(QStringLiteral("pv_sync.device_id.u3")), std::optional<QString>(replaced));
}

TEST_F(DeviceKeyStoreTest, PairsAreMadeOnFirstUseAndReadBackAsWritten) {
  const SharedKeyPair box = await(devices.ensureKeyPair(sodium, QStringLiteral("u1")));
  const SharedKeyPair sign = await(devices.ensureSignKeyPair(sodium, QStringLiteral("u1")));
  ASSERT_TRUE(box && sign);
  EXPECT_EQ(box->publicKey.size(), 32);
  EXPECT_EQ(sign->publicKey.size(), 32);
  EXPECT_EQ(sign->secretKey.size(), 64U);
  EXPECT_NE(box->publicKey, sign->publicKey) << "independent pairs";
  EXPECT_EQ(stored(QStringLiteral("pv_sync.device_public_key.u1")), std::optional<QString>(base64(box->publicKey)));
  EXPECT_EQ(stored(QStringLiteral("pv_sync.device_sign_secret_key.u1")), std::optional<QString>(base64(sign->secretKey)));

  const SharedKeyPair again = await(devices.ensureKeyPair(sodium, QStringLiteral("u1")));
  EXPECT_EQ(again->publicKey, box->publicKey);
  EXPECT_TRUE(again->secretKey.equals(box->secretKey.view()));
  const SharedKeyPair signAgain = await(devices.readSignKeyPair(sodium, QStringLiteral("u1")));
  ASSERT_TRUE(signAgain);
  const QByteArray message("signed by this device");
  EXPECT_TRUE(sodium->verifyDetached(sodium->signDetached(message, signAgain->secretKey), message, sign->publicKey));
  EXPECT_EQ(await(devices.read(sodium, QStringLiteral("u2"))), nullptr) << "another user has none yet";
}

// A write cut short between the two entries, or entries from two pairs,
// read as absent; the next first use replaces both.
TEST_F(DeviceKeyStoreTest, AHalfOrMismatchedPairReadsAsAbsentAndIsReplaced) {
  const KeyPair a = sodium->boxKeyPair();
  const KeyPair b = sodium->boxKeyPair();
  const KeyPair signA = sodium->signKeyPair();
  const KeyPair signB = sodium->signKeyPair();
  struct Case {
    const char* name;
    std::optional<QString> publicText, secretText;
    bool signing;
  } cases[] = {
      {"box public key alone", base64(a.publicKey), std::nullopt, false},
      {"box secret key alone", std::nullopt, base64(a.secretKey), false},
      {"box halves of two pairs", base64(a.publicKey), base64(b.secretKey), false},
      {"box secret of the wrong length", base64(a.publicKey), base64(QByteArray(31, 'x')), false},
      {"signing halves of two pairs", base64(signA.publicKey), base64(signB.secretKey), true},
      {"signing secret's tail altered", base64(signA.publicKey),
       base64(signA.secretKey.view().first(32).toByteArray() + signB.publicKey), true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const QString& key : storedKeys()) keychain->remove(key).waitForFinished();
    const QString publicKey = each.signing ? QStringLiteral("pv_sync.device_sign_public_key.u1")
                                           : QStringLiteral("pv_sync.device_public_key.u1");
    const QString secretKey = each.signing ? QStringLiteral("pv_sync.device_sign_secret_key.u1")
                                           : QStringLiteral("pv_sync.device_secret_key.u1");
    if (each.publicText) put(publicKey, *each.publicText);
    if (each.secretText) put(secretKey, *each.secretText);
    const auto read = each.signing ? devices.readSignKeyPair(sodium, QStringLiteral("u1"))
                                   : devices.read(sodium, QStringLiteral("u1"));
    EXPECT_EQ(await(read), nullptr);
    EXPECT_EQ(stored(publicKey), each.publicText) << "left as it was";

    const SharedKeyPair fresh = await(each.signing ? devices.ensureSignKeyPair(sodium, QStringLiteral("u1"))
                                                   : devices.ensureKeyPair(sodium, QStringLiteral("u1")));
    ASSERT_TRUE(fresh);
    EXPECT_NE(std::optional<QString>(base64(fresh->publicKey)), each.publicText);
    EXPECT_EQ(stored(publicKey), std::optional<QString>(base64(fresh->publicKey)));
    EXPECT_EQ(stored(secretKey), std::optional<QString>(base64(fresh->secretKey)));
  }
}

TEST_F(DeviceKeyStoreTest, ConcurrentFirstUsesForOneUserMakeOnePair) {
  QFuture<SharedKeyPair> first = devices.ensureKeyPair(sodium, QStringLiteral("u1"));
  QFuture<SharedKeyPair> second = devices.ensureKeyPair(sodium, QStringLiteral("u1"));
  QFuture<QString> id1 = devices.ensureDeviceId(QStringLiteral("u1"));
  QFuture<QString> id2 = devices.ensureDeviceId(QStringLiteral("u1"));
  EXPECT_EQ(await(first)->publicKey, await(second)->publicKey);
  EXPECT_EQ(await(id1), await(id2));
  EXPECT_TRUE(await(devices.read(sodium, QStringLiteral("u1"))));
}

TEST_F(DeviceKeyStoreTest, AStoredKeyThatIsNotBase64FailsAndIsLeftAlone) {
  put(QStringLiteral("pv_sync.device_public_key.u1"), QStringLiteral("not base64!"));
  put(QStringLiteral("pv_sync.device_secret_key.u1"), base64(sodium->boxKeyPair().secretKey));
  EXPECT_EQ(failureText(devices.read(sodium, QStringLiteral("u1"))),
            "keychain: the stored box public key is not Base64");
  EXPECT_NE(failureText(devices.ensureKeyPair(sodium, QStringLiteral("u1"))), "");
  EXPECT_EQ(stored(QStringLiteral("pv_sync.device_public_key.u1")), std::optional<QString>(QStringLiteral("not base64!")));
}

TEST_F(DeviceKeyStoreTest, WhileAWipeIsStuckNothingOfTheDeviceIsRead) {
  state->setStuck(QStringLiteral("user_requested"));
  EXPECT_THAT(failureText(devices.ensureDeviceId(QStringLiteral("u1"))),
              ::testing::StartsWith("SyncIdentityWipeIncompleteException(reason: user_requested)"));
  EXPECT_TRUE(storedKeys().isEmpty());
}

}  // namespace
}  // namespace pv
