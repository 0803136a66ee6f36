#include "ui/reports/page/report_page_state.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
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
#include "database/values/shared_rows.h"
#include "investments/state/currency_values.h"
#include "investments/state/investment_state.h"
#include "investments/state/money_styles_state.h"
#include "reports/budget/budget_report.h"
#include "reports/builder/build_report.h"
#include "reports/builder/report_style.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/filtering/shared_split_groups.h"
#include "reports/performance/performance_report.h"
#include "reports/state/report_state.h"
#include "schedule/home/home_clock.h"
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

// The lists a run reads, shared with the runs and made again only when
// what they come from changes: a change of the criteria or of the kind
// copies none of them, and the streams' own lists are shared where they
// serve as they are. Null while a list they need has no value.
struct ReportScope {
  bool consolidated = true;
  AccountList accounts;  // in scope
  std::optional<QDate> first;  // the earliest date of the transactions in scope
  std::optional<QDate> last;
  // Those whose account or transfer account is in scope, read in the
  // stream's own list.
  std::shared_ptr<const PickedTransactions> transactions;
};

const ComputedProvider<std::shared_ptr<const ReportScope>> reportScopeProvider(
    QStringLiteral("reportScopeProvider"),
    [](Ref& ref) -> std::shared_ptr<const ReportScope> {
      const auto& accounts = ref.watch(accountsStreamProvider);
      const auto& transactions = ref.watch(allTransactionsStreamProvider);
      if (!accounts.hasData() || !transactions.hasData()) return nullptr;
      const auto& portfolios = ref.watch(portfoliosStreamProvider);
      const std::size_t portfolioCount = portfolios.hasData() ? portfolios.value().size() : 0;
      const qint64 activePortfolio = ref.watch(activePortfolioProvider);
      auto scope = std::make_shared<ReportScope>();
      scope->consolidated = portfolioCount < 2 || ref.watch(reportConsolidatedProvider);
      auto inScope = std::make_shared<std::vector<Account>>();
      for (const Account& account : accounts.value()) {
        if (scope->consolidated || account.portfolioId == activePortfolio) inScope->push_back(account);
      }
      const std::set<qint64> scopeIds = idsOf(*inScope);
      auto picked = std::make_shared<PickedTransactions>();
      picked->list = transactions.shared();
      picked->rows.reserve(picked->list->size());
      picked->dates.reserve(picked->list->size());
      for (const LedgerTransaction& t : *picked->list) {
        if (scopeIds.contains(t.accountId) || (t.transferAccountId && scopeIds.contains(*t.transferAccountId))) {
          picked->rows.push_back(&t);
          picked->dates.push_back(t.date);
          if (!scope->first || t.date < *scope->first) scope->first = t.date;
          if (!scope->last || t.date > *scope->last) scope->last = t.date;
        }
      }
      scope->transactions = std::move(picked);
      scope->accounts = std::move(inScope);
      return scope;
    },
    Lifetime::whileWatched);

const ComputedProvider<SplitList> reportSplitsProvider(
    QStringLiteral("reportSplitsProvider"),
    [](Ref& ref) -> SplitList {
      return ref.watch(splitsStreamProvider).shared();
    },
    Lifetime::whileWatched);

// The split lines with their grouping, made by the first run over a list
// and shared by the runs after it until the lines change.
const ComputedProvider<std::shared_ptr<const SharedSplitGroups>> reportSplitGroupsProvider(
    QStringLiteral("reportSplitGroupsProvider"),
    [](Ref& ref) -> std::shared_ptr<const SharedSplitGroups> {
      const SplitList splits = ref.watch(reportSplitsProvider);
      if (splits == nullptr) return nullptr;
      return std::make_shared<const SharedSplitGroups>(splits);
    },
    Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<const TagsByTransaction>> reportTagsByTransactionProvider(
    QStringLiteral("reportTagsByTransactionProvider"),
    [](Ref& ref) -> std::shared_ptr<const TagsByTransaction> {
      const auto& links = ref.watch(transactionTagsStreamProvider);
      if (!links.hasData()) return nullptr;
      std::vector<std::pair<qint64, qint64>> pairs;
      pairs.reserve(links.value().size());
      for (const LedgerTagLink& link : links.value()) pairs.emplace_back(link.transactionId, link.tagId);
      return std::make_shared<const TagsByTransaction>(std::move(pairs));
    },
    Lifetime::whileWatched);

// What one report run needs, taken on the UI thread so that the run can go
// on a pool thread while the graph moves on.
struct ReportRun {
  std::shared_ptr<Outcome> out;
  FilteredReportViewInputs inputs;
  std::vector<CategoryBudget> budgets;
  ReportStyle style;
  bool performance = false;
  std::map<qint64, std::optional<qint64>> accountCurrencies;
  std::map<qint64, Decimal> latestPrices;
  std::vector<Investment> investments;
  std::vector<InvestmentTransaction> trades;
};

// The report itself, from the snapshot alone. Any thread.
void buildInto(ReportRun& run) {
  Outcome& out = *run.out;
  const FilteredReportView view = FilteredReportView::build(std::move(run.inputs));
  std::optional<PerformanceReport> performance;
  if (run.performance) {
    std::vector<qint64> accountIds;
    for (const Account& account : view.reportAccounts()) accountIds.push_back(account.id);
    const ReportFilterCriteria& criteria = *out.effective;
    std::optional<DateRange> range;
    if (criteria.useDateFilter && criteria.period.type() != PeriodType::allDates) range = view.range();
    BaseConverter converter = view.converter();
    performance = performanceReport(run.accountCurrencies, accountIds, converter, run.latestPrices,
                                    run.investments, range, run.trades);
  }
  out.data = buildReport(run.budgets, out.kind, performance ? &*performance : nullptr, run.style, view);
  out.status = Outcome::Status::shown;
}

// The run's outcome: the report, or the failure that stopped it.
ReportPageValue runReport(const std::shared_ptr<ReportRun>& run) {
  Outcome& out = *run->out;
  try {
    buildInto(*run);
  } catch (...) {
    out.status = Outcome::Status::failed;
    out.error = errorText(std::current_exception());
  }
  return run->out;
}

QFuture<ReportPageValue> settled(std::shared_ptr<Outcome> out) {
  return QtFuture::makeReadyFuture<ReportPageValue>(std::move(out));
}

// Waits for the values by the waiting rule and takes the snapshot; the
// report is then built on the pool. A rebuild drops the run before it.
std::optional<QFuture<ReportPageValue>> recompute(Ref& ref) {
  auto out = std::make_shared<Outcome>();
  const ReportCriteria stored = ref.watch(reportCriteriaProvider);
  const ReportKind kind = ref.watch(selectedReportProvider);

  const auto& accounts = ref.watch(accountsStreamProvider);
  if (blocks(accounts, *out)) return settled(out);
  const auto& transactions = ref.watch(allTransactionsStreamProvider);
  if (blocks(transactions, *out)) return settled(out);
  const auto& splits = ref.watch(splitsStreamProvider);
  if (blocks(splits, *out)) return settled(out);
  const auto& payees = ref.watch(payeesStreamProvider);
  if (blocks(payees, *out)) return settled(out);
  const auto& categories = ref.watch(categoriesStreamProvider);
  if (blocks(categories, *out)) return settled(out);
  const auto& links = ref.watch(transactionTagsStreamProvider);
  if (blocks(links, *out)) return settled(out);
  // Tells the cash of buys and sells apart from spending and income.
  const auto& trades = ref.watch(investmentTransactionsStreamProvider);
  if (blocks(trades, *out)) return settled(out);

  const auto& tags = ref.watch(tagsStreamProvider);
  const QDate today = ref.watch(homeClockProvider)->now().toLocalTime().date();
  out->kind = kind;
  out->effective = effectiveReportCriteria(stored, kind, accounts.value(), categories.value(), payees.value(),
                                           tags.dataOrNull(), today);
  out->categories = categories.value();
  out->payees = payees.value();
  out->showEmpty = kind == ReportKind::performanceByInvestments &&
                   (!out->effective->useDateFilter || out->effective->period.type() == PeriodType::allDates);

  // Portfolio scope.
  const std::shared_ptr<const ReportScope> scope = ref.watch(reportScopeProvider);
  const std::shared_ptr<const SharedSplitGroups> splitGroups = ref.watch(reportSplitGroupsProvider);
  const std::shared_ptr<const TagsByTransaction> tagsByTransaction = ref.watch(reportTagsByTransactionProvider);
  if (scope == nullptr || splitGroups == nullptr || tagsByTransaction == nullptr) return settled(out);
  const bool consolidated = scope->consolidated;
  const qint64 activePortfolio = ref.watch(activePortfolioProvider);
  out->accountsInScope = *scope->accounts;

  auto run = std::make_shared<ReportRun>();
  run->out = out;
  run->inputs.sharedTags = tagsByTransaction;
  FilteredReportViewInputs& inputs = run->inputs;

  const auto& fiscal = ref.watch(fiscalYearStartProvider);
  const CurrencyValues& currency = ref.watch(currencyValuesProvider);
  if (kind == ReportKind::account) {
    const auto& groups = ref.watch(accountGroupsStreamProvider);
    const auto& banks = ref.watch(banksStreamProvider);
    if (groups.hasData()) inputs.accountGroupNames = namesOf(groups.value());
    if (banks.hasData()) inputs.bankNames = namesOf(banks.value());
  }
  inputs.accountNames = namesOf(accounts.value());
  inputs.accounts = scope->accounts;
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
  inputs.splitGroups = splitGroups;
  inputs.today = today;
  inputs.pickedTransactions = scope->transactions;
  inputs.knownDates = TransactionDates{scope->first, scope->last};
  inputs.usdCurrencyId = currency.usdCurrencyId;
  inputs.buyAndSellCash = ref.watch(buyAndSellCashProvider);

  if (budgetKind(kind)) {
    // The view's range, as the run will find it.
    const ReportFilterCriteria& criteria = *out->effective;
    const Period period = criteria.useDateFilter ? criteria.period : Period(PeriodType::allDates);
    const DateRange range =
        period.resolve(today, PeriodContext{scope->first, scope->last, inputs.fiscalMonth, inputs.fiscalDay});
    const auto& all = ref.watch(categoryBudgetsProvider, range);
    if (blocks(all, *out)) return settled(out);
    std::set<qint64> allowed;
    if (!consolidated) {
      for (const Category& category : categories.value()) {
        if (!category.portfolioId || *category.portfolioId == activePortfolio) allowed.insert(category.id);
      }
    }
    run->budgets = budgetsInScope(all.value(), criteria, consolidated ? nullptr : &allowed);
  }

  if (kind == ReportKind::performanceByInvestments) {
    const auto& investments = ref.watch(investmentsStreamProvider);
    if (blocks(investments, *out)) return settled(out);
    const auto& prices = ref.watch(latestInvestmentPricesProvider);
    if (blocks(prices, *out)) return settled(out);
    for (const auto& entry : prices.value()) run->latestPrices.emplace(entry.first, entry.second.price);
    run->performance = true;
    run->accountCurrencies = ref.watch(investmentAccountCurrenciesProvider);
    run->investments = investments.value();
    run->trades = trades.value();
  }

  ReportStyle& style = run->style;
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
  // The transfer labels are worded here, for every account: the run reads
  // no catalogue off the UI thread.
  const std::shared_ptr<const AppLocalizations> words = ref.watch(liveCatalogueProvider);
  auto toLabels = std::make_shared<std::map<QString, QString>>();
  auto fromLabels = std::make_shared<std::map<QString, QString>>();
  for (const Account& account : accounts.value()) {
    toLabels->emplace(account.name, words->registerTransferTo(account.name).trimmed());
    fromLabels->emplace(account.name, words->registerTransferFrom(account.name).trimmed());
  }
  const QString toPrefix = words->registerTransferTo(QString()).trimmed();
  const QString fromPrefix = words->registerTransferFrom(QString()).trimmed();
  style.transferToLabel = [toLabels, toPrefix](const QString& name) {
    const auto found = toLabels->find(name);
    return found != toLabels->end() ? found->second : (toPrefix + QLatin1Char(' ') + name).trimmed();
  };
  style.transferFromLabel = [fromLabels, fromPrefix](const QString& name) {
    const auto found = fromLabels->find(name);
    return found != fromLabels->end() ? found->second : (fromPrefix + QLatin1Char(' ') + name).trimmed();
  };

  return QtConcurrent::run([run] { return runReport(run); });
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

const FutureProvider<ReportPageValue> reportPageProvider(QStringLiteral("reportPageProvider"), &recompute,
                                                         Lifetime::whileWatched);

}  // namespace pv
