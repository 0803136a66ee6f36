// The message catalogue's words for schedule formulas that cannot be worked
// out, for the doctor, the shell's notices and the schedule actions.
#pragma once

#include <QString>

#include <optional>

#include "core/amount_expression.h"
#include "database/access/schedules/schedule_labels.h"

namespace pv {

class AppLocalizations;

// The catalogue's scheduleFormulaReason entries; holds the catalogue by
// reference, which must outlive it.
class CatalogueScheduleFormulaWords final : public ScheduleFormulaWords {
 public:
  explicit CatalogueScheduleFormulaWords(const AppLocalizations& catalogue) : catalogue_(&catalogue) {}
  [[nodiscard]] QString unknownAccount(const QString& name) const override;
  [[nodiscard]] QString ambiguousAccount(const QString& name) const override;
  [[nodiscard]] QString otherCurrency(const QString& account) const override;
  [[nodiscard]] QString badDate(const QString& text) const override;

 private:
  const AppLocalizations* catalogue_;
};

// scheduleFormulaReason in the catalogue's words.
[[nodiscard]] QString scheduleFormulaReason(const AppLocalizations& catalogue,
                                            std::optional<AmountExpressionFault> fault,
                                            const std::optional<QString>& detail);

}  // namespace pv
