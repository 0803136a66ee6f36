#include "ui/shell/navigation/navigation_labels.h"

#include "core/enums.h"
#include "app/text/app_localizations_en.h"

namespace pv {

QString investmentTransactionTypeLabelIn(const AppLocalizations&, InvestmentTransactionType type) {
  using T = InvestmentTransactionType;
  switch (type) {
    case T::buy: return QStringLiteral("buy");
    case T::sell: return QStringLiteral("sell");
    case T::dividend: return QStringLiteral("dividend");
    case T::reinvest: return QStringLiteral("reinvest");
    case T::add: return QStringLiteral("add");
    case T::remove: return QStringLiteral("remove");
    case T::shortTermCapitalGain: return QStringLiteral("shortTermCapitalGain");
    case T::longTermCapitalGain: return QStringLiteral("longTermCapitalGain");
    case T::reinvestShortTermCapitalGain: return QStringLiteral("reinvestShortTermCapitalGain");
    case T::reinvestLongTermCapitalGain: return QStringLiteral("reinvestLongTermCapitalGain");
  }
  return {};
}

QString investmentTransactionTypeLabel(InvestmentTransactionType type) {
  return investmentTransactionTypeLabelIn(AppLocalizationsEn(), type);
}

}  // namespace pv
