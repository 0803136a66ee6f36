#include "cloud/flows/capture/captured_receipts_state.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPromise>

#include <utility>
#include <variant>

#include "app/state/database_provider.h"
#include "app/state/future_value.h"
#include "app/state/read_counter.h"
#include "app/state/session_state.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/clock.h"
#include "core/crypto/secret_bytes.h"
#include "core/local_day.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcCapturedReceipts, "CapturedReceiptsSection")

QObject* app() { return QCoreApplication::instance(); }

const Family<CapturePartitionKey, ControllerProvider<ReadCounter>> receiptsReadsProvider(
    u"capturedReceiptsReadsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey&) {
      return ControllerProvider<ReadCounter>(u"capturedReceiptsReadsProvider"_s,
                                               [] { return std::make_unique<ReadCounter>(); });
    });

using Fetched = std::shared_ptr<const CapturedReceiptsFetch>;

QFuture<Fetched> failedWith(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<Fetched>(std::move(error));
}
QFuture<Fetched> refusedWith(const QString& message) {
  return failedWith(std::make_exception_ptr(StateError(message.toStdString())));
}

// What the readers after a successful start need, taken in the build.
struct AfterStart {
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const PartitionRecordsTransport> records;
  std::shared_ptr<const OwnerDevicesTransport> ownerDevices;
  std::shared_ptr<const EnrollmentRingTransport> ring;
  std::optional<QString> email;
  std::shared_ptr<const KeychainCapturePartitionKeyStore> partitionKeys;
  std::shared_ptr<const CapturePartitionBlobSweeper> sweeper;
  CapturePartitionKeyLookup keyForVersion;
};

QFuture<Fetched> readAfterStart(const CapturePartitionKey& key, const AfterStart& parts,
                                const CapturePartitionStartResult& started) {
  if (std::holds_alternative<CapturePartitionGenesisIncomplete>(started)) {
    return refusedWith(captureStillFinishingSetupCopy());
  }
  if (const auto* diagnosis = std::get_if<CapturePartitionDiagnosis>(&started)) {
    return thenOn(app(),
                  capturePartitionDiagnosisCopy(diagnosis->reason, parts.email, parts.ring, diagnosis->detail,
                                                key.ownerUid),
                  [](const QString& words) -> Fetched { throw StateError(words.toStdString()); });
  }
  if (const auto* failed = std::get_if<CapturePartitionPreconditionFailed>(&started)) {
    return refusedWith(capturePartitionPreconditionCopy(failed->precondition));
  }
  auto reader = std::make_shared<const CapturedReceiptsReader>(CapturedReceiptsReader::Parts{
      parts.sodium, parts.records, parts.ownerDevices, parts.ring, parts.email,
      std::make_shared<const ZoneComputerClock>()});
  std::shared_ptr<const KeychainCapturePartitionKeyStore> store = parts.partitionKeys;
  CaptureGranteesForVersion grantees = [store, key](std::int64_t version) {
    return store->readVersionGrantees(key.ownerUid, key.documentUid, key.partitionId, version);
  };
  return thenOn(app(), reader->fetch(key.documentUid, key.ownerUid, key.partitionId, parts.keyForVersion, grantees),
                [reader, key, sweeper = parts.sweeper, keyFor = parts.keyForVersion](const CapturedReceiptsFetch& got) {
                  if (sweeper) {
                    // Not waited for; the sweeper logs its own failures.
                    whenFinished(app(), sweeper->sweepIfDueQuietly(key.documentUid, keyFor, key.ownerUid,
                                                                   key.partitionId),
                                 [sweeper](const QFuture<void>&) {});
                  }
                  return std::make_shared<const CapturedReceiptsFetch>(got);
                });
}

// The sweeper of the open document, or none (logged) when it cannot be made.
std::shared_ptr<const CapturePartitionBlobSweeper> sweeperFor(
    Ref& ref, AppDatabase* database, const std::shared_ptr<const Sodium>& sodium,
    std::shared_ptr<const PartitionRecordsTransport> records) {
  try {
    std::shared_ptr<PartitionBlobStorageTransport> blobs = ref.read(partitionBlobStorageTransportProvider);
    return std::make_shared<const CapturePartitionBlobSweeper>(CapturePartitionBlobSweeper::forDocument(
        std::move(blobs), std::shared_ptr<AppDatabase>(database, [](AppDatabase*) {}), std::move(records), sodium,
        ref.read(captureSweepsInFlightProvider)));
  } catch (const std::exception& error) {
    qCWarning(lcCapturedReceipts).noquote()
        << u"capture photo sweep not started: "_s + QString::fromUtf8(error.what());
  } catch (...) {
    qCWarning(lcCapturedReceipts).noquote() << u"capture photo sweep not started: unknown failure"_s;
  }
  return nullptr;
}

// Settles once the key's receipts entry has a value that is not loading.
QFuture<void> receiptsSettled(StateContainer& container, const CapturePartitionKey& key) {
  using Value = AsyncValue<Fetched>;
  struct Pending {
    QPromise<void> promise;
    StateSubscription subscription;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<void> result = pending->promise.future();
  pending->subscription = container.listen(
      capturedReceiptsProvider, key,
      [pending](const Value*, const Value& next) {
        if (pending->settled || next.isLoading()) return;
        pending->settled = true;
        if (const AsyncError* failure = next.errorOrNull()) pending->promise.setException(failure->error);
        pending->promise.finish();
        // The subscription holds this handler: it goes from the event loop.
        QMetaObject::invokeMethod(
            app(), [pending] { pending->subscription = StateSubscription(); }, Qt::QueuedConnection);
      },
      true);
  return result;
}


}  // namespace

const ComputedProvider<CapturedReceiptsStart> capturedReceiptsStartOverrideProvider(
    u"capturedReceiptsStartOverrideProvider"_s, [](Ref&) { return CapturedReceiptsStart(); });

const ComputedProvider<std::shared_ptr<const CapturePartitionBlobSweeper>> capturedReceiptsSweeperOverrideProvider(
    u"capturedReceiptsSweeperOverrideProvider"_s,
    [](Ref&) { return std::shared_ptr<const CapturePartitionBlobSweeper>(); });

const Family<CapturePartitionKey, FutureProvider<Fetched>> capturedReceiptsProvider(
    u"capturedReceiptsProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return FutureProvider<Fetched>(
          u"capturedReceiptsProvider"_s,
          [key](Ref& ref) -> std::optional<QFuture<Fetched>> {
            (void)ref.watch(receiptsReadsProvider, key);
            const AsyncValue<std::shared_ptr<const Sodium>>& sodium = ref.watch(sodiumProvider);
            if (const AsyncError* error = sodium.errorOrNull()) return failedWith(error->error);
            const AsyncValue<QString>& deviceId = ref.watch(enrollmentDeviceIdProvider);
            if (const AsyncError* error = deviceId.errorOrNull()) return failedWith(error->error);
            const std::shared_ptr<const Sodium>* const sodiumData = sodium.dataOrNull();
            const QString* const deviceData = deviceId.dataOrNull();
            if (sodiumData == nullptr || deviceData == nullptr) return std::nullopt;
            try {
              AfterStart parts;
              parts.sodium = *sodiumData;
              const QString device = *deviceData;
              const CapturedReceiptsStart replacement = ref.watch(capturedReceiptsStartOverrideProvider);
              std::shared_ptr<const CapturePartitionBlobSweeper> sweeper =
                  ref.read(capturedReceiptsSweeperOverrideProvider);
              parts.records = ref.watch(partitionRecordsTransportProvider);
              parts.ownerDevices = ref.watch(ownerDevicesTransportProvider);
              parts.ring = ref.watch(enrollmentRingTransportProvider);
              parts.email = ref.watch(currentUserEmailProvider);
              QFuture<CapturePartitionStartResult> started;
              if (replacement) {
                parts.partitionKeys = ref.watch(capturePartitionKeyStoreProvider);
                started = replacement(key.ownerUid, key.documentUid, device);
              } else {
                AppDatabase* const database = ref.watch(databaseProvider);
                (void)ref.watch(capturePartitionTransportProvider);
                if (database == nullptr) throw StateError("no document is open");
                parts.partitionKeys = ref.read(capturePartitionKeyStoreProvider);
                std::shared_ptr<const CloudCapturePartitionGenesisService> genesis =
                    captureGenesisServiceFor(parts.sodium, ref);
                started = continueOn(app(), genesis->start(device, key.documentUid, key.ownerUid),
                                     [genesis](const QFuture<CapturePartitionStartResult>& done) {
                                       return done.result();
                                     });
                if (!sweeper) sweeper = sweeperFor(ref, database, parts.sodium, parts.records);
              }
              std::shared_ptr<const KeychainCapturePartitionKeyStore> store = parts.partitionKeys;
              parts.keyForVersion = [store, key](std::int64_t version) {
                return store->readVersion(key.ownerUid, key.documentUid, key.partitionId, version);
              };
              parts.sweeper = std::move(sweeper);
              return thenOn(app(), started, [key, parts](const CapturePartitionStartResult& result) {
                return readAfterStart(key, parts, result);
              });
            } catch (...) {
              return failedWith(std::current_exception());
            }
          },
          Lifetime::whileWatched);
    });

const Family<CapturePartitionKey, ComputedProvider<bool>> capturedReceiptsLiveProvider(
    u"capturedReceiptsLiveProvider"_s, capturePartitionKeyText, [](const CapturePartitionKey& key) {
      return ComputedProvider<bool>(
          u"capturedReceiptsLiveProvider"_s,
          [key](Ref& ref) {
            if (!ref.watch(appForegroundProvider)) return false;
            std::shared_ptr<const PartitionRecordsTransport> records = ref.watch(partitionRecordsTransportProvider);
            const LiveSyncTiming timing = ref.watch(liveSyncTimingProvider);
            std::shared_ptr<Clock> clock = ref.watch(liveSyncClockProvider);
            if (!records || !clock) return false;
            StateContainer* const container = &ref.container();
            std::weak_ptr<const void> lifetime = container->lifetime();
            LiveSyncTrigger::Listen listen = [records, key](MarkerHandlers handlers) {
              return records->watchForChanges(key.documentUid, key.ownerUid, key.partitionId)
                  .listen(std::move(handlers));
            };
            LiveSyncTrigger::Run run = [container, lifetime, key]() -> QFuture<void> {
              if (lifetime.expired()) return QtFuture::makeReadyFuture();
              refreshCapturedReceipts(*container, key);
              return receiptsSettled(*container, key);
            };
            auto trigger = std::make_shared<LiveSyncTrigger>(
                std::move(listen), std::move(run), LiveSyncTrigger::IsUnretryable(), LiveSyncTrigger::OnFailure(),
                *clock, timing);
            // The trigger holds the clock by reference.
            ref.onDispose([trigger, clock] { trigger->stop(); });
            trigger->start();
            return true;
          },
          Lifetime::whileWatched);
    });

void refreshCapturedReceipts(StateContainer& container, const CapturePartitionKey& key) {
  container.controller(receiptsReadsProvider, key).next();
}

}  // namespace pv
