// What the home dashboard's figures are made of: which of its five lists
// decides the page, the snapshot of the document the figures are computed
// from, and the month they count. Pure; any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/state/async_value.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/exchange.h"
#include "core/period.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/accounts_table.h"
#include "database/tables/banks_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"
#include "schedule/home/activity_figures.h"
#include "schedule/home/schedule_look_ahead.h"

namespace pv {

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

// A computation given up because its inputs changed while it ran.
class DashboardFiguresCancelled final : public Error {
 public:
  DashboardFiguresCancelled() : Error("dashboard figures: cancelled") {}
};

// The first to the last day of the date's month, as custom dates.
[[nodiscard]] Period monthPeriod(QDate date);

}  // namespace pv
