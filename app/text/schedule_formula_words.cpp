#include "app/text/schedule_formula_words.h"

#include "app/text/app_localizations.h"

namespace pv {

QString CatalogueScheduleFormulaWords::unknownAccount(const QString& name) const {
  return catalogue_->scheduleFormulaReasonUnknownAccount(name);
}

QString CatalogueScheduleFormulaWords::ambiguousAccount(const QString& name) const {
  return catalogue_->scheduleFormulaReasonAmbiguousAccount(name);
}

QString CatalogueScheduleFormulaWords::otherCurrency(const QString& account) const {
  return catalogue_->scheduleFormulaReasonOtherCurrency(account);
}

QString CatalogueScheduleFormulaWords::badDate(const QString& text) const {
  return catalogue_->scheduleFormulaReasonBadDate(text);
}

QString scheduleFormulaReason(const AppLocalizations& catalogue, std::optional<AmountExpressionFault> fault,
                              const std::optional<QString>& detail) {
  return scheduleFormulaReason(CatalogueScheduleFormulaWords(catalogue), fault, detail);
}

}  // namespace pv
