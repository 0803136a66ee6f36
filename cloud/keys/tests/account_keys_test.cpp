#include "cloud/keys/codec/account_keys.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <sstream>

#include "cloud/keys/tests/key_envelope_fixtures.h"

namespace pv {
namespace {

using testing::be32;
using testing::bytesOf;
using testing::envelopeSodium;
using testing::field;
using testing::flipped;
using testing::secretOf;

const QString kUser = QStringLiteral("user-1");
const QString kDocument = QStringLiteral("doc-1");
const QString kDeviceA = QStringLiteral("device-a");
const QString kDeviceB = QStringLiteral("device-b");
const QString kApprover = QStringLiteral("device-approver");

struct AccountKeysTest : ::testing::Test {
  const Sodium& sodium = envelopeSodium();
  KeyPair account = generateAccountKeyPair(sodium);
  KeyPair boxA = sodium.boxKeyPair();
  KeyPair boxB = sodium.boxKeyPair();
  KeyPair signA = sodium.signKeyPair();
  KeyPair signApprover = sodium.signKeyPair();
  KeyPair signOther = sodium.signKeyPair();

  AccountPrivkeyUnwrapResult unwrapOnA(const QByteArray& sealed, QByteArrayView escrow = {}) {
    return unwrapAccountPrivkeyFromDevice(
        sodium, boxA, kDeviceA, kUser, escrow.isNull() ? QByteArrayView(account.publicKey) : escrow, {kUser, sealed});
  }
  QByteArray accountPrivkey() const { return bytesOf(account.secretKey); }
};

template <typename Quarantined, typename Result>
QString reasonOf(const Result& result) {
  const auto* quarantined = std::get_if<Quarantined>(&result);
  return quarantined ? quarantined->reason : QStringLiteral("<not quarantined>");
}

TEST_F(AccountKeysTest, WrapOpensOnTheTargetDeviceWithItsVersion) {
  EXPECT_EQ(deriveAccountPublicKey(sodium, account.secretKey), account.publicKey);
  const WrappedAccountPrivkey wrapped =
      wrapAccountPrivkeyToDevice(sodium, 3, account.secretKey, kDeviceA, boxA.publicKey, kUser);
  EXPECT_EQ(wrapped.ownerUid, kUser);
  const AccountPrivkeyUnwrapResult result = unwrapOnA(wrapped.sealed);
  const auto* opened = std::get_if<AccountPrivkeyUnwrapped>(&result);
  ASSERT_NE(opened, nullptr) << reasonOf<AccountPrivkeyQuarantined>(result).toStdString();
  EXPECT_EQ(bytesOf(opened->privateKey), accountPrivkey());
  EXPECT_EQ(opened->accountKeyVersion, 3u);
  EXPECT_EQ(bytesOf(account.secretKey).size(), 32);  // the caller's key is left alone
}

TEST_F(AccountKeysTest, WrapRefusesAKeyOfAnotherSize) {
  testing::expectArgumentError(
      [&] {
        (void)wrapAccountPrivkeyToDevice(sodium, 1, secretOf(QByteArray(31, 'k')), kDeviceA, boxA.publicKey, kUser);
      },
      "accountPrivkey.length", "must be exactly 32 bytes");
}

TEST_F(AccountKeysTest, UnwrapQuarantinesEachCraftedPlaintextWithItsReason) {
  const QByteArray key = accountPrivkey();
  const QByteArray head = be32(1) + field(kUser.toUtf8()) + field(kDeviceA.toUtf8());
  const KeyPair stranger = sodium.boxKeyPair();
  struct Case {
    const char* what;
    QByteArray plaintext;
    QString reason;
  } cases[] = {
      {"three bytes", QByteArray(3, '\0'), QStringLiteral("truncated plaintext (version)")},
      {"uid longer than the rest", be32(1) + be32(99) + "user",
       QStringLiteral("truncated or malformed plaintext (uid)")},
      {"device id not UTF-8", be32(1) + field(kUser.toUtf8()) + field("\xff\xfe"),
       QStringLiteral("truncated or malformed plaintext (deviceId)")},
      {"31-byte key", head + key.left(31), QStringLiteral("unexpected trailing accountPrivkey length: 31")},
      {"33-byte key", head + key + "x", QStringLiteral("unexpected trailing accountPrivkey length: 33")},
      {"another user", be32(1) + field("user-2") + field(kDeviceA.toUtf8()) + key,
       QStringLiteral("uid mismatch — context binding failed (F2)")},
      {"moved to another device", be32(1) + field(kUser.toUtf8()) + field(kDeviceB.toUtf8()) + key,
       QStringLiteral("deviceId mismatch — context binding failed (F2, possible relocation)")},
      {"substituted key", head + bytesOf(stranger.secretKey),
       QStringLiteral("derived public key does not match the OOB-trusted escrowPublicKey — possible key "
                      "substitution (F1)")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reasonOf<AccountPrivkeyQuarantined>(unwrapOnA(sodium.sealBox(c.plaintext, boxA.publicKey))), c.reason)
        << c.what;
  }
}

TEST_F(AccountKeysTest, UnwrapQuarantinesForeignAndDamagedSeals) {
  const QByteArray toB =
      wrapAccountPrivkeyToDevice(sodium, 1, account.secretKey, kDeviceB, boxB.publicKey, kUser).sealed;
  const QByteArray toA =
      wrapAccountPrivkeyToDevice(sodium, 1, account.secretKey, kDeviceA, boxA.publicKey, kUser).sealed;
  for (const QByteArray& sealed : {toB, flipped(toA, 0), flipped(toA, toA.size() - 1), toA.left(47)}) {
    EXPECT_TRUE(reasonOf<AccountPrivkeyQuarantined>(unwrapOnA(sealed)).startsWith(u"seal open failed: "));
  }
  // Built for A but sealed to B's key: opens on B, refused as relocated.
  const QByteArray relocated =
      wrapAccountPrivkeyToDevice(sodium, 1, account.secretKey, kDeviceA, boxB.publicKey, kUser).sealed;
  EXPECT_EQ(reasonOf<AccountPrivkeyQuarantined>(
                unwrapAccountPrivkeyFromDevice(sodium, boxB, kDeviceB, kUser, account.publicKey, {kUser, relocated})),
            QStringLiteral("deviceId mismatch — context binding failed (F2, possible relocation)"));
  // A trusted escrow key of another length is a substitution, never a throw.
  EXPECT_TRUE(reasonOf<AccountPrivkeyQuarantined>(unwrapOnA(toA, account.publicKey.left(31))).endsWith(u"(F1)"));
}

AccountPrivkeyProvenance provenanceFor(const KeyPair& account, const KeyPair& box, const KeyPair& sign,
                                       const QByteArray& sealed, std::uint32_t version = 1) {
  return {kUser, kDeviceA, kApprover, version, account.publicKey, box.publicKey, sign.publicKey, sealed};
}

TEST_F(AccountKeysTest, ProvenanceVerifiesOnlyTheSignedFieldsUnderTheApproversKey) {
  const QByteArray sealed =
      wrapAccountPrivkeyToDevice(sodium, 1, account.secretKey, kDeviceA, boxA.publicKey, kUser).sealed;
  const AccountPrivkeyProvenance signedFields = provenanceFor(account, boxA, signA, sealed);
  const QString signature =
      QString::fromLatin1(signAccountPrivkeyProvenance(sodium, signedFields, signApprover.secretKey).toBase64());
  EXPECT_TRUE(verifyAccountPrivkeyProvenance(sodium, signedFields, signature, signApprover.publicKey));

  using Change = std::function<void(AccountPrivkeyProvenance&)>;
  const struct {
    const char* what;
    Change change;
  } changes[] = {
      {"user", [](auto& p) { p.userUid = QStringLiteral("user-2"); }},
      {"target", [](auto& p) { p.targetDeviceId = kDeviceB; }},
      {"approver", [](auto& p) { p.approverDeviceId = kDeviceB; }},
      {"version", [](auto& p) { p.accountKeyVersion = 2; }},
      {"escrow key", [](auto& p) { p.escrowPublicKey = flipped(p.escrowPublicKey, 0); }},
      {"box key", [](auto& p) { p.targetBoxPublicKey = flipped(p.targetBoxPublicKey, 31); }},
      {"sign key", [](auto& p) { p.targetSignPublicKey = flipped(p.targetSignPublicKey, 5); }},
      {"sealed", [](auto& p) { p.sealed = flipped(p.sealed, 60); }},
  };
  for (const auto& c : changes) {
    AccountPrivkeyProvenance changed = signedFields;
    c.change(changed);
    EXPECT_FALSE(verifyAccountPrivkeyProvenance(sodium, changed, signature, signApprover.publicKey)) << c.what;
  }
  const QByteArray raw = QByteArray::fromBase64(signature.toLatin1());
  for (const std::optional<QString>& bad : {std::optional<QString>(), std::optional<QString>(QString()),
                                            std::optional<QString>(QStringLiteral("*not base64*")),
                                            std::optional<QString>(QString::fromLatin1(raw.left(63).toBase64()))}) {
    EXPECT_FALSE(verifyAccountPrivkeyProvenance(sodium, signedFields, bad, signApprover.publicKey));
  }
  EXPECT_FALSE(verifyAccountPrivkeyProvenance(sodium, signedFields, signature, signOther.publicKey));
  EXPECT_FALSE(verifyAccountPrivkeyProvenance(sodium, signedFields, signature, signApprover.publicKey.left(31)));
}

TEST_F(AccountKeysTest, DeliveryOpensOnlyFromTheExpectedApproverAtTheRequestedVersion) {
  const AccountPrivkeyRecipient self{boxA, kDeviceA, signA.publicKey};
  const auto deliver = [&](AccountPrivkeyDeliveryMode mode, const std::optional<QString>& candidate,
                           const KeyPair& signer, const QString& wrapApprover, std::uint32_t wrapVersion,
                           std::uint32_t requested = 1) {
    const QByteArray sealed =
        wrapAccountPrivkeyToDevice(sodium, wrapVersion, account.secretKey, kDeviceA, boxA.publicKey, kUser).sealed;
    AccountPrivkeyProvenance fields = provenanceFor(account, boxA, signA, sealed, requested);
    fields.approverDeviceId = wrapApprover;
    const QString signature =
        QString::fromLatin1(signAccountPrivkeyProvenance(sodium, fields, signer.secretKey).toBase64());
    return openAccountPrivkeyDelivery(sodium, account.publicKey, requested, candidate,
                                      std::optional<QByteArray>(signApprover.publicKey), mode, self, kUser,
                                      {wrapApprover, signature, sealed});
  };
  using Mode = AccountPrivkeyDeliveryMode;
  const AccountPrivkeyDeliveryResult enrolled = deliver(Mode::enrollment, kApprover, signApprover, kApprover, 1);
  const auto* delivered = std::get_if<AccountPrivkeyDelivered>(&enrolled);
  ASSERT_NE(delivered, nullptr);
  EXPECT_EQ(bytesOf(delivered->privateKey), accountPrivkey());
  EXPECT_EQ(delivered->accountKeyVersion, 1u);

  // Reclaim: this device is the approver, the candidate is ignored.
  EXPECT_TRUE(
      std::holds_alternative<AccountPrivkeyDelivered>(deliver(Mode::reclaim, std::nullopt, signA, kDeviceA, 1)));

  const AccountPrivkeyDeliveryResult mismatch = deliver(Mode::enrollment, kApprover, signApprover, kDeviceB, 1);
  ASSERT_TRUE(std::holds_alternative<AccountPrivkeyApproverMismatch>(mismatch));
  EXPECT_EQ(std::get<AccountPrivkeyApproverMismatch>(mismatch).approverDeviceId, kDeviceB);

  const struct {
    const char* what;
    AccountPrivkeyDeliveryResult result;
  } refused[] = {
      {"no candidate", deliver(Mode::enrollment, std::nullopt, signApprover, kApprover, 1)},
      {"empty candidate", deliver(Mode::enrollment, QString(), signApprover, kApprover, 1)},
      {"self-approval by enrolment", deliver(Mode::enrollment, kDeviceA, signApprover, kDeviceA, 1)},
      {"wrap names no approver", deliver(Mode::enrollment, kApprover, signApprover, QString(), 1)},
      {"signed by another approver", deliver(Mode::enrollment, kApprover, signOther, kApprover, 1)},
      {"wrap holds another version", deliver(Mode::enrollment, kApprover, signApprover, kApprover, 2)},
      {"reclaim signed by the approver", deliver(Mode::reclaim, kApprover, signApprover, kDeviceA, 1)},
  };
  for (const auto& c : refused) {
    EXPECT_TRUE(std::holds_alternative<AccountPrivkeyDeliveryQuarantined>(c.result)) << c.what;
  }
}

TEST_F(AccountKeysTest, DeliveryQuarantinesDamagedAndMalformedInputsWithoutThrowing) {
  const AccountPrivkeyRecipient self{boxA, kDeviceA, signA.publicKey};
  const QByteArray sealed =
      wrapAccountPrivkeyToDevice(sodium, 1, account.secretKey, kDeviceA, boxA.publicKey, kUser).sealed;
  const QString signature = QString::fromLatin1(
      signAccountPrivkeyProvenance(sodium, provenanceFor(account, boxA, signA, sealed), signApprover.secretKey)
          .toBase64());
  const auto open = [&](const QByteArray& candidateKey, const QByteArray& bytes) {
    return openAccountPrivkeyDelivery(sodium, account.publicKey, 1, kApprover, candidateKey,
                                      AccountPrivkeyDeliveryMode::enrollment, self, kUser,
                                      {kApprover, signature, bytes});
  };
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyDelivered>(open(signApprover.publicKey, sealed)));
  EXPECT_TRUE(
      std::holds_alternative<AccountPrivkeyDeliveryQuarantined>(open(signApprover.publicKey, flipped(sealed, 70))));
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyDeliveryQuarantined>(open(QByteArray(7, 'k'), sealed)));
}

TEST_F(AccountKeysTest, RotationAttestationNamesWhyItIsRejected) {
  const RotationAttestation attestation =
      signRotationAttestation(sodium, kUser, 2, account.publicKey, kApprover, signApprover.secretKey);
  const QHash<QString, QByteArray> trusted{{kApprover, signApprover.publicKey}};
  EXPECT_TRUE(std::holds_alternative<RotationAttestationVerified>(
      verifyRotationAttestation(sodium, attestation, kUser, trusted)));

  using Rejection = RotationAttestationRejection;
  const auto rejection = [&](const RotationAttestation& a, const QString& user,
                             const QHash<QString, QByteArray>& keys) {
    const RotationAttestationResult result = verifyRotationAttestation(sodium, a, user, keys);
    const auto* rejected = std::get_if<RotationAttestationRejected>(&result);
    return rejected ? std::optional<Rejection>(rejected->rejection) : std::nullopt;
  };
  RotationAttestation otherVersion = attestation;
  otherVersion.accountKeyVersion = 3;
  RotationAttestation otherKey = attestation;
  otherKey.accountPublicKey = flipped(otherKey.accountPublicKey, 0);
  RotationAttestation shortSignature = attestation;
  shortSignature.signature.chop(1);
  EXPECT_EQ(rejection(attestation, QStringLiteral("user-2"), trusted), Rejection::wrongAccount);
  EXPECT_EQ(rejection(attestation, kUser, {{kDeviceB, signApprover.publicKey}}), Rejection::signerNotTrusted);
  EXPECT_EQ(rejection(otherVersion, kUser, trusted), Rejection::badSignature);
  EXPECT_EQ(rejection(otherKey, kUser, trusted), Rejection::badSignature);
  EXPECT_EQ(rejection(shortSignature, kUser, trusted), Rejection::badSignature);
  EXPECT_EQ(rejection(attestation, kUser, {{kApprover, signOther.publicKey}}), Rejection::badSignature);
  EXPECT_EQ(rejection(attestation, kUser, {{kApprover, QByteArray(5, 'k')}}), Rejection::badSignature);
}

TEST_F(AccountKeysTest, DekEscrowRestoresOnlyInItsContext) {
  const QByteArray dek(32, 'd');
  const AccountDekEscrow escrow = wrapDekToAccount(sodium, secretOf(dek), kDocument, account.publicKey, kUser);
  EXPECT_EQ(escrow.ownerUid, kUser);
  const AccountDekUnwrapResult result = unwrapDekFromAccount(sodium, account, escrow, 1, kDocument, kUser);
  const auto* opened = std::get_if<AccountDekUnwrapped>(&result);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(bytesOf(opened->dek), dek);
  EXPECT_EQ(opened->dekVersion, 1);
  testing::expectArgumentError(
      [&] { (void)wrapDekToAccount(sodium, secretOf(dek.left(16)), kDocument, account.publicKey, kUser); },
      "dek.length", "must be exactly 32 bytes");

  const QByteArray head = field(kUser.toUtf8()) + field(kDocument.toUtf8());
  const QString versionMismatch = QStringLiteral(
      "dekVersion mismatch — embedded version does not match the path-derived version this escrow doc was fetched at");
  struct Case {
    const char* what;
    QByteArray plaintext;
    std::int64_t fetchedAs;
    QString reason;
  } cases[] = {
      {"uid unreadable", be32(40) + "user", 1, QStringLiteral("truncated or malformed plaintext (uid)")},
      {"document unreadable", field(kUser.toUtf8()) + be32(2), 1,
       QStringLiteral("truncated or malformed plaintext (documentUid)")},
      {"version missing", head, 1, QStringLiteral("truncated plaintext (dekVersion)")},
      {"version not decimal", head + field("x") + dek, 1, QStringLiteral("malformed dekVersion")},
      {"33-byte DEK", head + field("1") + dek + "z", 1, QStringLiteral("unexpected trailing DEK length: 33")},
      {"another user", field("user-2") + field(kDocument.toUtf8()) + field("1") + dek, 1,
       QStringLiteral("uid mismatch — context binding failed (F2)")},
      {"another document", field(kUser.toUtf8()) + field("doc-2") + field("1") + dek, 1,
       QStringLiteral("documentUid mismatch — context binding failed (F2)")},
      {"fetched as version 2", head + field("1") + dek, 2, versionMismatch},
  };
  for (const Case& c : cases) {
    const AccountDekEscrow crafted{kUser, sodium.sealBox(c.plaintext, account.publicKey)};
    EXPECT_EQ(
        reasonOf<AccountDekQuarantined>(unwrapDekFromAccount(sodium, account, crafted, c.fetchedAs, kDocument, kUser)),
        c.reason)
        << c.what;
  }
  const KeyPair otherAccount = sodium.boxKeyPair();
  for (const QByteArray& sealed : {flipped(escrow.sealed, 50), escrow.sealed.left(10)}) {
    EXPECT_TRUE(
        reasonOf<AccountDekQuarantined>(unwrapDekFromAccount(sodium, account, {kUser, sealed}, 1, kDocument, kUser))
            .startsWith(u"seal open failed: "));
  }
  EXPECT_TRUE(reasonOf<AccountDekQuarantined>(unwrapDekFromAccount(sodium, otherAccount, escrow, 1, kDocument, kUser))
                  .startsWith(u"seal open failed: "));
}

TEST_F(AccountKeysTest, DekEscrowAnchorMacCoversEveryField) {
  const SecretBytes anchor = secretOf(QByteArray(32, 'a'));
  const QByteArray sealed(80, 's');
  const QByteArray mac = mintDekEscrowAnchorMac(sodium, 4, kDocument, anchor, sealed, kUser);
  ASSERT_EQ(mac.size(), 32);
  EXPECT_TRUE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, anchor, mac, sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, anchor, mac, sealed, QStringLiteral("user-2")));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, QStringLiteral("doc-2"), anchor, mac, sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 5, 1, kDocument, anchor, mac, sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 2, kDocument, anchor, mac, sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, anchor, mac, flipped(sealed, 79), kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, secretOf(QByteArray(32, 'b')), mac, sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, anchor, mac.left(31), sealed, kUser));
  EXPECT_FALSE(verifyDekEscrowAnchorMac(sodium, 4, 1, kDocument, secretOf(QByteArray(31, 'a')), mac, sealed, kUser));
  EXPECT_EQ(buildDekEscrowAnchorMacMessage(kUser, kDocument, 1, 4, QByteArray(3, '\0')),
            field("pennyvane/dek-escrow-anchor/v1") + field("user-1") + field("doc-1") + field("1") + field("4") +
                field("AAAA"));
}

TEST_F(AccountKeysTest, SpkEscrowRestoresOnlyInItsContext) {
  const QByteArray spk(32, 'p');
  const QString partition = QStringLiteral("part-1");
  const SpkAccountEscrow escrow =
      wrapSpkToAccount(sodium, kDocument, account.publicKey, partition, secretOf(spk), 7, kUser);
  EXPECT_EQ(escrow.partitionId, partition);
  EXPECT_EQ(escrow.spkVersion, 7);
  const SpkAccountUnwrapResult result = unwrapSpkFromAccount(sodium, account, escrow, kDocument, partition, 7, kUser);
  ASSERT_TRUE(std::holds_alternative<SpkAccountUnwrapped>(result));
  EXPECT_EQ(bytesOf(std::get<SpkAccountUnwrapped>(result).spk), spk);
  testing::expectArgumentError(
      [&] { (void)wrapSpkToAccount(sodium, kDocument, account.publicKey, partition, secretOf(spk + "x"), 7, kUser); },
      "spk.length", "must be exactly 32 bytes");

  const QByteArray u = field(kUser.toUtf8());
  const QByteArray d = field(kDocument.toUtf8());
  const QByteArray p = field(partition.toUtf8());
  const QByteArray v = field("7");
  struct Case {
    QByteArray plaintext;
    QString reason;
  } cases[] = {
      {QByteArray(), QStringLiteral("truncated or malformed plaintext (uid)")},
      {u, QStringLiteral("truncated or malformed plaintext (documentUid)")},
      {u + d + field("\xc0\xaf"), QStringLiteral("truncated or malformed plaintext (partitionId)")},
      {u + d + p + be32(1), QStringLiteral("truncated plaintext (spkVersion)")},
      {u + d + p + field("7a") + spk, QStringLiteral("malformed spkVersion")},
      {u + d + p + v, QStringLiteral("unexpected trailing SPK length: 0")},
      {field("user-2") + d + p + v + spk, QStringLiteral("uid mismatch — context binding failed (F2)")},
      {u + field("doc-2") + p + v + spk, QStringLiteral("documentUid mismatch — context binding failed (F2)")},
      {u + d + field("part-2") + v + spk, QStringLiteral("partitionId mismatch — context binding failed (F2)")},
      {u + d + p + field("6") + spk,
       QStringLiteral("spkVersion mismatch — embedded version does not match the path-derived version this escrow "
                      "doc was fetched at")},
  };
  for (const Case& c : cases) {
    SpkAccountEscrow crafted = escrow;
    crafted.sealed = sodium.sealBox(c.plaintext, account.publicKey);
    EXPECT_EQ(
        reasonOf<SpkAccountQuarantined>(unwrapSpkFromAccount(sodium, account, crafted, kDocument, partition, 7, kUser)),
        c.reason);
  }
  EXPECT_TRUE(
      reasonOf<SpkAccountQuarantined>(unwrapSpkFromAccount(sodium, boxA, escrow, kDocument, partition, 7, kUser))
          .startsWith(u"seal open failed: "));
}

TEST_F(AccountKeysTest, ResultsHoldingKeysPrintOnlyTheirTypeAndLength) {
  std::ostringstream printed;
  PrintTo(AccountPrivkeyUnwrapped{secretOf(QByteArray(32, 'K')), 9}, &printed);
  EXPECT_EQ(printed.str(), "AccountPrivkeyUnwrapped(32-byte key)");
  const AccountDekUnwrapResult result = AccountDekUnwrapped{secretOf(QByteArray(32, 'K')), 1};
  EXPECT_EQ(::testing::PrintToString(result).find("KKKK"), std::string::npos);
  EXPECT_NE(::testing::PrintToString(result).find("AccountDekUnwrapped(32-byte key)"), std::string::npos);
}

}  // namespace
}  // namespace pv
