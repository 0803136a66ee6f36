// What the home dashboard's activity cards show, worked out in the page's
// gathering pass: the newest transactions in scope, the last twelve months'
// cash flow and the net-worth trend over the same months (each month-end's
// cash balance, worked back from today's balances, plus the holdings valued
// at that month-end's prices). Pure; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/date_format.h"
#include "core/decimal.h"
#include "core/exchange.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"
#include "reports/months/cashflow_series.h"

class QThreadPool;

namespace pv {

class BaseConverter;
struct AccountBalances;
struct DashboardSnapshot;

struct InvestmentHistory;
struct LedgerSplit;

// The holdings of the snapshot's accounts at the end of given days, each
// account's value in its currency (holdingsValueByAccount as of the day, at
// the day's prices). Remembers the days of the last call while the history,
// the accounts and the currency inputs stay the same, so that a pass over an
// unchanged history replays no trades; the days it lacks are replayed side
// by side on `pool` (the global pool when null). Any thread; calls are
// serialised.
class MonthEndHoldings {
 public:
  [[nodiscard]] std::vector<std::map<qint64, Decimal>> valuesAt(const std::vector<QDate>& days,
                                                                const InvestmentHistory& history,
                                                                const DashboardSnapshot& snapshot,
                                                                QThreadPool* pool = nullptr);

 private:
  [[nodiscard]] bool sameInputs(const DashboardSnapshot& snapshot) const;
  void keepInputs(const DashboardSnapshot& snapshot);

  std::mutex mutex_;
  std::vector<std::pair<qint64, std::optional<qint64>>> accounts_;  // id, currency
  std::optional<qint64> baseCurrencyId_;
  std::optional<qint64> noCurrencyId_;
  std::vector<FxRate> rates_;
  SameCurrencyIds sameCurrency_;
  std::map<QDate, std::map<qint64, Decimal>> byDay_;
};

// The investment lists the month-end valuations replay, shared with the
// streams that delivered them; each empty while it loads or has failed.
struct InvestmentHistory {
  std::shared_ptr<const std::vector<Investment>> investments = std::make_shared<const std::vector<Investment>>();
  std::shared_ptr<const std::vector<InvestmentTransaction>> trades =
      std::make_shared<const std::vector<InvestmentTransaction>>();
  std::shared_ptr<const std::vector<InvestmentPrice>> prices = std::make_shared<const std::vector<InvestmentPrice>>();
  std::map<qint64, Decimal> cashPaid{};  // trade id to the cash of its cash leg
  // Made with the lists; what the passes over them worked out.
  std::shared_ptr<MonthEndHoldings> monthEnds = std::make_shared<MonthEndHoldings>();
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
  std::vector<LedgerTransaction> recent{};        // the first rows of recentTransactions of those in scope
  std::vector<CashflowPoint> lastTwelveMonths{};   // a point per month the period touches
  std::vector<CashflowPoint> netWorthTrend{};      // empty: several currencies and no base
};

// Newest date first; of one date, the highest id first.
[[nodiscard]] std::vector<LedgerTransaction> recentTransactions(std::span<const LedgerTransaction> transactions);

// The first `count` of recentTransactions over those whose account or
// transfer account is one of `accounts`, without copying the others.
[[nodiscard]] std::vector<LedgerTransaction> recentInScope(RowsView<LedgerTransaction> transactions,
                                                     std::span<const Account> accounts, std::size_t count);

// The net-worth trend of `activity`, from its twelve months. It
// converts on its own converter, so what it takes one to one is not among
// the page's fallback currencies.
void addNetWorthTrend(ActivityFigures& activity, const DashboardSnapshot& snapshot, const AccountBalances& balances,
                      BaseConverter converter, QThreadPool* pool = nullptr);

}  // namespace pv
