#include "cloud/keys/stores/sync_dek_provisioner.h"

#include <gtest/gtest.h>

#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "core/crypto/sodium_library.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;
using Versions = std::set<std::int64_t>;

SecretBytes dekOf(char fill) { return SecretBytes::copyOf(QByteArray(32, fill)); }

class SyncDekProvisionerTest : public testsupport::KeychainFixture {
 protected:
  SyncDekProvisioner provisioner(const QString& user = QStringLiteral("u1"),
                                 const QString& document = QStringLiteral("doc1")) {
    return SyncDekProvisioner(user, document, sodium, kv);
  }
  static QString item(const char* prefix, const char* suffix = "") {
    return QString::fromLatin1(prefix) + QStringLiteral(".u1.doc1") + QString::fromLatin1(suffix);
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  SyncDekProvisioner dek = provisioner();
};

TEST_F(SyncDekProvisionerTest, ADeviceWithNothingHeldAsksForVersionOneAndNeverMintsOne) {
  EXPECT_EQ(await(dek.heldDekVersions()), Versions{});
  EXPECT_EQ(await(dek.currentDekVersion()), 1);
  EXPECT_EQ(await(dek.peekDek()), nullptr);
  EXPECT_EQ(failureText(dek.ensureDek()), "no document key is held for doc1");
  for (const QString& key : storedKeys()) EXPECT_FALSE(key.contains(QStringLiteral("dek"))) << key.toStdString();

  await(dek.markRefused());
  EXPECT_TRUE(await(dek.isRefused()));
  EXPECT_NE(failureText(dek.ensureDek()).find("this device's escrow for document doc1 was refused"),
            std::string::npos);
  await(dek.adoptDek(dekOf('1'), 1));
  EXPECT_TRUE(await(dek.ensureDek())->equals(dekOf('1').view())) << "a held wrap still opens after the mark";
}

TEST_F(SyncDekProvisionerTest, AdoptedVersionsAreIndexedAndTheHighestIsCurrent) {
  await(dek.adoptDek(dekOf('1'), 1));
  await(dek.adoptDek(dekOf('3'), 3));
  EXPECT_EQ(stored(item(kDekVersionsItem)), std::optional<QString>(QStringLiteral("1,3")));
  EXPECT_EQ(stored(item(kWrappedDekFormatItem, ".3")), std::optional<QString>(QStringLiteral("1")));
  EXPECT_TRUE(stored(item(kWrappedDekSealedItem, ".3")).has_value());
  EXPECT_FALSE(stored(item(kWrappedDekSealedItem, ".1")).has_value()) << "version 1 has no suffix";
  EXPECT_EQ(await(dek.heldDekVersions()), (Versions{1, 3}));
  EXPECT_EQ(await(dek.currentDekVersion()), 3);
  EXPECT_TRUE(await(dek.ensureDek())->equals(dekOf('3').view()));
  EXPECT_TRUE(await(dek.dekForVersion(1))->equals(dekOf('1').view()));
  EXPECT_EQ(await(dek.dekForVersion(2)), nullptr);

  await(dek.adoptDek(dekOf('4'), 3));
  EXPECT_EQ(stored(item(kDekVersionsItem)), std::optional<QString>(QStringLiteral("1,3")));
  EXPECT_TRUE(await(dek.dekForVersion(3))->equals(dekOf('4').view())) << "adopting again overwrites";
  EXPECT_EQ(await(provisioner(QStringLiteral("u1"), QStringLiteral("doc2")).heldDekVersions()), Versions{});
}

TEST_F(SyncDekProvisionerTest, TheIndexIsRebuiltFromVersionOnesItems) {
  await(dek.adoptDek(dekOf('1'), 1));
  keychain->remove(item(kDekVersionsItem)).waitForFinished();
  EXPECT_EQ(await(dek.heldDekVersions()), Versions{1});
  EXPECT_EQ(stored(item(kDekVersionsItem)), std::optional<QString>(QStringLiteral("1")));

  put(item(kDekVersionsItem), QString());
  EXPECT_EQ(await(dek.heldDekVersions()), Versions{1}) << "an empty index counts as absent";
  for (const char* bad : {"1,x", "1,,2", "-1", "0", " 1", "1,"}) {
    SCOPED_TRACE(bad);
    put(item(kDekVersionsItem), QString::fromLatin1(bad));
    EXPECT_NE(failureText(dek.heldDekVersions()).find("not a list of decimal versions"), std::string::npos);
  }
}

TEST_F(SyncDekProvisionerTest, ConcurrentAdoptionsOfOneDocumentEachReachTheIndex) {
  std::vector<QFuture<void>> adopted;
  for (int version = 1; version <= 4; ++version) {
    adopted.push_back(provisioner().adoptDek(dekOf(static_cast<char>('0' + version)), version));
  }
  for (QFuture<void>& each : adopted) await(each);
  EXPECT_EQ(await(dek.heldDekVersions()), (Versions{1, 2, 3, 4}));
}

// An at-rest wrap is opened only as the user's, document's and version's,
// sealed to this device's own box key; a refusal adopts and writes nothing.
TEST_F(SyncDekProvisionerTest, AWrapAlteredMovedOrSealedToAnotherDeviceIsRefused) {
  await(dek.adoptDek(dekOf('1'), 1));
  await(dek.adoptDek(dekOf('2'), 2));
  const QString sealed2 = *stored(item(kWrappedDekSealedItem, ".2"));
  QByteArray altered = QByteArray::fromBase64(sealed2.toLatin1());
  altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 1);
  const KeyPair other = sodium->boxKeyPair();
  const SecretBytes foreignPlaintext = dekOf('9');
  const QByteArray foreign = sodium->sealBox(foreignPlaintext.view(), other.publicKey);

  // Items another user's provisioner holds for the same document.
  SyncDekProvisioner otherUser = provisioner(QStringLiteral("u2"));
  await(otherUser.adoptDek(dekOf('u'), 2));
  const QString otherUsersSealed = *stored(QStringLiteral("pv_sync.wrapped_dek.sealed.u2.doc1.2"));

  struct Case {
    const char* name;
    QString sealed;
    QString format;
    const char* reason;
  } cases[] = {
      {"one byte altered", QString::fromLatin1(altered.toBase64()), QStringLiteral("1"), "seal open failed: "},
      {"sealed to another device", QString::fromLatin1(foreign.toBase64()), QStringLiteral("1"),
       "seal open failed: "},
      {"version 1's wrap under version 2", *stored(item(kWrappedDekSealedItem)), QStringLiteral("1"),
       "seal open failed: "},
      {"another user's wrap", otherUsersSealed, QStringLiteral("1"), "seal open failed: "},
      {"not Base64", QStringLiteral("%%%"), QStringLiteral("1"), "seal open failed: "},
      {"an unknown wrap format", sealed2, QStringLiteral("2"), "unknown wrapped-DEK version: "},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    put(item(kWrappedDekSealedItem, ".2"), each.sealed);
    put(item(kWrappedDekFormatItem, ".2"), each.format);
    const auto before = snapshot();
    const std::string failure = failureText(dek.dekForVersion(2));
    EXPECT_EQ(failure.rfind(std::string("this device's stored wrapped DEK (version 2) failed to unwrap: ") + each.reason,
                            0),
              0U)
        << failure;
    EXPECT_FALSE(failureText(dek.ensureDek()).empty());
    EXPECT_EQ(snapshot(), before) << "nothing written";
  }
  EXPECT_TRUE(await(dek.dekForVersion(1))->equals(dekOf('1').view())) << "other versions still open";
}

TEST_F(SyncDekProvisionerTest, AReplacedDeviceBoxKeyNoLongerOpensTheWrap) {
  await(dek.adoptDek(dekOf('1'), 1));
  DeviceKeyStore devices(kv);
  await(devices.write(sodium->boxKeyPair(), QStringLiteral("u1")));
  EXPECT_NE(failureText(dek.dekForVersion(1)).find("failed to unwrap: seal open failed: "), std::string::npos);
}

TEST_F(SyncDekProvisionerTest, ADekOfTheWrongSizeOrVersionIsNotAdopted) {
  EXPECT_THROW((void)dek.adoptDek(SecretBytes::copyOf(QByteArray(31, 'x')), 1), ArgumentValueError);
  EXPECT_THROW((void)dek.adoptDek(dekOf('1'), 0), ArgumentValueError);
  EXPECT_TRUE(storedKeys().isEmpty());
}

}  // namespace
}  // namespace pv
