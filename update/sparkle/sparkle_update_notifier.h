// The update status over the host's updater: configures it once after
// start-up, asks for a check 10 s later, and turns every status the host
// gives into the whole update status. Its console lines go to the
// "pv.update.sparkle" category, silent in release builds; the host's
// message reaches nothing else. UI thread.
#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "update/sparkle/sparkle_bridge.h"
#include "update/status/update_engine_status.h"

namespace pv {

class Clock;
class Timer;

class SparkleUpdateEngineStatusNotifier final : public UpdateEngineStatusNotifier {
 public:
  SparkleUpdateEngineStatusNotifier();
  ~SparkleUpdateEngineStatusNotifier() override;

  UpdateEngineStatus build(Ref& ref) override;
  // Once per notifier, when this build takes part in automatic updates.
  void start() override;
  // Completes with none in every case; a failed call only logs.
  QFuture<std::optional<UpdateEngineResult>> runOneCycle() override;
  QFuture<void> restartToUpdate() override;

 private:
  void configureThenCheck();
  void checkAfterConfigure();
  void apply(const SparkleStatus& status);
  [[nodiscard]] UpdateEngineStatus copy(bool checking) const;
  [[nodiscard]] std::shared_ptr<SparkleBridge> bridge() const;

  bool started_ = false;
  SparkleBridge::Subscription subscription_;
  std::shared_ptr<Clock> clock_;
  // The 10 s wait; it goes with the notifier.
  std::unique_ptr<Timer> checkTimer_;
  // Replies land only while the notifier lives.
  std::unique_ptr<QObject> anchor_;
};

// Puts SparkleUpdateEngineStatusNotifier in place of the default notifier.
[[nodiscard]] Override sparkleUpdateEngineStatusOverride();

}  // namespace pv
