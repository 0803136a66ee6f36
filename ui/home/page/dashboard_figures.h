// What the home dashboard computes on every rebuild, apart from the widgets:
// which of its five lists decides the page, and the figures of the summary
// and accounts cards from one snapshot of the document. The figures are
// pure and run on any thread; the page computes them off the UI thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/state/async_value.h"
#include "core/budget_figures.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/exchange.h"
#include "core/period.h"
#include "database/access/accounts/account_money_style.h"
#include "database/access/shared_rows.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "investments/document_currencies.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ui/home/goals/goal_progress.h"
#include "ui/home/page/activity_figures.h"
#include "ui/home/page/schedule_look_ahead.h"

class QThreadPool;

namespace pv {

class AppLocalizations;
class DashboardTotals;

// The five lists, in the order they are examined; none may be null.
struct DashboardLists {
  const AsyncValue<std::vector<Account>>* accounts = nullptr;
  const AsyncValue<SharedRows<LedgerTransaction>>* transactions = nullptr;
  const AsyncValue<std::vector<LedgerSplit>>* splits = nullptr;
  const AsyncValue<std::vector<Payee>>* payees = nullptr;
  const AsyncValue<std::vector<Category>>* categories = nullptr;
};

enum class DashboardGateKind { ready, loading, failed };

struct DashboardGate {
  DashboardGateKind kind = DashboardGateKind::ready;
  QString error{};  // the failure's text
};

// The first list that is loading or has failed decides; ready when none.
[[nodiscard]] DashboardGate dashboardGate(const DashboardLists& lists);

// Everything the figures are made of, copied out of the state graph.
struct DashboardSnapshot {
  std::vector<Account> accounts{};  // the active portfolio's
  // All live ones; the stream's own list, never changed.
  std::shared_ptr<const SharedRows<LedgerTransaction>> transactions =
      std::make_shared<const SharedRows<LedgerTransaction>>();
  std::shared_ptr<const std::vector<LedgerSplit>> splits =
      std::make_shared<const std::vector<LedgerSplit>>();
  // The cash entries of buys and sells, left out of the month's figures
  // with the transfers; null: none.
  std::shared_ptr<const std::unordered_set<qint64>> buyAndSellCash{};
  std::vector<Currency> currencies{};  // empty while loading
  std::vector<AccountGroup> groups{};
  std::vector<Bank> banks{};
  std::optional<qint64> baseCurrencyId{};
  std::optional<qint64> noCurrencyId{};
  std::vector<FxRate> rates{};
  SameCurrencyIds sameCurrency{};
  std::map<qint64, Decimal> holdings{};
  std::map<qint64, MoneyStyle> currencyStyles{};
  MoneyStyle baseStyle{};
  NumberMarks marks{};
  QDateTime now{};
  ScheduleLookAheadInputs lookAhead{};  // the upcoming bills' and the forecast's
  ActivityInputs activity{};
  // The budget goals card's inputs: the active portfolio's categories and
  // the month amounts; none while loading or failed.
  std::optional<std::vector<Category>> budgetCategories{};
  std::optional<std::vector<BudgetLimitHistoryData>> budgetMonthAmounts{};
};

// The net-worth tile's value, note and fallback currency codes.
struct NetWorthFigure {
  QString value{};
  std::optional<QString> note{};
  QStringList fallbackCodes{};
  friend bool operator==(const NetWorthFigure&, const NetWorthFigure&) = default;
};

struct DashboardFigures {
  QDate today{};
  AccountsLedger ledger{};
  std::vector<qint64> thisMonth{};  // the ids of those in scope, in list order
  Decimal income{};                    // this month, in the base currency
  Decimal expense{};
  QStringList fallbackCodes{};  // of the currencies converted one to one, in the order met
  GoalAccountAmounts goalAmounts{};  // each account's value and cash, for the goals card
  std::vector<BudgetFigure> budgetRows{};  // the budget goals card's; none without both budget inputs
  [[nodiscard]] Decimal net() const { return income - expense; }
  ScheduleLookAheadFigures lookAhead{};  // the upcoming bills and the forecast
  ActivityFigures activity{};
};

// A computation given up because its inputs changed while it ran.
class DashboardFiguresCancelled final : public Error {
 public:
  DashboardFiguresCancelled() : Error("dashboard figures: cancelled") {}
};

// Its parts run side by side on `pool` (the global pool when null), the
// calling thread taking part. `cancelled`, when given, is read before each
// part: once it is set no further part starts, and the computation throws
// DashboardFiguresCancelled. The figures over the transactions come from
// `totals`, which keeps them for the next snapshot (a fresh one when null).
[[nodiscard]] DashboardFigures computeDashboardFigures(const DashboardSnapshot& snapshot, QThreadPool* pool = nullptr,
                                                       const std::atomic<bool>* cancelled = nullptr,
                                                       DashboardTotals* totals = nullptr);

// The net worth as the summary shows it, from the ledger's summary.
[[nodiscard]] NetWorthFigure netWorthFigure(const AccountsLedger& ledger, std::span<const Currency> currencies,
                                            std::optional<qint64> baseCurrencyId, const AppLocalizations& words);

// The first to the last day of the date's month, as custom dates.
[[nodiscard]] Period monthPeriod(QDate date);

}  // namespace pv
