#include "core/clock.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <random>

namespace pv {
namespace {

// Shared by the handle and the QTimer's slot, so either may go first.
struct TimerState {
  std::atomic<bool> pending{true};
  std::function<void()> onFire;  // touched on the clock's thread only
  QPointer<QTimer> timer;        // likewise
  QThread* clockThread = nullptr;
};

class SystemTimer final : public Timer {
 public:
  explicit SystemTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
  ~SystemTimer() override { cancel(); }

  void cancel() override {
    if (!state_->pending.exchange(false)) return;
    // Off the clock's thread the QTimer still fires later, into nothing.
    if (QThread::currentThread() == state_->clockThread) {
      delete state_->timer.data();
      state_->onFire = nullptr;
    }
  }
  [[nodiscard]] bool isActive() const override { return state_->pending.load(); }

 private:
  std::shared_ptr<TimerState> state_;
};

void arm(QObject* anchor, const std::shared_ptr<TimerState>& state, std::chrono::milliseconds delay) {
  if (!state->pending.load()) {
    state->onFire = nullptr;
    return;
  }
  auto* timer = new QTimer(anchor);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, state] {
    timer->deleteLater();
    auto onFire = std::move(state->onFire);
    state->onFire = nullptr;
    if (state->pending.exchange(false) && onFire) onFire();
  });
  // A clock destroyed first takes its timers along: they will never fire.
  QObject::connect(timer, &QObject::destroyed, [state] {
    state->pending.store(false);
    state->onFire = nullptr;
  });
  state->timer = timer;
  timer->start(delay);
}

}  // namespace

struct SystemClock::Random {
  std::mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};

SystemClock::SystemClock() : anchor_(std::make_unique<QObject>()), random_(std::make_unique<Random>()) {}

SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::unique_ptr<Timer> SystemClock::startTimer(std::chrono::milliseconds delay,
                                               std::function<void()> onFire) {
  auto state = std::make_shared<TimerState>();
  state->onFire = std::move(onFire);
  state->clockThread = anchor_->thread();
  delay = std::max(delay, std::chrono::milliseconds(0));
  if (QThread::currentThread() == state->clockThread) {
    arm(anchor_.get(), state, delay);
  } else {
    // QTimers must start on the thread whose loop runs them.
    QObject* anchor = anchor_.get();
    QMetaObject::invokeMethod(anchor, [anchor, state, delay] { arm(anchor, state, delay); },
                              Qt::QueuedConnection);
  }
  return std::make_unique<SystemTimer>(std::move(state));
}

double SystemClock::nextUniform() {
  std::lock_guard lock(random_->mutex);
  // 53 random bits scaled into [0, 1): never 1.
  return static_cast<double>(random_->engine() >> 11) * 0x1.0p-53;
}

}  // namespace pv
