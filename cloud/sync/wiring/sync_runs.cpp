#include "cloud/sync/wiring/sync_runs.h"

#include <QCoreApplication>
#include <QObject>
#include <QPromise>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/sync/sync_service.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/stamps/sync_queue.h"

namespace pv {

namespace {

template <class T>
QFuture<T> cancelled() {
  QPromise<T> promise;
  promise.start();
  promise.finish();
  return promise.future();
}

// The future of the last push queued on its service; it hangs on the
// service, so it goes with it.
class PushTail final : public QObject {
 public:
  explicit PushTail(QObject* service) : QObject(service) { setObjectName(QStringLiteral("pushTails")); }
  QFuture<void> last = QtFuture::makeReadyFuture();
};

PushTail& pushTailOf(SyncService& service) {
  if (auto* tail = service.findChild<PushTail*>(QStringLiteral("pushTails"), Qt::FindDirectChildrenOnly)) return *tail;
  return *new PushTail(&service);
}

// Runs `action` once every push queued before on the service has ended,
// however it ended.
QFuture<PushRunResult> serialized(SyncService& service, std::function<QFuture<PushRunResult>()> action) {
  PushTail& tail = pushTailOf(service);
  const QFuture<void> previous = tail.last;
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  tail.last = done->future();
  return continueOn(&service, previous, [action = std::move(action), done](const QFuture<void>&) {
    QFuture<PushRunResult> run;
    try {
      run = action();
    } catch (...) {
      run = QtFuture::makeExceptionalFuture<PushRunResult>(std::current_exception());
    }
    whenFinished(run, [done](const QFuture<PushRunResult>&) { done->finish(); });
    return run;
  });
}

}  // namespace

ManifestFloorSelfRevokedException::ManifestFloorSelfRevokedException()
    : Error("ManifestFloorSelfRevokedException: this device was revoked from this account — stop syncing") {}

ManifestFloorNeedsVerificationException::ManifestFloorNeedsVerificationException(QString deviceId,
                                                                                 std::int64_t manifestVersion)
    : Error("ManifestFloorNeedsVerificationException: verify device " + deviceId.toStdString() + " (manifest version " +
            std::to_string(manifestVersion) + ") before retrying"),
      deviceId_(std::move(deviceId)),
      manifestVersion_(manifestVersion) {}

ManifestFloorAlarmedException::ManifestFloorAlarmedException(std::int64_t prior, std::optional<std::int64_t> candidate)
    : Error("ManifestFloorAlarmedException: prior manifestVersion " + std::to_string(prior) + ", candidate " +
            (candidate ? std::to_string(*candidate) : std::string("null"))),
      prior_(prior),
      candidate_(candidate) {}

QFuture<SharedAnchorKey> resolveHeldAnchorKey(const AnchorKeyStore& store, const QString& userUid) {
  return thenOn(QCoreApplication::instance(), store.read(userUid), [](const SharedAnchorKeyRecord& record) {
    // The key, kept alive by its record and wiped with it.
    return record ? SharedAnchorKey(record, &record->key) : SharedAnchorKey();
  });
}

HeldAnchorKeySource heldAnchorKeysOf(std::shared_ptr<const AnchorKeyStore> store) {
  return [store = std::move(store)](const QString& userUid) { return resolveHeldAnchorKey(*store, userUid); };
}

QString refusedPushNotice(qint64 count, const AppLocalizations* catalogue) {
  const AppLocalizationsEn english;
  return (catalogue != nullptr ? *catalogue : static_cast<const AppLocalizations&>(english))
      .syncRefusedNotice(static_cast<int>(count));
}

QFuture<PullCounts> pullEnforcingManifestFloor(std::shared_ptr<const DocumentManifestService> manifests,
                                               SyncService& service, const QString& userUid,
                                               SharedAnchorKey anchorKey) {
  SyncService* const pulled = &service;
  return thenOn(&service, manifests->enforcePullFloor(userUid, std::move(anchorKey)),
                [pulled](const PullFloorResult& floor) -> QFuture<PullCounts> {
                  if (std::holds_alternative<PullFloorSelfRevoked>(floor)) throw ManifestFloorSelfRevokedException();
                  if (const auto* verify = std::get_if<PullFloorNeedsVerification>(&floor)) {
                    throw ManifestFloorNeedsVerificationException(verify->signerDeviceId, verify->version);
                  }
                  if (const auto* alarmed = std::get_if<PullFloorAlarmed>(&floor)) {
                    throw ManifestFloorAlarmedException(alarmed->floorVersion, alarmed->manifestVersion);
                  }
                  return pulled->pull();
                });
}

QFuture<PullCounts> pullWithHeldAnchor(std::shared_ptr<const DocumentManifestService> manifests, SyncService& service,
                                       AppDatabase& db, const QString& userUid, HeldAnchorKeySource anchorKeys) {
  SyncService* const pulled = &service;
  AppDatabase* const database = &db;
  // The one holder of the key here: emptied once the pull has ended.
  auto held = std::make_shared<SharedAnchorKey>();
  const QFuture<PullCounts> counted =
      thenOn(&service, anchorKeys(userUid), [manifests, pulled, userUid, held](const SharedAnchorKey& key) {
        *held = key;
        return pullEnforcingManifestFloor(manifests, *pulled, userUid, key);
      });
  const QFuture<PullCounts> marked =
      thenOn(&service, counted, [pulled, database](const PullCounts& counts) -> QFuture<PullCounts> {
        if (counts.needsNewerKeyVersion != 0) return QtFuture::makeReadyFuture(counts);
        const QFuture<qint64> parked =
            database->run<qint64>([](Connection& connection) { return parkedPostingRecordCount(connection); });
        return thenOn(pulled, parked, [database, counts](qint64 parkedPostings) {
          // Whatever waits for the first pull of this open may go on.
          if (parkedPostings == 0) database->gates().markPulled();
          return counts;
        });
      });
  whenFinished(marked, [held](const QFuture<PullCounts>&) { held->reset(); });
  return marked;
}

QFuture<RefusedPushOutcome> triageRefusedPush(std::shared_ptr<const DocumentManifestService> manifests,
                                              SyncService& service, AppDatabase& db, const QString& userUid,
                                              HeldAnchorKeySource anchorKeys) {
  SyncService* const pushed = &service;
  const QFuture<qint64> restamped =
      thenOn(&service, pullWithHeldAnchor(std::move(manifests), service, db, userUid, std::move(anchorKeys)),
             [pushed](const PullCounts& counts) { return pushed->restampJunkRecords(counts.junkRecordUids); });
  const QFuture<PushOutcome> isolated =
      thenOn(&service, restamped, [pushed](qint64) { return pushed->pushIsolatingRefused(); });
  return thenOn(&service, isolated, [](const PushOutcome& outcome) {
    RefusedPushOutcome triaged{outcome.pushed,
                               std::nullopt,
                               {},
                               static_cast<qint64>(outcome.tooLarge.size()),
                               static_cast<qint64>(outcome.childrenDropped.size())};
    if (!outcome.refused.empty()) {
      triaged.notice = refusedPushNotice(static_cast<qint64>(outcome.refused.size()));
      triaged.refused = outcome.refused;
    }
    return triaged;
  });
}

QFuture<PushRunResult> pushWithTriage(std::shared_ptr<const DocumentManifestService> manifests, SyncService& service,
                                      AppDatabase& db, const QString& userUid, HeldAnchorKeySource anchorKeys) {
  SyncService* const pushing = &service;
  AppDatabase* const database = &db;
  return serialized(service, [manifests, pushing, database, userUid, anchorKeys]() -> QFuture<PushRunResult> {
    auto seen = std::make_shared<PushRunResult>();
    const QFuture<qint64> pushed = pushing->push(
        [seen](const std::set<QString>& uids) { seen->childrenDropped = static_cast<qint64>(uids.size()); },
        [seen](const std::set<QString>& uids) { seen->tooLarge = static_cast<qint64>(uids.size()); },
        [seen](const std::set<QString>& uids) { seen->heldAside = uids; });
    return continueOn(pushing, pushed,
                      [manifests, pushing, database, userUid, anchorKeys,
                       seen](const QFuture<qint64>& ended) -> QFuture<PushRunResult> {
                        if (holdsValue(ended)) {
                          PushRunResult result = *seen;
                          result.pushed = ended.result();
                          return QtFuture::makeReadyFuture(result);
                        }
                        const std::exception_ptr failure = failureOf(ended);
                        if (!failure) return cancelled<PushRunResult>();
                        try {
                          std::rethrow_exception(failure);
                        } catch (const SyncWriteRefused&) {
                          // Refused writes are not a failure of the push.
                        }
                        return thenOn(
                            pushing, triageRefusedPush(manifests, *pushing, *database, userUid, anchorKeys),
                            [](const RefusedPushOutcome& triaged) {
                              return PushRunResult{
                                  triaged.pushed, triaged.notice, triaged.tooLarge, triaged.childrenDropped, {},
                                  triaged.refused};
                            });
                      });
  });
}

}  // namespace pv
