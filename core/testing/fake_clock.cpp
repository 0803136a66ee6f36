#include "core/testing/fake_clock.h"

#include <QTimeZone>
#include <algorithm>

namespace pv {

struct FakeClock::Entry {
  std::int64_t dueMs = 0;
  std::uint64_t sequence = 0;
  bool pending = true;
  std::function<void()> onFire;
};

// Shares the entry with the clock, so it may outlive the clock.
class FakeClock::Handle final : public Timer {
 public:
  explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
  ~Handle() override { cancel(); }
  void cancel() override {
    entry_->pending = false;
    entry_->onFire = nullptr;
  }
  [[nodiscard]] bool isActive() const override { return entry_->pending; }

 private:
  std::shared_ptr<Entry> entry_;
};

FakeClock::FakeClock(const QDateTime& start) {
  const QDateTime origin =
      start.isValid() ? start : QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
  startMs_ = origin.toMSecsSinceEpoch();
  nowMs_ = startMs_;
}

FakeClock::~FakeClock() {
  // Pending callbacks may hold what holds their handles; let both go.
  for (const auto& entry : entries_) {
    entry->pending = false;
    entry->onFire = nullptr;
  }
}

QDateTime FakeClock::now() const { return QDateTime::fromMSecsSinceEpoch(nowMs_, utc_); }

std::unique_ptr<Timer> FakeClock::startTimer(std::chrono::milliseconds delay,
                                             std::function<void()> onFire) {
  auto entry = std::make_shared<Entry>();
  entry->dueMs = nowMs_ + std::max<std::int64_t>(delay.count(), 0);
  entry->sequence = nextSequence_++;
  entry->onFire = std::move(onFire);
  entries_.push_back(entry);
  return std::make_unique<Handle>(std::move(entry));
}

double FakeClock::nextUniform() {
  if (queued_.empty()) return uniform_;
  const double value = queued_.front();
  queued_.pop_front();
  return value;
}

void FakeClock::queueUniform(std::vector<double> values) {
  queued_.insert(queued_.end(), values.begin(), values.end());
}

void FakeClock::fireDueUpTo(std::int64_t limitMs) {
  for (;;) {
    std::erase_if(entries_, [](const auto& e) { return !e->pending; });
    auto earliest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a->dueMs != b->dueMs ? a->dueMs < b->dueMs : a->sequence < b->sequence;
    });
    if (earliest == entries_.end() || (*earliest)->dueMs > limitMs) return;
    std::shared_ptr<Entry> entry = *earliest;
    entries_.erase(earliest);
    nowMs_ = std::max(nowMs_, entry->dueMs);
    entry->pending = false;
    auto onFire = std::move(entry->onFire);
    entry->onFire = nullptr;
    if (onFire) onFire();
  }
}

void FakeClock::advance(std::chrono::milliseconds by) {
  const std::int64_t target = nowMs_ + std::max<std::int64_t>(by.count(), 0);
  fireDueUpTo(target);
  nowMs_ = target;
}

bool FakeClock::advanceToNextTimer() {
  const auto due = nextDue();
  if (!due) return false;
  advance(*due);
  return true;
}

int FakeClock::pendingTimers() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [](const auto& e) { return e->pending; }));
}

std::optional<std::chrono::milliseconds> FakeClock::nextDue() const {
  std::optional<std::int64_t> earliest;
  for (const auto& e : entries_) {
    if (e->pending && (!earliest || e->dueMs < *earliest)) earliest = e->dueMs;
  }
  if (!earliest) return std::nullopt;
  return std::chrono::milliseconds(std::max<std::int64_t>(*earliest - nowMs_, 0));
}

}  // namespace pv
