#include <gtest/gtest.h>

#include <vector>

#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/tests/manifest_service_fixture.h"
#include "core/crypto/secret_bytes.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using Store = testing::FakeDocumentStore;

class ApprovalManifest : public testsupport::ManifestServiceFixture {
 protected:
  [[nodiscard]] std::optional<DocumentManifest> manifestAt(std::int64_t version) const {
    return awaited(transport->fetchManifestVersion(version, kUid)).manifest;
  }
  [[nodiscard]] ApprovalManifestOutcome publish() {
    return awaited(service.publishApprovalManifest(anchorKey, 1, signKey, kUid));
  }
  void holdKeys(bool anchor, bool sign) {
    if (anchor) awaited(anchors->write(kUid, *anchorKey, 1));
    if (sign) awaited(devices->writeSignKeyPair(KeyPair{me->publicKey, SecretBytes::copyOf(me->secretKey.view())}, kUid));
  }
  [[nodiscard]] std::optional<ApprovalManifestOutcome> publishAfterApproval() {
    return awaited(publishManifestAfterApproval(anchors, devices, [this] {
      ++serviceAsked;
      return QtFuture::makeReadyFuture(std::shared_ptr<const DocumentManifestService>(
          std::make_shared<const DocumentManifestService>(service)));
    }, sodium, kUid));
  }

  SharedSecretKey anchorKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf(QByteArray(32, 'k')));
  SharedSecretKey signKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf(me->secretKey.view()));
  std::shared_ptr<const AnchorKeyStore> anchors = std::make_shared<const AnchorKeyStore>(kv);
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(kv);
  int serviceAsked = 0;
};

TEST_F(ApprovalManifest, TheHeadsEntriesComeBackAsTheNextVersionSignedHereWithItsBeacon) {
  putFloor({2, {{kDocA, 1}}, false, 4});
  putManifest(1, signed_(1, kA, *a, {{kDocA, 1}}, 4));
  putManifest(2, signed_(2, kA, *a, {{kDocA, 1}, {kDocB, 3}}, 4));
  const int commits = store.requests(Store::kCommit);
  ASSERT_EQ(publish(), ApprovalManifestOutcome::published);
  EXPECT_EQ(store.requests(Store::kCommit) - commits, 1) << "manifest and beacon together";
  const std::optional<DocumentManifest> next = manifestAt(3);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->signerDeviceId, kMe);
  EXPECT_EQ(next->entries, (QList<ManifestEntry>{{kDocA, 1}, {kDocB, 3}}));
  EXPECT_EQ(next->reAnchorEpoch, 4) << "the floor's epoch";
  EXPECT_TRUE(verifyDocumentManifest(*sodium, *next, me->publicKey, kUid));
  ASSERT_EQ(next->revokedDevices.size(), 1) << "this device's tombstones joined in";
  EXPECT_EQ(next->revokedDevices.front().deviceId, kT);
  EXPECT_EQ(awaited(transport->fetchHighestBeaconCounter(kUid)), 1);

  EXPECT_EQ(publish(), ApprovalManifestOutcome::alreadySignedByThisDevice);
  EXPECT_FALSE(manifestAt(4).has_value());
}

TEST_F(ApprovalManifest, NoVerifiedHeadPublishesNothing) {
  for (const char* pattern : {"", "ok x", "ok forged"}) {
    SCOPED_TRACE(pattern);
    chain(pattern);
    const auto before = everything();
    EXPECT_EQ(publish(), ApprovalManifestOutcome::notOnVerifiedHead);
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(ApprovalManifest, AfterAnApprovalItNeedsBothTheAnchorKeyAndTheSigningKey) {
  chain("ok ok");
  for (const auto& [anchor, sign] : {std::pair{true, false}, std::pair{false, true}}) {
    for (const char* item : {kAnchorKeyItem, kAnchorKeyVersionItem}) awaited(kv->remove(QString::fromLatin1(item) + ".u1"));
    holdKeys(anchor, sign);
    EXPECT_EQ(publishAfterApproval(), std::nullopt);
  }
  EXPECT_EQ(serviceAsked, 0);
  EXPECT_FALSE(manifestAt(3).has_value());
  holdKeys(true, true);
  EXPECT_EQ(publishAfterApproval(), ApprovalManifestOutcome::published);
  ASSERT_TRUE(manifestAt(3).has_value());
  EXPECT_TRUE(verifyDocumentManifest(*sodium, *manifestAt(3), me->publicKey, kUid));
}

TEST_F(ApprovalManifest, TheDekVersionComesFromTheNewestVerifiableManifestNotBelowTheFloor) {
  EXPECT_EQ(awaited(service.resolveDekVersion(kDocA, kUid)), DekVersionResolution(DekVersionManifestUnverifiable{}));
  putManifest(1, signed_(1, kA, *a, {{kDocA, 2}}));
  putManifest(2, signed_(2, kX, *x, {{kDocA, 5}}));  // unanchored: not relied on
  EXPECT_EQ(awaited(service.resolveDekVersion(kDocA, kUid)), DekVersionResolution(DekVersionResolved{2}));
  EXPECT_EQ(awaited(service.resolveDekVersion(kDocB, kUid)), DekVersionResolution(DekVersionDocumentNotInManifest{}));
  putFloor({2, {{kDocA, 2}}, false, 0});
  EXPECT_EQ(awaited(service.resolveDekVersion(kDocA, kUid)), DekVersionResolution(DekVersionManifestUnverifiable{}))
      << "listed, but older than the floor";
}

}  // namespace
}  // namespace pv
