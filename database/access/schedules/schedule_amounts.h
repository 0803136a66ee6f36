// What a schedule comes to on a day: its stored amounts, or for a schedule
// whose amount is a formula, what a schedule amount source works out; and
// the predicates on a schedule row that posting and the checks share.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

#include "core/amount_expression.h"
#include "core/decimal.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ScheduledTransaction;

struct ScheduleWorkedOut {
  std::optional<Decimal> amount{};          // none: not worked out
  std::optional<Decimal> transferAmount{};  // what arrives; none: the amount
  bool fromFormula = false;                 // from a schedule amount source, not the stored amounts
  std::optional<AmountExpressionFault> fault{};
  std::optional<QString> faultDetail{};  // the account name or date text of the fault

  // From a formula, notCalculable, no amounts and no detail.
  [[nodiscard]] static ScheduleWorkedOut notCalculable();
  // An amount that equals zero (0, 0.00 and -0 alike); false without one.
  [[nodiscard]] bool comesToZero() const noexcept { return amount.has_value() && amount->isZero(); }

  friend bool operator==(const ScheduleWorkedOut&, const ScheduleWorkedOut&) = default;
};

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
