// What the home dashboard's activity cards show, worked out in the page's
// gathering pass: the newest transactions in scope, the last twelve months'
// cash flow and the net-worth trend over the same months (each month-end's
// cash balance, worked back from today's balances, plus the holdings valued
// at that month-end's prices). Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/date_format.h"
#include "core/decimal.h"
#include "database/access/accounts/account_money_style.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/transactions_table.h"
#include "reports/months/cashflow_series.h"

namespace pv {

class BaseConverter;
struct AccountBalances;
struct DashboardFigures;
struct DashboardSnapshot;

// The investment lists the month-end valuations replay; each empty while it
// loads or has failed.
struct InvestmentHistory {
  std::vector<Investment> investments{};
  std::vector<InvestmentTransaction> trades{};
  std::vector<InvestmentPrice> prices{};
  std::map<qint64, Decimal> cashPaid{};  // trade id to the cash of its cash leg
};

// What the activity cards read of the document besides the page's snapshot.
struct ActivityInputs {
  std::map<qint64, QString> payeeNames{};
  std::map<qint64, QString> categoryNames{};
  std::map<qint64, MoneyStyle> accountStyles{};  // by account id
  MoneyStyle fallbackStyle{};
  LoftdeskDateFormat dateFormat{};
  // Shared with the state graph's copy, never changed.
  std::shared_ptr<const InvestmentHistory> investments = std::make_shared<const InvestmentHistory>();
};

inline constexpr std::size_t kRecentRows = 8;

struct ActivityFigures {
  std::vector<Transaction> recent{};               // the first rows of recentTransactions of those in scope
  std::vector<CashflowPoint> lastTwelveMonths{};   // a point per month the period touches
  std::vector<CashflowPoint> netWorthTrend{};      // empty: several currencies and no base
};

// Newest date first; of one date, the highest id first.
[[nodiscard]] std::vector<Transaction> recentTransactions(std::span<const Transaction> transactions);

// The first `count` of recentTransactions over those whose account or
// transfer account is one of `accounts`, without copying the others.
[[nodiscard]] std::vector<Transaction> recentInScope(std::span<const Transaction> transactions,
                                                     std::span<const Account> accounts, std::size_t count);

// Fills `figures.activity`. The twelve months' conversions are recorded in
// `converter`, the page's; the trend converts on a copy of it, so what it
// takes one to one is not among the page's fallback currencies.
void addActivityFigures(DashboardFigures& figures, const DashboardSnapshot& snapshot, const AccountBalances& balances,
                        BaseConverter& converter);

}  // namespace pv
