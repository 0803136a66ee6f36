#include "core/run_together.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <vector>

namespace pv {
namespace {

// Shared by the caller and the task, so that neither outlives it while the
// other still signals or waits.
struct Outcome {
  std::exception_ptr error;
  QSemaphore ended;
};

class Part final : public QRunnable {
 public:
  Part(const std::function<void()>& work, std::shared_ptr<Outcome> outcome)
      : work_(work), outcome_(std::move(outcome)) {
    setAutoDelete(false);
  }

  // The caller may free the part as soon as it is told: past the release
  // only the local hold on the outcome is touched.
  void run() override {
    const std::shared_ptr<Outcome> outcome = outcome_;
    try {
      work_();
    } catch (...) {
      outcome->error = std::current_exception();
    }
    outcome->ended.release();
  }

 private:
  const std::function<void()>& work_;  // the caller's, alive until every part has ended
  std::shared_ptr<Outcome> outcome_;
};

}  // namespace

void runTogether(std::span<const std::function<void()>> parts, QThreadPool* pool) {
  if (parts.empty()) return;
  if (pool == nullptr) pool = QThreadPool::globalInstance();
  std::vector<std::shared_ptr<Outcome>> outcomes;
  std::vector<std::unique_ptr<Part>> queued;
  outcomes.reserve(parts.size());
  queued.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) outcomes.push_back(std::make_shared<Outcome>());
  for (std::size_t i = 1; i < parts.size(); ++i) {
    queued.push_back(std::make_unique<Part>(parts[i], outcomes[i]));
    pool->start(queued.back().get());
  }
  Part(parts.front(), outcomes.front()).run();
  for (const std::unique_ptr<Part>& part : queued) {
    // Taken back before a pool thread started it: run here.
    if (pool->tryTake(part.get())) part->run();
  }
  for (const std::shared_ptr<Outcome>& outcome : outcomes) outcome->ended.acquire();
  for (const std::shared_ptr<Outcome>& outcome : outcomes) {
    if (outcome->error) std::rethrow_exception(outcome->error);
  }
}

}  // namespace pv
