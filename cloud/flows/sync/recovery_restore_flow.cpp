#include "cloud/flows/sync/recovery_restore_flow.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QObject* recoveryApp() { return QCoreApplication::instance(); }

}  // namespace

DocumentKeyRecoveryOutcome documentKeyRecoveryOutcomeOf(const AccountRecoveryFlowRecovered& recovered) {
  if (!recovered.localDocumentUid) return DocumentKeyRecoveryOutcome::noLocalDocument;
  if (recovered.restoredDocumentUid) return DocumentKeyRecoveryOutcome::recovered;
  if (recovered.documentKeyEscrowForged) return DocumentKeyRecoveryOutcome::forged;
  if (recovered.documentKeyEscrowUnanchored) return DocumentKeyRecoveryOutcome::unanchored;
  return DocumentKeyRecoveryOutcome::notYetPublished;
}

const ComputedProvider<AccountRecoveryRun> accountRecoveryRunProvider(
    u"accountRecoveryRunProvider"_s, [](Ref&) -> AccountRecoveryRun {
      return [](StateContainer& container, const QString& code, const QString& userUid) {
        QFuture<std::shared_ptr<const Sodium>> sodium = settledValueOf(container, sodiumProvider);
        StateContainer* const state = &container;
        return thenOn(recoveryApp(), sodium, [=](const std::shared_ptr<const Sodium>& library) {
          AppDatabase* const database = state->read(databaseProvider);
          return thenOn(recoveryApp(), settledValueOf(*state, enrollmentDeviceIdProvider),
                        [=](const QString& deviceId) {
                          std::shared_ptr<AccountRecoveryFlow> flow = accountRecoveryFlowOver(
                              state->read(accountEscrowTransportProvider),
                              state->read(recoveryAnchorTransportProvider), database,
                              state->read(documentDekLaneTransportProvider),
                              state->read(enrollmentRingTransportProvider), library,
                              state->read(keychainKeyValueStoreProvider));
                          const QString model = state->read(deviceModelNameProvider);
                          QFuture<AccountRecoveryFlowResult> ran =
                              flow->run(deviceId, code, model, QString::fromLatin1(kThisDesktopOs), userUid);
                          // The flow stays until its run has ended.
                          return thenOn(recoveryApp(), ran,
                                        [flow](const AccountRecoveryFlowResult& result) { return result; });
                        });
        });
      };
    });

QFuture<RecoveryRestoreResult> runRecoveryRestore(StateContainer& container, const QString& code,
                                                 const QString& userUid,
                                                 std::function<void(StateContainer&)> recovered) {
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  QFuture<AccountRecoveryFlowResult> ran;
  try {
    ran = container.read(accountRecoveryRunProvider)(container, code, userUid);
  } catch (...) {
    ran = QtFuture::makeExceptionalFuture<AccountRecoveryFlowResult>(std::current_exception());
  }
  auto promise = std::make_shared<QPromise<RecoveryRestoreResult>>();
  promise->start();
  QFuture<RecoveryRestoreResult> done = promise->future();
  whenFinished(ran, [=](const QFuture<AccountRecoveryFlowResult>& ended) {
    const auto end = [promise](RecoveryRestoreResult result) {
      promise->addResult(std::move(result));
      promise->finish();
    };
    if (!holdsValue(ended)) {
      const std::exception_ptr error = failureOf(ended);
      recordErrorUnder(reporter, error, u"accountRecoveryRestore"_s);
      return end(RecoveryRestoreFailed{error});
    }
    const AccountRecoveryFlowResult result = ended.result();
    if (std::holds_alternative<AccountRecoveryFlowQuarantined>(result)) return end(RecoveryRestoreQuarantined{});
    if (std::holds_alternative<AccountRecoveryFlowIdentityMismatch>(result)) {
      return end(RecoveryRestoreIdentityMismatch{});
    }
    const auto& restored = std::get<AccountRecoveryFlowRecovered>(result);
    // The key-dependent values are read anew even when no screen waits.
    if (!lifetime.expired() && recovered) recovered(*state);
    end(RecoveryRestored{documentKeyRecoveryOutcomeOf(restored)});
  });
  return done;
}

}  // namespace pv
