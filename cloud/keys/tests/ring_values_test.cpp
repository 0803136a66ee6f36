#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/sync_record_types.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/ring/ring_values.h"
#include "cloud/keys/words/word_code.h"

namespace pv {
namespace {

TEST(RingValues, EnumerationsPrintTheirTypeAndValue) {
  struct Case {
    QString printed;
    const char* expected;
  };
  const Case cases[] = {
      {toText(SelfEnrollResult::registered), "SelfEnrollResult.registered"},
      {toText(SelfEnrollResult::identityMismatch), "SelfEnrollResult.identityMismatch"},
      {toText(DeviceTrustOutcome::checkedViaGenesisSigner), "DeviceTrustOutcome.checkedViaGenesisSigner"},
      {toText(DeviceTrustOutcome::unexplained), "DeviceTrustOutcome.unexplained"},
      {toText(DocumentLocationOrigin::created), "DocumentLocationOrigin.created"},
      {toText(DocumentLocationOrigin::joined), "DocumentLocationOrigin.joined"},
      {toText(FingerprintContext::twoKeyEnrollment), "FingerprintContext.twoKeyEnrollment"},
      {toText(FingerprintContext::capturer), "FingerprintContext.capturer"},
      {toText(KeyVersionAvailability::needsVersionFetch), "KeyVersionAvailability.needsVersionFetch"},
      {toText(SpkGrantType::capturer), "SpkGrantType.capturer"},
      {toText(RingAppKind::slipboxWeb), "RingAppKind.slipboxWeb"},
      {toText(RotationAttestationRejection::wrongAccount), "RotationAttestationRejection.wrongAccount"},
      {toText(RotationAttestationRejection::badSignature), "RotationAttestationRejection.badSignature"},
      {toText(AccountPrivkeyDeliveryMode::enrollment), "AccountPrivkeyDeliveryMode.enrollment"},
      {toText(AccountPrivkeyDeliveryMode::reclaim), "AccountPrivkeyDeliveryMode.reclaim"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.printed, QString::fromLatin1(c.expected));
  EXPECT_LT(DocumentLocationOrigin::created, DocumentLocationOrigin::joined);
}

TEST(RingValues, AppKindsReadTheirWireTextExactly) {
  for (const RingAppKind kind : {RingAppKind::loftdeskDesktop, RingAppKind::loftdeskMobile,
                                 RingAppKind::slipboxMobile, RingAppKind::slipboxWeb}) {
    EXPECT_EQ(ringAppKindFromWire(ringAppKindWireText(kind).toString()), kind);
  }
  EXPECT_EQ(ringAppKindWireText(RingAppKind::loftdeskDesktop), u"loftdesk-desktop");
  EXPECT_EQ(ringAppKindLabel(RingAppKind::slipboxMobile), u"Slipbox (mobile)");
  for (const char* wire : {"Loftdesk-desktop", "loftdesk-desktop ", "slipbox", ""}) {
    SCOPED_TRACE(wire);
    EXPECT_EQ(ringAppKindFromWire(QString::fromLatin1(wire)), std::nullopt);
  }
  EXPECT_EQ(ringAppKindFromWire(std::nullopt), std::nullopt);
}

TEST(RingValues, GranteesCompareAndHashByTheirKeysBytes) {
  const SpkEscrowGrantee a{QStringLiteral("uid-1"), QByteArray(32, '\x07'), QStringLiteral("Front \"door\"")};
  const SpkEscrowGrantee b{QStringLiteral("uid-1"), QByteArray(32, '\x07'), QStringLiteral("Front \"door\"")};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, (SpkEscrowGrantee{QStringLiteral("uid-1"), QByteArray(32, '\x08'), a.label}));
  EXPECT_EQ(toText(a), QStringLiteral("SpkEscrowGrantee(uid-1, BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=, "
                                      "\"Front \\\"door\\\"\")"));
}

TEST(WordCodeTokens, FlagListedWordsOfTheCompletedCode) {
  EXPECT_EQ(tokenizeWordCode(QStringLiteral("abandon abili abcd")),
            (QList<WordCodeToken>{{QStringLiteral("abandon"), true},
                                  {QStringLiteral("ability"), true},
                                  {QStringLiteral("abcd"), false}}));
  EXPECT_EQ(tokenizeWordCode(QStringLiteral("zoo ab")),
            (QList<WordCodeToken>{{QStringLiteral("zoo"), true}, {QStringLiteral("ab"), false}}));
  EXPECT_TRUE(tokenizeWordCode(QString()).isEmpty());
}

}  // namespace
}  // namespace pv
