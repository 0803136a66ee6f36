#include "core/live_sync_trigger.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/future_watch.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcLiveSync, "pv.core.liveSync")

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "a value that is not an exception";
  }
}

}  // namespace

QString toString(LiveSyncPhase phase) {
  return phase == LiveSyncPhase::listen ? QStringLiteral("LiveSyncPhase.listen")
                                        : QStringLiteral("LiveSyncPhase.run");
}

// Every callback holds only a weak reference and locks it while it runs, so
// the owner may destroy the trigger from inside onFailure.
class LiveSyncTrigger::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(Listen listen, Run run, IsUnretryable isUnretryable, OnFailure onFailure, Clock& clock,
       LiveSyncTiming timing)
      : listen_(std::move(listen)),
        run_(std::move(run)),
        isUnretryable_(std::move(isUnretryable)),
        onFailure_(std::move(onFailure)),
        clock_(clock),
        timing_(timing) {}

  ~Impl() {
    if (subscription_) subscription_->cancel();
  }

  void start() {
    if (started_) return;
    started_ = true;
    halted_ = false;
    runFailures_ = 0;
    listenFailures_ = 0;
    lastMarker_.reset();
    attach();
  }

  void stop() {
    started_ = false;
    detach();
    debounce_.reset();
    maxWait_.reset();
    runRetry_.reset();
    reattach_.reset();
    coolDown_.reset();
    coolingDown_ = false;
    firePending_ = false;
  }

 private:
  using Step = void (Impl::*)();

  std::unique_ptr<Timer> timer(std::chrono::milliseconds delay, Step step) {
    return clock_.startTimer(delay, [weak = weak_from_this(), step] {
      if (const auto self = weak.lock()) {
        self->retired_.clear();
        (self.get()->*step)();
      }
    });
  }

  static bool pending(const std::unique_ptr<Timer>& timer) { return timer && timer->isActive(); }

  // False when the callback threw; the caller then ends its handling.
  bool report(const std::exception_ptr& error, const LiveSyncFailure& failure) {
    if (!onFailure_) return true;
    try {
      onFailure_(error, failure);
      return true;
    } catch (...) {
      qCWarning(lcLiveSync) << "the failure callback threw:"
                            << describe(std::current_exception()).c_str();
      return false;
    }
  }

  void attach() {
    detach();
    const std::uint64_t token = ++generation_;
    const std::weak_ptr<Impl> weak = weak_from_this();
    auto current = [weak, token]() -> std::shared_ptr<Impl> {
      auto self = weak.lock();
      return self && self->generation_ == token ? self : nullptr;
    };
    MarkerHandlers handlers{
        [current](const QString& marker) {
          if (const auto self = current()) self->markerReceived(marker);
        },
        [current](std::exception_ptr error) {
          if (const auto self = current()) self->listenFailed(std::move(error));
        },
        [current] {
          if (const auto self = current()) self->listenEnded();
        },
    };
    std::unique_ptr<MarkerSubscription> subscription;
    try {
      subscription = listen_(std::move(handlers));
    } catch (...) {
      listenFailed(std::current_exception());
      return;
    }
    if (generation_ != token) {
      // The stream failed or ended before listen returned.
      if (subscription) subscription->cancel();
      retired_.push_back(std::move(subscription));
      return;
    }
    subscription_ = std::move(subscription);
  }

  void detach() {
    ++generation_;
    if (!subscription_) return;
    subscription_->cancel();
    // Not destroyed here: we may be inside one of its handlers.
    retired_.push_back(std::move(subscription_));
  }

  void markerReceived(const QString& marker) {
    if (!started_ || halted_) return;
    listenFailures_ = 0;
    // A re-attached listener repeats the current marker; that is no change.
    if (lastMarker_ == marker) return;
    lastMarker_ = marker;
    if (running_ || pending(runRetry_)) return;
    debounce_ = timer(timing_.debounce, &Impl::fire);
    if (!pending(maxWait_)) maxWait_ = timer(timing_.maxWait, &Impl::fire);
  }

  void listenFailed(std::exception_ptr error) {
    detach();
    ++listenFailures_;
    if (!report(error, {LiveSyncPhase::listen, listenFailures_, started_})) return;
    scheduleReattach(timing_.retry.delayFor(listenFailures_, clock_));
  }

  void listenEnded() {
    detach();
    ++listenFailures_;
    scheduleReattach(timing_.retry.delayFor(listenFailures_, clock_));
  }

  void scheduleReattach(std::chrono::milliseconds delay) {
    if (!started_) return;
    reattach_ = timer(delay, &Impl::reattachDue);
  }

  void reattachDue() {
    if (started_ && !halted_ && !running_) attach();
  }

  void fire() {
    debounce_.reset();
    maxWait_.reset();
    if (!started_ || halted_ || running_) return;
    if (coolingDown_) {
      firePending_ = true;
      return;
    }
    runOnce();
  }

  void coolDownEnded() {
    coolingDown_ = false;
    if (firePending_) {
      firePending_ = false;
      fire();
    }
  }

  void runOnce() {
    running_ = true;
    detach();
    coolingDown_ = true;
    coolDown_ = timer(timing_.coolDown, &Impl::coolDownEnded);
    QFuture<void> future;
    try {
      future = run_();
    } catch (...) {
      runFinished(std::current_exception());
      return;
    }
    // The watcher delivers on this thread whichever thread ends the run.
    watcher_ = std::make_unique<QFutureWatcher<void>>();
    QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, watcher_.get(),
                     [weak = weak_from_this()] {
                       if (const auto self = weak.lock()) self->runFutureFinished();
                     });
    watcher_->setFuture(future);
  }

  void runFutureFinished() {
    retired_.clear();
    // Inside the watcher's own signal: let the event loop delete it.
    QFutureWatcher<void>* watcher = watcher_.release();
    watcher->deleteLater();
    std::exception_ptr error;
    try {
      rethrowIfFailed(watcher->future());
      if (watcher->future().isCanceled()) {
        error = std::make_exception_ptr(Error("the synchronisation run was cancelled"));
      }
    } catch (...) {
      error = std::current_exception();
    }
    runFinished(error);
  }

  void runFinished(const std::exception_ptr& error) {
    if (error && started_) {
      try {
        runFailed(error);
      } catch (...) {
        running_ = false;
        qCWarning(lcLiveSync) << "handling a failed run threw:"
                              << describe(std::current_exception()).c_str();
        return;
      }
    }
    running_ = false;
    if (!error && started_) {
      runFailures_ = 0;
      attach();
    }
  }

  void runFailed(const std::exception_ptr& error) {
    ++runFailures_;
    const bool unretryable = isUnretryable_ && isUnretryable_(error);
    if (onFailure_) onFailure_(error, {LiveSyncPhase::run, runFailures_, !unretryable});
    if (unretryable) {
      halted_ = true;
      return;
    }
    runRetry_ = timer(timing_.retry.delayFor(runFailures_, clock_), &Impl::fire);
  }

  const Listen listen_;
  const Run run_;
  const IsUnretryable isUnretryable_;
  const OnFailure onFailure_;
  Clock& clock_;
  const LiveSyncTiming timing_;

  bool started_ = false;
  bool halted_ = false;  // by an unretryable run failure, until stop and start
  bool running_ = false;
  bool coolingDown_ = false;
  bool firePending_ = false;  // a fire arrived during the cool-down
  std::uint64_t generation_ = 0;
  int runFailures_ = 0;
  int listenFailures_ = 0;
  std::optional<QString> lastMarker_;

  std::unique_ptr<MarkerSubscription> subscription_;
  // Cancelled subscriptions, destroyed only where no handler of theirs can
  // be on the stack (timer callbacks, run completion, destruction).
  std::vector<std::unique_ptr<MarkerSubscription>> retired_;
  std::unique_ptr<QFutureWatcher<void>> watcher_;
  std::unique_ptr<Timer> debounce_;
  std::unique_ptr<Timer> maxWait_;
  std::unique_ptr<Timer> runRetry_;
  std::unique_ptr<Timer> reattach_;
  std::unique_ptr<Timer> coolDown_;
};

LiveSyncTrigger::LiveSyncTrigger(Listen listen, Run run, IsUnretryable isUnretryable,
                                 OnFailure onFailure, Clock& clock, LiveSyncTiming timing)
    : impl_(std::make_shared<Impl>(std::move(listen), std::move(run), std::move(isUnretryable),
                                   std::move(onFailure), clock, timing)) {}

LiveSyncTrigger::~LiveSyncTrigger() { impl_->stop(); }

void LiveSyncTrigger::start() { impl_->start(); }

void LiveSyncTrigger::stop() { impl_->stop(); }

}  // namespace pv
