#include "cloud/flows/capture/capturer_approval_flow.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/state/future_value.h"
#include "cloud/flows/capture/tests/capture_flow_fixture.h"
#include "cloud/keys/identity/sync_identity_wipe.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::outcomeOf;
using testsupport::pendingFor;

const CapturePartitionKey kKey{u"doc-1"_s, u"owner-1"_s, u"part-1"_s};

class DeletingInvites final : public JoinInviteTransport {
 public:
  QFuture<JoinRequestListing> listJoinRequests(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(JoinRequestListing{});
  }
  QFuture<QString> mintFreshInvite(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(u"invite"_s);
  }
  QFuture<void> deleteJoinRequest(const QString& documentUid, const QString& requestId, const QString& ownerUid,
                                  const QString& partitionId) const override {
    deleted.push_back(documentUid + u'/' + requestId + u'/' + ownerUid + u'/' + partitionId);
    if (fail) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("offline")));
    return QtFuture::makeReadyFuture();
  }
  mutable QStringList deleted;
  bool fail = false;
};

class CapturerApprovalFlowTest : public ::testing::Test, protected testsupport::CaptureFlowFixture {
 protected:
  CapturerApprovalAsk ask() const {
    return {.code = {u"grantee-1"_s, QByteArray(32, 'k'), u"Kitchen"_s},
            .deviceId = u"device-1"_s,
            .documentUid = kKey.documentUid,
            .typedWords = u"alpha beta"_s,
            .label = u"Kitchen"_s,
            .userUid = kKey.ownerUid,
            .partitionId = kKey.partitionId,
            .rotate = {}};
  }
};

TEST_F(CapturerApprovalFlowTest, TheWizardsOwnResultsPassAndOtherRefusalsComeWithTheirWords) {
  script->approvals.push(CapturerApproved{{u"a"_s, u"b"_s}, {u"c"_s}});
  const CapturerApprovalOutcome approved = outcomeOf(approveCapturer(*container, ask(), isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalDone>(approved));
  EXPECT_EQ(std::get<CapturerApprovalDone>(approved).alsoRevoked, 2);
  EXPECT_TRUE(std::get<CapturerApprovalDone>(approved).offeredAgain);

  script->approvals.push(CapturerApprovalNameTaken{u"Kitchen"_s});
  const CapturerApprovalOutcome taken = outcomeOf(approveCapturer(*container, ask(), isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalNameTaken>(taken));
  EXPECT_EQ(std::get<CapturerApprovalNameTaken>(taken).label, u"Kitchen"_s);

  script->approvals.push(CapturerApprovalCodeMismatch{});
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalCodeMismatch>(
      outcomeOf(approveCapturer(*container, ask(), isShown()))));
  script->approvals.push(CapturerApprovalNoAnchorKey{});
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalNoAnchorKey>(
      outcomeOf(approveCapturer(*container, ask(), isShown()))));

  script->approvals.push(CapturerApprovalBusy{});
  const CapturerApprovalOutcome busy = outcomeOf(approveCapturer(*container, ask(), isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalRefused>(busy));
  EXPECT_EQ(std::get<CapturerApprovalRefused>(busy).words,
            u"Another key rotation is already in progress for this document — try again in a moment."_s);
  ASSERT_EQ(script->asks.size(), 5U);
  EXPECT_EQ(script->asks.back().typedWords, u"alpha beta"_s);
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(CapturerApprovalFlowTest, AFailedApprovalIsReportedAndAClosedPageHearsNothing) {
  script->approvals.fail(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(outcomeOf(approveCapturer(*container, ask(), isShown()))));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturerApprove"_s});
  QFuture<CapturerApprovalOutcome> pending = approveCapturer(*container, ask(), isShown());
  shown = false;
  script->approvals.held->addResult(CapturerApprovalBusy{});
  script->approvals.held->finish();
  EXPECT_TRUE(std::holds_alternative<CaptureFlowLeft>(outcomeOf(pending)));
}

TEST_F(CapturerApprovalFlowTest, FinishingAddTellsItsRefusalOrWhatKindOfFailureStoppedIt) {
  const PendingCaptureRotation marker = pendingFor(PendingCaptureRotationReason::capturerApprove);
  script->resumedApprovals.push(CapturerApprovalNothingToFinish{});
  const CapturerFinishAddOutcome nothing = outcomeOf(finishAddingCapturer(*container, kKey, marker, isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalRefused>(nothing));
  EXPECT_EQ(std::get<CapturerApprovalRefused>(nothing).words,
            u"Nothing is waiting to be finished — this approval may already be complete."_s);

  struct Case {
    std::exception_ptr error;
    bool wipeStuck;
  };
  for (const Case& c : {Case{std::make_exception_ptr(SyncIdentityWipeIncompleteException(u"stuck"_s)), true},
                        Case{std::make_exception_ptr(std::runtime_error("offline")), false}}) {
    script->resumedApprovals.fail(c.error);
    const CapturerFinishAddOutcome failed = outcomeOf(finishAddingCapturer(*container, kKey, marker, isShown()));
    ASSERT_TRUE(std::holds_alternative<CapturerFinishAddFailed>(failed));
    EXPECT_EQ(std::get<CapturerFinishAddFailed>(failed).syncIdentityWipeStuck, c.wipeStuck);
  }
  EXPECT_EQ(reporter->contexts, (std::vector<QString>{u"finishAddingCapturer"_s, u"finishAddingCapturer"_s}));

  script->resumedApprovals.push(CapturerApproved{});
  const CapturerFinishAddOutcome done = outcomeOf(finishAddingCapturer(*container, kKey, marker, isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalDone>(done));
  EXPECT_EQ(std::get<CapturerApprovalDone>(done).alsoRevoked, 0);
}

class CapturerApprovalCloseTest : public CapturerApprovalFlowTest {
 protected:
  CapturerApprovalCloseTest() {
    container = std::make_unique<StateContainer>(std::vector<Override>{
        testsupport::constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter),
        Override::of(joinInviteTransportProvider,
                     FutureProvider<std::shared_ptr<const JoinInviteTransport>>(u"invites"_s, [this](Ref&) {
                       return std::optional(QtFuture::makeReadyFuture<std::shared_ptr<const JoinInviteTransport>>(invites));
                     }))});
  }
  std::shared_ptr<DeletingInvites> invites = std::make_shared<DeletingInvites>();
};

TEST_F(CapturerApprovalCloseTest, AWizardFromAJoinRequestDeletesThatRequestWhateverItAchieved) {
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalClosed>(
      outcomeOf(closeCapturerApproval(*container, kKey, std::nullopt, isShown()))));
  EXPECT_TRUE(invites->deleted.isEmpty());
  const CapturerDeviceCode candidate{u"request-7"_s, QByteArray(32, 'k'), std::nullopt};
  EXPECT_TRUE(std::holds_alternative<CapturerApprovalClosed>(
      outcomeOf(closeCapturerApproval(*container, kKey, candidate, isShown()))));
  EXPECT_EQ(invites->deleted, QStringList{u"doc-1/request-7/owner-1/part-1"_s});
  invites->fail = true;
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(
      outcomeOf(closeCapturerApproval(*container, kKey, candidate, isShown()))));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"resolveSpkForApproval"_s});
  shown = false;
  EXPECT_TRUE(std::holds_alternative<CaptureFlowLeft>(
      outcomeOf(closeCapturerApproval(*container, kKey, candidate, isShown()))));
  EXPECT_EQ(invites->deleted.size(), 2);
}

}  // namespace
}  // namespace pv
