// What the home dashboard computes on every rebuild, apart from the widgets:
// the figures of the summary and accounts cards from one snapshot of the
// document (schedule/home/dashboard_snapshot.h). The figures are
// pure and run on any thread; the page computes them off the UI thread.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <optional>
#include <span>
#include <vector>

#include "core/budget_figures.h"
#include "core/decimal.h"
#include "investments/document_currencies.h"
#include "ledger/accounts/accounts_ledger.h"
#include "schedule/home/activity_figures.h"
#include "schedule/home/dashboard_snapshot.h"
#include "schedule/home/schedule_look_ahead.h"
#include "ui/home/goals/goal_progress.h"

class QThreadPool;

namespace pv {

class AppLocalizations;
class DashboardTotals;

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

}  // namespace pv
