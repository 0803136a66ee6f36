#include "update/engine/update_engine_cycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QPromise>
#include <QStandardPaths>

#include <exception>

#include "app/preferences/atomic_write.h"
#include "app/state/process_state.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "update/engine/update_log.h"
#include "update/engine/update_state.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

using Result = std::optional<UpdateEngineResult>;

std::chrono::milliseconds wholeMilliseconds(std::chrono::microseconds delay) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(delay);
}

}  // namespace

qint64 updateSequenceOf(const QString& text) {
  bool ok = false;
  const qint64 sequence = text.trimmed().toLongLong(&ok);
  return ok ? sequence : 0;
}

const ComputedProvider<QString> updateSupportDirectoryProvider(QStringLiteral("updateSupportDirectoryProvider"),
                                                               [](Ref&) {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
});

const ComputedProvider<QFuture<std::shared_ptr<const UpdateEngineContext>>> updateEngineContextProvider(
    QStringLiteral("updateEngineContextProvider"), [](Ref& ref) {
      using Context = std::shared_ptr<const UpdateEngineContext>;
      try {
        const QString support = ref.read(updateSupportDirectoryProvider);
        if (support.isEmpty()) throw Error("no application-support directory");
        auto context = std::make_shared<UpdateEngineContext>();
        context->supportDirectory = support;
        context->installState = FileUpdateStateStore::load(support);
        context->checkState = FileUpdateCheckStateStore::load(support, ref.read(processStateProvider)->files);
        context->runningVersion = QCoreApplication::applicationVersion();
        context->sequenceFloor = SequenceFloor{context->installState, updateSequenceOf(QStringLiteral(PV_UPDATE_SEQUENCE))};
        const QDir updates(QDir(support).filePath(QStringLiteral("updates")));
        context->stagingDirectory = updates.filePath(QStringLiteral("staging"));
        context->readyDirectory = updates.filePath(QStringLiteral("ready"));
        return QtFuture::makeReadyFuture(Context(std::move(context)));
      } catch (...) {
        return QtFuture::makeExceptionalFuture<Context>(std::current_exception());
      }
    });

const ComputedProvider<std::function<bool(const QString&)>> stagedUpdateReadyCheckProvider(
    QStringLiteral("stagedUpdateReadyCheckProvider"),
    [](Ref&) -> std::function<bool(const QString&)> { return readyTreeCanLaunch; });

ManifestUpdateEngineStatusNotifier::ManifestUpdateEngineStatusNotifier() : anchor_(std::make_unique<QObject>()) {}

ManifestUpdateEngineStatusNotifier::~ManifestUpdateEngineStatusNotifier() = default;

UpdateEngineStatus ManifestUpdateEngineStatusNotifier::build(Ref& ref) {
  clock_ = ref.read(updateClockProvider);
  ref.onDispose([this] { timer_.reset(); });
  return {};
}

void ManifestUpdateEngineStatusNotifier::start() {
  if (!container().read(autoUpdateEnabledProvider) || started_) return;
  started_ = true;
  (void)hydrateLastChecked();
  timer_ = clock_->startTimer(kFirstCycleDelay, [this] { runCycleThenScheduleNext(); });
}

QFuture<void> ManifestUpdateEngineStatusNotifier::hydrateLastChecked() {
  if (!container().read(autoUpdateEnabledProvider)) return QtFuture::makeReadyFuture();
  return continueOn(anchor_.get(), container().read(updateEngineContextProvider),
                    [this](const QFuture<std::shared_ptr<const UpdateEngineContext>>& context) {
                      try {
                        const std::optional<QDateTime> stored = context.result()->checkState->state().lastCheckedAt;
                        if (stored && !state().lastCheckedAt) setState(state().copyWith({.lastCheckedAt = stored}));
                      } catch (...) {
                        updateLog(QStringLiteral("could not read the last-checked time"), std::current_exception());
                      }
                    });
}

void ManifestUpdateEngineStatusNotifier::runCycleThenScheduleNext() {
  whenFinished(anchor_.get(), runOneCycle(), [this](const QFuture<Result>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      updateLog(QStringLiteral("the scheduled update cycle threw"), failure);
    }
    timer_ = clock_->startTimer(wholeMilliseconds(nextCheckDelay(clock_->nextUniform())),
                                [this] { runCycleThenScheduleNext(); });
  });
}

QFuture<Result> ManifestUpdateEngineStatusNotifier::runOneCycle() {
  if (!container().read(autoUpdateEnabledProvider)) return QtFuture::makeReadyFuture(Result());
  if (inFlight_) return *inFlight_;
  inFlight_ = runExclusive();
  return *inFlight_;
}

QFuture<Result> ManifestUpdateEngineStatusNotifier::runExclusive() {
  setState(state().copyWith({.checking = true, .phase = std::optional(UpdateCyclePhase::checking)}));
  const UpdateCycleGate::Begun gate = UpdateCycleGate::instance().begin();
  return continueOn(anchor_.get(), runOneCycleInner(), [this, gate](const QFuture<Result>& ended) -> Result {
    gate.release();
    inFlight_.reset();
    const QDateTime now = clock_->now();
    setState(state().copyWith({.lastCheckedAt = std::optional(now), .checking = false, .clearPhase = true}));
    persistLastChecked(now);
    if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
    return ended.result();
  });
}

QFuture<Result> ManifestUpdateEngineStatusNotifier::runOneCycleInner() {
  return continueOn(
      anchor_.get(), container().read(updateEngineContextProvider),
      [this](const QFuture<std::shared_ptr<const UpdateEngineContext>>& built) -> QFuture<Result> {
        std::shared_ptr<const UpdateEngineContext> context;
        try {
          context = built.result();
        } catch (...) {
          updateLog(QStringLiteral("the updater could not start a cycle (setup failed)"), std::current_exception());
          return QtFuture::makeReadyFuture(state().lastResult);
        }
        return continueOn(anchor_.get(), probeAvailableDiskSpaceBytes(context->supportDirectory),
                          [this](const QFuture<qint64>&) -> Result {
                            // The staged record's file and the ready check are
                            // what a cycle past the platform key would use.
                            (void)container().read(stagedUpdateReadyCheckProvider);
                            try {
                              const UpdateFeedSelection selection =
                                  UpdateFeedSelection::select(container().read(updateBuildSettingsProvider));
                              (void)updateManifestUrl(selection);
                              (void)updateSignatureUrl(selection);
                              (void)currentUpdatePlatformKey();
                            } catch (...) {
                              updateLog(QStringLiteral("an update cycle threw"), std::current_exception());
                            }
                            return state().lastResult;
                          });
      });
}

void ManifestUpdateEngineStatusNotifier::persistLastChecked(const QDateTime& time) {
  const QFuture<void> saved =
      continueOn(anchor_.get(), container().read(updateEngineContextProvider),
                 [time](const QFuture<std::shared_ptr<const UpdateEngineContext>>& context) {
                   const std::shared_ptr<FileUpdateCheckStateStore> store = context.result()->checkState;
                   store->setLastCheckedAt(time);
                   return store->pendingWrite();
                 });
  whenFinished(anchor_.get(), saved, [](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      updateLog(QStringLiteral("could not save the last-checked time"), failure);
    }
  });
}

QFuture<void> ManifestUpdateEngineStatusNotifier::restartToUpdate() {
  // The host quits after its last window closes; below the screens the
  // application's quit stands for closing the main window.
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  return QtFuture::makeReadyFuture();
}

}  // namespace pv
