#include "database/dates_correction_result.h"

#include <utility>

namespace pv {

std::optional<DatesCorrectionResult> DatesCorrectionState::lastResult() const {
  const std::lock_guard lock(mutex_);
  return last_;
}

std::optional<QString> DatesCorrectionState::lastFailure() const {
  const std::lock_guard lock(mutex_);
  return lastFailure_;
}

void DatesCorrectionState::record(DatesCorrectionResult result, std::optional<QString> failure) {
  const std::lock_guard lock(mutex_);
  last_ = result;
  lastFailure_ = std::move(failure);
}

void DatesCorrectionState::setBackupAction(DatesBackupAction action) {
  const std::lock_guard lock(mutex_);
  backup_ = std::move(action);
}

DatesBackupAction DatesCorrectionState::backupAction() const {
  const std::lock_guard lock(mutex_);
  return backup_;
}

QFuture<DatesCorrectionResult> DatesCorrectionState::share(
    const std::function<QFuture<DatesCorrectionResult>()>& start) {
  const std::lock_guard lock(runMutex_);
  // A run whose result is out counts as none: the next call runs again.
  if (!run_.has_value() || run_->isFinished() || run_->isResultReadyAt(0)) run_ = start();
  return *run_;
}

}  // namespace pv
