#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "cloud/blobs/capturer_card.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/enrollment/device_fingerprint.h"
#include "cloud/keys/tests/key_envelope_fixtures.h"

namespace pv {
namespace {

const Sodium& sodium() { return testing::envelopeSodium(); }

QByteArray pubKey(char fill) { return QByteArray(32, fill); }
QString idOf(char fill) { return captureDeviceIdFromPubKey(sodium(), pubKey(fill)); }

SpkEscrowGrantee grantee(const QString& uid, char key) {
  return SpkEscrowGrantee{.granteeUid = uid, .granteeDevicePubKey = pubKey(key), .label = QStringLiteral("Phone")};
}

// The stored capture device id is deliberately wrong: matching must use the
// id derived from the grant's key.
SpkGrantEntry grantOf(const QString& uid, char key, bool revoked, SpkGrantType type = SpkGrantType::capturer,
                      const QString& grantId = QStringLiteral("g")) {
  SpkGrantEntry entry;
  entry.granteeUid = uid;
  entry.captureDeviceId = QStringLiteral("STORED-ID-NOT-DERIVED");
  entry.grant.grantId = grantId;
  entry.grant.granteeDevicePubKey = pubKey(key);
  entry.grant.grantType = type;
  if (revoked) entry.grant.revokedAtMillis = 1000;
  return entry;
}

CapturerCardListed listedOf(const QList<SpkEscrowGrantee>& grantees, const QList<SpkGrantEntry>& grants) {
  const CapturerCard card = buildCapturerCard(CapturerListVerified{.keyVersion = 3, .grantees = grantees}, grants,
                                              sodium());
  const auto* listed = std::get_if<CapturerCardListed>(&card);
  if (listed == nullptr) throw std::runtime_error("not a listed card");
  return *listed;
}

struct ListedCase {
  std::string name;
  QList<SpkEscrowGrantee> grantees;
  QList<SpkGrantEntry> grants;
  // Per listed capturer: the live grant's id (or none) and the revoked flag.
  std::vector<std::pair<std::optional<QString>, bool>> listed;
  // The derived id of each unlisted capturer.
  QStringList unlisted;
};

TEST(CapturerCardTest, JoinsVerifiedListWithGrantEntriesByDerivedIdentity) {
  const QString a = QStringLiteral("uid-a");
  const QString b = QStringLiteral("uid-b");
  const std::vector<ListedCase> cases = {
      {"only grant revoked", {grantee(a, 1)}, {grantOf(a, 1, true)}, {{std::nullopt, true}}, {}},
      {"no grant entry", {grantee(a, 1)}, {}, {{std::nullopt, false}}, {}},
      {"first live grant wins",
       {grantee(a, 1)},
       {grantOf(a, 1, true, SpkGrantType::capturer, "r"), grantOf(a, 1, false, SpkGrantType::capturer, "l1"),
        grantOf(a, 1, false, SpkGrantType::capturer, "l2")},
       {{QStringLiteral("l1"), false}},
       {}},
      {"live grant for an unlisted key",
       {grantee(a, 1)},
       {grantOf(a, 2, false)},
       {{std::nullopt, false}},
       {idOf(2)}},
      {"owner grants never count", {grantee(a, 1)}, {grantOf(a, 1, false, SpkGrantType::owner),
        grantOf(b, 3, false, SpkGrantType::owner)}, {{std::nullopt, false}}, {}},
      {"same key, other uid is unlisted",
       {grantee(a, 1)},
       {grantOf(b, 1, false)},
       {{std::nullopt, false}},
       {idOf(1)}},
      {"revoked unlisted grant is dropped", {}, {grantOf(b, 4, true)}, {}, {}},
      {"two live grants of one unlisted device", {}, {grantOf(b, 4, false), grantOf(b, 4, false)}, {},
       {idOf(4), idOf(4)}},
      {"same uid, two keys",
       {grantee(a, 1), grantee(a, 2)},
       {grantOf(a, 2, false, SpkGrantType::capturer, "k2")},
       {{std::nullopt, false}, {QStringLiteral("k2"), false}},
       {}},
  };
  for (const ListedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturerCardListed card = listedOf(c.grantees, c.grants);
    ASSERT_EQ(card.listed.size(), static_cast<qsizetype>(c.listed.size()));
    for (std::size_t i = 0; i < c.listed.size(); ++i) {
      const ListedCapturer& got = card.listed[static_cast<qsizetype>(i)];
      EXPECT_EQ(got.grantee, c.grantees[static_cast<qsizetype>(i)]);
      EXPECT_EQ(got.captureDeviceId, captureDeviceIdFromPubKey(sodium(), c.grantees[static_cast<qsizetype>(i)].granteeDevicePubKey));
      EXPECT_EQ(got.liveGrant ? std::optional(got.liveGrant->grant.grantId) : std::nullopt, c.listed[i].first);
      EXPECT_EQ(got.revoked, c.listed[i].second);
    }
    QStringList unlisted;
    for (const UnlistedCapturer& u : card.unlisted) {
      EXPECT_FALSE(u.entry.grant.revokedAtMillis.has_value());
      unlisted.append(u.captureDeviceId);
    }
    EXPECT_EQ(unlisted, c.unlisted);
  }
}

TEST(CapturerCardTest, TwoKeysOfOneUidGetDifferentIds) {
  const CapturerCardListed card = listedOf({grantee("u", 1), grantee("u", 2)}, {});
  ASSERT_EQ(card.listed.size(), 2);
  EXPECT_NE(card.listed[0].captureDeviceId, card.listed[1].captureDeviceId);
}

TEST(CapturerCardTest, OtherListReadsGiveTheirOwnCard) {
  const CapturePartitionDiagnosis diagnosis{.reason = CapturePartitionDiagnosisReason::serverRollback,
                                            .detail = QStringLiteral("dev-9")};
  const QList<SpkGrantEntry> grants = {grantOf("u", 1, false)};
  const CapturerCard diagnosed = buildCapturerCard(CapturerListDiagnosed{diagnosis}, grants, sodium());
  ASSERT_TRUE(std::holds_alternative<CapturerCardDiagnosed>(diagnosed));
  EXPECT_EQ(std::get<CapturerCardDiagnosed>(diagnosed).diagnosis.detail, diagnosis.detail);
  const CapturerCard unavailable =
      buildCapturerCard(CapturerListUnavailable{CapturePartitionGenesisIncomplete{}}, grants, sodium());
  ASSERT_TRUE(std::holds_alternative<CapturerCardUnavailable>(unavailable));
  EXPECT_TRUE(std::holds_alternative<CapturePartitionGenesisIncomplete>(
      std::get<CapturerCardUnavailable>(unavailable).result));
  EXPECT_TRUE(std::holds_alternative<CapturerCardUncheckable>(
      buildCapturerCard(CapturerListUncheckable{.keyVersion = 2}, grants, sodium())));
}

TEST(CapturerCardTest, KeyWordsAreTheFirstFourFingerprintWords) {
  const QString fingerprint = deviceKeyFingerprint(sodium(), pubKey(7), FingerprintContext::capturer);
  const QStringList all = fingerprint.split(QLatin1Char(' '));
  ASSERT_EQ(all.size(), 12);
  const QString words = capturerKeyWords(sodium(), pubKey(7));
  EXPECT_EQ(words, all.mid(0, 4).join(QLatin1Char(' ')));
  EXPECT_EQ(nameStepWordsLine(words), QStringLiteral("This device's words: ") + words + QStringLiteral(" \u2026"));
}

TEST(CapturerCardTest, NameTextsIsolateTheName) {
  const QString rtl = QStringLiteral("\u05D0\u05D1 phone");
  const QString isolated = QStringLiteral("\u2068") + rtl + QStringLiteral("\u2069");
  EXPECT_EQ(isolateName(rtl), isolated);
  const std::vector<std::pair<QString, QString>> cases = {
      {nameStepBodyWithSuggestion(rtl),
       QStringLiteral("This is the name you'll see for this device. The device suggested \u201C") + isolated +
           QStringLiteral("\u201D.")},
      {nameStepTakenRefusal(rtl), QStringLiteral("Another capture device on this document is already called \u201C") +
                                      isolated + QStringLiteral("\u201D. Choose a different name.")},
      {capturerRowAccountLine(rtl), QStringLiteral("Account (as reported): ") + isolated},
      {capturerRowWordsLine(QStringLiteral("a b c d")), QStringLiteral("Words: a b c d \u2026")},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace pv
