// What a schedule comes to on a day: its stored amounts, or for a schedule
// whose amount is a formula, what a schedule amount source works out (a
// ScheduleWorkedOut, database/values/schedules/schedule_amounts.h); and the
// predicates on a schedule row that posting and the checks share.
#pragma once

#include <QDate>
#include <QFuture>

#include "database/values/schedules/schedule_amounts.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ScheduledTransaction;

// Works out the formulas of schedules over a snapshot of the ledger.
class ScheduleAmountSource {
 public:
  virtual ~ScheduleAmountSource();
  [[nodiscard]] virtual ScheduleWorkedOut workedOut(const ScheduledTransaction& schedule, QDate day) = 0;
};

// A non-empty amount_expression or transfer_amount_expression (no trimming).
[[nodiscard]] bool scheduleHasFormula(const ScheduledTransaction& schedule);

// A formula through `source` (without one: notCalculable); any other
// schedule its stored amount and transfer amount, whatever the day.
[[nodiscard]] ScheduleWorkedOut scheduleAmountOn(const ScheduledTransaction& schedule, QDate day,
                                                 ScheduleAmountSource* source);

// False for a formula schedule; otherwise whether the stored amount is zero.
[[nodiscard]] bool scheduleHasNoAmount(const ScheduledTransaction& schedule);

// Whether posting the schedule would book nothing: never for a formula; when
// it has no amount; and for a transfer whose stored transfer amount is zero
// between accounts of different currencies (within one currency the amount
// books on both sides). The future finishes on the database worker.
[[nodiscard]] bool scheduleBooksNothing(AppDatabase& db, TransactionContext& tx, const ScheduledTransaction& schedule);
[[nodiscard]] QFuture<bool> scheduleBooksNothing(AppDatabase& db, const ScheduledTransaction& schedule);

}  // namespace pv
