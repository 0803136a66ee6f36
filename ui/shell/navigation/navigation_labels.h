// Small label helpers that screens of several areas share; the import
// summary's lies below the screens, for the import screens too.
#pragma once

#include <QString>

#include "app/navigation/import_summary_label.h"

namespace pv {

class AppLocalizations;
enum class InvestmentTransactionType;

// The type's identifier ("buy", "shortTermCapitalGain"); `catalogue` is not
// consulted.
[[nodiscard]] QString investmentTransactionTypeLabelIn(const AppLocalizations& catalogue,
                                                       InvestmentTransactionType type);
[[nodiscard]] QString investmentTransactionTypeLabel(InvestmentTransactionType type);

}  // namespace pv
