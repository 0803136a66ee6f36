#include "cloud/blobs/capture_partition_key_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "app/state/state_container.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/partition_blob_sweeper.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "cloud/testing/recording_message_handler.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;

// The keychain store with every call counted, and a hook run before each
// read (another operation writing meanwhile).
class WatchedStore final : public SecureKeyValueStore {
 public:
  explicit WatchedStore(std::shared_ptr<const SecureKeyValueStore> inner) : inner_(std::move(inner)) {}
  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& key) const override {
    ++*calls;
    if (*onRead) (*onRead)(key);
    return inner_->read(key);
  }
  [[nodiscard]] QFuture<void> write(const QString& key, const QString& value) const override {
    ++*calls;
    return inner_->write(key, value);
  }
  [[nodiscard]] QFuture<void> remove(const QString& key) const override {
    ++*calls;
    return inner_->remove(key);
  }

  std::shared_ptr<int> calls = std::make_shared<int>(0);
  std::shared_ptr<std::function<void(const QString&)>> onRead = std::make_shared<std::function<void(const QString&)>>();

 private:
  std::shared_ptr<const SecureKeyValueStore> inner_;
};

class CapturePartitionKeyStoreTest : public testsupport::KeychainFixture {
 protected:
  static inline const QString u = QStringLiteral("u1");
  static inline const QString d = QStringLiteral("doc1");
  static inline const QString p = QStringLiteral("p1");
  static inline const QString kMarker = QStringLiteral("pv_sync.spk_pending_revoke_rotation.u1.doc1.p1");

  static SecretBytes keyOf(char fill) { return SecretBytes::copyOf(QByteArray(32, fill)); }
  static QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

  std::shared_ptr<WatchedStore> watched =
      std::make_shared<WatchedStore>(std::make_shared<const KeychainKeyValueStore>(store()));
  KeychainCapturePartitionKeyStore keys{watched};
};

TEST_F(CapturePartitionKeyStoreTest, TheHeadNeverGoesDown) {
  struct Case {
    std::optional<QString> stored;
    std::int64_t recorded;
    QString after;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 4, "4"}, {QString(), 4, "4"}, {"5", 3, "5"}, {"5", 5, "5"}, {"5", 6, "6"}, {"9", 10, "10"},
  };
  const QString head = QStringLiteral("pv_sync.spk.u1.doc1.p1.head");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("absent").toStdString() + " then " + std::to_string(c.recorded));
    keychain->remove(head).waitForFinished();
    if (c.stored) put(head, *c.stored);
    await(keys.recordHead(u, d, p, c.recorded));
    EXPECT_EQ(stored(head), c.after);
    EXPECT_EQ(await(keys.readHeadVersion(u, d, p)), c.after.toLongLong());
  }
  for (const char* bad : {"x", "1.5", "-2", " 3", "0x10"}) {
    put(head, QString::fromLatin1(bad));
    EXPECT_EQ(failureText(keys.readHeadVersion(u, d, p)), "the stored head version is not a decimal integer") << bad;
    EXPECT_FALSE(failureText(keys.recordHead(u, d, p, 7)).empty()) << bad;
  }
}

TEST_F(CapturePartitionKeyStoreTest, KeysMacsAndListsOfAVersion) {
  const SecretBytes k1 = keyOf('\x11');
  const QList<SpkEscrowGrantee> list{{QStringLiteral("g1"), QByteArray(32, 'a'), QStringLiteral("Kitchen")},
                                     {QStringLiteral("g2"), QByteArray(32, 'b'), QString()}};
  EXPECT_EQ(await(keys.read(u, d, p)), nullptr);
  await(keys.writeVersion(u, d, p, k1, 1, QByteArray(32, 'm'), list));
  EXPECT_EQ(stored("pv_sync.spk.u1.doc1.p1.v1"), b64(QByteArray(32, '\x11')));
  EXPECT_EQ(stored("pv_sync.spk.u1.doc1.p1.v1.mac"), b64(QByteArray(32, 'm')));
  // Every key written, the empty label too, in this order.
  EXPECT_EQ(stored("pv_sync.spk.u1.doc1.p1.v1.list"),
            QStringLiteral("[{\"granteeUid\":\"g1\",\"granteeDevicePubKey\":\"%1\",\"label\":\"Kitchen\"},"
                           "{\"granteeUid\":\"g2\",\"granteeDevicePubKey\":\"%2\",\"label\":\"\"}]")
                .arg(b64(QByteArray(32, 'a')), b64(QByteArray(32, 'b'))));
  EXPECT_EQ(await(keys.readVersionGrantees(u, d, p, 1)), list);
  EXPECT_EQ(await(keys.read(u, d, p)), nullptr);  // no head yet

  await(keys.recordHead(u, d, p, 1));
  const SharedCapturePartitionKeyRecord head = await(keys.read(u, d, p));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->version, 1);
  EXPECT_TRUE(head->key.equals(QByteArray(32, '\x11')));
  // A head whose key is forgotten reads as none.
  await(keys.recordHead(u, d, p, 2));
  EXPECT_EQ(await(keys.read(u, d, p)), nullptr);
  put(QStringLiteral("pv_sync.spk.u1.doc1.p1.v2"), QString());
  EXPECT_EQ(await(keys.readVersion(u, d, p, 2)), nullptr);

  // The first MAC recorded stays; writing the version replaces it.
  await(keys.recordVersionAnchorMac(u, d, p, 2, QByteArray(32, '1')));
  await(keys.recordVersionAnchorMac(u, d, p, 2, QByteArray(32, '2')));
  EXPECT_EQ(await(keys.readVersionAnchorMac(u, d, p, 2)), QByteArray(32, '1'));
  await(keys.writeVersion(u, d, p, keyOf('\x22'), 2, QByteArray(32, '3')));
  EXPECT_EQ(await(keys.readVersionAnchorMac(u, d, p, 2)), QByteArray(32, '3'));
  EXPECT_EQ(await(keys.readVersionGrantees(u, d, p, 2)), std::nullopt);
  await(keys.recordVersionGrantees(u, d, p, 2, {list[1]}));
  EXPECT_EQ(await(keys.readVersionGrantees(u, d, p, 2)), QList<SpkEscrowGrantee>{list[1]});

  put(QStringLiteral("pv_sync.spk.u1.doc1.p1.v3"), QStringLiteral("not*base64"));
  EXPECT_EQ(failureText(keys.readVersion(u, d, p, 3)), "the stored partition key is not Base64");
  put(QStringLiteral("pv_sync.spk.u1.doc1.p1.v3.mac"), QStringLiteral("%%"));
  EXPECT_EQ(failureText(keys.readVersionAnchorMac(u, d, p, 3)), "the stored anchor MAC is not Base64");
}

TEST_F(CapturePartitionKeyStoreTest, GranteeListsThatDoNotReadAreNone) {
  const std::string key = QByteArray(32, 'a').toBase64().toStdString();
  const QList<SpkEscrowGrantee> unlabelled{{QStringLiteral("g1"), QByteArray(32, 'a'), QString()}};
  struct Case {
    const char* name;
    std::string text;
    std::optional<QList<SpkEscrowGrantee>> read;
  };
  const std::vector<Case> cases = {
      {"no label", R"([{"granteeUid":"g1","granteeDevicePubKey":")" + key + R"("}])", unlabelled},
      {"null label", R"([{"granteeUid":"g1","granteeDevicePubKey":")" + key + R"(","label":null}])", unlabelled},
      {"empty list", "[]", QList<SpkEscrowGrantee>{}},
      {"key a number", R"([{"granteeUid":"g1","granteeDevicePubKey":7}])", std::nullopt},
      {"key not Base64", R"([{"granteeUid":"g1","granteeDevicePubKey":"%%"}])", std::nullopt},
      {"uid missing", R"([{"granteeDevicePubKey":")" + key + R"("}])", std::nullopt},
      {"entry not an object", R"(["g1"])", std::nullopt},
      {"not an array", R"({"granteeUid":"g1"})", std::nullopt},
      {"not JSON", "[{", std::nullopt},
      {"empty entry", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(QStringLiteral("pv_sync.spk.u1.doc1.p1.v1.list"), QString::fromStdString(c.text));
    EXPECT_EQ(await(keys.readVersionGrantees(u, d, p, 1)), c.read);
  }
}

TEST_F(CapturePartitionKeyStoreTest, KnownPartitionsAttemptsAndTheMintMark) {
  EXPECT_EQ(await(keys.knownPartitionIds(u, d)), QStringList());
  await(keys.recordKnownPartitionId(u, d, p));
  await(keys.recordKnownPartitionId(u, d, QStringLiteral("p2")));
  await(keys.recordKnownPartitionId(u, d, p));
  EXPECT_EQ(stored("pv_sync.spk_partitions.u1.doc1"), QStringLiteral(R"(["p1","p2"])"));
  EXPECT_EQ(await(keys.knownPartitionIds(u, d)), (QStringList{"p1", "p2"}));
  for (const char* bad : {"{}", R"(["p1",2])", "[", "\"p1\""}) {
    put(QStringLiteral("pv_sync.spk_partitions.u1.doc1"), QString::fromLatin1(bad));
    EXPECT_FALSE(failureText(keys.knownPartitionIds(u, d)).empty()) << bad;
  }

  EXPECT_EQ(await(keys.readAttemptingPartitionId(u, d)), std::nullopt);
  await(keys.setAttemptingPartitionId(u, d, p));
  EXPECT_EQ(await(keys.readAttemptingPartitionId(u, d)), p);
  await(keys.clearAttemptingPartitionId(u, d));
  EXPECT_EQ(stored("pv_sync.spk_attempting_partition_id.u1.doc1"), QString());
  EXPECT_EQ(await(keys.readAttemptingPartitionId(u, d)), std::nullopt);

  await(keys.markMintedByThisDevice(u, d, p));
  EXPECT_EQ(stored("pv_sync.spk_mint_provenance.u1.doc1.p1"), QStringLiteral("true"));
}

TEST_F(CapturePartitionKeyStoreTest, AWrittenMarkerReadsBackWithMacVersionThree) {
  PendingCaptureRotation marker;
  marker.reason = PendingCaptureRotationReason::capturerRevoke;
  marker.prunedDeviceIds = {QStringLiteral("devA")};
  marker.phase = PendingCaptureRotationPhase::escrowWritten;
  marker.spkVersion = 4;
  marker.spk = std::make_shared<const SecretBytes>(keyOf('\x44'));
  marker.sealed = QByteArray(80, 's');
  marker.provenanceSig = QByteArray(64, 'g');
  marker.signerDeviceId = QStringLiteral("me");
  marker.createdAtMillis = 1709251200123;
  marker.anchorMac = QByteArray(32, 'm');
  marker.anchorKeyVersion = 2;
  marker.reissueRequest = std::make_shared<const OrderedJson>(OrderedJson::parse(
      R"({"reissuedGrants":[{"slot":"g1/X"}],"revokeDeviceId":"cap-1","revokeServedDocs":["doc1"]})"));
  marker.grantees = QList<SpkEscrowGrantee>{{QStringLiteral("g1"), QByteArray(32, 'a'), QStringLiteral("Hall")}};
  marker.macVersion = 2;  // written as 3 whatever it holds

  await(keys.writePendingRevokeRotation(u, d, p, marker));
  const OrderedJson written = OrderedJson::parse(stored(kMarker)->toStdString());
  std::vector<std::string> order;
  for (const auto& [name, value] : written.items()) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"reason", "prunedDeviceIds", "phase", "spkVersion", "spk", "sealed",
                                             "provenanceSig", "signerDeviceId", "createdAtMillis", "anchorMac",
                                             "anchorKeyVersion", "reissueRequest", "grantees", "macVersion"}));
  const std::optional<PendingCaptureRotation> read = await(keys.readPendingRevokeRotation(u, d, p));
  ASSERT_TRUE(read);
  PendingCaptureRotation expected = marker;
  expected.macVersion = 3;
  EXPECT_TRUE(read->sameAs(expected));

  const PendingCaptureRotation next = read->copyWith(PendingCaptureRotationPhase::grantsReissued);
  EXPECT_EQ(next.phase, PendingCaptureRotationPhase::grantsReissued);
  EXPECT_EQ(next.prunedDeviceIds, marker.prunedDeviceIds);
  EXPECT_EQ(read->copyWith(std::nullopt, QStringList{"x"}).phase, PendingCaptureRotationPhase::escrowWritten);

  // A bare marker keeps only what is set.
  await(keys.writePendingRevokeRotation(u, d, p, PendingCaptureRotation{}));
  EXPECT_EQ(stored(kMarker), QStringLiteral(R"({"reason":"ownerPrune","prunedDeviceIds":[],"macVersion":3})"));
  await(keys.clearPendingRevokeRotation(u, d, p));
  EXPECT_EQ(stored(kMarker), QString());
  EXPECT_EQ(await(keys.readPendingRevokeRotation(u, d, p)), std::nullopt);
}

TEST_F(CapturePartitionKeyStoreTest, StoredMarkerShapes) {
  const std::string mac = QByteArray(32, 'm').toBase64().toStdString();
  struct Case {
    const char* name;
    std::string text;
    bool resumed;  // read as a marker, else none
    bool cleared;
    std::optional<PendingCaptureRotationReason> reason{};
    QStringList pruned{};
    std::optional<PendingCaptureRotationPhase> phase{};
  };
  using R = PendingCaptureRotationReason;
  const testing::RecordingMessageHandler log;
  const std::vector<Case> cases = {
      {"oldest: an array", R"(["devA","devB"])", true, false, R::ownerPrune, {"devA", "devB"}},
      {"no reason", R"({"prunedDeviceIds":["devA"],"phase":"keyed"})", true, false, R::ownerPrune, {"devA"},
       PendingCaptureRotationPhase::keyed},
      {"an unknown phase", R"({"reason":"capturerApprove","phase":"later","macVersion":3})", true, false,
       R::capturerApprove},
      {"v2 with a MAC", R"({"reason":"ownerPrune","anchorMac":")" + mac + R"(","macVersion":2})", false, true},
      {"no version, with grantees", R"({"reason":"ownerPrune","grantees":[]})", false, true},
      {"no version, no MAC", R"({"reason":"ownerPrune","spkVersion":2})", true, false, R::ownerPrune},
      {"revoke without served documents",
       R"({"reason":"capturerRevoke","reissueRequest":{"revokeDeviceId":"cap-1"},"macVersion":3})", false, true},
      {"revoke with served documents",
       R"({"reason":"capturerRevoke","reissueRequest":{"revokeDeviceId":"cap-1","revokeServedDocs":[]},"macVersion":3})",
       true, false, R::capturerRevoke},
      {"reissued grants a map", R"({"reason":"capturerApprove","reissueRequest":{"reissuedGrants":{}},"macVersion":3})",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kMarker, QString::fromStdString(c.text));
    const std::optional<PendingCaptureRotation> read = await(keys.readPendingRevokeRotation(u, d, p));
    ASSERT_EQ(read.has_value(), c.resumed);
    EXPECT_EQ(stored(kMarker), c.cleared ? QString() : QString::fromStdString(c.text));
    if (!read) continue;
    EXPECT_EQ(read->reason, *c.reason);
    EXPECT_EQ(read->prunedDeviceIds, c.pruned);
    EXPECT_EQ(read->phase, c.phase);
  }
  int discards = 0;
  for (const QString& line : log.lines()) discards += line.startsWith(QLatin1String("CapturePartitionKeyStore: discarded a pending"));
  EXPECT_EQ(discards, 4);
  EXPECT_TRUE(log.lines().contains(QStringLiteral(
      "CapturePartitionKeyStore: discarded a pending rotation saved under list MAC v2 — it would re-send a list no v3 "
      "reader accepts, and is not resumed (D-047, D-191 item 1)")));

  put(kMarker, QStringLiteral(R"({"spkVersion":2.9,"createdAtMillis":17.2})"));
  const std::optional<PendingCaptureRotation> truncated = await(keys.readPendingRevokeRotation(u, d, p));
  ASSERT_TRUE(truncated);
  EXPECT_EQ(truncated->spkVersion, 2);
  EXPECT_EQ(truncated->createdAtMillis, 17);

  for (const auto& [text, error] : std::vector<std::pair<const char*, std::string>>{
           {R"({"reason":"capturerPause"})", "unknown pending capture rotation reason: capturerPause"},
           {"{", "the stored pending marker is not JSON"},
           {R"({"spk":"%%"})", "the stored pending marker's key is not Base64"},
           {R"({"spkVersion":"2"})", "the pending marker's \"spkVersion\" is not a number"},
           {"7", "the stored pending marker is neither an object nor a list"}}) {
    put(kMarker, QString::fromLatin1(text));
    EXPECT_EQ(failureText(keys.readPendingRevokeRotation(u, d, p)).substr(0, error.size()), error) << text;
    EXPECT_EQ(stored(kMarker), QString::fromLatin1(text));
  }
}

TEST_F(CapturePartitionKeyStoreTest, ADiscardSparesAMarkerWrittenMeanwhile) {
  const QString old = QStringLiteral(R"({"reason":"ownerPrune","anchorMac":"bWFj","macVersion":2})");
  const QString fresh = QStringLiteral(R"({"reason":"ownerPrune","prunedDeviceIds":["devC"],"macVersion":3})");
  put(kMarker, old);
  int reads = 0;
  *watched->onRead = [&](const QString& key) {
    if (key == kMarker && ++reads == 2) put(kMarker, fresh);
  };
  EXPECT_EQ(await(keys.readPendingRevokeRotation(u, d, p)), std::nullopt);
  EXPECT_EQ(stored(kMarker), fresh);
  *watched->onRead = {};
  const std::optional<PendingCaptureRotation> now = await(keys.readPendingRevokeRotation(u, d, p));
  ASSERT_TRUE(now);
  EXPECT_EQ(now->prunedDeviceIds, QStringList{"devC"});
}

TEST_F(CapturePartitionKeyStoreTest, ClearForgetsVersionsUpToTheHead) {
  for (std::int64_t v = 1; v <= 3; ++v) {
    await(keys.writeVersion(u, d, p, keyOf(static_cast<char>(v)), v, QByteArray(32, 'm'),
                            QList<SpkEscrowGrantee>{}));
  }
  await(keys.recordHead(u, d, p, 2));
  await(keys.markMintedByThisDevice(u, d, p));
  await(keys.writePendingRevokeRotation(u, d, p, PendingCaptureRotation{}));
  await(keys.recordKnownPartitionId(u, d, QStringLiteral("p0")));
  await(keys.recordKnownPartitionId(u, d, p));
  await(keys.setAttemptingPartitionId(u, d, p));
  await(keys.writeVersion(u, QStringLiteral("doc2"), p, keyOf('\x09'), 1));

  await(keys.clear(u, d, p));
  for (const char* gone : {"v1", "v1.mac", "v1.list", "v2", "v2.mac", "v2.list", "head"}) {
    EXPECT_EQ(stored(QStringLiteral("pv_sync.spk.u1.doc1.p1.") + QLatin1String(gone)), QString()) << gone;
  }
  EXPECT_EQ(stored("pv_sync.spk_mint_provenance.u1.doc1.p1"), QString());
  EXPECT_EQ(stored(kMarker), QString());
  EXPECT_EQ(await(keys.knownPartitionIds(u, d)), QStringList{"p0"});
  // Above the head, the attempting id and other documents stay.
  EXPECT_NE(await(keys.readVersion(u, d, p, 3)), nullptr);
  EXPECT_EQ(await(keys.readAttemptingPartitionId(u, d)), p);
  EXPECT_NE(await(keys.readVersion(u, QStringLiteral("doc2"), p, 1)), nullptr);
  EXPECT_EQ(await(keys.readHeadVersion(u, d, p)), std::nullopt);

  // Nothing known: nothing to drop from the list.
  const auto before = snapshot();
  await(keys.clear(u, d, QStringLiteral("p9")));
  auto after = snapshot();
  EXPECT_EQ(after.at("pv_sync.spk_partitions.u1.doc1"), before.at("pv_sync.spk_partitions.u1.doc1"));
}

TEST_F(CapturePartitionKeyStoreTest, IdsThatWouldNameOtherEntriesAreRefusedBeforeTheKeychain) {
  const QString good = QStringLiteral("p1");
  const std::vector<QString> bad = {QString(), QStringLiteral("p1.v1"), QStringLiteral("a/b"), QString(129, u'a'),
                                    QStringLiteral("p\u00e9"), QStringLiteral("p 1")};
  const SecretBytes key = keyOf('\x01');
  using Call = std::function<std::string(const QString& user, const QString& document, const QString& partition)>;
  const std::vector<std::pair<const char*, Call>> calls = {
      {"read", [&](auto& a, auto& b, auto& c) { return failureText(keys.read(a, b, c)); }},
      {"recordHead", [&](auto& a, auto& b, auto& c) { return failureText(keys.recordHead(a, b, c, 2)); }},
      {"readVersion", [&](auto& a, auto& b, auto& c) { return failureText(keys.readVersion(a, b, c, 1)); }},
      {"writeVersion", [&](auto& a, auto& b, auto& c) { return failureText(keys.writeVersion(a, b, c, key, 1)); }},
      {"recordVersionAnchorMac",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.recordVersionAnchorMac(a, b, c, 1, "m")); }},
      {"readVersionGrantees",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.readVersionGrantees(a, b, c, 1)); }},
      {"recordKnownPartitionId",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.recordKnownPartitionId(a, b, c)); }},
      {"setAttemptingPartitionId",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.setAttemptingPartitionId(a, b, c)); }},
      {"markMintedByThisDevice",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.markMintedByThisDevice(a, b, c)); }},
      {"readPendingRevokeRotation",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.readPendingRevokeRotation(a, b, c)); }},
      {"writePendingRevokeRotation",
       [&](auto& a, auto& b, auto& c) { return failureText(keys.writePendingRevokeRotation(a, b, c, {})); }},
      {"clear", [&](auto& a, auto& b, auto& c) { return failureText(keys.clear(a, b, c)); }},
  };
  for (const auto& [name, call] : calls) {
    for (const QString& id : bad) {
      SCOPED_TRACE(std::string(name) + " \"" + id.toStdString() + "\"");
      for (int slot = 0; slot < 3; ++slot) {
        const QString user = slot == 0 ? id : u;
        const QString document = slot == 1 ? id : d;
        const QString partition = slot == 2 ? id : good;
        const std::string text = call(user, document, partition);
        EXPECT_NE(text.find("must be 1 to 128 letters, digits, '_' or '-'"), std::string::npos) << slot;
      }
    }
  }
  EXPECT_FALSE(failureText(keys.readVersion(u, d, p, 0)).empty());
  EXPECT_EQ(*watched->calls, 0);
  EXPECT_TRUE(storedKeys().isEmpty());
}

TEST_F(CapturePartitionKeyStoreTest, KeychainFailuresReachTheCaller) {
  keychain->failReads = true;
  EXPECT_NE(failureText(keys.readHeadVersion(u, d, p)).find("the collection is locked"), std::string::npos);
  EXPECT_NE(failureText(keys.readVersionGrantees(u, d, p, 1)).find("the collection is locked"), std::string::npos);
  keychain->failReads = false;
  keychain->failWrites = true;
  EXPECT_NE(failureText(keys.writeVersion(u, d, p, keyOf('\x01'), 1)).find("the collection is locked"),
            std::string::npos);
}

TEST_F(CapturePartitionKeyStoreTest, TheStateGraphGivesTheStoreOverTheKeychainAndOneSweepSet) {
  const auto kv = std::make_shared<const KeychainKeyValueStore>(store());
  StateContainer container{{Override::of(keychainKeyValueStoreProvider,
                                         ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                                             QStringLiteral("kv"), [kv](Ref&) { return kv; }))}};
  await(container.read(capturePartitionKeyStoreProvider)->recordHead(u, d, p, 3));
  EXPECT_EQ(stored("pv_sync.spk.u1.doc1.p1.head"), QStringLiteral("3"));
  const std::shared_ptr<CaptureSweepsInFlight> sweeps = container.read(captureSweepsInFlightProvider);
  ASSERT_TRUE(sweeps->enter(QStringLiteral("u1/doc1/p1")));
  EXPECT_TRUE(container.read(captureSweepsInFlightProvider)->contains(QStringLiteral("u1/doc1/p1")));
}

}  // namespace
}  // namespace pv
