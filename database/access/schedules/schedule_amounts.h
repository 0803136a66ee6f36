// What a schedule comes to on a day: its stored amounts, or for a schedule
// whose amount is a formula, what a schedule amount source works out.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "core/amount_expression.h"
#include "core/decimal.h"

namespace pv {

struct ScheduledTransaction;

struct ScheduleWorkedOut {
  std::optional<Decimal> amount{};
  std::optional<Decimal> transferAmount{};
  bool formula = false;  // from a schedule amount source, not the stored amounts
  std::optional<AmountExpressionFault> fault{};
  std::optional<QString> faultDetail{};

  friend bool operator==(const ScheduleWorkedOut&, const ScheduleWorkedOut&) = default;
};

// Works out the formulas of schedules over a snapshot of the ledger.
class ScheduleAmountSource {
 public:
  virtual ~ScheduleAmountSource();
  [[nodiscard]] virtual ScheduleWorkedOut workedOut(const ScheduledTransaction& schedule, QDate day) = 0;
};

// A non-empty amount_expression or transfer_amount_expression.
[[nodiscard]] bool scheduleHasFormula(const ScheduledTransaction& schedule);

// A formula through `source` (without one: failed, notCalculable); any other
// schedule its stored amount and transfer amount.
[[nodiscard]] ScheduleWorkedOut scheduleAmountOn(const ScheduledTransaction& schedule, QDate day,
                                                 ScheduleAmountSource* source);

}  // namespace pv
