// The English catalogue's fixed texts, the choice of a catalogue for a
// locale and the localisation scope of an object tree.
#include "app/text/app_localizations_en.h"

#include <QLocale>
#include <QObject>
#include <QVariant>
#include <stdexcept>

namespace pv {
namespace {

constexpr const char* kScopeProperty = "pvLocalizationScope";

// The language code as the platform reports it, deprecated codes replaced.
QString languageCodeOf(const QLocale& locale) { return QLocale::languageToCode(locale.language()); }

}  // namespace

QString AppLocalizationsEn::dashIncomeThisMonth() const { return QStringLiteral("Income this month"); }
QString AppLocalizationsEn::dashMixedCurrencies() const { return QStringLiteral("Mixed currencies"); }
QString AppLocalizationsEn::dashMixedCurrenciesConverted() const {
  return QStringLiteral("Mixed currencies, converted");
}
QString AppLocalizationsEn::dashNetThisMonth() const { return QStringLiteral("Net this month"); }
QString AppLocalizationsEn::dashNetWorth() const { return QStringLiteral("Net worth"); }
QString AppLocalizationsEn::dashSpendingThisMonth() const { return QStringLiteral("Spending this month"); }
QString AppLocalizationsEn::payeesTidyBack() const { return QStringLiteral("Back to the preview"); }
QString AppLocalizationsEn::payeesTidyNothing() const {
  return QStringLiteral("Nothing to tidy: your payee names are already clean.");
}
QString AppLocalizationsEn::payeesTidySuggestionsHelp() const {
  return QStringLiteral(
      "These payees start with the same words. Tick the ones that are really the same payee. Nothing merges without a tick.");
}
QString AppLocalizationsEn::payeesTidySuggestionsTitle() const { return QStringLiteral("Suggested merges"); }
QString AppLocalizationsEn::payeesTidyTickAll() const { return QStringLiteral("Tick all"); }
QString AppLocalizationsEn::payeesTidyUntickAll() const { return QStringLiteral("Untick all"); }
QString AppLocalizationsEn::portfolioAllocationSemanticsByAccount() const {
  return QStringLiteral("Allocation byAccount");
}
QString AppLocalizationsEn::portfolioAllocationSemanticsByInvestment() const {
  return QStringLiteral("Allocation byInvestment");
}
QString AppLocalizationsEn::portfolioAllocationSemanticsByType() const { return QStringLiteral("Allocation byType"); }
QString AppLocalizationsEn::portfolioAllocationTooFew() const {
  return QStringLiteral("Not enough variety yet to chart this breakdown.");
}
QString AppLocalizationsEn::portfolioConvertedToBase() const { return QStringLiteral("Converted to base currency"); }
QString AppLocalizationsEn::portfolioHideSoldOut() const { return QStringLiteral("Hide sold-out"); }
QString AppLocalizationsEn::portfolioHoldingsHeading() const { return QStringLiteral("Holdings"); }
QString AppLocalizationsEn::portfolioWatchlistHeading() const { return QStringLiteral("Watchlist"); }
QString AppLocalizationsEn::registerSplitLineAdd() const { return QStringLiteral("Add split line"); }
QString AppLocalizationsEn::reportsFavoriteOrganizeLink() const { return QStringLiteral("Organize..."); }
QString AppLocalizationsEn::reportsFavoritesHeading() const { return QStringLiteral("Favorite reports"); }

bool isSupportedAppLocale(const QLocale& locale) { return languageCodeOf(locale) == u"en"; }

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const QLocale& locale) {
  if (languageCodeOf(locale) == u"en") return std::make_shared<const AppLocalizationsEn>();
  throw std::logic_error("no message catalogue for the locale " + locale.name().toStdString() +
                         "; check isSupportedAppLocale first");
}

std::shared_ptr<const AppLocalizations> appLocalizationsFor(const QLocale& locale) {
  return lookupAppLocalizations(isSupportedAppLocale(locale) ? locale : QLocale(QLocale::English));
}

void setLocalizationScope(QObject& scope, std::shared_ptr<const AppLocalizations> catalogue) {
  scope.setProperty(kScopeProperty, QVariant::fromValue(std::move(catalogue)));
}

std::shared_ptr<const AppLocalizations> l10nOf(const QObject* context) {
  for (const QObject* at = context; at != nullptr; at = at->parent()) {
    const QVariant held = at->property(kScopeProperty);
    if (held.isValid()) {
      if (auto catalogue = held.value<std::shared_ptr<const AppLocalizations>>()) return catalogue;
    }
  }
  static const std::shared_ptr<const AppLocalizations> fallback = std::make_shared<const AppLocalizationsEn>();
  return fallback;
}

}  // namespace pv
