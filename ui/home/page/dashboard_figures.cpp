#include "ui/home/page/dashboard_figures.h"

#include <algorithm>
#include <functional>

#include "app/text/app_localizations.h"
#include "core/resilience.h"
#include "core/run_together.h"
#include "reports/balances/account_balances.h"
#include "reports/conversion/base_converter.h"
#include "schedule/home/dashboard_totals.h"

namespace pv {
namespace {

QStringList codesOf(const std::vector<qint64>& ids, std::span<const Currency> currencies) {
  QStringList codes;
  for (const qint64 id : ids) {
    for (const Currency& currency : currencies) {
      if (currency.id == id) codes.push_back(currency.code);
    }
  }
  return codes;
}

}  // namespace

DashboardFigures computeDashboardFigures(const DashboardSnapshot& snapshot, QThreadPool* pool,
                                         const std::atomic<bool>* cancelled, DashboardTotals* totals) {
  const auto stopped = [cancelled] { return cancelled != nullptr && cancelled->load(std::memory_order_relaxed); };
  const auto stopIfCancelled = [&stopped] {
    if (stopped()) throw DashboardFiguresCancelled();
  };
  stopIfCancelled();
  DashboardFigures figures;
  figures.today = snapshot.now.toLocalTime().date();
  const BaseConverter made = BaseConverter::forAccounts(snapshot.accounts, snapshot.baseCurrencyId,
                                                        snapshot.noCurrencyId, snapshot.rates, snapshot.sameCurrency);
  // The look-ahead converts on its own copy, side by side with the sums
  // over the transactions.
  BaseConverter forecastConverter = made;
  DashboardTotals fresh;
  DashboardTotals& sums = totals != nullptr ? *totals : fresh;
  LedgerFigures ledger;
  const std::function<void()> parts[] = {
      [&] { ledger = sums.figuresFor(snapshot, figures.today, pool, cancelled); },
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

  figures.goalAmounts = goalAccountAmounts(ledger.balances.rows);
  AccountsLedgerInputs in;
  in.accounts = snapshot.accounts;
  in.groups = snapshot.groups;
  in.balances = &ledger.balances;
  in.rates = snapshot.rates;
  in.banks = snapshot.banks;
  in.currencies = snapshot.currencies;
  in.noCurrencyId = snapshot.noCurrencyId;
  in.currencyStyles = snapshot.currencyStyles;
  in.sameCurrency = snapshot.sameCurrency;
  figures.ledger = makeAccountsLedger(std::move(in));
  figures.ledger.fallbackStyle.marks = snapshot.marks;
  figures.thisMonth = std::move(ledger.thisMonth);
  figures.income = std::move(ledger.income);
  figures.expense = std::move(ledger.expense);
  figures.budgetRows = std::move(ledger.budgetRows);
  figures.activity.recent = std::move(ledger.recent);
  figures.activity.lastTwelveMonths = std::move(ledger.lastTwelveMonths);
  addNetWorthTrend(figures.activity, snapshot, ledger.balances, made, pool);
  stopIfCancelled();
  // The currencies taken one to one, in the order one converter would have
  // met them: the forecast's first, then this month's, then the twelve
  // months'.
  std::vector<qint64> fallbacks;
  const std::vector<qint64>* const met[] = {&forecastConverter.fallbackCurrencies(), &ledger.monthFallbacks,
                                           &ledger.twelveFallbacks};
  for (const std::vector<qint64>* ids : met) {
    for (const qint64 id : *ids) {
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

}  // namespace pv
