#include "core/free_memory.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pv {
namespace {

void trimHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// One thread waiting for the next trim due; stopped and joined at exit.
class Trimmer {
 public:
  Trimmer() : thread_([this] { run(); }) {}
  Trimmer(const Trimmer&) = delete;
  Trimmer& operator=(const Trimmer&) = delete;
  ~Trimmer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void request(std::chrono::milliseconds after) {
    {
      const std::lock_guard lock(mutex_);
      if (due_.has_value()) return;
      due_ = std::chrono::steady_clock::now() + after;
    }
    changed_.notify_all();
  }

  [[nodiscard]] int trims() const noexcept { return trims_.load(std::memory_order_acquire); }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return stopping_ || due_.has_value(); });
      if (stopping_) return;
      if (changed_.wait_until(lock, *due_, [this] { return stopping_; })) return;
      due_.reset();
      lock.unlock();
      trimHeap();
      trims_.fetch_add(1, std::memory_order_acq_rel);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;  // with mutex_
  std::optional<std::chrono::steady_clock::time_point> due_;
  bool stopping_ = false;
  std::atomic<int> trims_{0};
  std::thread thread_;  // last: it reads the members above
};

Trimmer& trimmer() {
  static Trimmer one;
  return one;
}

}  // namespace

void returnFreeMemorySoon(std::chrono::milliseconds after) { trimmer().request(after); }

int freeMemoryTrims() noexcept { return trimmer().trims(); }

}  // namespace pv
