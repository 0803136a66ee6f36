// The home dashboard's figures over the transaction list, kept per shared
// chunk of it: each account's net, this month's income and expense, the
// twelve months' flows, the newest rows in scope and the budget windows'
// actual amounts. A list made from the last one by an edit shares all but
// a few chunks with it; only those are read, and the totals are patched by
// what the chunks it dropped held and what the new ones hold. Decimal sums
// are exact, so patched totals are the fresh ones. A change of what every
// chunk's sums depend on (the accounts, the currency inputs, today, the
// split lines) starts afresh. Any thread; calls are serialised.
#pragma once

#include <QDate>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/budget_figures.h"
#include "core/decimal.h"
#include "database/tables/transactions_table.h"
#include "reports/balances/account_balances.h"
#include "reports/months/cashflow_series.h"

class QThreadPool;

namespace pv {

struct DashboardSnapshot;

// What the dashboard shows of the transactions, as a pass over all of
// them would make it.
struct LedgerFigures {
  AccountBalances balances{};  // the snapshot's accounts, holdings included
  Decimal income{};            // this month, in the base currency
  Decimal expense{};
  std::vector<qint64> thisMonth{};  // the ids of this month's in scope, in list order
  std::vector<CashflowPoint> lastTwelveMonths{};
  std::vector<LedgerTransaction> recent{};  // the first rows of recentTransactions of those in scope
  std::vector<BudgetFigure> budgetRows{};  // none without both budget inputs
  // The currencies converted one to one, each once, first met first.
  std::vector<qint64> monthFallbacks{};
  std::vector<qint64> twelveFallbacks{};
};

class DashboardTotals {
 public:
  DashboardTotals();
  ~DashboardTotals();
  DashboardTotals(const DashboardTotals&) = delete;
  DashboardTotals& operator=(const DashboardTotals&) = delete;

  // The chunks the snapshot's list does not share with the last one are
  // read, side by side on `pool` (the global pool when null). Once
  // `cancelled` is set it throws DashboardFiguresCancelled, the totals left
  // as the last finished call made them.
  [[nodiscard]] LedgerFigures figuresFor(const DashboardSnapshot& snapshot, QDate today, QThreadPool* pool = nullptr,
                                         const std::atomic<bool>* cancelled = nullptr);

  // For tests: how many chunks the last call read, and whether it added
  // up every chunk's sums instead of patching the totals.
  struct LastCall {
    std::size_t chunksRead = 0;
    bool summedAll = false;
  };
  [[nodiscard]] LastCall lastCall() const;

 private:
  struct State;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace pv
