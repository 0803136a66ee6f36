#include "cloud/blobs/capturer_list_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

const CapturerPlanScope kScope{QStringLiteral("u1"), QStringLiteral("doc1"), QStringLiteral("p1")};

class CapturerListPlanTest : public ::testing::Test {
 protected:
  struct Phone {
    QString uid;
    KeyPair box;
    QString id;
  };
  Phone phone(const char* uid) const {
    KeyPair box = sodium->boxKeyPair();
    const QString id = captureDeviceIdFromPubKey(*sodium, box.publicKey);
    return {QString::fromLatin1(uid), std::move(box), id};
  }
  [[nodiscard]] SpkEscrowGrantee listed(const Phone& p, const char* label = "") const {
    return {p.uid, p.box.publicKey, QString::fromLatin1(label)};
  }
  [[nodiscard]] QByteArray macFor(const Phone& p, const QString& granteeUid = {}) const {
    return mintCaptureGrantAnchorMac(*sodium, 1, kScope.documentUid, p.box.publicKey,
                                     granteeUid.isEmpty() ? p.uid : granteeUid, anchor.key, kScope.userUid,
                                     kScope.partitionId);
  }
  enum class Mac { valid, none, forOtherUid };
  // A capturer grant of the phone's key with a MAC that verifies, unless
  // told otherwise, stored under its derived id.
  struct GrantOf {
    Mac mac = Mac::valid;
    const Phone* keyOf = nullptr;  // another device's key
    const char* storedId = nullptr;
    bool revoked = false;
    SpkGrantType type = SpkGrantType::capturer;
  };
  [[nodiscard]] SpkGrantEntry grant(const Phone& p, const GrantOf& of) const {
    SpkGrant g;
    g.grantId = "grant-" + p.uid;
    g.granteeDevicePubKey = (of.keyOf ? *of.keyOf : p).box.publicKey;
    g.sealedSpk = QByteArray(80, 's');
    g.grantType = of.type;
    g.spkVersion = 1;
    g.createdAtMillis = 100;
    if (of.revoked) g.revokedAtMillis = 200;
    if (of.mac != Mac::none) {
      g.approvalMac = of.mac == Mac::valid ? macFor(p) : macFor(p, QStringLiteral("other"));
      g.anchorKeyVersion = 1;
    }
    return {p.uid, of.storedId ? QString::fromLatin1(of.storedId) : p.id, g, std::nullopt,
            QStringLiteral("Name of ") + p.uid};
  }
  [[nodiscard]] CapturerApprovingEntry approving(const Phone& p) const {
    return {p.uid, p.box.publicKey, QStringLiteral("New")};
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  AnchorKeyRecord anchor{SecretBytes::copyOf(QByteArray(32, 'A')), 1};
  Phone p1 = phone("g1");
  Phone p2 = phone("g2");
  Phone p3 = phone("g3");
  Phone p9 = phone("g9");
};

QStringList uids(const QList<SpkEscrowGrantee>& list) {
  QStringList out;
  for (const SpkEscrowGrantee& g : list) out.append(g.granteeUid);
  out.sort();
  return out;
}

QStringList refs(const QList<SpkGrantDeviceRef>& list) {
  QStringList out;
  for (const SpkGrantDeviceRef& r : list) out.append(r.granteeUid + "/" + r.captureDeviceId);
  out.sort();
  return out;
}

TEST_F(CapturerListPlanTest, KeepsVouchedDevicesDropsTheRestAndReportsTheUnlisted) {
  const QString d1 = p1.id;
  struct Case {
    const char* name;
    QList<SpkEscrowGrantee> head;
    QList<SpkGrantEntry> grants;
    CapturerPlanSubject subject;
    bool anchorHeld;
    QStringList resealed;
    QStringList freshMacs;
    QStringList additional;
    QStringList offered;
    QStringList served;
    QStringList next;
  };
  const std::vector<Case> cases = {
      {"a listed device without a grant gets a fresh MAC",
       {listed(p1)},
       {},
       approving(p9),
       true,
       {"g1"},
       {"g1"},
       {},
       {},
       {},
       {"g1", "g9"}},
      {"a vouched grant is resealed",
       {listed(p1)},
       {grant(p1, {})},
       approving(p9),
       true,
       {"g1"},
       {},
       {},
       {},
       {},
       {"g1", "g9"}},
      {"a grant to another key is revoked",
       {listed(p1)},
       {grant(p1, {.keyOf = &p2})},
       approving(p9),
       true,
       {},
       {},
       {"g1/" + d1},
       {},
       {},
       {"g9"}},
      {"a grant without a MAC is revoked",
       {listed(p1)},
       {grant(p1, {.mac = Mac::none})},
       approving(p9),
       true,
       {},
       {},
       {"g1/" + d1},
       {},
       {},
       {"g9"}},
      {"a grant whose MAC fails is revoked",
       {listed(p1)},
       {grant(p1, {.mac = Mac::forOtherUid})},
       approving(p9),
       true,
       {},
       {},
       {"g1/" + d1},
       {},
       {},
       {"g9"}},
      {"a revoked grant is dropped without a further revoke",
       {listed(p1)},
       {grant(p1, {.revoked = true})},
       approving(p9),
       true,
       {},
       {},
       {},
       {},
       {},
       {"g9"}},
      {"without the anchor key no grant vouches and no MAC is fresh",
       {listed(p1), listed(p2)},
       {grant(p1, {})},
       approving(p9),
       false,
       {"g2"},
       {},
       {"g1/" + d1},
       {},
       {},
       {"g2", "g9"}},
      {"only live unlisted capture grants are offered again",
       {},
       {grant(p1, {}), grant(p2, {.revoked = true}), grant(p3, {.type = SpkGrantType::owner})},
       approving(p9),
       true,
       {},
       {},
       {},
       {"g1/" + d1},
       {},
       {"g9"}},
      {"the approving device's own grant is not offered again",
       {},
       {grant(p9, {})},
       approving(p9),
       true,
       {},
       {},
       {},
       {},
       {},
       {"g9"}},
      {"a re-approved device is not kept besides itself",
       {listed(p9)},
       {grant(p9, {})},
       approving(p9),
       true,
       {},
       {},
       {},
       {},
       {},
       {"g9"}},
      {"a device revoke finds its grants by their key, whatever id they are stored under",
       {listed(p1), listed(p2)},
       {grant(p1, {.storedId = "LIE"}), grant(p1, {.revoked = true}), grant(p2, {})},
       CapturerRevokeTarget{p1.uid, p1.id},
       true,
       {"g2"},
       {},
       {},
       {},
       {"g1/LIE", "g1/" + d1},
       {"g2"}},
      {"an unlisted device with a live grant is still revoked",
       {listed(p2)},
       {grant(p3, {.storedId = "LIE"})},
       CapturerRevokeTarget{p3.uid, p3.id},
       true,
       {"g2"},
       {"g2"},
       {},
       {},
       {"g3/LIE"},
       {"g2"}},
      {"an account revoke drops every device of the account",
       {listed(p1), {p1.uid, p2.box.publicKey, {}}, listed(p3)},
       {grant(p1, {})},
       CapturerRevokeTarget{p1.uid, std::nullopt},
       true,
       {"g3"},
       {"g3"},
       {},
       {},
       {},
       {"g3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturerPlanOutcome outcome = planCapturerList(*sodium, kScope, c.grants, canonicalSpkEscrowGrantees(c.head),
                                                         c.anchorHeld ? &anchor : nullptr, c.subject);
    ASSERT_TRUE(std::holds_alternative<CapturerListPlan>(outcome));
    const CapturerListPlan& plan = std::get<CapturerListPlan>(outcome);
    EXPECT_EQ(uids(plan.resealed), c.resealed);
    QStringList fresh;
    for (const auto& [slot, mac] : plan.freshMacs) fresh.append(slot.section(u'/', 0, 0));
    EXPECT_EQ(fresh, c.freshMacs);
    EXPECT_EQ(refs(plan.additionalRevokes), c.additional);
    EXPECT_EQ(refs(plan.offeredAgain), c.offered);
    QStringList served = c.served;
    served.sort();
    EXPECT_EQ(refs(plan.servedToTarget), served);
    EXPECT_EQ(uids(plan.newGrantees), c.next);
    EXPECT_TRUE(spkEscrowGranteesAreCanonical(plan.newGrantees));
  }
}

TEST_F(CapturerListPlanTest, StopsWhenTheTargetIsGoneOrTheListIsFull) {
  EXPECT_EQ(std::get<CapturerPlanStop>(planCapturerList(*sodium, kScope, {grant(p1, {.revoked = true})}, {listed(p2)},
                                                        &anchor, CapturerRevokeTarget{p1.uid, p1.id})),
            CapturerPlanStop::alreadyGone);
  // Another key of the same account is not the target.
  EXPECT_EQ(std::get<CapturerPlanStop>(planCapturerList(*sodium, kScope, {grant(p1, {.keyOf = &p2, .storedId = "X"})},
                                                        {}, &anchor, CapturerRevokeTarget{p1.uid, p1.id})),
            CapturerPlanStop::alreadyGone);

  QList<SpkEscrowGrantee> full;
  QList<SpkGrantEntry> grants;
  std::vector<Phone> phones;
  for (int i = 0; i < kMaxCaptureDevices; ++i)
    phones.push_back(phone(QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0')).toLatin1().constData()));
  for (const Phone& p : phones) {
    full.append(listed(p));
    grants.append(grant(p, {}));
  }
  full = canonicalSpkEscrowGrantees(full);
  EXPECT_EQ(std::get<CapturerPlanStop>(planCapturerList(*sodium, kScope, grants, full, &anchor, approving(p9))),
            CapturerPlanStop::capReached);
  const CapturerPlanOutcome again = planCapturerList(*sodium, kScope, grants, full, &anchor, approving(phones[3]));
  ASSERT_TRUE(std::holds_alternative<CapturerListPlan>(again));
  EXPECT_EQ(std::get<CapturerListPlan>(again).newGrantees.size(), kMaxCaptureDevices);
}

TEST_F(CapturerListPlanTest, TheReissueBodyKeepsEachGrantsIdentityAndMac) {
  const CapturerPlanOutcome outcome = planCapturerList(*sodium, kScope, {grant(p1, {}), grant(p3, {})},
                                                       canonicalSpkEscrowGrantees({listed(p1), listed(p2)}), &anchor,
                                                       CapturerRevokeTarget{p3.uid, p3.id});
  const CapturerListPlan& plan = std::get<CapturerListPlan>(outcome);
  const SecretBytes spk = SecretBytes::copyOf(QByteArray(32, 'n'));
  const CapturerGrantRequest body = capturerReissueBody(*sodium, plan, spk, 5, 9000);
  ASSERT_EQ(body.reissuedGrants.size(), 2);
  const SpkGrantReissueEntry& kept =
      body.reissuedGrants[0].granteeUid == p1.uid ? body.reissuedGrants[0] : body.reissuedGrants[1];
  const SpkGrantReissueEntry& fresh =
      body.reissuedGrants[0].granteeUid == p1.uid ? body.reissuedGrants[1] : body.reissuedGrants[0];
  EXPECT_EQ(kept.captureDeviceId, p1.id);
  EXPECT_EQ(kept.grant.grantId, QStringLiteral("grant-g1"));
  EXPECT_EQ(kept.grant.createdAtMillis, 100);
  EXPECT_EQ(kept.grant.approvalMac, macFor(p1));
  EXPECT_EQ(kept.deviceName, QStringLiteral("Name of g1"));
  EXPECT_EQ(fresh.captureDeviceId, p2.id);
  EXPECT_NE(fresh.grant.grantId, QString());
  EXPECT_EQ(fresh.grant.createdAtMillis, 9000);
  EXPECT_EQ(fresh.grant.approvalMac, macFor(p2));
  EXPECT_EQ(fresh.grant.anchorKeyVersion, 1);
  EXPECT_EQ(fresh.deviceName, std::nullopt);
  for (const SpkGrantReissueEntry& entry : body.reissuedGrants) {
    EXPECT_EQ(entry.grant.spkVersion, 5);
    const KeyPair& box = entry.granteeUid == p1.uid ? p1.box : p2.box;
    EXPECT_EQ(sodium->openSealedBox(entry.grant.sealedSpk, box.publicKey, box.secretKey).view().toByteArray(),
              QByteArray(32, 'n'));
  }
  EXPECT_TRUE(body.additionalRevokeDevices.isEmpty());
  EXPECT_TRUE(body.offeredAgain.isEmpty());
}

TEST_F(CapturerListPlanTest, ALabelIsTakenByAnotherDeviceOnlyAsItCompares) {
  const QList<SpkEscrowGrantee> head{listed(p1, "Kitchen  Pixel"), listed(p2, "")};
  struct Case {
    const Phone* device;
    const char* label;
    bool taken;
  };
  const Case cases[] = {
      {&p9, " kitchen pixel ", true},
      {&p9, "KITCHEN\tPIXEL", true},
      {&p9, "Kitchen Pixel 2", false},
      {&p1, "kitchen pixel", false},
      {&p9, "", true},
      {&p2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(capturerLabelTaken(head, c.device->uid, c.device->box.publicKey, QString::fromUtf8(c.label)), c.taken);
  }
}

}  // namespace
}  // namespace pv
