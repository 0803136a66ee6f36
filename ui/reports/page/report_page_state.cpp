#include "ui/reports/page/report_page_state.h"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/state/app_state.h"
#include "app/state/currency_values.h"
#include "app/state/home_clock.h"
#include "app/state/investment_state.h"
#include "app/state/ledger_streams.h"
#include "app/state/money_styles_state.h"
#include "app/state/report_state.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/budget_engine.h"
#include "core/clock.h"
#include "core/resilience.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "reports/budget/budget_report.h"
#include "reports/builder/build_report.h"
#include "reports/builder/report_style.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/performance/performance_report.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/preferences/theme_preference.h"

namespace pv {

namespace {

using Outcome = ReportPageOutcome;

// The waiting rule: the first value that is loading or failed decides.
template <class T>
bool blocks(const AsyncValue<T>& value, Outcome& out) {
  if (value.isLoading()) {
    out.status = Outcome::Status::waiting;
    return true;
  }
  if (const AsyncError* error = value.errorOrNull()) {
    out.status = Outcome::Status::failed;
    out.error = errorText(error->error);
    return true;
  }
  return false;
}

template <class Row>
NameTable namesOf(const std::vector<Row>& rows) {
  NameTable names;
  for (const Row& row : rows) names.emplace(row.id, row.name);
  return names;
}

template <class Row>
std::set<qint64> idsOf(const std::vector<Row>& rows) {
  std::set<qint64> ids;
  for (const Row& row : rows) ids.insert(row.id);
  return ids;
}

// The pending style formats nothing: the builder's placeholder.
ReportMoneyStyle reportStyleOf(const MoneyStyle& style) {
  return style.isPending() ? ReportMoneyStyle(kPendingMoneyStyle) : ReportMoneyStyle(style);
}

std::map<qint64, ReportMoneyStyle> reportStylesOf(const std::map<qint64, MoneyStyle>& styles) {
  std::map<qint64, ReportMoneyStyle> out;
  for (const auto& entry : styles) out.emplace(entry.first, reportStyleOf(entry.second));
  return out;
}

bool budgetKind(ReportKind kind) {
  return kind == ReportKind::budgetCategory || kind == ReportKind::budgetSubcategory;
}

ReportPageValue recompute(Ref& ref) {
  auto out = std::make_shared<Outcome>();
  const ReportCriteria stored = ref.watch(reportCriteriaProvider);
  const ReportKind kind = ref.watch(selectedReportProvider);
  const bool consolidatedChoice = ref.watch(reportConsolidatedProvider);

  const auto& accounts = ref.watch(accountsStreamProvider);
  if (blocks(accounts, *out)) return out;
  const auto& transactions = ref.watch(allTransactionsStreamProvider);
  if (blocks(transactions, *out)) return out;
  const auto& splits = ref.watch(splitsStreamProvider);
  if (blocks(splits, *out)) return out;
  const auto& payees = ref.watch(payeesStreamProvider);
  if (blocks(payees, *out)) return out;
  const auto& categories = ref.watch(categoriesStreamProvider);
  if (blocks(categories, *out)) return out;
  const auto& links = ref.watch(transactionTagsStreamProvider);
  if (blocks(links, *out)) return out;

  const auto& tags = ref.watch(tagsStreamProvider);
  const QDate today = ref.watch(homeClockProvider)->now().toLocalTime().date();
  out->kind = kind;
  out->effective = effectiveReportCriteria(stored, kind, accounts.value(), categories.value(), payees.value(),
                                           tags.dataOrNull(), today);
  out->categories = categories.value();
  out->payees = payees.value();

  // Portfolio scope.
  const auto& portfolios = ref.watch(portfoliosStreamProvider);
  const std::size_t portfolioCount = portfolios.hasData() ? portfolios.value().size() : 0;
  const qint64 activePortfolio = ref.watch(activePortfolioProvider);
  const bool consolidated = portfolioCount < 2 || consolidatedChoice;
  auto inScope = std::make_shared<std::vector<Account>>();
  for (const Account& account : accounts.value()) {
    if (consolidated || account.portfolioId == activePortfolio) inScope->push_back(account);
  }
  std::set<qint64> scopeIds = idsOf(*inScope);
  auto scopedTransactions = std::make_shared<std::vector<Transaction>>();
  for (const Transaction& t : transactions.value()) {
    if (scopeIds.contains(t.accountId) || (t.transferAccountId && scopeIds.contains(*t.transferAccountId))) {
      scopedTransactions->push_back(t);
    }
  }
  out->accountsInScope = *inScope;

  TagsByTransaction tagsByTransaction;
  for (const TransactionTag& link : links.value()) tagsByTransaction[link.transactionId].insert(link.tagId);

  const auto& fiscal = ref.watch(fiscalYearStartProvider);
  const CurrencyValues& currency = ref.watch(currencyValuesProvider);
  FilteredReportViewInputs inputs;
  if (kind == ReportKind::account) {
    const auto& groups = ref.watch(accountGroupsStreamProvider);
    const auto& banks = ref.watch(banksStreamProvider);
    if (groups.hasData()) inputs.accountGroupNames = namesOf(groups.value());
    if (banks.hasData()) inputs.bankNames = namesOf(banks.value());
  }
  inputs.accountNames = namesOf(accounts.value());
  inputs.accounts = inScope;
  inputs.baseCurrencyId = currency.baseCurrencyId;
  inputs.categoryNames = namesOf(categories.value());
  inputs.criteria = out->effective;
  if (const FiscalYearStart* start = fiscal.dataOrNull()) {
    inputs.fiscalDay = start->day();
    inputs.fiscalMonth = start->month();
  }
  inputs.payeeNames = namesOf(payees.value());
  inputs.rates = *currency.latestFxRates;
  inputs.sameCurrency = currency.sameCurrencyIds;
  inputs.splits = std::make_shared<const std::vector<TransactionSplit>>(splits.value());
  inputs.tagsByTransactionId = std::move(tagsByTransaction);
  inputs.today = today;
  inputs.transactions = scopedTransactions;
  inputs.usdCurrencyId = currency.usdCurrencyId;
  const FilteredReportView view = FilteredReportView::build(std::move(inputs));

  std::vector<CategoryBudget> budgets;
  if (budgetKind(kind)) {
    const auto& all = ref.watch(categoryBudgetsProvider, view.range());
    if (blocks(all, *out)) return out;
    std::set<qint64> allowed;
    if (!consolidated) {
      for (const Category& category : categories.value()) {
        if (!category.portfolioId || *category.portfolioId == activePortfolio) allowed.insert(category.id);
      }
    }
    budgets = budgetsInScope(all.value(), *out->effective, consolidated ? nullptr : &allowed);
  }

  std::optional<PerformanceReport> performance;
  if (kind == ReportKind::performanceByInvestments) {
    const auto& investments = ref.watch(investmentsStreamProvider);
    if (blocks(investments, *out)) return out;
    const auto& trades = ref.watch(investmentTransactionsStreamProvider);
    if (blocks(trades, *out)) return out;
    const auto& prices = ref.watch(latestInvestmentPricesProvider);
    if (blocks(prices, *out)) return out;
    std::map<qint64, Decimal> latest;
    for (const auto& entry : prices.value()) latest.emplace(entry.first, entry.second.price);
    std::vector<qint64> accountIds;
    for (const Account& account : view.reportAccounts()) accountIds.push_back(account.id);
    const ReportFilterCriteria& criteria = *out->effective;
    std::optional<DateRange> range;
    if (criteria.useDateFilter && criteria.period.type() != PeriodType::allDates) range = view.range();
    BaseConverter converter = view.converter();
    performance = performanceReport(ref.watch(investmentAccountCurrenciesProvider), accountIds, converter, latest,
                                    investments.value(), range, trades.value());
  }

  ReportStyle style;
  style.dateFormat = ref.watch(loftdeskDateFormatProvider);
  const bool colourBlind = ref.watch(themeControllerProvider).colorblind;
  style.paletteLength = static_cast<int>(financeColors(Brightness::light, colourBlind).chartSeries.size());
  style.baseStyle = reportStyleOf(ref.watch(baseMoneyStyleProvider));
  style.currencyStyles = reportStylesOf(ref.watch(currencyStylesProvider));
  style.accountStyles = reportStylesOf(ref.watch(accountMoneyStylesProvider));
  style.fallbackStyle = reportStyleOf(ref.watch(moneyStyleFallbackProvider));
  if (kind == ReportKind::account) style.holdingsValues = ref.watch(accountHoldingsValueProvider);
  if (const auto* currencies = ref.watch(currenciesStreamProvider).dataOrNull()) {
    for (const Currency& c : *currencies) style.currencyCodes.emplace(c.id, c.code);
  }
  const std::shared_ptr<const AppLocalizations> words = ref.watch(liveCatalogueProvider);
  style.transferToLabel = [words](const QString& name) { return words->registerTransferTo(name).trimmed(); };
  style.transferFromLabel = [words](const QString& name) { return words->registerTransferFrom(name).trimmed(); };

  out->data = buildReport(budgets, kind, performance ? &*performance : nullptr, style, view);
  out->showEmpty = kind == ReportKind::performanceByInvestments &&
                   (!out->effective->useDateFilter || out->effective->period.type() == PeriodType::allDates);
  out->status = Outcome::Status::shown;
  return out;
}

}  // namespace

ReportCriteria effectiveReportCriteria(const ReportCriteria& stored, ReportKind kind,
                                       const std::vector<Account>& accounts, const std::vector<Category>& categories,
                                       const std::vector<Payee>& payees, const std::vector<Tag>* tags, QDate today) {
  ReportCriteria criteria = withDefaultPeriod(stored, defaultPeriod(kind));
  std::set<qint64> tagIds;
  const bool pruneTags = stored->useTagsFilter && tags != nullptr;
  if (pruneTags) {
    for (const Tag& tag : *tags) {
      if (!tag.deletedAt) tagIds.insert(tag.id);
    }
  }
  criteria = prunedCriteria(criteria, idsOf(accounts), idsOf(categories), idsOf(payees), pruneTags ? &tagIds : nullptr);
  if (const std::optional<Period> fixed = fixedPeriodOn(kind, today)) {
    criteria = criteria->copyWith({.period = *fixed, .useDateFilter = true});
  }
  return criteria;
}

std::set<qint64> drillDownCategoryIds(ReportKind kind, const QString& label, const std::vector<Category>& categories) {
  std::set<qint64> ids;
  const QString below = label + QLatin1Char(':');
  for (const Category& category : categories) {
    const bool same = category.name == label;
    if (kind == ReportKind::subcategory) {
      if (same) return {category.id};
      continue;
    }
    const bool tree = kind == ReportKind::category || kind == ReportKind::budgetCategory;
    if (same || (tree && category.name.startsWith(below))) ids.insert(category.id);
  }
  return ids;
}

const ComputedProvider<ReportPageValue> reportPageProvider(QStringLiteral("reportPageProvider"), &recompute,
                                                           Lifetime::whileWatched);

}  // namespace pv
