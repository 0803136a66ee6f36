#include "database/access/schedules/schedule_amounts.h"

#include "database/tables/scheduled_transactions_table.h"

namespace pv {

ScheduleAmountSource::~ScheduleAmountSource() = default;

bool scheduleHasFormula(const ScheduledTransaction& schedule) {
  const auto present = [](const std::optional<QString>& text) { return text.has_value() && !text->isEmpty(); };
  return present(schedule.amountExpression) || present(schedule.transferAmountExpression);
}

ScheduleWorkedOut scheduleAmountOn(const ScheduledTransaction& schedule, QDate day, ScheduleAmountSource* source) {
  if (scheduleHasFormula(schedule)) {
    if (source == nullptr) return {.formula = true, .fault = AmountExpressionFault::notCalculable};
    return source->workedOut(schedule, day);
  }
  return {.amount = schedule.amount, .transferAmount = schedule.transferAmount};
}

}  // namespace pv
