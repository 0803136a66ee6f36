#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <string>
#include <variant>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/tests/key_envelope_fixtures.h"

namespace pv {
using namespace Qt::Literals::StringLiterals;
namespace {

using testing::bytesOf;
using testing::envelopeSodium;
using testing::expectArgumentError;
using testing::field;
using testing::flipped;
using testing::secretOf;

const QString kUser = QStringLiteral("owner-1");
const QString kDocument = QStringLiteral("doc-1");
const QString kPartition = QStringLiteral("part-1");

QByteArray key(char fill) { return QByteArray(32, fill); }

SpkEscrowGrantee grantee(const QString& uid, char keyFill, const QString& label = {}) {
  return {uid, key(keyFill), label};
}

QList<SpkEscrowGrantee> sixteen() {
  QList<SpkEscrowGrantee> list;
  for (int i = 0; i < 16; ++i) list.append(grantee(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')), 'k'));
  return list;
}

void expectValueError(const std::function<void()>& call, const std::string& field, const std::string& rule,
                      const std::string& value) {
  try {
    call();
    ADD_FAILURE() << "no error for " << field;
  } catch (const ArgumentValueError& e) {
    EXPECT_EQ(e.field(), field);
    EXPECT_EQ(e.rule(), rule);
    EXPECT_EQ(e.value(), value);
  }
}

TEST(SpkEscrowGranteeWire, ReadsAndRefusesByShape) {
  const SpkEscrowGrantee read = spkEscrowGranteeFromWireJson(
      OrderedJson::parse(R"({"granteeUid":"u","granteeDevicePubKey":"AAEC"})"));
  EXPECT_EQ(read, (SpkEscrowGrantee{QStringLiteral("u"), QByteArray("\x00\x01\x02", 3), QString()}));
  EXPECT_EQ(spkEscrowGranteeFromWireJson(spkEscrowGranteeToWireJson(grantee(QStringLiteral("ü"), 'a', u"Ein"_s))),
            grantee(QStringLiteral("ü"), 'a', u"Ein"_s));

  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {R"([1])", "a grantee entry is not an object"},
      {R"("u")", "a grantee entry is not an object"},
      {R"({"granteeDevicePubKey":"AAEC"})", "a grantee entry has a mistyped field"},
      {R"({"granteeUid":1,"granteeDevicePubKey":"AAEC"})", "a grantee entry has a mistyped field"},
      {R"({"granteeUid":"u","granteeDevicePubKey":null})", "a grantee entry has a mistyped field"},
      {R"({"granteeUid":"u","granteeDevicePubKey":"AAEC","label":3})", "a grantee entry has a mistyped field"},
      {R"({"granteeUid":"u","granteeDevicePubKey":"A*EC"})",
       "a grantee entry's granteeDevicePubKey is not valid Base64"},
  };
  for (const auto& c : cases) {
    try {
      (void)spkEscrowGranteeFromWireJson(OrderedJson::parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const SpkGranteeFormatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.json;
    }
  }
}

TEST(SpkEscrowGranteeOrder, SortsByUidBytesThenKeyAndRefusesDuplicates) {
  const SpkEscrowGrantee bK1 = grantee(QStringLiteral("b"), '\x01');
  const SpkEscrowGrantee aK2 = grantee(QStringLiteral("a"), '\x02');
  const SpkEscrowGrantee aK1 = grantee(QStringLiteral("a"), '\x01');
  const QList<SpkEscrowGrantee> sorted = canonicalSpkEscrowGrantees({bK1, aK2, aK1});
  EXPECT_EQ(sorted, (QList<SpkEscrowGrantee>{aK1, aK2, bK1}));
  EXPECT_TRUE(spkEscrowGranteesAreCanonical(sorted));
  EXPECT_FALSE(spkEscrowGranteesAreCanonical({bK1, aK1}));

  const SpkEscrowGrantee again = grantee(QStringLiteral("a"), '\x01', QStringLiteral("other label"));
  EXPECT_EQ(compareSpkEscrowGrantees(aK1, again), 0);
  EXPECT_FALSE(spkEscrowGranteesAreCanonical({aK1, again}));
  expectValueError([&] { (void)canonicalSpkEscrowGrantees({bK1, aK1, again}); }, "grantees",
                   "duplicate grantee (same uid, same key)", toText(again).toStdString());

  // A prefix first; bytes are unsigned, so a high code point after ASCII;
  // UTF-8 order, not UTF-16 order, for characters beyond the BMP.
  EXPECT_LT(compareSpkEscrowGrantees(grantee(u"ab"_s, 'z'), grantee(u"abc"_s, 'a')), 0);
  EXPECT_LT(compareSpkEscrowGrantees(grantee(u"z"_s, 'a'), grantee(u"é"_s, 'a')), 0);
  EXPECT_LT(compareSpkEscrowGrantees(grantee(u"\uff01"_s, 'a'), grantee(u"\U0001F600"_s, 'a')), 0);
  EXPECT_LT(compareSpkEscrowGrantees(grantee(u"a"_s, '\x7f'), grantee(u"a"_s, '\x80')), 0);
}

TEST(SpkEscrowGranteeOrder, SixteenAreTheCap) {
  EXPECT_EQ(canonicalSpkEscrowGrantees(sixteen()).size(), 16);
  QList<SpkEscrowGrantee> seventeen = sixteen();
  seventeen.append(grantee(QStringLiteral("g99"), 'k'));
  expectValueError([&] { (void)canonicalSpkEscrowGrantees(seventeen); }, "grantees.length",
                   "at most 16 grantees per escrow version", "17");
}

struct Partition {
  const Sodium& sodium = envelopeSodium();
  KeyPair account = sodium.boxKeyPair();
  KeyPair signer = sodium.signKeyPair();
  SecretBytes spk = secretOf(QByteArray(32, '\x5a'));
  SecretBytes anchorKey = secretOf(QByteArray(32, '\x33'));
  SpkAccountEscrow escrow = wrapSpkToAccount(sodium, kDocument, account.publicKey, kPartition, spk, 4, kUser);
  SpkEscrowProvenanceAttestation attestation = signSpkEscrowProvenance(sodium, escrow, u"dev-a"_s, signer.secretKey);

  SpkEscrowOpenResult open(const SpkAccountEscrow& e, const SpkEscrowProvenanceAttestation& a,
                           const std::optional<QByteArray>& signKey, const QString& partition = kPartition,
                           std::int64_t version = 4) const {
    return openSpkEscrow(sodium, account, a, e, kDocument, partition, version, kUser, signKey);
  }
  QByteArray mintV3(const QList<SpkEscrowGrantee>& grantees, std::int64_t anchorVersion = 2) const {
    return mintSpkEscrowAnchorMacV3(sodium, anchorVersion, kDocument, grantees, anchorKey, kPartition, escrow.sealed,
                                    escrow.spkVersion, kUser);
  }
  bool verifyV3(const QList<SpkEscrowGrantee>& grantees, const QByteArray& mac, std::int64_t anchorVersion = 2,
                const QByteArray& sealed = {}, std::int64_t spkVersion = 4) const {
    return verifySpkEscrowAnchorMacV3(sodium, anchorVersion, kDocument, grantees, anchorKey, kPartition,
                                      sealed.isEmpty() ? escrow.sealed : sealed, spkVersion, kUser, mac);
  }
};

TEST(SpkEscrow, OpensOnlyWhenBoundSignedAndKnown) {
  const Partition p;
  const SpkEscrowOpenResult opened = p.open(p.escrow, p.attestation, p.signer.publicKey);
  ASSERT_TRUE(std::holds_alternative<SpkEscrowOpened>(opened));
  EXPECT_EQ(bytesOf(std::get<SpkEscrowOpened>(opened).spk), bytesOf(p.spk));

  const SpkEscrowOpenResult unanchored = p.open(p.escrow, p.attestation, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<SpkEscrowUnanchored>(unanchored));
  EXPECT_EQ(std::get<SpkEscrowUnanchored>(unanchored).signerDeviceId, u"dev-a"_s);
  EXPECT_EQ(bytesOf(std::get<SpkEscrowUnanchored>(unanchored).spk), bytesOf(p.spk));

  const KeyPair other = p.sodium.signKeyPair();
  const SpkEscrowProvenanceAttestation byOther = signSpkEscrowProvenance(p.sodium, p.escrow, u"dev-a"_s,
                                                                         other.secretKey);
  SpkEscrowProvenanceAttestation renamed = p.attestation;
  renamed.signerDeviceId = u"dev-b"_s;
  SpkEscrowProvenanceAttestation shortSig = p.attestation;
  shortSig.signature.chop(1);
  SpkAccountEscrow elsewhere = p.escrow;
  elsewhere.sealed =
      wrapSpkToAccount(p.sodium, kDocument, p.account.publicKey, u"part-2"_s, p.spk, 4, kUser).sealed;

  const struct {
    const char* what;
    SpkEscrowOpenResult result;
    std::size_t kind;
  } cases[] = {
      {"signed by another key", p.open(p.escrow, byOther, p.signer.publicKey), 2},
      {"another signer id", p.open(p.escrow, renamed, p.signer.publicKey), 2},
      {"a short signature", p.open(p.escrow, shortSig, p.signer.publicKey), 2},
      {"a short signer key", p.open(p.escrow, p.attestation, p.signer.publicKey.left(31)), 2},
      {"sealed for another partition", p.open(elsewhere, p.attestation, p.signer.publicKey), 3},
      {"expected at another SPK version", p.open(p.escrow, p.attestation, p.signer.publicKey, kPartition, 5), 3},
      {"expected in another partition", p.open(p.escrow, p.attestation, p.signer.publicKey, u"part-2"_s), 3},
      {"one sealed byte altered", p.open({kUser, kDocument, kPartition, 4, flipped(p.escrow.sealed, 60)},
                                         p.attestation, p.signer.publicKey), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result.index(), c.kind) << c.what;
}

TEST(SpkEscrowAnchor, V3CoversEveryFieldAndTheGranteeList) {
  const Partition p;
  const QList<SpkEscrowGrantee> list = canonicalSpkEscrowGrantees({grantee(u"a"_s, 'a', u"Phone"_s),
                                                                    grantee(u"b"_s, 'b')});
  const QByteArray mac = p.mintV3(list);
  ASSERT_EQ(mac.size(), 32);
  EXPECT_TRUE(p.verifyV3(list, mac));

  QList<SpkEscrowGrantee> relabelled = list;
  relabelled[0].label = u"Tablet"_s;
  QList<SpkEscrowGrantee> rekeyed = list;
  rekeyed[1].granteeDevicePubKey = key('c');
  const struct {
    const char* what;
    bool verified;
  } cases[] = {
      {"one MAC byte altered", p.verifyV3(list, flipped(mac, 5))},
      {"a short MAC", p.verifyV3(list, mac.left(31))},
      {"another anchor key version", p.verifyV3(list, mac, 3)},
      {"another SPK version", p.verifyV3(list, mac, 2, {}, 5)},
      {"one sealed byte altered", p.verifyV3(list, mac, 2, flipped(p.escrow.sealed, 0))},
      {"a grantee dropped", p.verifyV3(list.mid(0, 1), mac)},
      {"a grantee relabelled", p.verifyV3(relabelled, mac)},
      {"a grantee rekeyed", p.verifyV3(rekeyed, mac)},
      {"the list reordered", p.verifyV3({list[1], list[0]}, mac)},
      {"the version 1 message", verifySpkEscrowAnchorMac(p.sodium, 2, kDocument, p.anchorKey, kPartition,
                                                         p.escrow.sealed, 4, kUser, mac)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.verified) << c.what;
}

TEST(SpkEscrowAnchor, V3RefusesListsItCannotMintOver) {
  const Partition p;
  EXPECT_TRUE(p.verifyV3(sixteen(), p.mintV3(sixteen())));
  QList<SpkEscrowGrantee> seventeen = sixteen();
  seventeen.append(grantee(u"g99"_s, 'k'));
  const QList<SpkEscrowGrantee> unordered{grantee(u"b"_s, 'a'), grantee(u"a"_s, 'a')};
  const QList<SpkEscrowGrantee> duplicated{grantee(u"a"_s, 'a'), grantee(u"a"_s, 'a', u"x"_s)};
  const QList<SpkEscrowGrantee> loneHigh{grantee(QString(QChar(0xd800)) + u"a"_s, 'a')};
  const QList<SpkEscrowGrantee> loneLow{grantee(u"a"_s, 'a', QString(QChar(0xdc00)))};
  const QByteArray anyMac(32, '\x01');

  expectValueError([&] { (void)p.mintV3(seventeen); }, "grantees.length", "at most 16 grantees per escrow version",
                   "17");
  const struct {
    const char* what;
    QList<SpkEscrowGrantee> list;
    const char* rule;
  } cases[] = {
      {"out of order", unordered, "must be in canonical order with no duplicate"},
      {"a duplicate", duplicated, "must be in canonical order with no duplicate"},
      {"a lone high surrogate in a uid", loneHigh, "a uid or label holds a lone surrogate"},
      {"a lone low surrogate in a label", loneLow, "a uid or label holds a lone surrogate"},
  };
  for (const auto& c : cases) {
    expectArgumentError([&] { (void)p.mintV3(c.list); }, "grantees", c.rule);
    EXPECT_FALSE(p.verifyV3(c.list, anyMac)) << c.what;
  }
  EXPECT_FALSE(p.verifyV3(seventeen, anyMac));
  // A surrogate pair is well formed.
  EXPECT_TRUE(p.verifyV3({grantee(u"\U0001F600"_s, 'a')}, p.mintV3({grantee(u"\U0001F600"_s, 'a')})));
}

TEST(SpkEscrowAnchor, EmptyListEndsInACountOfZeroAndVersionOneVerifies) {
  const Partition p;
  const QByteArray message =
      buildSpkEscrowAnchorMacMessageV3(2, kDocument, {}, kPartition, p.escrow.sealed, 4, kUser);
  EXPECT_TRUE(message.startsWith(field("pennyvane/spk-escrow-anchor/v3")));
  EXPECT_TRUE(message.endsWith(field("2") + field(p.escrow.sealed.toBase64()) + field("0")));
  EXPECT_TRUE(p.verifyV3({}, p.mintV3({})));

  QByteArray v1 = field("pennyvane/spk-escrow-anchor/v1") + field(kUser.toUtf8()) + field(kDocument.toUtf8()) +
                  field(kPartition.toUtf8()) + field("4") + field("2") + field(p.escrow.sealed.toBase64());
  const QByteArray v1Mac = p.sodium.authenticate(v1, p.anchorKey.span());
  EXPECT_TRUE(verifySpkEscrowAnchorMac(p.sodium, 2, kDocument, p.anchorKey, kPartition, p.escrow.sealed, 4, kUser,
                                       v1Mac));
  EXPECT_FALSE(verifySpkEscrowAnchorMac(p.sodium, 3, kDocument, p.anchorKey, kPartition, p.escrow.sealed, 4, kUser,
                                        v1Mac));
}

TEST(CaptureDeviceId, IsCrockfordBase32OfTheKeysHash) {
  const Sodium& sodium = envelopeSodium();
  const QByteArray k = sodium.boxKeyPair().publicKey;
  const QString id = captureDeviceIdFromPubKey(sodium, k);
  ASSERT_EQ(id.size(), 26);
  EXPECT_EQ(captureDeviceIdFromPubKey(sodium, k), id);
  EXPECT_NE(captureDeviceIdFromPubKey(sodium, flipped(k, 31)), id);

  const QByteArray input = field("pennyvane/capture-device-id/v1") + k;
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(input.constData()),
                     static_cast<unsigned long long>(input.size()), nullptr, 0);
  const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
  std::string bits;
  for (const QChar c : id) {
    const qsizetype value = alphabet.indexOf(c);
    ASSERT_GE(value, 0) << int(c.unicode());
    for (int b = 4; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
  }
  EXPECT_EQ(bits.substr(128), "00");
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(std::stoi(bits.substr(i * 8, 8), nullptr, 2), hash[i]) << i;

  EXPECT_EQ(spkSlotKey(u"u1"_s, id), u"u1/"_s + id);
  expectArgumentError([&] { (void)captureDeviceIdFromPubKey(sodium, k.left(31)); }, "devicePubKey.length",
                      "must be exactly 32 bytes");
}

TEST(SpkGrantReissue, KeepsIdsAtTheSameSlotOnly) {
  const Partition p;
  const KeyPair phone = p.sodium.boxKeyPair();
  const KeyPair tablet = p.sodium.boxKeyPair();
  const KeyPair stranger = p.sodium.boxKeyPair();
  const SpkEscrowGrantee g1{u"u1"_s, phone.publicKey, {}};
  const SpkEscrowGrantee g2{u"u2"_s, tablet.publicKey, {}};
  const QString phoneSlot = spkSlotKey(u"u1"_s, captureDeviceIdFromPubKey(p.sodium, phone.publicKey));
  const QString tabletSlot = spkSlotKey(u"u2"_s, captureDeviceIdFromPubKey(p.sodium, tablet.publicKey));

  SpkGrant kept = grantSpk(p.sodium, 1000, u"grant-phone"_s, phone.publicKey, p.spk, 3);
  // The slot of the tablet holding a grant to other key bytes.
  SpkGrant foreign = grantSpk(p.sodium, 1000, u"grant-foreign"_s, stranger.publicKey, p.spk, 3);
  const QList<SpkListReissue> out = sealSpkToGrantees(p.sodium, {g2, g1}, p.spk, 4, 5000,
                                                      {{phoneSlot, kept}, {tabletSlot, foreign}});
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].grantee, g2);
  EXPECT_EQ(spkSlotKey(u"u2"_s, out[0].captureDeviceId), tabletSlot);
  EXPECT_NE(out[0].grant.grantId, u"grant-foreign"_s);
  EXPECT_EQ(out[0].grant.grantId.size(), 32);
  EXPECT_EQ(out[0].grant.createdAtMillis, 5000);
  EXPECT_EQ(out[1].grant.grantId, u"grant-phone"_s);
  EXPECT_EQ(out[1].grant.createdAtMillis, 1000);
  for (const SpkListReissue& r : out) {
    EXPECT_EQ(r.grant.spkVersion, 4);
    EXPECT_EQ(r.grant.grantType, SpkGrantType::capturer);
    EXPECT_EQ(r.grant.v, 1);
    EXPECT_FALSE(r.grant.approvalMac || r.grant.anchorKeyVersion || r.grant.revokedAtMillis);
  }
  EXPECT_TRUE(p.sodium.openSealedBox(out[1].grant.sealedSpk, phone.publicKey, phone.secretKey).equals(p.spk.view()));
  // Sealed to one device, opened by no other; a tampered seal opens nowhere.
  EXPECT_THROW((void)p.sodium.openSealedBox(out[1].grant.sealedSpk, tablet.publicKey, tablet.secretKey),
               DecryptionFailedException);
  EXPECT_THROW((void)p.sodium.openSealedBox(flipped(out[1].grant.sealedSpk, 40), phone.publicKey, phone.secretKey),
               DecryptionFailedException);

  expectValueError([&] { (void)sealSpkToGrantees(p.sodium, {g1, SpkEscrowGrantee{g1.granteeUid, g1.granteeDevicePubKey,
                                                                                   u"again"_s}},
                                                 p.spk, 4, 5000, {}); },
                   "grantees", "duplicate grantee (same uid, same key)",
                   toText(SpkEscrowGrantee{g1.granteeUid, g1.granteeDevicePubKey, u"again"_s}).toStdString());
  QList<SpkEscrowGrantee> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.append({QString::number(i), phone.publicKey, {}});
  expectValueError([&] { (void)sealSpkToGrantees(p.sodium, seventeen, p.spk, 4, 0, {}); }, "grantees.length",
                   "at most 16 grantees per escrow version", "17");
  EXPECT_EQ(sealSpkToGrantees(p.sodium, seventeen.mid(0, 16), p.spk, 4, 0, {}).size(), 16);

  const SpkGrant stamped = kept.copyWith(7, QByteArray(32, 'm'));
  EXPECT_EQ(stamped.anchorKeyVersion, 7);
  EXPECT_EQ(stamped.approvalMac, QByteArray(32, 'm'));
  EXPECT_EQ(stamped.copyWith(std::nullopt, std::nullopt), stamped);
  EXPECT_EQ(stamped.copyWith(8, std::nullopt).approvalMac, QByteArray(32, 'm'));
}

TEST(CaptureGrantAnchor, BindsOwnerPartitionGranteeAndVersion) {
  const Partition p;
  const QByteArray k = key('g');
  const QByteArray mac = mintCaptureGrantAnchorMac(p.sodium, 2, kDocument, k, u"cap"_s, p.anchorKey, kUser, kPartition);
  const auto verify = [&](std::int64_t version, const QString& document, const QByteArray& grantKey,
                          const QString& granteeUid, const QString& owner, const QString& partition,
                          const QByteArray& m) {
    return verifyCaptureGrantAnchorMac(p.sodium, version, document, grantKey, granteeUid, p.anchorKey, owner,
                                       partition, m);
  };
  EXPECT_TRUE(verify(2, kDocument, k, u"cap"_s, kUser, kPartition, mac));
  EXPECT_FALSE(verify(3, kDocument, k, u"cap"_s, kUser, kPartition, mac));
  EXPECT_FALSE(verify(2, u"doc-2"_s, k, u"cap"_s, kUser, kPartition, mac));
  EXPECT_FALSE(verify(2, kDocument, key('h'), u"cap"_s, kUser, kPartition, mac));
  EXPECT_FALSE(verify(2, kDocument, k, u"cap2"_s, kUser, kPartition, mac));
  EXPECT_FALSE(verify(2, kDocument, k, u"cap"_s, u"owner-2"_s, kPartition, mac));
  EXPECT_FALSE(verify(2, kDocument, k, u"cap"_s, kUser, u"part-2"_s, mac));
  EXPECT_FALSE(verify(2, kDocument, k, u"cap"_s, kUser, kPartition, flipped(mac, 31)));
  EXPECT_FALSE(verify(2, kDocument, k, u"cap"_s, kUser, kPartition, mac.left(16)));
}

TEST(CapturerEnrollment, ApprovesOnlyWhenTheWordsMatchTheKey) {
  const Partition p;
  const QByteArray k = p.sodium.boxKeyPair().publicKey;
  const QString words = deviceKeyFingerprint(p.sodium, k, FingerprintContext::capturer);
  EXPECT_TRUE(capturerEnrollmentCodeMatches(p.sodium, k, words));
  EXPECT_TRUE(capturerEnrollmentCodeMatches(p.sodium, k, words.toUpper()));
  EXPECT_FALSE(capturerEnrollmentCodeMatches(p.sodium, flipped(k, 0), words));
  EXPECT_FALSE(capturerEnrollmentCodeMatches(p.sodium, k.left(31), words));
  EXPECT_FALSE(capturerEnrollmentCodeMatches(
      p.sodium, k, deviceKeyFingerprint(p.sodium, k, FingerprintContext::twoKeyEnrollment)));

  const QByteArray mac(32, 'm');
  const std::optional<SpkGrant> grant =
      approveCapturerEnrollment(p.sodium, 2, mac, k, u"g-1"_s, 77, p.spk, 4, words);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->grantId, u"g-1"_s);
  EXPECT_EQ(grant->granteeDevicePubKey, k);
  EXPECT_EQ(grant->approvalMac, mac);
  EXPECT_EQ(grant->anchorKeyVersion, 2);
  EXPECT_EQ(grant->createdAtMillis, 77);
  EXPECT_FALSE(approveCapturerEnrollment(p.sodium, 2, mac, k, u"g-1"_s, 77, p.spk, 4, u"wrong words"_s));
}

}  // namespace
}  // namespace pv
