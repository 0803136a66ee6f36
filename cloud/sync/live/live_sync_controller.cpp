#include "cloud/sync/live/live_sync_controller.h"

#include <QCoreApplication>
#include <QPromise>

#include <cxxabi.h>
#include <cstdlib>

#include <typeinfo>
#include <utility>

#include "app/navigation/shell_inputs.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/cloud_change_watcher.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/sync_service.h"
#include "cloud/sync/wiring/sync_runs.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/watch.h"

namespace pv {

namespace {

const QString kContext = QStringLiteral("liveSync");

QString phaseName(LiveSyncPhase phase) { return phase == LiveSyncPhase::listen ? "listen" : "run"; }

// The kind's name without its enumeration's prefix.
QString kindName(FirestoreFailureKind kind) {
  QString text = toString(kind);
  return text.mid(text.indexOf(QLatin1Char('.')) + 1);
}

// The type's name as written, without the namespace of this code.
QString typeNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  QString name = QString::fromLatin1(status == 0 && demangled != nullptr ? demangled : type.name());
  std::free(demangled);
  if (name.startsWith(QLatin1String("pv::"))) name = name.mid(4);
  return name;
}

struct QueueRow {
  qint64 count = 0;
  qint64 newest = 0;
  qint64 largestRowId = 0;
  friend bool operator==(const QueueRow&, const QueueRow&) = default;
};

std::optional<QString> queueKeyOf(qint64 count, qint64 newest) {
  if (count == 0) return std::nullopt;
  return QString::number(count) + QLatin1Char('@') + QString::number(newest);
}

QFuture<std::optional<QString>> readQueueKey(AppDatabase& db) {
  return db.run<std::optional<QString>>([](Connection& connection) {
    Statement select =
        connection.prepare("SELECT COUNT(*) AS c, COALESCE(MAX(updated_at), 0) AS m FROM pending_changes");
    if (!select.step()) return std::optional<QString>();
    return queueKeyOf(select.row().integer(0), select.row().integer(1));
  });
}

// A future value of the graph once it has settled: at once when it has,
// else at its first settled value.
template <class T>
QFuture<T> settledValue(StateContainer& container, const FutureProvider<T>& provider) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  auto settle = [promise](const AsyncValue<T>& value) {
    if (const AsyncError* failed = value.errorOrNull()) {
      promise->setException(failed->error);
    } else if (const T* data = value.dataOrNull()) {
      promise->addResult(*data);
    } else {
      return false;
    }
    promise->finish();
    return true;
  };
  if (settle(container.read(provider))) return result;
  auto kept = std::make_shared<StateSubscription>();
  *kept = container.listen(provider, [settle, kept](const AsyncValue<T>*, const AsyncValue<T>& next) {
    // Dropped after the telling, not inside it.
    if (settle(next)) QMetaObject::invokeMethod(QCoreApplication::instance(), [kept] { *kept = StateSubscription(); });
  });
  return result;
}

// The combined signal: "S=" the remote part "|L=" the queue part.
class CombinedSignal final : public MarkerSubscription {
 public:
  void cancel() override {
    remote_.reset();
    queue_ = WatchSubscription();
  }
  std::unique_ptr<MarkerSubscription> remote_;
  WatchSubscription queue_;
};

}  // namespace

bool isOfflineFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CloudUnreachable&) {
    return true;
  } catch (const RestTransportFailure& failure) {
    return failure.kind() == FirestoreFailureKind::network;
  } catch (...) {
    return false;
  }
}

bool isUnretryableSyncFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ManifestFloorSelfRevokedException&) {
    return true;
  } catch (const ManifestFloorNeedsVerificationException&) {
    return true;
  } catch (const ManifestFloorAlarmedException&) {
    return true;
  } catch (const DocumentBindingMismatch&) {
    return true;
  } catch (...) {
    return false;
  }
}

LiveSyncFailureReport::LiveSyncFailureReport(LiveSyncPhase phase, QString errorType, std::optional<QString> code)
    : Error("LiveSyncFailureReport"), phase_(phase), errorType_(std::move(errorType)), code_(std::move(code)) {}

LiveSyncFailureReport LiveSyncFailureReport::of(const std::exception_ptr& error, LiveSyncPhase phase) {
  try {
    std::rethrow_exception(error);
  } catch (const RestTransportFailure& failure) {
    return {phase, QStringLiteral("RestTransportFailure"), kindName(failure.kind())};
  } catch (const std::exception& other) {
    return {phase, typeNameOf(typeid(other)), std::nullopt};
  } catch (...) {
    return {phase, QStringLiteral("unknown"), std::nullopt};
  }
}

QString LiveSyncFailureReport::text() const {
  QString text = QStringLiteral("LiveSyncFailureReport(") + phaseName(phase_) + QStringLiteral(", ") + errorType_;
  if (code_) text += QStringLiteral(", ") + *code_;
  return text + QLatin1Char(')');
}

struct LiveSyncController::Bound {
  std::shared_ptr<SyncService> service;
  QString userUid;
};

LiveSyncController::LiveSyncController() = default;

LiveSyncController::~LiveSyncController() { teardown(); }

void LiveSyncController::stopped() { teardown(); }

void LiveSyncController::teardown() {
  ++generation_;
  if (prePushTimer_) prePushTimer_->cancel();
  prePushTimer_.reset();
  if (auto waiter = std::exchange(prePushWaiter_, nullptr)) (*waiter)();
  if (auto trigger = std::exchange(trigger_, nullptr)) trigger->stop();
}

QDateTime LiveSyncController::now() { return container().read(autoSyncClockProvider)(); }

void LiveSyncController::updateStatus(const AutoSyncStatusChanges& changes) {
  container().controller(autoSyncStatusProvider).update([&](const AutoSyncStatus& s) { return s.copyWith(changes); });
}

LiveSyncStatus LiveSyncController::build(Ref& ref) {
  const int generation = ++generation_;
  stuckQueueKey_.reset();
  bound_.reset();
  ref.onDispose([this] { teardown(); });
  (void)ref.watch(liveSyncGenerationProvider);
  if (!ref.watch(loftdeskSyncGateOpenProvider)) return LiveSyncStatus::off;
  const std::optional<QString> user = ref.watch(currentUserUidProvider);
  if (!user) return LiveSyncStatus::off;
  ref.listen(appForegroundProvider, [this](const bool* previous, const bool& next) {
    if (previous != nullptr && *previous && !next) flush();
  });
  if (!ref.watch(appForegroundProvider)) return LiveSyncStatus::off;
  const std::optional<QString>* documentUid = ref.watch(localDocumentUidProvider).dataOrNull();
  if (documentUid == nullptr || !documentUid->has_value()) return LiveSyncStatus::off;
  const QString uid = **documentUid;
  if (lastDocumentUid_ && *lastDocumentUid_ != uid) {
    QMetaObject::invokeMethod(
        &context_,
        [this, generation] {
          if (current(generation)) container().controller(autoSyncStatusProvider).clear();
        },
        Qt::QueuedConnection);
  }
  lastDocumentUid_ = uid;
  const std::set<std::int64_t>* held = ref.watch(heldDekVersionsProvider, uid).dataOrNull();
  if (held == nullptr || held->empty()) return LiveSyncStatus::off;
  const std::shared_ptr<SyncService>* service = ref.watch(devSyncServiceProvider).dataOrNull();
  if (service == nullptr || !*service || (*service)->documentUid() != uid) return LiveSyncStatus::off;
  bound_ = std::make_shared<Bound>(Bound{*service, *user});
  const bool autoPush = ref.watch(autoPushEnabledProvider);
  const LiveSyncTiming timing = ref.watch(liveSyncTimingProvider);
  std::shared_ptr<Clock> clock = ref.watch(liveSyncClockProvider);
  std::shared_ptr<Bound> bound = bound_;

  LiveSyncTrigger::Listen listen = [this, bound, autoPush](MarkerHandlers handlers) {
    ChangeTokenStream remote = bound->service->watchChanges();
    if (!autoPush) return remote.listen(std::move(handlers));
    auto combined = std::make_unique<CombinedSignal>();
    auto parts = std::make_shared<std::pair<QString, QString>>();
    auto shared = std::make_shared<MarkerHandlers>(std::move(handlers));
    auto send = [parts, shared] {
      shared->onMarker(QStringLiteral("S=") + parts->first + QStringLiteral("|L=") + parts->second);
    };
    combined->remote_ = remote.listen(MarkerHandlers{
        [parts, send](const QString& token) {
          parts->first = token;
          send();
        },
        [shared](std::exception_ptr error) { shared->onError(std::move(error)); },
        [shared] { shared->onDone(); }});
    AppDatabase& db = bound->service->database();
    Watch<QueueRow> queue = db.watches().watch<QueueRow>({QStringLiteral("pending_changes")}, [](Connection& c) {
      Statement select = c.prepare(
          "SELECT COUNT(*) AS c, COALESCE(MAX(updated_at), 0) AS m, COALESCE(MAX(rowid), 0) AS r "
          "FROM pending_changes");
      if (!select.step()) return QueueRow{};
      return QueueRow{select.row().integer(0), select.row().integer(1), select.row().integer(2)};
    });
    combined->queue_ = queue.subscribe(WatchHandlers<QueueRow>{
        [this, parts, send](const QueueRow& row) {
          publishWaiting(row.count);
          if (row.count == 0) return;
          parts->second = QString::number(row.count) + QLatin1Char('@') + QString::number(row.newest) +
                          QLatin1Char('#') + QString::number(row.largestRowId) + QLatin1Char('~') +
                          QString::number(pushCount_);
          send();
        },
        [shared](const std::exception_ptr& error) { shared->onError(error); },
        {}});
    return std::unique_ptr<MarkerSubscription>(std::move(combined));
  };
  auto trigger = std::make_shared<LiveSyncTrigger>(
      std::move(listen), [this, bound, generation] { return run(bound, generation); }, &isUnretryableSyncFailure,
      [this](std::exception_ptr error, const LiveSyncFailure& failure) { onFailure(error, failure); }, *clock,
      timing);
  // The trigger holds the clock by reference.
  ref.onDispose([trigger, clock] { trigger->stop(); });
  trigger_ = trigger;
  trigger->start();
  return LiveSyncStatus::listening;
}

void LiveSyncController::publishWaiting(qint64 count) {
  const QDateTime at = now();
  if (count > 0 && !pendingSince_) pendingSince_ = at;
  if (count == 0) pendingSince_.reset();
  updateStatus({.waiting = count});
}

QFuture<void> LiveSyncController::run(std::shared_ptr<Bound> bound, int generation) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  auto fail = [promise](std::exception_ptr error) {
    promise->setException(std::move(error));
    promise->finish();
  };
  auto afterPush = [this, bound, generation, promise, fail](std::exception_ptr pushError) {
    if (pushError && isUnretryableSyncFailure(pushError)) return fail(pushError);
    if (!current(generation)) return promise->finish();
    pull(bound, [this, bound, generation, promise, fail, pushError](std::exception_ptr pullError, bool wrote) {
      if (pullError) return fail(pullError);
      if (!current(generation)) return promise->finish();
      auto finish = [this, bound, generation, promise, fail](std::exception_ptr pushFailure) {
        if (!current(generation)) return promise->finish();
        whenFinished(&context_, readQueueKey(bound->service->database()),
                     [this, bound, generation, promise, fail, pushFailure](const QFuture<std::optional<QString>>& key) {
                       try {
                         if (current(generation) && !key.result()) {
                           stuckQueueKey_.reset();
                           updateStatus({.clearLine = true});
                         }
                       } catch (...) {
                         return fail(std::current_exception());
                       }
                       if (pushFailure) return fail(pushFailure);
                       markSynced(bound, generation, [promise] { promise->finish(); });
                     });
      };
      // What came in may be the parent a held change waited for (a joined
      // document's main portfolio takes its uid from the first pull): the
      // queue that was stuck is pushed again.
      if (wrote && !pushError && stuckQueueKey_ && container().read(autoPushEnabledProvider)) {
        stuckQueueKey_.reset();
        return pushStep(bound, generation, false, std::move(finish));
      }
      finish(pushError);
    });
  };
  if (container().read(autoPushEnabledProvider)) {
    pushStep(bound, generation, true, std::move(afterPush));
  } else {
    afterPush(nullptr);
  }
  return result;
}

void LiveSyncController::pushStep(std::shared_ptr<Bound> bound, std::optional<int> generation, bool waitFirst,
                                  std::function<void(std::exception_ptr)> done) {
  whenFinished(&context_, readQueueKey(bound->service->database()), [=, this](const QFuture<std::optional<QString>>& read) {
    std::optional<QString> key;
    try {
      key = read.result();
    } catch (...) {
      return done(std::current_exception());
    }
    if (!key) {
      updateStatus({.clearLine = true});
      return done(nullptr);
    }
    if (key == stuckQueueKey_) return done(nullptr);
    auto push = [=, this] {
      if (generation && !current(*generation)) return done(nullptr);
      QFuture<std::shared_ptr<const DocumentManifestService>> manifests =
          settledValue(container(), documentManifestServiceProvider);
      whenFinished(&context_, manifests, [=, this](const QFuture<std::shared_ptr<const DocumentManifestService>>& got) {
        if (generation && !current(*generation)) return done(nullptr);
        std::shared_ptr<const DocumentManifestService> service;
        try {
          service = got.result();
        } catch (...) {
          return done(std::current_exception());
        }
        HeldAnchorKeySource anchors = heldAnchorKeysOf(container().read(anchorKeyStoreProvider));
        QFuture<PushRunResult> pushed;
        try {
          pushed = pushWithTriage(service, *bound->service, bound->service->database(), bound->userUid, anchors);
        } catch (...) {
          ++pushCount_;
          return done(std::current_exception());
        }
        whenFinished(&context_, pushed, [=, this](const QFuture<PushRunResult>& ended) {
          ++pushCount_;
          PushRunResult result;
          try {
            result = ended.result();
          } catch (...) {
            return done(std::current_exception());
          }
          // Too-large changes stay queued and are sent again at every push;
          // count them as a problem so the same queue is not pushed again.
          const bool problem =
              !result.refused.empty() || !result.heldAside.empty() || result.notice || result.tooLarge > 0;
          std::optional<QString> text = result.notice;
          if (!text && !result.heldAside.empty()) text = refusedPushNotice(static_cast<qint64>(result.heldAside.size()));
          if (!text && result.tooLarge == 0 && result.childrenDropped == 0) {
            updateStatus({.clearLine = true});
          } else {
            updateStatus({.line = AutoSyncLine{text, result.tooLarge, result.childrenDropped}});
          }
          if (!problem) {
            stuckQueueKey_.reset();
            return done(nullptr);
          }
          whenFinished(&context_, readQueueKey(bound->service->database()),
                       [=, this](const QFuture<std::optional<QString>>& again) {
                         try {
                           stuckQueueKey_ = again.result();
                         } catch (...) {
                           return done(std::current_exception());
                         }
                         done(nullptr);
                       });
        });
      });
    };
    if (waitFirst) {
      waitBeforePush(push);
    } else {
      push();
    }
  });
}

void LiveSyncController::waitBeforePush(std::function<void()> then) {
  const std::chrono::milliseconds delay = container().read(autoPushDelayProvider)();
  if (delay < std::chrono::milliseconds(1)) return then();
  auto waiter = std::make_shared<std::function<void()>>();
  QObject* context = &context_;
  // A teardown completes it early: the step wakes, on a later turn, and sees
  // the new generation.
  *waiter = [waiter, context, then = std::move(then)]() mutable {
    if (!*waiter) return;
    auto next = std::move(then);
    QObject* const target = context;
    // Destroys this closure: only locals from here on.
    *waiter = nullptr;
    QMetaObject::invokeMethod(target, std::move(next), Qt::QueuedConnection);
  };
  prePushWaiter_ = waiter;
  std::shared_ptr<Clock> clock = container().read(liveSyncClockProvider);
  prePushTimer_ = clock->startTimer(delay, [this, waiter] {
    if (prePushWaiter_ == waiter) prePushWaiter_.reset();
    (*waiter)();
  });
}

void LiveSyncController::pull(std::shared_ptr<Bound> bound, std::function<void(std::exception_ptr, bool)> done) {
  QFuture<std::shared_ptr<const DocumentManifestService>> manifests =
      settledValue(container(), documentManifestServiceProvider);
  whenFinished(&context_, manifests, [=, this](const QFuture<std::shared_ptr<const DocumentManifestService>>& got) {
    QFuture<PullCounts> pulled;
    try {
      pulled = pullWithHeldAnchor(got.result(), *bound->service, bound->service->database(), bound->userUid,
                                  heldAnchorKeysOf(container().read(anchorKeyStoreProvider)));
    } catch (...) {
      return done(std::current_exception(), false);
    }
    whenFinished(&context_, pulled, [=, this](const QFuture<PullCounts>& ended) {
      PullCounts counts;
      try {
        counts = ended.result();
      } catch (...) {
        return done(std::current_exception(), false);
      }
      refreshDocumentsFloor(container(), bound->userUid);
      std::set<qint64> missing(counts.missingKeyVersions.begin(), counts.missingKeyVersions.end());
      container().controller(pullMissingKeyVersionsProvider).publish(std::move(missing));
      done(nullptr, counts.applied > 0);
    });
  });
}

void LiveSyncController::markSynced(std::shared_ptr<Bound> bound, int generation, std::function<void()> done) {
  if (!current(generation)) return done();
  const QDateTime at = now();
  whenFinished(&context_, readQueueKey(bound->service->database()),
               [=, this](const QFuture<std::optional<QString>>& read) {
                 if (!current(generation)) return done();
                 std::optional<QString> key;
                 try {
                   key = read.result();
                 } catch (...) {
                 }
                 if (!key) {
                   pendingSince_.reset();
                 } else if (!pendingSince_) {
                   pendingSince_ = at;
                 }
                 updateStatus({.lastSyncedAt = at,
                               .needsAttention = stuckQueueKey_.has_value(),
                               .waitingForConnection = false});
                 done();
               });
}

void LiveSyncController::flush() {
  if (!bound_ || !container().read(autoPushEnabledProvider)) return;
  pushStep(bound_, std::nullopt, false, [](std::exception_ptr) {});
}

void LiveSyncController::publishFailure(const std::exception_ptr& error, bool final) {
  const QDateTime at = now();
  const bool offline = isOfflineFailure(error);
  // Changes that waited too long need the user whether or not the store
  // can be reached.
  const bool stale = pendingSince_ && pendingSince_->secsTo(at) > kStaleSeconds;
  updateStatus({.needsAttention = final || stuckQueueKey_.has_value() || stale, .waitingForConnection = offline});
}

void LiveSyncController::onFailure(const std::exception_ptr& error, const LiveSyncFailure& failure) {
  if (failure.phase == LiveSyncPhase::run) publishFailure(error, !failure.willRetry);
  if (failure.willRetry) {
    if (failure.attempt == 1 && !isOfflineFailure(error)) {
      if (std::shared_ptr<CrashReporter> reporter = container().read(crashReporterProvider)) {
        reporter->recordError(std::make_exception_ptr(LiveSyncFailureReport::of(error, failure.phase)), QString(),
                              {.context = kContext});
      }
    }
  } else if (failure.phase == LiveSyncPhase::run) {
    setState(LiveSyncStatus::parked);
  }
}

const ControllerProvider<LiveSyncController> liveSyncControllerProvider(
    QStringLiteral("liveSyncControllerProvider"), [] { return std::make_unique<LiveSyncController>(); });

}  // namespace pv
