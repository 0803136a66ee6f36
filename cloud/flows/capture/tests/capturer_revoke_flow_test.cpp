#include "cloud/flows/capture/capturer_revoke_flow.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "cloud/flows/capture/tests/capture_flow_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::outcomeOf;
using testsupport::pendingFor;

const CapturePartitionKey kKey{u"doc-1"_s, u"owner-1"_s, u"part-1"_s};

class CapturerRevokeFlowTest : public ::testing::Test, protected testsupport::CaptureFlowFixture {
 protected:
  CapturerRevokeOutcome revoke() {
    return outcomeOf(revokeCapturer(*container, kKey, u"grantee-1"_s, u"capdev-1"_s, isShown()));
  }
};

TEST_F(CapturerRevokeFlowTest, OneGrantConflictIsRetriedAtOnceAndASecondIsTold) {
  script->revokes.push(CapturerRevokeGrantConflictRetry{});
  script->revokes.push(CapturerRevokeWritten{{u"a"_s, u"b"_s}, {}});
  const CapturerRevokeOutcome written = revoke();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeDone>(written));
  EXPECT_EQ(std::get<CapturerRevokeDone>(written).alsoRevoked, 2);
  EXPECT_FALSE(std::get<CapturerRevokeDone>(written).offeredAgain);
  EXPECT_EQ(script->revokes.calls, 2);

  script->revokes.push(CapturerRevokeGrantConflictRetry{});
  script->revokes.push(CapturerRevokeGrantConflictRetry{});
  EXPECT_TRUE(std::holds_alternative<CapturerRevokeGrantConflictRetry>(revoke()));
  EXPECT_EQ(script->revokes.calls, 4);
}

TEST_F(CapturerRevokeFlowTest, AnotherPendingRevokeIsNamedByItsGrantWhenOneIsFound) {
  SpkGrantEntry other;
  other.granteeUid = u"grantee-9"_s;
  other.email = u"bob@example.com"_s;
  script->grants = {other};
  script->revokes.push(CapturerRevokeOtherPending{u"grantee-9"_s});
  const CapturerRevokeOutcome found = revoke();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeFinishOtherFirst>(found));
  EXPECT_EQ(std::get<CapturerRevokeFinishOtherFirst>(found).pending, other);
  script->revokes.push(CapturerRevokeOtherPending{u"grantee-gone"_s});
  const CapturerRevokeOutcome gone = revoke();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeFinishOtherFirst>(gone));
  EXPECT_FALSE(std::get<CapturerRevokeFinishOtherFirst>(gone).pending);
}

TEST_F(CapturerRevokeFlowTest, RefusalsPassAsTheyAreAndAFailureIsReported) {
  script->revokes.push(CapturerRevokeRejected{u"stale"_s});
  const CapturerRevokeOutcome rejected = revoke();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeRejected>(rejected));
  EXPECT_EQ(std::get<CapturerRevokeRejected>(rejected).reason, u"stale"_s);
  script->revokes.push(CapturerRevokeDiagnosed{{CapturePartitionDiagnosisReason::escrowMissing, std::nullopt}});
  const CapturerRevokeOutcome diagnosed = revoke();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeDiagnosedWords>(diagnosed));
  EXPECT_EQ(std::get<CapturerRevokeDiagnosedWords>(diagnosed).words,
            u"Shared capture could not be opened. Contact support."_s);
  script->revokes.fail(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(revoke()));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"capturerRevoke"_s});
}

TEST_F(CapturerRevokeFlowTest, OnlyAMarkerNamingTheRevokedDeviceCanBeFinished) {
  PendingCaptureRotation marker = pendingFor(PendingCaptureRotationReason::capturerRevoke);
  EXPECT_FALSE(capturerRevokeResumable(marker));
  marker.reissueRequest = std::make_shared<const OrderedJson>(OrderedJson{{"revokeDeviceId", "capdev-1"}});
  EXPECT_FALSE(capturerRevokeResumable(marker));
  marker.reissueRequest = std::make_shared<const OrderedJson>(OrderedJson{{"revokeUid", "grantee-1"}});
  EXPECT_TRUE(capturerRevokeResumable(marker));
}

TEST_F(CapturerRevokeFlowTest, AFinishedRevokeIsQuietDoneOrNotYet) {
  const PendingCaptureRotation marker = pendingFor(PendingCaptureRotationReason::capturerRevoke);
  const auto finish = [&] { return outcomeOf(finishRevokingCapturer(*container, kKey, marker, isShown())); };
  script->resumedRevokes.push(CapturerRevokeRejected{u"stale"_s});
  EXPECT_TRUE(std::holds_alternative<CapturerFinishRevokeQuiet>(finish()));
  script->resumedRevokes.push(CapturerRevokeConflictNoLongerNeeded{});
  EXPECT_TRUE(std::holds_alternative<CapturerFinishRevokeQuiet>(finish()));
  script->resumedRevokes.push(CapturerRevokeBusy{});
  EXPECT_TRUE(std::holds_alternative<CapturerFinishRevokeNotYet>(finish()));
  script->resumedRevokes.push(CapturerRevokeGrantConflictRetry{});
  script->resumedRevokes.push(CapturerRevokeWritten{{}, {u"x"_s}});
  const CapturerFinishRevokeOutcome written = finish();
  ASSERT_TRUE(std::holds_alternative<CapturerRevokeDone>(written));
  EXPECT_TRUE(std::get<CapturerRevokeDone>(written).offeredAgain);
  script->resumedRevokes.fail(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(finish()));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"finishRevokingCapturer"_s});
}

TEST_F(CapturerRevokeFlowTest, ARemovalFailureIsReportedOnlyWhenItCarriesAnError) {
  const auto remove = [&] { return outcomeOf(removeUnlistedCapturer(*container, kKey, UnlistedCapturer{}, isShown())); };
  script->removes.push(CapturerRemoveFailed{nullptr});
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(remove()));
  EXPECT_TRUE(reporter->contexts.empty());
  script->removes.push(CapturerRemoveFailed{std::make_exception_ptr(std::runtime_error("offline"))});
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(remove()));
  script->removes.fail(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(remove()));
  EXPECT_EQ(reporter->contexts, (std::vector<QString>{u"capturerRemoveUnlisted"_s, u"capturerRemoveUnlisted"_s}));
  script->removes.push(CapturerRemoveNowListed{});
  EXPECT_TRUE(std::holds_alternative<CapturerRemoveNowListed>(remove()));
  script->removes.push(CapturerRemoved{});
  shown = false;
  EXPECT_TRUE(std::holds_alternative<CaptureFlowLeft>(remove()));
}

}  // namespace
}  // namespace pv
