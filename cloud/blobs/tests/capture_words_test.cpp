#include "cloud/blobs/capture_words.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/error.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::awaited;

const QString kSignerNotActiveTail =
    u", a device that is no longer active on your account. Nothing from it was used. Remove that device on an active "
    u"computer (Cloud → Devices) to set up a fresh key, or contact support."_s;

TEST(CaptureWords, EachPreconditionHasItsWords) {
  const std::vector<std::pair<CapturePartitionPrecondition, QString>> rows{
      {CapturePartitionPrecondition::documentNotSyncEnabled, u"Enable cloud sync for this document first."_s},
      {CapturePartitionPrecondition::documentBindingMismatch,
       u"This copy of the document is not bound for sync — re-materialize it first."_s},
      {CapturePartitionPrecondition::deviceNotActive, u"This device is not an active sync device yet."_s},
      {CapturePartitionPrecondition::dekNotHeld, u"This device does not hold this document's encryption key yet."_s},
  };
  for (const auto& [precondition, words] : rows) {
    EXPECT_EQ(capturePartitionPreconditionCopy(precondition), words) << capturePartitionPreconditionName(precondition).toStdString();
  }
  EXPECT_EQ(captureStillFinishingSetupCopy(), u"Still finishing setup on another device — try again in a moment."_s);
}

// The reasons that name no device need no ring at all.
TEST(CaptureWords, EachDiagnosisThatNamesNoDeviceHasItsWords) {
  const std::vector<std::pair<CapturePartitionDiagnosisReason, QString>> rows{
      {CapturePartitionDiagnosisReason::forged,
       u"Shared capture for this document could not be verified — the signing device's key does not match what it "
       u"produced. Contact support before trusting any capture from this device."_s},
      {CapturePartitionDiagnosisReason::unanchored,
       u"Shared capture for this document was set up by a device this device doesn't trust — verify that device, or "
       u"contact support."_s},
      {CapturePartitionDiagnosisReason::escrowMissing, u"Shared capture could not be opened. Contact support."_s},
      {CapturePartitionDiagnosisReason::quarantined,
       u"This computer couldn't open the shared-capture key, or it wasn't the key for this document. If you recently "
       u"changed your account key, claim it again from a verified device and try again; otherwise contact "
       u"support."_s},
      {CapturePartitionDiagnosisReason::serverRollback,
       u"The server offered an older shared-capture key than this computer has already used. Nothing was changed. "
       u"Contact support."_s},
  };
  for (const auto& [reason, words] : rows) {
    EXPECT_EQ(awaited(capturePartitionDiagnosisCopy(reason, u"ada@example.com"_s, nullptr, u"dev-1"_s, u"u1"_s)),
              words)
        << capturePartitionDiagnosisReasonName(reason).toStdString();
  }
}

TEST(CaptureWords, ADevicePairLabelJoinsTheAccountTheNameAndTheShortId) {
  EXPECT_EQ(humanDevicePairLabel(std::nullopt, QString(), u"that device"_s, std::nullopt),
            u"this account · that device (…)"_s);
  EXPECT_EQ(humanDevicePairLabel(u"ada@example.com"_s, u"abc123"_s, u"Pixel"_s, u"Desk"_s),
            u"ada@example.com · Desk (…abc123)"_s);
  EXPECT_EQ(humanDevicePairLabel(u"ada@example.com"_s, u"0123456789"_s, u"Pixel"_s, u"  "_s),
            u"ada@example.com · Pixel (…456789)"_s);
}

class SignerWords : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<const EnrollmentRingTransport> ring = enrollmentRingTransportFor(access(), tokenGetter());

  void putDevice(const QString& id, const QString& name) {
    const QString key = QString::fromLatin1(QByteArray(32, 'p').toBase64());
    put("devices/" + id.toStdString(),
        FirestoreFields{{"deviceId", id},   {"pubkey", key},   {"signPubkey", key}, {"model", "ThinkPad"},
                        {"os", "Linux"},    {"enrolledAt", 17}, {"status", "revoked"}, {"accountKeyVersion", 1},
                        {"name", name}});
  }
  QString copy(const std::optional<QString>& email, const std::optional<QString>& detail) {
    return awaited(
        capturePartitionDiagnosisCopy(CapturePartitionDiagnosisReason::signerNotActive, email, ring, detail, kUid));
  }
};

TEST_F(SignerWords, ASignerThatIsNoLongerActiveIsNamedFromItsRingRecord) {
  const QString head = u"Shared capture for this document was last set up by "_s;
  // Without a detail nothing is fetched: not even a ring is needed.
  EXPECT_EQ(awaited(capturePartitionDiagnosisCopy(CapturePartitionDiagnosisReason::signerNotActive, std::nullopt,
                                                  nullptr, std::nullopt, kUid)),
            head + u"this account · that device (…)"_s + kSignerNotActiveTail);
  putDevice(u"device-0042aa"_s, u"Kitchen laptop"_s);
  EXPECT_EQ(copy(u"ada@example.com"_s, u"device-0042aa"_s),
            head + u"ada@example.com · Kitchen laptop (…0042aa)"_s + kSignerNotActiveTail);
  // A name empty after cleaning gives way to the model.
  putDevice(u"dev-b"_s, u" \t "_s);
  EXPECT_EQ(copy(u"ada@example.com"_s, u"dev-b"_s), head + u"ada@example.com · ThinkPad (…dev-b)"_s + kSignerNotActiveTail);
  EXPECT_EQ(copy(std::nullopt, u"gone-device-1"_s), head + u"this account · that device (…vice-1)"_s + kSignerNotActiveTail);
}

TEST_F(SignerWords, AFailedRingLookupFailsTheWords) {
  using Fault = testing::FakeDocumentStore::Fault;
  store.failNext(Fault{Fault::Kind::serverError, {}, 403}, 1, testing::FakeDocumentStore::kGet);
  EXPECT_ANY_THROW(copy(u"ada@example.com"_s, u"device-0042aa"_s));
}

TEST(CaptureWords, EachApprovalFailureHasItsWords) {
  const std::vector<std::pair<CapturerApprovalResult, QString>> rows{
      {CapturerApprovalNothingToFinish{},
       u"Nothing is waiting to be finished — this approval may already be complete."_s},
      {CapturerApprovalRejected{u"The grant service said no: try later."_s}, u"The grant service said no: try later."_s},
      {CapturerApprovalHeadListUnverifiable{},
       u"This computer can't check this document's list of capture devices, so it will not change it. Try another "
       u"computer on your account."_s},
      {CapturerApprovalHeadListMissing{},
       u"Shared capture for this document was set up before capture devices could be checked, so its devices cannot "
       u"be changed. Contact support."_s},
      {CapturerApprovalGrantConflict{},
       u"The key was saved, but another change affected the capture devices at the same time. Refresh the list, then "
       u"approve this device again."_s},
      {CapturerApprovalOtherPending{},
       u"Another change to this document's capture devices is still waiting to finish. Finish it first — use "
       u"\"Finish adding\" or \"Finish revoking\" on the capture-devices card — then approve this device."_s},
      {CapturerApprovalBusy{},
       u"Another key rotation is already in progress for this document — try again in a moment."_s},
      {CapturerApprovalDiagnosed{{CapturePartitionDiagnosisReason::escrowMissing, std::nullopt, false}},
       u"Shared capture could not be opened. Contact support."_s},
      {CapturerApprovalLostResumable{},
       u"The new key could not be confirmed saved, but nothing is lost. Go back and use \"Finish adding\" on the "
       u"capture-devices card to complete it."_s},
      {CapturerApprovalCapReached{},
       u"This document already has the most capture devices it can hold (16). Remove one first, then approve this "
       u"one."_s},
      {CapturerApprovalNameTaken{u"Mum's phone"_s},
       u"Another capture device on this document is already called “\u2068Mum's phone\u2069”. Choose a different "
       u"name."_s},
  };
  for (const auto& [result, words] : rows) {
    EXPECT_EQ(awaited(capturerApprovalFailureCopy(result, u"ada@example.com"_s, nullptr, u"u1"_s)), words)
        << result.index();
  }
}

TEST(CaptureWords, ApprovalResultsThisCardDoesNotExplainAreRefused) {
  for (const CapturerApprovalResult& result :
       {CapturerApprovalResult(CapturerApproved{}), CapturerApprovalResult(CapturerApprovalNoAnchorKey{}),
        CapturerApprovalResult(CapturerApprovalCodeMismatch{})}) {
    try {
      (void)awaited(capturerApprovalFailureCopy(result, std::nullopt, nullptr, u"u1"_s));
      ADD_FAILURE() << result.index();
    } catch (const ArgumentError& refused) {
      EXPECT_EQ(refused.field(), "result");
      EXPECT_EQ(refused.rule(), "not an approval failure this card explains");
    }
  }
}

TEST(CaptureWords, TheInviteTextCarriesTheFloorOnlyWhenItIsRecorded) {
  const QString handoff = CapturerPartitionHandoffCode{u"doc-1"_s, u"part-9"_s}.encode();
  EXPECT_EQ(handoff, u"pennyvane-cappart-v1:doc-1:part-9"_s);
  const QString encoded = u"pennyvane-cappart-v1%3Adoc-1%3Apart-9"_s;
  EXPECT_EQ(captureInviteQrData(DocumentsFloorRecorded{12}, handoff, u"inv-1"_s, u"u1"_s),
            u"pennyvane-capinvite-v1:u1:12:"_s + encoded + u":inv-1"_s);
  EXPECT_EQ(captureInviteQrData(DocumentsFloorNeedsAnchor{}, handoff, u"inv-1"_s, u"u1"_s),
            u"pennyvane-capinvite-v1:u1::"_s + encoded + u":inv-1"_s);
  EXPECT_EQ(captureInviteQrData(std::nullopt, handoff, std::nullopt, u"u1"_s),
            u"pennyvane-capinvite-v1:u1::"_s + encoded + u":"_s);
}

TEST(CaptureWords, AStateErrorReadsAsABadStateAndOthersByTheirText) {
  const StateError state("no document is open");
  EXPECT_STREQ(state.what(), "no document is open");
  EXPECT_EQ(captureErrorText(std::make_exception_ptr(state)), u"Bad state: no document is open"_s);
  EXPECT_EQ(captureErrorText(std::make_exception_ptr(DatabaseClosedError())), u"Bad state: the database is closed"_s);
  EXPECT_EQ(captureErrorText(std::make_exception_ptr(ArgumentError("ownerUid", "must not be empty"))),
            u"ownerUid: must not be empty"_s);
  EXPECT_EQ(captureErrorText(std::make_exception_ptr(42)), u"unknown error"_s);
}

}  // namespace
}  // namespace pv
