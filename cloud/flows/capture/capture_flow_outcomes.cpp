#include "cloud/flows/capture/capture_flow_outcomes.h"

#include <QCoreApplication>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/keys/services/device_enrollment_state.h"

namespace pv {

QFuture<QString> captureDiagnosisWords(StateContainer& container, const CapturePartitionDiagnosis& diagnosis,
                                       const QString& ownerUid) {
  return capturePartitionDiagnosisCopy(diagnosis.reason, container.read(currentUserEmailProvider),
                                       container.read(enrollmentRingTransportProvider), diagnosis.detail, ownerUid);
}

namespace capture_flow_detail {

QObject* application() { return QCoreApplication::instance(); }

std::shared_ptr<CrashReporter> reporterOf(StateContainer& container) { return container.read(crashReporterProvider); }

void report(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error, const QString& context) {
  recordErrorUnder(reporter, error, context);
}

}  // namespace capture_flow_detail

}  // namespace pv
