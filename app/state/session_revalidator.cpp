#include "app/state/session_revalidator.h"

#include <QFutureWatcher>
#include <QPromise>

#include <utility>

#include "core/clock.h"
#include "app/state/sign_in_services.h"

namespace pv {

SessionRevalidator::SessionRevalidator(std::function<std::shared_ptr<AuthService>()> authService,
                                       std::shared_ptr<Clock> clock, std::shared_ptr<AppLifecycle> lifecycle)
    : authService_(std::move(authService)), clock_(std::move(clock)), lifecycle_(std::move(lifecycle)) {}

SessionRevalidator::~SessionRevalidator() { stop(); }

QFuture<void> SessionRevalidator::check() {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  const std::shared_ptr<AuthService> auth = authService_();
  if (!auth || !auth->current().uid.has_value() || inFlight_) {
    done->finish();
    return finished;
  }
  const QDateTime now = clock_->now();
  if (lastAttempt_.has_value() && lastAttempt_->msecsTo(now) < std::chrono::milliseconds(kMinimumGap).count()) {
    done->finish();
    return finished;
  }
  // Recorded before the request: a failed refresh counts for the gap too.
  lastAttempt_ = now;
  inFlight_ = true;
  QFuture<std::optional<QString>> refresh;
  try {
    refresh = auth->forceFreshIdToken();
  } catch (...) {
    inFlight_ = false;
    done->finish();
    return finished;
  }
  auto* watcher = new QFutureWatcher<std::optional<QString>>();
  const std::weak_ptr<int> alive = alive_;
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, alive, watcher, done] {
    if (!alive.expired()) inFlight_ = false;  // the outcome itself goes nowhere
    done->finish();
    watcher->deleteLater();
  });
  watcher->setFuture(refresh);
  return finished;
}

void SessionRevalidator::start() {
  if (timer_) return;
  if (lifecycle_) {
    observer_ = lifecycle_->addObserver([this](AppLifecycleState state) {
      if (state == AppLifecycleState::resumed) (void)check();
    });
  }
  arm();
}

void SessionRevalidator::arm() {
  timer_ = clock_->startTimer(kInterval, [this] {
    arm();
    (void)check();
  });
}

void SessionRevalidator::stop() {
  timer_.reset();
  if (observer_.has_value() && lifecycle_) lifecycle_->removeObserver(*observer_);
  observer_.reset();
}

}  // namespace pv
