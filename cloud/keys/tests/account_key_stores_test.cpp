#include "cloud/keys/stores/account_key_stores.h"

#include <gtest/gtest.h>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

class AccountKeyStoresTest : public testsupport::KeychainFixture {
 protected:
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  AccountKeyStore accounts{kv, sodium};
  AnchorKeyStore anchors{kv};
  CabinetKeyStore cabinets{kv};
  const QString u = QStringLiteral("u1");
};

TEST_F(AccountKeyStoresTest, TheAccountFloorAcceptsOnlyHigherVersionsOrTheSameKeyAtItsVersion) {
  const KeyPair p = generateAccountKeyPair(*sodium);
  const KeyPair q = generateAccountKeyPair(*sodium);
  ASSERT_TRUE(await(accounts.write(1, u, p.publicKey, p.secretKey)));
  struct Case {
    const char* name;
    std::int64_t version;
    const KeyPair* pair;
    bool stored;
  } cases[] = {
      {"same key, same version", 1, &p, true},
      {"another key, same version", 1, &q, false},
      {"lower version", 0, &q, false},
      {"higher version", 2, &q, true},
      {"back to the first key at the old version", 1, &p, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const auto before = snapshot();
    EXPECT_EQ(await(accounts.wouldAccept(each.version, u, each.pair->publicKey)), each.stored);
    EXPECT_EQ(snapshot(), before) << "wouldAccept writes nothing";
    EXPECT_EQ(await(accounts.write(each.version, u, each.pair->publicKey, each.pair->secretKey)), each.stored);
    if (!each.stored) {
      EXPECT_EQ(snapshot(), before);
    }
  }
  const SharedAccountKeyRecord held = await(accounts.read(u));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->publicKey, q.publicKey);
  EXPECT_TRUE(held->secretKey.equals(q.secretKey.view()));
  EXPECT_EQ(held->accountKeyVersion, 2);
}

TEST_F(AccountKeyStoresTest, AMalformedStoredVersionRefusesEveryWriteAndFailsTheRead) {
  const KeyPair p = generateAccountKeyPair(*sodium);
  ASSERT_TRUE(await(accounts.write(1, u, p.publicKey, p.secretKey)));
  put(QStringLiteral("pv_sync.account_key_version.u1"), QStringLiteral("x"));
  EXPECT_FALSE(await(accounts.write(5, u, p.publicKey, p.secretKey)));
  EXPECT_NE(failureText(accounts.read(u)).find("not a decimal integer"), std::string::npos);

  put(QStringLiteral("pv_sync.anchor_key.u1"), base64(QByteArray(32, 'a')));
  put(QStringLiteral("pv_sync.anchor_key_version.u1"), QStringLiteral("3x"));
  EXPECT_FALSE(await(anchors.write(u, SecretBytes::copyOf(QByteArray(32, 'a')), 9)));
  EXPECT_FALSE(failureText(anchors.read(u)).empty());
}

// The public, secret and version items are written apart: a write cut short
// leaves a pair that does not belong together, which no read hands out.
TEST_F(AccountKeyStoresTest, APairWhosePublicKeyIsNotTheSecretKeysFailsTheRead) {
  const KeyPair p = generateAccountKeyPair(*sodium);
  const KeyPair q = generateAccountKeyPair(*sodium);
  ASSERT_TRUE(await(accounts.write(1, u, p.publicKey, p.secretKey)));
  put(QStringLiteral("pv_sync.account_public_key.u1"), base64(q.publicKey));
  EXPECT_NE(failureText(accounts.read(u)).find("is not the stored secret key's"), std::string::npos);

  put(QStringLiteral("pv_sync.account_public_key.u1"), base64(p.publicKey));
  put(QStringLiteral("pv_sync.account_secret_key.u1"), QString());
  EXPECT_EQ(await(accounts.read(u)), nullptr) << "an empty secret item is absent";
}

TEST_F(AccountKeyStoresTest, AnchorAndCabinetKeysOnlyRise) {
  const SecretBytes k3 = SecretBytes::copyOf(QByteArray(32, '3'));
  const SecretBytes k4 = SecretBytes::copyOf(QByteArray(32, '4'));
  for (const bool anchor : {true, false}) {
    SCOPED_TRACE(anchor ? "anchor" : "cabinet");
    const auto write = [&](const SecretBytes& key, std::int64_t version) {
      return await(anchor ? anchors.write(u, key, version) : cabinets.write(u, key, version));
    };
    EXPECT_TRUE(write(k3, 3));
    EXPECT_FALSE(write(k3, 3)) << "an equal version is refused even with the same key";
    EXPECT_FALSE(write(k4, 2));
    EXPECT_TRUE(write(k4, 4));
    const SecretBytes* key = nullptr;
    std::int64_t version = 0;
    SharedAnchorKeyRecord a;
    SharedCabinetKeyRecord c;
    if (anchor) {
      a = await(anchors.read(u));
      ASSERT_TRUE(a);
      key = &a->key;
      version = a->version;
    } else {
      c = await(cabinets.read(u));
      ASSERT_TRUE(c);
      key = &c->key;
      version = c->version;
    }
    EXPECT_TRUE(key->equals(k4.view()));
    EXPECT_EQ(version, 4);
  }
  EXPECT_EQ(stored(QStringLiteral("pv_sync.cabinet_key_version.u1")), std::optional<QString>(QStringLiteral("4")));
}

TEST_F(AccountKeyStoresTest, TheMintedKeyRecordReadsOnlyInItsOneForm) {
  const QByteArray key(32, 'k');
  await(accounts.recordMintedKey(u, key));
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_key_minted.u1")), std::optional<QString>("1." + base64(key)));
  const std::optional<MintedAccountKey> minted = await(accounts.mintedKey(u));
  ASSERT_TRUE(minted);
  EXPECT_EQ(minted->keyVersion, 1);
  EXPECT_EQ(minted->publicKey, key);

  struct Case {
    const char* name;
    QString text;
  } absent[] = {
      {"version 0", "0." + base64(key)},
      {"starts with the full stop", "." + base64(key)},
      {"a 3-byte key", QStringLiteral("2.") + base64(QByteArray(3, 'k'))},
      {"no full stop", base64(key)},
      {"bad Base64", QStringLiteral("2.!!!!")},
      {"a version that is not decimal", "2a." + base64(key)},
      {"empty", QString()},
  };
  for (const Case& each : absent) {
    SCOPED_TRACE(each.name);
    put(QStringLiteral("pv_sync.account_key_minted.u1"), each.text);
    EXPECT_FALSE(await(accounts.mintedKey(u)).has_value());
  }
  EXPECT_EQ(parseMintedAccountKey("7." + base64(key))->keyVersion, 7);
}

TEST_F(AccountKeyStoresTest, MarksAndClear) {
  EXPECT_FALSE(await(accounts.wasMintedByThisDevice(u)));
  await(accounts.markMintedByThisDevice(u));
  await(accounts.markObtainedViaRecovery(u));
  put(QStringLiteral("pv_sync.account_key_reanchored.u1"), QStringLiteral("true"));
  EXPECT_TRUE(await(accounts.wasMintedByThisDevice(u)));
  EXPECT_TRUE(await(accounts.wasObtainedViaRecovery(u)));
  EXPECT_TRUE(await(accounts.wasReAnchored(u)));
  EXPECT_FALSE(await(accounts.wasReAnchored(QStringLiteral("u2"))));

  const KeyPair p = generateAccountKeyPair(*sodium);
  ASSERT_TRUE(await(accounts.write(3, u, p.publicKey, p.secretKey)));
  await(accounts.clear(u));
  for (const QString& key : storedKeys()) {
    if (key.endsWith(QStringLiteral(".u1"))) {
      EXPECT_EQ(stored(key), std::optional<QString>(QString())) << key.toStdString();
    }
  }
  EXPECT_EQ(await(accounts.read(u)), nullptr);
  EXPECT_FALSE(await(accounts.wasReAnchored(u)));
  EXPECT_TRUE(await(accounts.write(1, u, p.publicKey, p.secretKey))) << "cleared: any version is accepted again";
}

TEST_F(AccountKeyStoresTest, LegacyItemsAreWipedOnceAtTheFirstUseOfAStoreObject) {
  put(QStringLiteral("pv_sync.account_secret_key"), QStringLiteral("legacy"));
  put(QStringLiteral("pv_sync.anchor_key"), QStringLiteral("legacy"));
  put(QStringLiteral("pv_sync.account_key_minted.u1"), QStringLiteral("kept"));
  EXPECT_FALSE(await(accounts.wasReAnchored(u))) << "marks do not wipe";
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_secret_key")), std::optional<QString>(QStringLiteral("legacy")));

  EXPECT_FALSE(await(accounts.mintedKey(u)).has_value());
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_secret_key")), std::optional<QString>(QString()));
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_key_minted.u1")), std::optional<QString>(QStringLiteral("kept")));
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_public_key")), std::nullopt) << "absent items are not written";

  put(QStringLiteral("pv_sync.account_secret_key"), QStringLiteral("again"));
  EXPECT_FALSE(await(accounts.mintedKey(u)).has_value());
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_secret_key")), std::optional<QString>(QStringLiteral("again")))
      << "the same object wipes once";
  EXPECT_FALSE(await(AccountKeyStore(kv, sodium).mintedKey(u)).has_value());
  EXPECT_EQ(stored(QStringLiteral("pv_sync.account_secret_key")), std::optional<QString>(QString()));

  EXPECT_EQ(await(anchors.read(u)), nullptr);
  EXPECT_EQ(stored(QStringLiteral("pv_sync.anchor_key")), std::optional<QString>(QString()));
}

// Writes of one user run in turn: the floor check of the second sees the
// first's writes.
TEST_F(AccountKeyStoresTest, OverlappingWritesOfOneUserRunInTurn) {
  const KeyPair p = generateAccountKeyPair(*sodium);
  const KeyPair q = generateAccountKeyPair(*sodium);
  QFuture<bool> first = accounts.write(1, u, p.publicKey, p.secretKey);
  QFuture<bool> second = AccountKeyStore(kv, sodium).write(1, u, q.publicKey, q.secretKey);
  EXPECT_TRUE(await(first));
  EXPECT_FALSE(await(second));
  const SharedAccountKeyRecord held = await(accounts.read(u));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->publicKey, p.publicKey);
}

TEST_F(AccountKeyStoresTest, KeychainFailuresReachTheCaller) {
  keychain->failReads = true;
  EXPECT_NE(failureText(accounts.read(u)).find("collection is locked"), std::string::npos);
  EXPECT_NE(failureText(anchors.read(u)).find("collection is locked"), std::string::npos);
  keychain->failReads = false;
  keychain->failWrites = true;
  const KeyPair p = generateAccountKeyPair(*sodium);
  EXPECT_NE(failureText(accounts.write(1, u, p.publicKey, p.secretKey)).find("collection is locked"), std::string::npos);
  keychain->failWrites = false;
  EXPECT_TRUE(await(accounts.write(1, u, p.publicKey, p.secretKey))) << "a failed operation does not stall the queue";
}

}  // namespace
}  // namespace pv
