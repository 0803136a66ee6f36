// Two small label helpers that screens of several areas share.
#pragma once

#include <QString>

namespace pv {

class AppLocalizations;
enum class InvestmentTransactionType;

// The type's identifier ("buy", "shortTermCapitalGain"); `catalogue` is not
// consulted.
[[nodiscard]] QString investmentTransactionTypeLabelIn(const AppLocalizations& catalogue,
                                                       InvestmentTransactionType type);
[[nodiscard]] QString investmentTransactionTypeLabel(InvestmentTransactionType type);

// A camel-case key as a label: each capital A-Z becomes a space and its
// lower case, then the first character is upper-cased ("favoriteReports"
// gives "Favorite reports"). An empty key gives itself.
[[nodiscard]] QString importSummaryLabel(const QString& key);

}  // namespace pv
