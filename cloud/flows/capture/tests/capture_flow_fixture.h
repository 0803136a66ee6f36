// A state container for the capture flows: a crash reporter that keeps the
// contexts it heard, a signed-in e-mail, no ring transport, and the capture
// operations and partition start answered from scripts that a test fills;
// an empty script holds the call on a promise the test finishes.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_device_operations.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"

namespace pv::testsupport {

// The front of the queue, or a held promise when it is empty.
template <class T>
struct Answers {
  std::deque<QFuture<T>> queued;
  std::shared_ptr<QPromise<T>> held;
  int calls = 0;

  void push(T value) { queued.push_back(QtFuture::makeReadyFuture(std::move(value))); }
  void fail(std::exception_ptr error) { queued.push_back(QtFuture::makeExceptionalFuture<T>(std::move(error))); }
  QFuture<T> next() {
    ++calls;
    if (queued.empty()) {
      held = std::make_shared<QPromise<T>>();
      held->start();
      return held->future();
    }
    QFuture<T> front = queued.front();
    queued.pop_front();
    return front;
  }
};

struct CaptureFlowScript {
  Answers<CapturePartitionStartResult> starts;
  Answers<CapturerApprovalResult> approvals;
  Answers<CapturerApprovalResult> resumedApprovals;
  Answers<CapturerRevokeResult> revokes;
  Answers<CapturerRevokeResult> resumedRevokes;
  Answers<CapturerRemoveResult> removes;
  QList<SpkGrantEntry> grants;
  std::vector<CapturerApprovalAsk> asks;
};

class CaptureFlowFixture {
 public:
  CaptureFlowFixture() {
    ensureApplication();
    std::vector<Override> all;
    all.push_back(constantValue<std::shared_ptr<CrashReporter>>(crashReporterProvider, reporter));
    all.push_back(constantValue<std::optional<QString>>(currentUserEmailProvider, QStringLiteral("ada@example.com")));
    all.push_back(constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr));
    all.push_back(constantValue<CapturePartitionStart>(
        capturePartitionStartProvider,
        [script = script](StateContainer&, const QString&, const QString&) { return script->starts.next(); }));
    all.push_back(constantValue<CaptureDeviceOperations>(captureDeviceOperationsProvider, operations()));
    container = std::make_unique<StateContainer>(std::move(all));
  }

  std::shared_ptr<ContextReporter> reporter = std::make_shared<ContextReporter>();
  std::shared_ptr<CaptureFlowScript> script = std::make_shared<CaptureFlowScript>();
  std::unique_ptr<StateContainer> container;
  bool shown = true;
  [[nodiscard]] std::function<bool()> isShown() {
    return [this] { return shown; };
  }

 private:
  CaptureDeviceOperations operations() {
    std::shared_ptr<CaptureFlowScript> s = script;
    CaptureDeviceOperations ops;
    ops.prepare = [s](StateContainer&, const CaptureDocumentKey&) {
      return thenOn(QCoreApplication::instance(), s->starts.next(), [](const CapturePartitionStartResult& started) {
        return CapturerApprovalPreparation{started, QStringLiteral("device-1"), CaptureKeyRotation()};
      });
    };
    ops.approve = [s](StateContainer&, const CapturerApprovalAsk& ask) {
      s->asks.push_back(ask);
      return s->approvals.next();
    };
    ops.resumeApproval = [s](StateContainer&, const CapturePartitionKey&, const PendingCaptureRotation&) {
      return s->resumedApprovals.next();
    };
    ops.revoke = [s](StateContainer&, const CapturePartitionKey&, const QString&, const QString&) {
      return s->revokes.next();
    };
    ops.resumeRevoke = [s](StateContainer&, const CapturePartitionKey&, const PendingCaptureRotation&) {
      return s->resumedRevokes.next();
    };
    ops.removeUnlisted = [s](StateContainer&, const CapturePartitionKey&, const UnlistedCapturer&) {
      return s->removes.next();
    };
    ops.listGrants = [s](StateContainer&, const CapturePartitionKey&) {
      return QtFuture::makeReadyFuture(s->grants);
    };
    return ops;
  }
};

inline PendingCaptureRotation pendingFor(PendingCaptureRotationReason reason) {
  PendingCaptureRotation pending;
  pending.reason = reason;
  return pending;
}

// The flow's outcome once its future has finished.
template <class T>
T outcomeOf(QFuture<T> future) {
  EXPECT_TRUE(spinUntil([&] { return future.isFinished(); }));
  return future.result();
}

}  // namespace pv::testsupport
