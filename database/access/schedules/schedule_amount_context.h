// The schedule amount source over an amount function source: works out each
// (schedule, day) once, and stops a schedule's formula that comes back to
// itself on the same day with notCalculable instead of recursing.
#pragma once

#include <QDate>

#include <map>
#include <set>
#include <utility>

#include "database/access/schedules/schedule_amounts.h"

namespace pv {

class AmountFunctionSource;

class ScheduleAmountContext final : public ScheduleAmountSource {
 public:
  // `source` owns the context and outlives it.
  explicit ScheduleAmountContext(AmountFunctionSource& source);

  // Never throws a fault of its own; an unexpected error of the evaluation
  // passes through with nothing memoised.
  [[nodiscard]] ScheduleWorkedOut workedOut(const ScheduledTransaction& schedule, QDate day) override;

 private:
  using Key = std::pair<qint64, QDate>;
  [[nodiscard]] ScheduleWorkedOut compute(const ScheduledTransaction& schedule, QDate day);

  AmountFunctionSource* source_;
  std::map<Key, ScheduleWorkedOut> memo_;
  std::set<Key> inFlight_;
};

}  // namespace pv
