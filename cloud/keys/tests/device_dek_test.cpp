#include "cloud/keys/codec/device_dek.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "cloud/keys/codec/key_deliveries.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/tests/key_envelope_fixtures.h"

namespace pv {
namespace {

using testing::bytesOf;
using testing::envelopeSodium;
using testing::field;
using testing::flipped;
using testing::secretOf;

const QString kUser = QStringLiteral("user-1");
const QString kDocument = QStringLiteral("doc-1");
const QString kReceiver = QStringLiteral("device-r");
const QString kApprover = QStringLiteral("device-a");

struct DeviceDekTest : ::testing::Test {
  const Sodium& sodium = envelopeSodium();
  KeyPair receiver = sodium.boxKeyPair();
  KeyPair other = sodium.boxKeyPair();
  KeyPair approver = sodium.signKeyPair();
  KeyPair stranger = sodium.signKeyPair();
  QByteArray dek = QByteArray(32, 'd');

  std::optional<SecretBytes> claim(const WrappedDek& lane) {
    return unwrapDekForEnrollment(sodium, receiver.secretKey, 4, kReceiver, kDocument, kUser, lane);
  }
};

TEST_F(DeviceDekTest, AtRestWrapOpensAndUnknownVersionsAreRefused) {
  const WrappedDek wrapped = wrapDek(sodium, secretOf(dek), receiver.publicKey);
  EXPECT_EQ(wrapped.version, 1);
  EXPECT_EQ(wrapped.publicKey, receiver.publicKey);
  const UnwrapDekResult opened = unwrapDek(sodium, receiver.secretKey, wrapped);
  ASSERT_TRUE(std::holds_alternative<DekUnwrapped>(opened));
  EXPECT_EQ(bytesOf(std::get<DekUnwrapped>(opened).plaintext), dek);
  // A bare DEK is no lane.
  EXPECT_FALSE(claim(wrapped).has_value());

  WrappedDek future = wrapped;
  future.version = 2;
  future.sealed = QByteArray(3, 'x');  // would fail to open: the version is checked first
  EXPECT_EQ(std::get<DekUnwrapQuarantined>(unwrapDek(sodium, receiver.secretKey, future)).reason,
            QStringLiteral("unknown wrapped-DEK version: 2"));
  for (const QByteArray& sealed : {flipped(wrapped.sealed, 40), wrapped.sealed.left(20)}) {
    WrappedDek damaged = wrapped;
    damaged.sealed = sealed;
    EXPECT_TRUE(std::get<DekUnwrapQuarantined>(unwrapDek(sodium, receiver.secretKey, damaged))
                    .reason.startsWith(u"seal open failed: "));
  }
  EXPECT_TRUE(std::holds_alternative<DekUnwrapQuarantined>(unwrapDek(sodium, other.secretKey, wrapped)));
}

TEST_F(DeviceDekTest, LaneOpensOnlyInItsContext) {
  const WrappedDek lane =
      wrapDekForEnrollment(sodium, secretOf(dek), 4, kReceiver, receiver.publicKey, kDocument, kUser);
  const std::optional<SecretBytes> claimed = claim(lane);
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(bytesOf(*claimed), dek);

  const auto sealedLane = [&](const QByteArray& plaintext) {
    return WrappedDek{1, receiver.publicKey, sodium.sealBox(plaintext, receiver.publicKey)};
  };
  const QByteArray u = field(kUser.toUtf8());
  const QByteArray d = field(kDocument.toUtf8());
  const QByteArray r = field(kReceiver.toUtf8());
  const struct {
    const char* what;
    WrappedDek lane;
  } refused[] = {
      {"another target device", wrapDekForEnrollment(sodium, secretOf(dek), 4, QStringLiteral("device-x"),
                                                     receiver.publicKey, kDocument, kUser)},
      {"another document",
       wrapDekForEnrollment(sodium, secretOf(dek), 4, kReceiver, receiver.publicKey, QStringLiteral("doc-2"), kUser)},
      {"another user", wrapDekForEnrollment(sodium, secretOf(dek), 4, kReceiver, receiver.publicKey, kDocument,
                                            QStringLiteral("user-2"))},
      {"another version",
       wrapDekForEnrollment(sodium, secretOf(dek), 5, kReceiver, receiver.publicKey, kDocument, kUser)},
      {"sealed to another device",
       wrapDekForEnrollment(sodium, secretOf(dek), 4, kReceiver, other.publicKey, kDocument, kUser)},
      {"33-byte DEK", sealedLane(u + d + r + field("4") + dek + "x")},
      {"version not decimal", sealedLane(u + d + r + field("4x") + dek)},
      {"truncated field", sealedLane(u + d + r.left(6))},
  };
  for (const auto& c : refused) EXPECT_FALSE(claim(c.lane).has_value()) << c.what;
  testing::expectArgumentError(
      [&] {
        (void)wrapDekForEnrollment(sodium, secretOf(dek.left(31)), 4, kReceiver, receiver.publicKey, kDocument, kUser);
      },
      "dek.length", "must be exactly 32 bytes");
}

TEST_F(DeviceDekTest, LanePlaintextCarriesTheVersionInDecimal) {
  const auto sealedSize = [&](std::int64_t version) {
    return wrapDekForEnrollment(sodium, secretOf(dek), version, kReceiver, receiver.publicKey, kDocument, kUser)
        .sealed.size();
  };
  // lp("10") is one byte longer than lp("9").
  EXPECT_EQ(sealedSize(10), sealedSize(9) + 1);
  EXPECT_EQ(sealedSize(9), 48 + field(kUser.toUtf8()).size() + field(kDocument.toUtf8()).size() +
                               field(kReceiver.toUtf8()).size() + field("9").size() + 32);
}

TEST_F(DeviceDekTest, DekProvenanceVerifiesOnlyWhatWasSigned) {
  const WrappedDek lane =
      wrapDekForEnrollment(sodium, secretOf(dek), 2, kReceiver, receiver.publicKey, kDocument, kUser);
  const DekProvenanceAttestation attestation =
      signDekProvenance(sodium, kApprover, approver.secretKey, 2, kDocument, kReceiver, kUser, lane);
  EXPECT_EQ(attestation.deviceId, kApprover);
  const auto verify = [&](const DekProvenanceAttestation& a, std::int64_t version, const QString& document,
                          const QString& target, QByteArrayView key, const QString& user, const WrappedDek& w) {
    return verifyDekProvenance(sodium, a, version, document, target, key, user, w);
  };
  EXPECT_TRUE(verify(attestation, 2, kDocument, kReceiver, approver.publicKey, kUser, lane));
  WrappedDek otherBytes = lane;
  otherBytes.sealed = flipped(otherBytes.sealed, 10);
  WrappedDek otherWrapVersion = lane;
  otherWrapVersion.version = 2;
  DekProvenanceAttestation otherApprover = attestation;
  otherApprover.deviceId = QStringLiteral("device-z");
  DekProvenanceAttestation shortSignature = attestation;
  shortSignature.signature.chop(1);
  EXPECT_FALSE(verify(attestation, 3, kDocument, kReceiver, approver.publicKey, kUser, lane));
  EXPECT_FALSE(verify(attestation, 2, QStringLiteral("doc-2"), kReceiver, approver.publicKey, kUser, lane));
  EXPECT_FALSE(verify(attestation, 2, kDocument, QStringLiteral("device-x"), approver.publicKey, kUser, lane));
  EXPECT_FALSE(verify(attestation, 2, kDocument, kReceiver, approver.publicKey, QStringLiteral("user-2"), lane));
  EXPECT_FALSE(verify(attestation, 2, kDocument, kReceiver, approver.publicKey, kUser, otherBytes));
  EXPECT_FALSE(verify(attestation, 2, kDocument, kReceiver, approver.publicKey, kUser, otherWrapVersion));
  EXPECT_FALSE(verify(otherApprover, 2, kDocument, kReceiver, approver.publicKey, kUser, lane));
  EXPECT_FALSE(verify(shortSignature, 2, kDocument, kReceiver, approver.publicKey, kUser, lane));
  EXPECT_FALSE(verify(attestation, 2, kDocument, kReceiver, stranger.publicKey, kUser, lane));
  EXPECT_FALSE(verify(attestation, 2, kDocument, kReceiver, approver.publicKey.left(16), kUser, lane));
  EXPECT_EQ(buildDekProvenanceMessage(kUser, kDocument, kReceiver, kApprover, 2, {1, {}, QByteArray(3, '\xff')}),
            field("pennyvane/dek-provenance/v2") + field("user-1") + field("doc-1") + field("device-r") +
                field("device-a") + field("2") + field("1") + field("////"));
}

TEST_F(DeviceDekTest, CabinetDeliveryIsSignedOverUserVersionAndSealedBytes) {
  const SecretBytes cabinetKey = secretOf(QByteArray(32, 'c'));
  const QByteArray sealed = sealCabinetKeyToDevice(sodium, cabinetKey, receiver.publicKey);
  EXPECT_EQ(sealed.size(), 80);
  EXPECT_EQ(bytesOf(cabinetKey), QByteArray(32, 'c'));  // still the caller's
  EXPECT_EQ(bytesOf(sodium.openSealedBox(sealed, receiver.publicKey, receiver.secretKey)), QByteArray(32, 'c'));
  const CabinetKeyProvenanceAttestation attestation =
      signCabinetKeyProvenance(sodium, kUser, approver.secretKey, 1, sealed);
  EXPECT_TRUE(verifyCabinetKeyProvenance(sodium, kUser, attestation, 1, sealed, approver.publicKey));
  EXPECT_FALSE(
      verifyCabinetKeyProvenance(sodium, QStringLiteral("user-2"), attestation, 1, sealed, approver.publicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(sodium, kUser, attestation, 2, sealed, approver.publicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(sodium, kUser, attestation, 1, flipped(sealed, 79), approver.publicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(sodium, kUser, attestation, 1, sealed, stranger.publicKey));
  EXPECT_FALSE(
      verifyCabinetKeyProvenance(sodium, kUser, {attestation.signature.left(63)}, 1, sealed, approver.publicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(sodium, kUser, attestation, 1, sealed, QByteArray(3, 'k')));
  EXPECT_EQ(buildCabinetKeyProvenanceMessage(kUser, 1, QByteArray(3, '\0')),
            field("pennyvane/cabinet-key-provenance/v1") + field("user-1") + field("1") + field("AAAA"));
  testing::expectArgumentError(
      [&] { (void)sealCabinetKeyToDevice(sodium, secretOf(QByteArray(16, 'c')), receiver.publicKey); },
      "cabinetKey.length", "must be exactly 32 bytes");
}

TEST_F(DeviceDekTest, AnchorDeliveryOpensOnTheReceiverAndIsNoCabinetDelivery) {
  const SecretBytes anchorKey = secretOf(QByteArray(32, 'n'));
  const QByteArray sealed = sealAnchorKeyToDevice(sodium, receiver.publicKey, anchorKey);
  const AnchorKeyProvenanceAttestation attestation =
      signAnchorKeyProvenance(sodium, kUser, approver.secretKey, 3, sealed);
  const AnchorKeyDeliveryResult opened = openAnchorKeyDelivery(sodium, kUser, attestation, receiver.publicKey,
                                                               receiver.secretKey, 3, sealed, approver.publicKey);
  ASSERT_TRUE(std::holds_alternative<AnchorKeyDelivered>(opened));
  EXPECT_EQ(bytesOf(std::get<AnchorKeyDelivered>(opened).anchorKey), QByteArray(32, 'n'));
  EXPECT_FALSE(verifyCabinetKeyProvenance(sodium, kUser, {attestation.signature}, 3, sealed, approver.publicKey));
  EXPECT_TRUE(std::holds_alternative<AnchorKeyDeliveryQuarantined>(openAnchorKeyDelivery(
      sodium, kUser, attestation, other.publicKey, other.secretKey, 3, sealed, approver.publicKey)));
  testing::expectArgumentError(
      [&] { (void)sealAnchorKeyToDevice(sodium, receiver.publicKey, secretOf(QByteArray(33, 'n'))); },
      "anchorKey.length", "must be exactly 32 bytes");
}

}  // namespace
}  // namespace pv
