// The devices' flows over the enrolment service on the fake store, without
// widgets: approving a pending device, claiming the account key on an
// approved computer and verifying another device, each ending in its one
// outcome with the key bytes it held wiped.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/devices/approve_device_flow.h"
#include "cloud/flows/devices/claim_account_key_flow.h"
#include "cloud/flows/devices/device_flow_state.h"
#include "cloud/flows/devices/verify_device_flow.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "core/crypto/secret_bytes.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::awaited;

class ContextReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions& options) override {
    contexts.push_back(options.context.value_or(QString()));
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  std::vector<QString> contexts;
};

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

template <class T>
Override ready(const FutureProvider<T>& provider, T value) {
  return Override::of(provider, FutureProvider<T>(provider.name(), [value](Ref&) {
                        return std::optional(QtFuture::makeReadyFuture(value));
                      }));
}

class DeviceFlows : public testsupport::EnrollmentFixture {
 protected:
  DeviceFlows() {
    awaited(others.enter(genesis, u"active"_s));
    awaited(others.mintAccount(genesis));
    self = me();
    awaited(others.enter(newcomer, u"pending"_s));
    std::vector<Override> all;
    all.push_back(constant<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constant<std::shared_ptr<const KeychainKeyValueStore>>(keychainKeyValueStoreProvider, kv));
    all.push_back(ready<std::shared_ptr<const Sodium>>(sodiumProvider, sodium));
    all.push_back(ready<std::shared_ptr<const DeviceEnrollmentService>>(deviceEnrollmentServiceProvider, shared));
    all.push_back(ready<QString>(enrollmentDeviceIdProvider, self.deviceId));
    all.push_back(constant<std::shared_ptr<const DocumentRegistryTransport>>(documentRegistryTransportProvider,
                                                                             lists));
    container = std::make_unique<StateContainer>(std::move(all));
    container->set(devicesSecretKeyObserverProvider,
                   SecretKeyObserver([this](const std::shared_ptr<SecretBytes>& copy) { keyCopies.push_back(copy); }));
  }
  [[nodiscard]] bool keyCopiesZeroed() const {
    for (const std::shared_ptr<SecretBytes>& copy : keyCopies) {
      if (copy->empty() || copy->view().count('\0') != copy->view().size()) return false;
    }
    return true;
  }
  // The cloud's newest document list of the account is at `version`.
  void cloudListsUpTo(std::int64_t version) {
    store.putDocument("sync_docs/" + kUid.toStdString() + "/manifest/" + std::to_string(version),
                      R"({"manifestVersion":{"integerValue":")" + std::to_string(version) + R"("}})");
  }
  QString statusOf(const QString& id) const { return awaited(ring->fetchDevice(id, kUid))->status; }
  SharedAccountKeyRecord heldRecord() const { return awaited(AccountKeyStore(kv, sodium).read(kUid)); }
  QString escrowCode() const { return shared->accountEscrowFingerprint(others.account().publicKey, 1); }

  const testing::FakeRingDevice& genesis = others.make(u"genesis"_s);
  const testing::FakeRingDevice& newcomer = others.make(u"newcomer"_s);
  testing::RingTarget self;
  std::shared_ptr<DeviceEnrollmentService> shared = std::make_shared<DeviceEnrollmentService>(
      DeviceEnrollmentService::Parts{sodium, ring, escrow, lanes, kv, devices, enrolClock, pairing});
  std::shared_ptr<const DocumentRegistryTransport> lists = documentRegistryTransportFor(access(), tokenGetter());
  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::unique_ptr<StateContainer> container;
  std::vector<std::shared_ptr<SecretBytes>> keyCopies;
};

// Approving.

TEST_F(DeviceFlows, ApprovingWithoutAnAccountKeyAsksNothing) {
  const ApproveDeviceOutcome outcome =
      awaited(approveDevice(*container, {kUid, newcomer.id, wordsOf(newcomer)}));
  EXPECT_TRUE(std::holds_alternative<ApprovalWithoutKey>(outcome));
  EXPECT_EQ(statusOf(newcomer.id), u"pending"_s);
  EXPECT_TRUE(keyCopies.empty());
}

TEST_F(DeviceFlows, ApprovingGivesTheServicesAnswerAndWipesTheKeyCopy) {
  ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(1, kUid, others.account().publicKey,
                                                        others.account().secretKey)));
  const ApproveDeviceOutcome refused = awaited(approveDevice(*container, {kUid, newcomer.id, wordsOf(genesis)}));
  ASSERT_TRUE(std::holds_alternative<ApprovalAnswered>(refused));
  EXPECT_EQ(std::get<ApprovalAnswered>(refused).result, DeviceApprovalResult::codeMismatch);
  EXPECT_EQ(statusOf(newcomer.id), u"pending"_s);

  const ApproveDeviceOutcome approved =
      awaited(approveDevice(*container, {kUid, newcomer.id, u"  "_s + wordsOf(newcomer).toUpper() + u" "_s}));
  ASSERT_TRUE(std::holds_alternative<ApprovalAnswered>(approved));
  EXPECT_EQ(std::get<ApprovalAnswered>(approved).result, DeviceApprovalResult::success);
  EXPECT_EQ(statusOf(newcomer.id), u"active"_s);
  EXPECT_EQ(keyCopies.size(), 2U);
  EXPECT_TRUE(keyCopiesZeroed());
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(DeviceFlows, AFaultInTheApprovalIsItsOutcomeAndReported) {
  ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(1, kUid, others.account().publicKey,
                                                        others.account().secretKey)));
  keychain->failReads = true;
  const ApproveDeviceOutcome outcome = awaited(approveDevice(*container, {kUid, newcomer.id, wordsOf(newcomer)}));
  keychain->failReads = false;
  ASSERT_TRUE(std::holds_alternative<ApprovalFailed>(outcome));
  EXPECT_NE(std::get<ApprovalFailed>(outcome).error, nullptr);
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"approveDeviceConfirm"_s});
  EXPECT_EQ(statusOf(newcomer.id), u"pending"_s);
}

// Claiming.

class ClaimFlow : public DeviceFlows {
 protected:
  ClaimFlow() { awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"active"_s)); }
  void deliver() { awaited(others.deliverAccountKey(genesis, {self.deviceId, self.boxPublicKey, self.signPublicKey})); }
  ClaimAccountKeyOutcome claim(std::optional<QString> approver, const QString& words, const QString& code,
                               std::int64_t floor) {
    return awaited(claimAccountKey(*container, {kUid, std::move(approver), words, code, floor},
                                   [this] { ++heldKeyReads; }));
  }
  static std::optional<ClaimRefusal> refusalOf(const ClaimAccountKeyOutcome& outcome) {
    const auto* refused = std::get_if<ClaimRefused>(&outcome);
    return refused != nullptr ? std::optional(refused->why) : std::nullopt;
  }
  [[nodiscard]] std::optional<ManifestFloor> floor() const { return awaited(DocumentManifestFloorStore(kv).read(kUid)); }
  int heldKeyReads = 0;
};

TEST_F(ClaimFlow, EachFailedCheckIsItsRefusalAndStoresNothing) {
  deliver();
  cloudListsUpTo(7);
  const testing::FakeRingDevice& second = others.make(u"second"_s);
  awaited(others.enter(second, u"active"_s));
  const struct {
    const char* what;
    std::optional<QString> approver;
    QString words;
    QString code;
    std::int64_t floor;
    ClaimRefusal why;
  } cases[] = {
      {"no approver", std::nullopt, wordsOf(genesis), escrowCode(), 3, ClaimRefusal::noApproverOrWords},
      {"no words", genesis.id, u"  "_s, escrowCode(), 3, ClaimRefusal::noApproverOrWords},
      {"other device's words", genesis.id, wordsOf(second), escrowCode(), 3, ClaimRefusal::wordsMismatch},
      {"wrong escrow code", genesis.id, wordsOf(genesis), wordsOf(second), 3, ClaimRefusal::escrowCodeMismatch},
      {"floor above the cloud's newest list", genesis.id, wordsOf(genesis), escrowCode(), 8,
       ClaimRefusal::floorAboveCloud},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusalOf(claim(c.approver, c.words, c.code, c.floor)), c.why);
    EXPECT_EQ(heldRecord(), nullptr);
    EXPECT_FALSE(floor().has_value());
  }
  EXPECT_TRUE(keyCopies.empty());
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(ClaimFlow, TheFloorMayNotPassTheCloudsNewestDocumentList) {
  // With no list in the cloud only a floor of 0 passes; the claim then goes
  // on to find no delivery.
  EXPECT_EQ(refusalOf(claim(genesis.id, wordsOf(genesis), escrowCode(), 1)), ClaimRefusal::floorAboveCloud);
  EXPECT_EQ(refusalOf(claim(genesis.id, wordsOf(genesis), escrowCode(), 0)), ClaimRefusal::noDeliveryYet);
  cloudListsUpTo(4);
  EXPECT_EQ(refusalOf(claim(genesis.id, wordsOf(genesis), escrowCode(), 5)), ClaimRefusal::floorAboveCloud);
  EXPECT_EQ(refusalOf(claim(genesis.id, wordsOf(genesis), escrowCode(), 4)), ClaimRefusal::noDeliveryYet);
}

TEST_F(ClaimFlow, ADeliveryByAnotherApproverNamesIt) {
  deliver();
  cloudListsUpTo(3);
  const testing::FakeRingDevice& second = others.make(u"second"_s);
  awaited(others.enter(second, u"active"_s));
  const DeviceEnrollmentRecord named = *awaited(ring->fetchDevice(genesis.id, kUid));
  const ClaimAccountKeyOutcome outcome = claim(second.id, wordsOf(second), escrowCode(), 3);
  ASSERT_TRUE(std::holds_alternative<ClaimNamesOtherApprover>(outcome));
  EXPECT_EQ(std::get<ClaimNamesOtherApprover>(outcome).approverLabel,
            ringDevicePickerLabel(named.deviceId, named.model, named.name));
  EXPECT_EQ(heldRecord(), nullptr);
}

TEST_F(ClaimFlow, MatchingValuesStoreTheKeySeedTheFloorTakeTheAnchorKeyAndWipeBoth) {
  deliver();
  cloudListsUpTo(7);
  const SecretBytes anchorKey = SecretBytes::copyOf(QByteArray(32, 'a'));
  awaited(others.deliverAnchorKey(genesis, {self.deviceId, self.boxPublicKey, self.signPublicKey}, anchorKey));
  const ClaimAccountKeyOutcome outcome = claim(genesis.id, u" "_s + wordsOf(genesis).toUpper(), escrowCode(), 7);
  EXPECT_TRUE(std::holds_alternative<ClaimSucceeded>(outcome));
  const SharedAccountKeyRecord held = heldRecord();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->publicKey, others.account().publicKey);
  ASSERT_TRUE(floor().has_value());
  EXPECT_EQ(floor()->manifestVersion, 7);
  EXPECT_TRUE(floor()->seeded);
  const SharedAnchorKeyRecord anchor = awaited(AnchorKeyStore(kv).read(kUid));
  ASSERT_NE(anchor, nullptr);
  EXPECT_TRUE(anchor->key.equals(anchorKey.view()));
  EXPECT_EQ(keyCopies.size(), 2U);
  EXPECT_TRUE(keyCopiesZeroed());
  EXPECT_EQ(heldKeyReads, 1);
}

TEST_F(ClaimFlow, ARefusedStoreKeepsTheNewerKeyAndHasTheHeldKeyReadAgain) {
  deliver();
  cloudListsUpTo(3);
  const KeyPair newer = sodium->boxKeyPair();
  ASSERT_TRUE(awaited(AccountKeyStore(kv, sodium).write(2, kUid, newer.publicKey, newer.secretKey)));
  EXPECT_EQ(refusalOf(claim(genesis.id, wordsOf(genesis), escrowCode(), 3)), ClaimRefusal::notVerified);
  EXPECT_EQ(heldRecord()->publicKey, newer.publicKey);
  EXPECT_FALSE(floor().has_value());
  EXPECT_EQ(heldKeyReads, 1);
  EXPECT_FALSE(keyCopies.empty());
  EXPECT_TRUE(keyCopiesZeroed());
}

TEST_F(ClaimFlow, AFaultIsItsOutcomeAndReported) {
  deliver();
  cloudListsUpTo(3);
  keychain->failReads = true;
  const ClaimAccountKeyOutcome outcome = claim(genesis.id, wordsOf(genesis), escrowCode(), 3);
  keychain->failReads = false;
  EXPECT_TRUE(std::holds_alternative<ClaimFailed>(outcome));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"claimAccountKeyVerify"_s});
  EXPECT_EQ(heldRecord(), nullptr);
}

// Verifying.

TEST_F(DeviceFlows, VerifyingTrustsOnlyTheDeviceWhoseWordsMatch) {
  awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, u"active"_s));
  int trustReads = 0;
  const auto verify = [&](const QString& words) {
    return awaited(verifyDevice(*container, {kUid, genesis.id, words}, [&trustReads] { ++trustReads; }));
  };
  EXPECT_TRUE(std::holds_alternative<VerifyWordsMismatch>(verify(wordsOf(newcomer))));
  EXPECT_EQ(trustReads, 0);
  EXPECT_TRUE(std::holds_alternative<DeviceVerified>(verify(u" "_s + wordsOf(genesis) + u" "_s)));
  EXPECT_EQ(trustReads, 1);
  EXPECT_TRUE(awaited(registry._readAll(kUid)).count(genesis.id) == 1);

  keychain->failReads = true;
  EXPECT_TRUE(std::holds_alternative<VerifyFailed>(verify(wordsOf(genesis))));
  keychain->failReads = false;
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"verifyApproverDevice"_s});
}

}  // namespace
}  // namespace pv
