// How messages name a schedule and explain a formula that cannot be worked
// out. Pure; any thread.
#pragma once

#include <QString>

#include <optional>

#include "core/amount_expression.h"

namespace pv {

struct ScheduledTransaction;

// The catalogue's words for the faults that have their own reason; each is
// given the account name or date text the fault is about.
class ScheduleFormulaWords {
 public:
  virtual ~ScheduleFormulaWords();
  [[nodiscard]] virtual QString unknownAccount(const QString& name) const = 0;
  [[nodiscard]] virtual QString ambiguousAccount(const QString& name) const = 0;
  [[nodiscard]] virtual QString otherCurrency(const QString& account) const = 0;
  [[nodiscard]] virtual QString badDate(const QString& text) const = 0;
};

// The trimmed payee name when it is not blank; else the trimmed comment
// when it is not blank; else the account name, or "" without one.
[[nodiscard]] QString scheduleLabel(const ScheduledTransaction& schedule,
                                    const std::optional<QString>& accountName = std::nullopt,
                                    const std::optional<QString>& payeeName = std::nullopt);

// The reason placed inside the formula messages. Faults without words of
// their own, and none, give "something it needs is missing or wrong"; a
// missing detail counts as "". Never fails.
[[nodiscard]] QString scheduleFormulaReason(const ScheduleFormulaWords& words,
                                            std::optional<AmountExpressionFault> fault,
                                            const std::optional<QString>& detail);

}  // namespace pv
