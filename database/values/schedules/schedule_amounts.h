// What a schedule comes to on a day, as
// database/access/schedules/schedule_amounts.h works it out.
#pragma once

#include <QString>

#include <optional>

#include "core/amount_expression.h"
#include "core/decimal.h"

namespace pv {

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

}  // namespace pv
