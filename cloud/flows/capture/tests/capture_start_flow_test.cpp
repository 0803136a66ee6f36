#include "cloud/flows/capture/capture_start_flow.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cloud/flows/capture/tests/capture_flow_fixture.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::outcomeOf;

const CaptureDocumentKey kKey{u"doc-1"_s, u"owner-1"_s};

class CaptureStartFlowTest : public ::testing::Test, protected testsupport::CaptureFlowFixture {};

TEST_F(CaptureStartFlowTest, EachStartResultEndsInItsOutcome) {
  script->starts.push(CapturePartitionMinted{});
  EXPECT_TRUE(std::holds_alternative<SharedCaptureStarted>(outcomeOf(startSharedCapture(*container, kKey, isShown()))));
  script->starts.push(CapturePartitionPreconditionFailed{CapturePartitionPrecondition::dekNotHeld});
  const SharedCaptureStartOutcome refused = outcomeOf(startSharedCapture(*container, kKey, isShown()));
  ASSERT_TRUE(std::holds_alternative<CaptureStartRefused>(refused));
  EXPECT_EQ(std::get<CaptureStartRefused>(refused).precondition, CapturePartitionPrecondition::dekNotHeld);
  script->starts.push(CapturePartitionGenesisIncomplete{});
  EXPECT_TRUE(
      std::holds_alternative<CaptureStartIncomplete>(outcomeOf(startSharedCapture(*container, kKey, isShown()))));
  // A signer without an id: nothing is looked up in the ring.
  script->starts.push(CapturePartitionDiagnosis{CapturePartitionDiagnosisReason::signerNotActive, std::nullopt});
  const SharedCaptureStartOutcome diagnosed = outcomeOf(startSharedCapture(*container, kKey, isShown()));
  ASSERT_TRUE(std::holds_alternative<CaptureStartDiagnosed>(diagnosed));
  EXPECT_TRUE(std::get<CaptureStartDiagnosed>(diagnosed).words.contains(u"ada@example.com · that device (…)"_s));
  EXPECT_TRUE(reporter->contexts.empty());
}

TEST_F(CaptureStartFlowTest, AFailureIsReportedUnderItsContextAndGivenAsAnOutcome) {
  script->starts.fail(std::make_exception_ptr(StateError("no document is open")));
  const SharedCaptureStartOutcome start = outcomeOf(startSharedCapture(*container, kKey, isShown()));
  ASSERT_TRUE(std::holds_alternative<CaptureFlowFailed>(start));
  script->starts.fail(std::make_exception_ptr(std::runtime_error("offline")));
  const CapturerApprovalPrepareOutcome prepare = outcomeOf(prepareCapturerApproval(*container, kKey, isShown()));
  ASSERT_TRUE(std::holds_alternative<CaptureFlowFailed>(prepare));
  EXPECT_EQ(reporter->contexts, (std::vector<QString>{u"startCapturePartition"_s, u"resolveSpkForApproval"_s}));
}

TEST_F(CaptureStartFlowTest, AScreenGoneDuringTheStartEndsAsLeftButAFailureIsStillReported) {
  QFuture<SharedCaptureStartOutcome> started = startSharedCapture(*container, kKey, isShown());
  shown = false;
  script->starts.held->addResult(CapturePartitionMinted{});
  script->starts.held->finish();
  EXPECT_TRUE(std::holds_alternative<CaptureFlowLeft>(outcomeOf(started)));
  QFuture<SharedCaptureStartOutcome> failing = startSharedCapture(*container, kKey, isShown());
  script->starts.held->setException(std::make_exception_ptr(std::runtime_error("offline")));
  script->starts.held->finish();
  EXPECT_TRUE(std::holds_alternative<CaptureFlowFailed>(outcomeOf(failing)));
  EXPECT_EQ(reporter->contexts, std::vector<QString>{u"startCapturePartition"_s});
}

TEST_F(CaptureStartFlowTest, APreparedApprovalHandsOverThisDevice) {
  script->starts.push(CapturePartitionAdopted{});
  const CapturerApprovalPrepareOutcome prepared = outcomeOf(prepareCapturerApproval(*container, kKey, isShown()));
  ASSERT_TRUE(std::holds_alternative<CapturerApprovalPrepared>(prepared));
  EXPECT_EQ(std::get<CapturerApprovalPrepared>(prepared).deviceId, u"device-1"_s);
}

}  // namespace
}  // namespace pv
