#include "app/state/state_container.h"
#include "cloud/keys/services/capture_partition_services.h"

namespace pv {

QString capturePartitionPreconditionName(CapturePartitionPrecondition precondition) {
  switch (precondition) {
    case CapturePartitionPrecondition::documentNotSyncEnabled: return QStringLiteral("documentNotSyncEnabled");
    case CapturePartitionPrecondition::documentBindingMismatch: return QStringLiteral("documentBindingMismatch");
    case CapturePartitionPrecondition::deviceNotActive: return QStringLiteral("deviceNotActive");
    case CapturePartitionPrecondition::dekNotHeld: return QStringLiteral("dekNotHeld");
  }
  return {};
}

QString capturePartitionDiagnosisReasonName(CapturePartitionDiagnosisReason reason) {
  switch (reason) {
    case CapturePartitionDiagnosisReason::forged: return QStringLiteral("forged");
    case CapturePartitionDiagnosisReason::unanchored: return QStringLiteral("unanchored");
    case CapturePartitionDiagnosisReason::escrowMissing: return QStringLiteral("escrowMissing");
    case CapturePartitionDiagnosisReason::quarantined: return QStringLiteral("quarantined");
    case CapturePartitionDiagnosisReason::signerNotActive: return QStringLiteral("signerNotActive");
    case CapturePartitionDiagnosisReason::serverRollback: return QStringLiteral("serverRollback");
  }
  return {};
}

QString capturePartitionLostReasonName(CapturePartitionLostReason reason) {
  switch (reason) {
    case CapturePartitionLostReason::busyOtherRotationInFlight: return QStringLiteral("busyOtherRotationInFlight");
    case CapturePartitionLostReason::diagnosed: return QStringLiteral("diagnosed");
    case CapturePartitionLostReason::headListUnverifiable: return QStringLiteral("headListUnverifiable");
  }
  return {};
}

QFuture<CapturePartitionStartResult> NoCapturePartitionGenesisService::start(const QString&, const QString&,
                                                                              const QString&) const {
  return QtFuture::makeReadyFuture(CapturePartitionStartResult(CapturePartitionGenesisIncomplete{}));
}

QFuture<CapturePartitionRevokePruneResult> NoCapturePartitionGenesisService::pruneRevokedSignersAndRotate(
    const QString&, const QString&, const std::set<QString>&, const QString&, const QString&) const {
  return QtFuture::makeReadyFuture(CapturePartitionRevokePruneResult{});
}

const ComputedProvider<std::shared_ptr<const CapturePartitionGenesisService>> capturePartitionGenesisServiceProvider(
    QStringLiteral("capturePartitionGenesisServiceProvider"),
    [](Ref&) -> std::shared_ptr<const CapturePartitionGenesisService> {
      return std::make_shared<const NoCapturePartitionGenesisService>();
    });

}  // namespace pv
