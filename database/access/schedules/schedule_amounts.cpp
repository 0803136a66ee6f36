#include "database/access/schedules/schedule_amounts.h"

#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

ScheduleAmountSource::~ScheduleAmountSource() = default;

bool scheduleHasFormula(const ScheduledTransaction& schedule) {
  const auto present = [](const std::optional<QString>& text) { return text.has_value() && !text->isEmpty(); };
  return present(schedule.amountExpression) || present(schedule.transferAmountExpression);
}

ScheduleWorkedOut scheduleAmountOn(const ScheduledTransaction& schedule, QDate day, ScheduleAmountSource* source) {
  if (scheduleHasFormula(schedule)) {
    if (source == nullptr) return ScheduleWorkedOut::notCalculable();
    return source->workedOut(schedule, day);
  }
  return {.amount = schedule.amount, .transferAmount = schedule.transferAmount};
}

bool scheduleHasNoAmount(const ScheduledTransaction& schedule) {
  return !scheduleHasFormula(schedule) && schedule.amount.isZero();
}

bool scheduleBooksNothing(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule) {
  if (scheduleHasFormula(schedule)) return false;
  if (scheduleHasNoAmount(schedule)) return true;
  if (schedule.transferAccountId && schedule.transferAmount && schedule.transferAmount->isZero()) {
    return !accountsShareCurrency(db, tx, schedule.accountId, *schedule.transferAccountId);
  }
  return false;
}

QFuture<bool> scheduleBooksNothing(AppDatabase& db, const ScheduledTransaction& schedule) {
  return db.transaction<bool>(
      [&db, schedule](TransactionContext& tx) { return scheduleBooksNothing(db, tx, schedule); });
}

}  // namespace pv
