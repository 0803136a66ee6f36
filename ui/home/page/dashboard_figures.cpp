#include "ui/home/page/dashboard_figures.h"

#include <algorithm>
#include <functional>
#include <set>

#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "core/run_together.h"
#include "reports/balances/account_balances.h"
#include "reports/budgets/category_budget_figures.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/filtering/transaction_filter.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

template <class T>
bool decides(const AsyncValue<T>& value, DashboardGate& gate) {
  if (value.isLoading()) {
    gate = {DashboardGateKind::loading, {}};
    return true;
  }
  if (const AsyncError* error = value.errorOrNull()) {
    gate = {DashboardGateKind::failed, errorText(error->error)};
    return true;
  }
  return false;
}

QStringList codesOf(const std::vector<qint64>& ids, std::span<const Currency> currencies) {
  QStringList codes;
  for (const qint64 id : ids) {
    for (const Currency& currency : currencies) {
      if (currency.id == id) codes.push_back(currency.code);
    }
  }
  return codes;
}

// The budget figures of the active portfolio as the budget figures value
// makes them, here off the UI thread; their own converter, so that their
// conversions do not count among the page's.
std::vector<BudgetFigure> dashboardBudgetRows(const DashboardSnapshot& snapshot, QDate today) {
  if (!snapshot.budgetCategories || !snapshot.budgetMonthAmounts) return {};
  std::set<qint64> accountIds;
  for (const Account& account : snapshot.accounts) accountIds.insert(account.id);
  BaseConverter converter = BaseConverter::forAccounts(snapshot.accounts, snapshot.baseCurrencyId,
                                                       snapshot.noCurrencyId, snapshot.rates, snapshot.sameCurrency);
  return homeBudgetRows(budgetFiguresFor(accountIds, *snapshot.budgetCategories, converter,
                                         *snapshot.budgetMonthAmounts, today, *snapshot.splits,
                                         *snapshot.transactions));
}

}  // namespace

DashboardGate dashboardGate(const DashboardLists& lists) {
  DashboardGate gate;
  if (decides(*lists.accounts, gate) || decides(*lists.transactions, gate) || decides(*lists.splits, gate) ||
      decides(*lists.payees, gate) || decides(*lists.categories, gate)) {
    return gate;
  }
  return gate;
}

std::vector<Transaction> transactionsInScope(std::span<const Transaction> transactions,
                                             std::span<const Account> accounts) {
  std::set<qint64> ids;
  for (const Account& account : accounts) ids.insert(account.id);
  std::vector<Transaction> kept;
  for (const Transaction& transaction : transactions) {
    if (ids.contains(transaction.accountId) ||
        (transaction.transferAccountId.has_value() && ids.contains(*transaction.transferAccountId))) {
      kept.push_back(transaction);
    }
  }
  return kept;
}

DashboardFigures computeDashboardFigures(const DashboardSnapshot& snapshot, QThreadPool* pool,
                                         const std::atomic<bool>* cancelled) {
  const auto stopped = [cancelled] { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); };
  const auto stopIfCancelled = [&stopped] {
    if (stopped()) throw DashboardFiguresCancelled();
  };
  stopIfCancelled();
  DashboardFigures figures;
  figures.today = snapshot.now.toLocalTime().date();
  const BaseConverter made = BaseConverter::forAccounts(snapshot.accounts, snapshot.baseCurrencyId,
                                                        snapshot.noCurrencyId, snapshot.rates, snapshot.sameCurrency);
  // The parts read the snapshot and each write their own figures, so they
  // run side by side, each converting on its own copy.
  BaseConverter forecastConverter = made;
  BaseConverter monthConverter = made;
  BaseConverter twelveConverter = made;
  AccountBalances balances;
  const std::function<void()> parts[] = {
      [&] {
        balances = accountBalances(snapshot.accounts, *snapshot.transactions, snapshot.holdings, *snapshot.splits,
                                   {.baseCurrencyId = snapshot.baseCurrencyId,
                                    .noCurrencyId = snapshot.noCurrencyId,
                                    .rates = snapshot.rates,
                                    .sameCurrency = &snapshot.sameCurrency});
        figures.goalAmounts = goalAccountAmounts(balances.rows);
        AccountsLedgerInputs in;
        in.accounts = snapshot.accounts;
        in.groups = snapshot.groups;
        in.balances = &balances;
        in.rates = snapshot.rates;
        in.banks = snapshot.banks;
        in.currencies = snapshot.currencies;
        in.noCurrencyId = snapshot.noCurrencyId;
        in.currencyStyles = snapshot.currencyStyles;
        in.sameCurrency = snapshot.sameCurrency;
        figures.ledger = makeAccountsLedger(std::move(in));
        figures.ledger.fallbackStyle.marks = snapshot.marks;
      },
      [&] { addLastTwelveMonths(figures, snapshot, twelveConverter); },
      [&] { addRecentRows(figures, snapshot); },
      [&] { figures.budgetRows = dashboardBudgetRows(snapshot, figures.today); },
      [&] {
        ReportFilterCriteria month{.period = Period(PeriodType::currentMonth)};
        month.includeTransfers = false;
        month.includeClosedAccounts = true;
        // Both keep the list's order, so the period goes first: it leaves few.
        figures.thisMonth =
            transactionsInScope(filterTransactions(*snapshot.transactions, month, figures.today), snapshot.accounts);
        const IncomeExpense totals =
            incomeExpense(figures.thisMonth, splitLinesOf(figures.thisMonth, *snapshot.splits), monthConverter);
        figures.income = totals.income;
        figures.expense = totals.expense;
      },
      [&] {
        figures.lookAhead =
            scheduleLookAheadFigures(snapshot.lookAhead, snapshot.accounts, snapshot.now, forecastConverter);
      },
  };
  // A part that has not started when the inputs change does not start.
  std::vector<std::function<void()>> guarded;
  guarded.reserve(std::size(parts));
  for (const std::function<void()>& part : parts) {
    guarded.emplace_back([&part, &stopped] {
      if (!stopped()) part();
    });
  }
  runTogether(guarded, pool);
  stopIfCancelled();
  addNetWorthTrend(figures, snapshot, balances, twelveConverter, pool);
  stopIfCancelled();
  // The currencies taken one to one, in the order one converter would have
  // met them: the forecast's first, then this month's, then the twelve
  // months'.
  std::vector<qint64> fallbacks;
  for (const BaseConverter* converter : {&forecastConverter, &monthConverter, &twelveConverter}) {
    for (const qint64 id : converter->fallbackCurrencies()) {
      if (std::find(fallbacks.begin(), fallbacks.end(), id) == fallbacks.end()) fallbacks.push_back(id);
    }
  }
  figures.fallbackCodes = codesOf(fallbacks, snapshot.currencies);
  return figures;
}

NetWorthFigure netWorthFigure(const AccountsLedger& ledger, std::span<const Currency> currencies,
                              std::optional<qint64> baseCurrencyId, const AppLocalizations& words) {
  const NetWorthSummary& summary = ledger.summary;
  if (!summary.total.has_value()) return {words.dashMixedCurrencies(), std::nullopt, {}};
  NetWorthFigure figure{ledger.figureStyle().format(*summary.total), std::nullopt, {}};
  if (!summary.converted) return figure;
  std::optional<QString> baseCode;
  for (const Currency& currency : currencies) {
    if (baseCurrencyId.has_value() && currency.id == *baseCurrencyId) {
      baseCode = currency.code;
      break;
    }
  }
  figure.note = baseCode.has_value() ? words.dashConvertedTo(*baseCode) : words.dashMixedCurrenciesConverted();
  figure.fallbackCodes = codesOf(summary.fallbackCurrencies, currencies);
  return figure;
}

Period monthPeriod(QDate date) {
  const QDate first(date.year(), date.month(), 1);
  return Period(PeriodType::customDates, first, first.addMonths(1).addDays(-1));
}

}  // namespace pv
