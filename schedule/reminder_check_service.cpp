#include "schedule/reminder_check_service.h"

#include <QDateTime>

#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/reminder_check.h"

namespace pv {

ReminderCheckService::ReminderCheckService(ReminderCheckSetup setup) : setup_(std::move(setup)) {}

ReminderCheckService::~ReminderCheckService() { dispose(); }

void ReminderCheckService::start() {
  if (timer_ || disposed_) return;
  arm();
}

void ReminderCheckService::arm() {
  timer_ = setup_.clock->startTimer(kInterval, [this] {
    arm();
    requestCheck();
  });
}

void ReminderCheckService::dispose() {
  disposed_ = true;
  timer_.reset();
}

void ReminderCheckService::schedulesChanged(AsyncValue<std::vector<ScheduledTransaction>> schedules) {
  schedules_ = std::move(schedules);
  requestCheck();
}

void ReminderCheckService::requestCheck() {
  if (disposed_ || setup_.sessionClosed || !setup_.notifier) return;
  if (running_) {
    wanted_ = true;
    return;
  }
  const std::vector<ScheduledTransaction>* schedules = schedules_.dataOrNull();
  if (schedules == nullptr) return;  // loading or failed: the next value asks again
  running_ = true;
  QFuture<std::vector<ScheduledTransaction>> check;
  try {
    check = runReminderCheck(format_, setup_.space, setup_.notifier, setup_.preferences,
                             setup_.clock->now().toLocalTime(), *schedules);
  } catch (...) {
    check = QtFuture::makeExceptionalFuture<std::vector<ScheduledTransaction>>(std::current_exception());
  }
  const std::weak_ptr<int> alive = alive_;
  whenFinished(check, [this, alive](const QFuture<std::vector<ScheduledTransaction>>& ended) {
    if (alive.expired()) return;
    const std::exception_ptr error = failureOf(ended);
    finished();
    // A disposed service's container may be gone: its failure goes nowhere.
    if (error && setup_.failed && !disposed_) setup_.failed(error);
  });
}

void ReminderCheckService::finished() {
  running_ = false;
  if (wanted_ && !disposed_) {
    wanted_ = false;
    requestCheck();
  }
}

}  // namespace pv
