// The home dashboard's card titles in English.
#include "app/text/app_localizations_en.h"

namespace pv {

QString AppLocalizationsEn::homeCardSummary() const {
  return QStringLiteral("Summary");
}

QString AppLocalizationsEn::homeCardAccounts() const {
  return QStringLiteral("Accounts");
}

QString AppLocalizationsEn::homeCardCashFlow() const {
  return QStringLiteral("Cash flow — last 12 months");
}

QString AppLocalizationsEn::homeCardRecent() const {
  return QStringLiteral("Recent transactions");
}

QString AppLocalizationsEn::homeCardNetWorthTrend() const {
  return QStringLiteral("Net worth — last 12 months");
}

QString AppLocalizationsEn::homeCardGoals() const {
  return QStringLiteral("Goals");
}

QString AppLocalizationsEn::homeCardBudgetGoals() const {
  return QStringLiteral("Budget goals");
}

QString AppLocalizationsEn::homeCardForecast() const {
  return QStringLiteral("Projected cash flow — next 3 months");
}

QString AppLocalizationsEn::homeCardUpcoming() const {
  return QStringLiteral("Upcoming bills");
}

}  // namespace pv
