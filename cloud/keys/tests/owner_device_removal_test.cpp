// Removing an owner device: the ring, the new manifest and this device's
// tombstone; what each partition needs; refusals that write nothing; the
// resumption after a stop at each step; and the best-effort clean-ups,
// which a hung store never holds longer than 15 s.
#include <gtest/gtest.h>

#include <QPromise>

#include <atomic>

#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/tests/removal_fixture.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/testing/recording_message_handler.h"

namespace pv {
namespace {

using testsupport::awaited;
using testsupport::pruned;
using Outcome = CapturePartitionRevokePruneOutcome;

class OwnerDeviceRemovalTest : public testsupport::RemovalFixture {};

TEST_F(OwnerDeviceRemovalTest, RevokesSignsAndTombstonesThenRotatesThePartitionTheDeviceSigned) {
  publishManifest();
  putPartition(kDocA, QStringLiteral("p1"), 2, kGone);
  heads->heads[QStringLiteral("p1")] = 2;
  (*genesis->prunes)[QStringLiteral("p1")] = {pruned(Outcome::written)};
  putMarker(kDocA, QStringLiteral("p1"));
  put("devices/devR/push/fcm", FirestoreFields{{"token", QStringLiteral("t")}});

  const OwnerDeviceRemovalReport report = reportOf(remove());
  EXPECT_TRUE(report.fullyComplete());
  EXPECT_FALSE(report.noDocumentsPath);
  EXPECT_TRUE(report.structuralFailures.isEmpty());

  EXPECT_EQ(ringStatus(), "revoked");
  const std::optional<DocumentManifest> next = manifestAt(2);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->signerDeviceId, kMe);
  EXPECT_EQ(next->entries, (QList<ManifestEntry>{{kDocA, 1}}));
  EXPECT_EQ(next->revokedDevices, (QList<RevokedDevice>{{kGone, goneFingerprint(), 2}}));
  EXPECT_TRUE(verifyDocumentManifest(*sodium, *next, mySign->publicKey, kUid));
  EXPECT_TRUE(awaited(registry->fetchBeacon(1, kUid)).has_value());
  EXPECT_EQ(awaited(trusted->allTombstones(kUid)), (QList<RevokedDevice>{{kGone, goneFingerprint(), 2}}));
  EXPECT_FALSE(awaited(trusted->isTrusted(kUid, kGone, gone->sign.publicKey)));
  EXPECT_EQ(*genesis->calls, (std::vector<std::string>{"prune doc-a/p1 without devR"}));
  EXPECT_FALSE(exists("devices/devR/push/fcm"));
  EXPECT_FALSE(exists("documents/doc-a/partitions/p1/owner_devices/devR"));
  EXPECT_EQ(secrets->read(QStringLiteral("pv_sync.owner_device_removal_state.u1.devR")).result(), QString());
}

TEST_F(OwnerDeviceRemovalTest, AnAccountWithoutDocumentsOnlyRevokesInTheRing) {
  put("devices/devR/push/fcm", FirestoreFields{{"token", QStringLiteral("t")}});

  const OwnerDeviceRemovalReport report = reportOf(remove());
  EXPECT_TRUE(report.noDocumentsPath);
  EXPECT_TRUE(report.fullyComplete());
  EXPECT_EQ(ringStatus(), "revoked");
  EXPECT_EQ(awaited(registry->fetchHighestManifestVersionNumber(kUid)), std::nullopt);
  EXPECT_EQ(awaited(trusted->allTombstones(kUid)), (QList<RevokedDevice>{{kGone, goneFingerprint(), 0}}));
  EXPECT_FALSE(exists("devices/devR/push/fcm"));
  EXPECT_TRUE(genesis->calls->empty());
  EXPECT_EQ(storedState(), std::nullopt);
}

TEST_F(OwnerDeviceRemovalTest, ADeviceAlreadyRevokedInTheRingGetsOnlyTheManifestAppended) {
  publishManifest();
  awaited(others.enter(*gone, QStringLiteral("revoked")));
  const std::optional<std::string> ringBefore = store.fieldsOf(under("devices/devR"));

  EXPECT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_EQ(store.fieldsOf(under("devices/devR")), ringBefore);
  EXPECT_EQ(manifestAt(2)->revokedDevices, (QList<RevokedDevice>{{kGone, goneFingerprint(), 2}}));
}

// Each way a partition's start can end, and what the removal makes of it.
TEST_F(OwnerDeviceRemovalTest, PartitionsAreClassifiedByTheirStartAndHeadEscrow) {
  struct Case {
    const char* name;
    CapturePartitionStartResult start;
    const char* escrowSigner;  // null: no escrow of version 1
    QList<PartitionRef> sweep;
    QList<PartitionRef> retry;
    QList<OwnerDeviceRemovalStructuralFailure> failures;
  };
  const PartitionRef p{kDocA, QStringLiteral("p1")};
  using R = OwnerDeviceRemovalStructuralReason;
  const std::vector<Case> cases = {
      {"incomplete", CapturePartitionGenesisIncomplete{}, "devR", {}, {p}, {}},
      {"diagnosis", CapturePartitionDiagnosis{}, "devR", {}, {}, {{p, R::diagnosisOrPreconditionFailure, "diagnosis: serverRollback"}}},
      {"elsewhere", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::documentNotSyncEnabled}, "devR", {}, {},
       {{p, R::documentNotLocallyOpen, "precondition failed: documentNotSyncEnabled"}}},
      {"no dek", CapturePartitionPreconditionFailed{CapturePartitionPrecondition::dekNotHeld}, "devR", {}, {},
       {{p, R::diagnosisOrPreconditionFailure, "precondition failed: dekNotHeld"}}},
      {"minted, signed by the removed device", CapturePartitionMinted{}, "devR", {p}, {}, {}},
      {"adopted, signed by another", CapturePartitionAdopted{1, QStringLiteral("p1")}, "devA", {}, {}, {}},
      {"escrow missing", CapturePartitionAdopted{1, QStringLiteral("p1")}, nullptr, {}, {},
       {{p, R::headEscrowUnreadable, "version 1 unreadable right after being confirmed"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.removeDocument(under("documents/doc-a/partitions/p1/spk_escrow/1"));
    put("documents/doc-a/meta/capture_partition", FirestoreFields{{"partitionId", QStringLiteral("p1")}, {"createdAt", 1700}});
    if (c.escrowSigner != nullptr) putPartition(kDocA, QStringLiteral("p1"), 1, QString::fromLatin1(c.escrowSigner));
    (*genesis->starts)[kDocA] = {c.start};
    (*genesis->prunes)[QStringLiteral("p1")] = {pruned(Outcome::lost, CapturePartitionLostReason::headListUnverifiable)};
    secrets->write(QStringLiteral("pv_sync.owner_device_removal_state.u1.devR"), QString()).waitForFinished();
    publishManifest();

    const OwnerDeviceRemovalReport report = reportOf(remove());
    EXPECT_EQ(report.sweepPending, c.sweep);
    EXPECT_EQ(report.needsAdoptionRetry, c.retry);
    EXPECT_EQ(report.structuralFailures, c.failures);
    // A pending rotation carries the reason it did not happen.
    EXPECT_EQ(report.pendingReasons.size(), c.sweep.size());
    // Structural failures never keep the removal open.
    EXPECT_EQ(storedState().has_value(), !c.sweep.isEmpty() || !c.retry.isEmpty());
  }
}

TEST_F(OwnerDeviceRemovalTest, AnIncompleteAdoptionIsRetriedAloneOnTheNextCall) {
  publishManifest();
  putPartition(kDocA, QStringLiteral("p1"), 1, kGone);
  (*genesis->starts)[kDocA] = {CapturePartitionGenesisIncomplete{}, CapturePartitionAdopted{1, QStringLiteral("p1")}};
  (*genesis->prunes)[QStringLiteral("p1")] = {pruned(Outcome::written)};

  EXPECT_EQ(reportOf(remove()).needsAdoptionRetry, (QList<PartitionRef>{{kDocA, "p1"}}));
  EXPECT_EQ(storedState()->lastStepCompleted, 4);
  const QList<RevokedDevice> tombstones = awaited(trusted->allTombstones(kUid));

  EXPECT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_EQ(*genesis->calls, (std::vector<std::string>{"start doc-a by me", "start doc-a by me",
                                                       "prune doc-a/p1 without devR"}));
  EXPECT_EQ(awaited(registry->fetchHighestManifestVersionNumber(kUid)), 2) << "step 2 ran once";
  EXPECT_EQ(awaited(trusted->allTombstones(kUid)), tombstones);
  EXPECT_EQ(storedState(), std::nullopt);
}

TEST_F(OwnerDeviceRemovalTest, ASweepThatFailsKeepsOnlyThePartitionsNotRotated) {
  publishManifest({{kDocA, 1}, {kDocB, 1}});
  putPartition(kDocA, QStringLiteral("p1"), 1, kGone);
  putPartition(kDocB, QStringLiteral("p2"), 1, kGone);
  heads->heads = {{QStringLiteral("p1"), 1}, {QStringLiteral("p2"), 1}};
  (*genesis->prunes)[QStringLiteral("p1")] = {pruned(Outcome::written)};
  (*genesis->prunes)[QStringLiteral("p2")] = {std::nullopt, pruned(Outcome::notNeeded)};

  EXPECT_THROW((void)remove(), Error);
  const std::optional<OwnerDeviceRemovalState> left = storedState();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->sweepPending, (QList<PartitionRef>{{kDocB, "p2"}}));
  EXPECT_EQ(left->lastStepCompleted, 3);

  EXPECT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_EQ(genesis->calls->back(), "prune doc-b/p2 without devR");
  EXPECT_EQ(storedState(), std::nullopt);
}

// The removal stops when its progress cannot be stored after any step; the
// next call goes on from the last stored step and ends with the device
// revoked, named in the newest manifest and tombstoned.
TEST_F(OwnerDeviceRemovalTest, ResumesFromTheLastStoredStepAfterAStopAtEachStep) {
  publishManifest();
  putPartition(kDocA, QStringLiteral("p1"), 1, kGone);
  heads->heads[QStringLiteral("p1")] = 1;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    store.removeDocument(under("manifest/2"));
    store.removeDocument(under("manifest/3"));
    store.removeDocument(under("recovery_anchor/1"));
    store.removeDocument(under("recovery_anchor/2"));
    awaited(others.enter(*gone, QStringLiteral("active")));
    secrets->write(QStringLiteral("pv_sync.trusted_devices.tombstones.u1"), QStringLiteral("{}")).waitForFinished();
    secrets->remove(QStringLiteral("pv_sync.manifest_floor.u1")).waitForFinished();
    (*genesis->prunes)[QStringLiteral("p1")] = {pruned(Outcome::written)};
    *faulty->stateWrites = 0;
    *faulty->failAt = failAt;

    const int storedBefore = failAt - 1;
    bool stopped = false;
    try {
      (void)remove();
    } catch (const Error&) {
      stopped = true;
    }
    if (!stopped) break;
    const std::optional<OwnerDeviceRemovalState> left = storedState();
    EXPECT_EQ(left ? left->lastStepCompleted : 0, std::vector<int>({0, 1, 2, 3, 3}).at(static_cast<std::size_t>(storedBefore)));

    *faulty->failAt = 0;
    EXPECT_TRUE(reportOf(remove()).fullyComplete());
    EXPECT_EQ(ringStatus(), "revoked");
    const std::optional<std::int64_t> head = awaited(registry->fetchHighestManifestVersionNumber(kUid));
    ASSERT_TRUE(head.has_value());
    const QList<RevokedDevice> named = manifestAt(*head)->revokedDevices;
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].deviceId, kGone);
    EXPECT_EQ(named[0].signKeyFingerprint, goneFingerprint());
    EXPECT_TRUE(awaited(trusted->isTombstoned(kUid, gone->sign.publicKey)));
    EXPECT_EQ(storedState(), std::nullopt);
    ASSERT_LT(failAt, 10) << "the removal never got past its stores";
  }
}

TEST_F(OwnerDeviceRemovalTest, ARemovalBatchTheStoreRefusesIsWrittenOnTheNextCall) {
  publishManifest();
  store.failNext(testing::FakeDocumentStore::Fault{}, 1, testing::FakeDocumentStore::kCommit);
  EXPECT_THROW((void)remove(), Error);
  EXPECT_EQ(storedState()->lastStepCompleted, 1);
  EXPECT_EQ(ringStatus(), "active");
  EXPECT_FALSE(manifestAt(2).has_value());

  EXPECT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_EQ(ringStatus(), "revoked");
  EXPECT_EQ(manifestAt(2)->revokedDevices, (QList<RevokedDevice>{{kGone, goneFingerprint(), 2}}));
}

TEST_F(OwnerDeviceRemovalTest, RefusalsWriteNothingAndLeaveTheStateAtStepOne) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString reason;
  };
  QList<RevokedDevice> full;
  for (int i = 0; i < 32; ++i) {
    full.append(RevokedDevice{QStringLiteral("old-%1").arg(i, 2, 10, QLatin1Char('0')), QString(64, QChar(u'a' + i % 6)), 1});
  }
  const std::vector<Case> cases = {
      {"revoked list full", [&] { publishManifest({{kDocA, 1}}, full); }, QString::fromUtf8(removal_refusal::kRevokedListFull)},
      // Step 1 ran before the head became undecodable: a resumed run.
      {"head undecodable",
       [&] {
         publishManifest();
         awaited(OwnerDeviceRemovalKeyStore(kv).write(kUid, kGone, OwnerDeviceRemovalState{}.copyWith({.lastStepCompleted = 1})));
         put("manifest/2", FirestoreFields{{"manifestVersion", 2}});
       },
       QStringLiteral("the newest manifest version (2) could not be read — removing a device now would sign a "
                      "manifest without the account's documents")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // The floor stands at the verified version 1, so step 1 passes.
    const std::vector<std::string> before = storedPaths();
    const int commits = store.requests(testing::FakeDocumentStore::kCommit);
    const OwnerDeviceRemovalResult result = remove();
    ASSERT_TRUE(std::holds_alternative<OwnerDeviceRemovalRefused>(result));
    EXPECT_EQ(std::get<OwnerDeviceRemovalRefused>(result).reason, c.reason);
    EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
    EXPECT_EQ(storedPaths(), before);
    EXPECT_EQ(storedState()->lastStepCompleted, 1);
    EXPECT_EQ(ringStatus(), "active");
  }
}

TEST_F(OwnerDeviceRemovalTest, WithoutAnAnchorKeyNothingIsReadOrWritten) {
  secrets->remove(QStringLiteral("pv_sync.anchor_key.u1")).waitForFinished();
  const QStringList keys = secrets->names().result();
  const int requests = store.requests();
  const OwnerDeviceRemovalResult result = remove();
  ASSERT_TRUE(std::holds_alternative<OwnerDeviceRemovalRefused>(result));
  EXPECT_EQ(std::get<OwnerDeviceRemovalRefused>(result).reason, QString::fromUtf8(removal_refusal::kNoAnchorKey));
  EXPECT_EQ(store.requests(), requests);
  EXPECT_EQ(secrets->names().result(), keys);
  EXPECT_EQ(*faulty->stateWrites, 0);
}

// A store that never answers: each clean-up is given up after 15 s on the
// clock and the removal still reports its progress.
class HungOwnerDevices final : public OwnerDevicesTransport {
 public:
  [[nodiscard]] QFuture<QList<OwnerDeviceMarker>> listOwnerDevices(const QString&, const QString&,
                                                                   const QString&) const override {
    return hung<QList<OwnerDeviceMarker>>();
  }
  [[nodiscard]] QFuture<void> deleteOwnerDevice(const QString&, const QString&, const QString&,
                                                const QString&) const override {
    ++markerDeletes;
    return hung<void>();
  }
  mutable std::atomic<int> markerDeletes = 0;
  [[nodiscard]] QFuture<void> deleteDevicePushToken(const QString&, const QString&) const override {
    return hung<void>();
  }

 private:
  template <class T>
  QFuture<T> hung() const {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    held_.push_back(promise);
    return promise->future();
  }
  mutable std::vector<std::shared_ptr<void>> held_;
};

TEST_F(OwnerDeviceRemovalTest, CleanUpsThatHangAreGivenUpAfterFifteenSeconds) {
  publishManifest();
  put("documents/doc-a/meta/capture_partition", FirestoreFields{{"partitionId", QStringLiteral("p1")}, {"createdAt", 1700}});
  (*genesis->starts)[kDocA] = {CapturePartitionAdopted{1, QStringLiteral("p1")}};
  putPartition(kDocA, QStringLiteral("p1"), 1, QStringLiteral("devA"));
  const auto hungOwners = std::make_shared<HungOwnerDevices>();
  owners = hungOwners;
  const testing::RecordingMessageHandler log;

  QFuture<OwnerDeviceRemovalResult> removing = OwnerDeviceRemovalOrchestrator(parts()).removeDevice(kGone, kMe, kUid);
  // The push token's limit, then the marker sweep's, each once it is set.
  int fired = 0;
  ASSERT_TRUE(testsupport::spinUntil([&] {
    if (fakeClock->advanceToNextTimer()) ++fired;
    return fired == 2 || removing.isFinished();
  }));
  EXPECT_EQ(fired, 2);
  EXPECT_TRUE(reportOf(awaited(removing)).fullyComplete());
  EXPECT_EQ(ringStatus(), "revoked");
  const QString lines = log.lines().join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral(
      "OwnerDeviceRemovalOrchestrator: could not delete the wake-up push token of devR: no answer within 15 s")))
      << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("gave up waiting for the owner-device marker sweep of devR after 15 s")));
  // The sweep given up goes on reading the store until it hangs on the
  // marker's delete; the store must outlive that.
  ASSERT_TRUE(testsupport::spinUntil([&] { return hungOwners->markerDeletes.load() == 1; }));
}

TEST_F(OwnerDeviceRemovalTest, CleanUpsThatFailAreLoggedAndNeverFailTheRun) {
  publishManifest();
  putPartition(kDocA, QStringLiteral("p1"), 1, QStringLiteral("devA"));
  (*genesis->starts)[kDocA] = {CapturePartitionAdopted{1, QStringLiteral("p1")}};
  const testing::RecordingMessageHandler log;
  // The push token's delete and the marker's delete are the two commits
  // after the removal batch.
  store.failRequest(2, testing::FakeDocumentStore::Fault{}, testing::FakeDocumentStore::kCommit);
  store.failRequest(3, testing::FakeDocumentStore::Fault{}, testing::FakeDocumentStore::kCommit);

  EXPECT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_EQ(ringStatus(), "revoked");
  const QString lines = log.lines().join(u'\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("could not delete the wake-up push token of devR: "))) << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("could not delete the owner-device marker of devR in doc-a: ")));
}

// Once removed, the device's keys are worth nothing here: its delivery of
// the anchor key is no longer claimed, its key cannot be trusted again and
// a manifest it signs afterwards is not the newest verifiable one.
TEST_F(OwnerDeviceRemovalTest, TheRemovedDevicesLaterDeliveriesAndManifestsAreRefused) {
  publishManifest();
  const DeviceEnrollmentService enrolment({sodium, ring, accountEscrowTransportFor(access(), tokenGetter()), lanes,
                                           kv, devices, fakeClock, nullptr});
  awaited(others.deliverAnchorKey(*gone, testing::RingTarget{kMe, myBox->publicKey, mySign->publicKey},
                                  SecretBytes::copyOf(QByteArray(32, '\x11'))));
  ASSERT_TRUE(awaited(enrolment.claimAnchorKey(kMe, kUid)).has_value()) << "claimed while trusted";

  ASSERT_TRUE(reportOf(remove()).fullyComplete());
  EXPECT_FALSE(awaited(enrolment.claimAnchorKey(kMe, kUid)).has_value());
  EXPECT_EQ(awaited(trusted->trust(kUid, kGone, gone->sign.publicKey, TrustOrigin::approverOfMe, gone->box.publicKey)),
            TrustResult::refusedTombstoned);
  put("manifest/3", documentManifestToMap(signDocumentManifest(*sodium, {{kDocA, 1}, {kDocB, 1}}, 3, 0, {}, kGone,
                                                               gone->sign.secretKey, kUid)));
  const NewestVerifiableResult newest = awaited(manifests->fetchNewestVerifiable(kUid));
  ASSERT_TRUE(newest.manifest.has_value());
  EXPECT_EQ(newest.manifest->manifestVersion, 2);
  EXPECT_EQ(newest.unanchoredVersion, 3);
}

}  // namespace
}  // namespace pv
