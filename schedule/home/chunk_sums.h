// The sums one chunk of the transaction list gives the dashboard's totals
// (DashboardTotals), and what they are read with. Internal to the
// dashboard's totals; any thread.
#pragma once

#include <QDate>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/budget_figures.h"
#include "core/decimal.h"
#include "core/exchange.h"
#include "core/period.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"
#include "reports/balances/account_balances.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/filtering/transaction_filter.h"

namespace pv {

struct DashboardSnapshot;

namespace dashboard_sums {

using Chunk = SharedRows<LedgerTransaction>::Chunk;
using ChunkPointer = SharedRows<LedgerTransaction>::ChunkPointer;

// Field by field.
[[nodiscard]] bool sameRates(std::span<const FxRate> a, std::span<const FxRate> b);

// Everything a chunk's sums are made of besides its rows.
struct Context {
  std::vector<std::pair<qint64, std::optional<qint64>>> accounts;  // id and currency, in order
  std::optional<qint64> baseCurrencyId;
  std::optional<qint64> noCurrencyId;
  std::vector<FxRate> rates;
  SameCurrencyIds sameCurrency;
  QDate today;
  std::shared_ptr<const std::vector<LedgerSplit>> splits;
  std::shared_ptr<const std::unordered_set<qint64>> buyAndSellCash;

  [[nodiscard]] bool sameAs(const Context& other) const {
    return accounts == other.accounts && baseCurrencyId == other.baseCurrencyId &&
           noCurrencyId == other.noCurrencyId && sameRates(rates, other.rates) &&
           sameCurrency == other.sameCurrency && today == other.today && splits == other.splits &&
           buyAndSellCash == other.buyAndSellCash;
  }
};

[[nodiscard]] Context contextOf(const DashboardSnapshot& snapshot, QDate today);

// Whether a transaction's account or transfer account is one of the
// accounts: a few ids, searched in order.
class Scope {
 public:
  explicit Scope(std::span<const Account> accounts) {
    ids_.reserve(accounts.size());
    for (const Account& account : accounts) ids_.push_back(account.id);
    std::sort(ids_.begin(), ids_.end());
  }
  [[nodiscard]] bool holds(const LedgerTransaction& transaction) const {
    return has(transaction.accountId) ||
           (transaction.transferAccountId.has_value() && has(*transaction.transferAccountId));
  }
  [[nodiscard]] bool has(qint64 id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

 private:
  std::vector<qint64> ids_;
};

// What the context makes for reading chunks; never changed once made, so
// the chunks are read side by side.
struct Reading {
  Reading(const DashboardSnapshot& snapshot, const Context& context);

  Scope scope;
  AccountSlots places;
  BaseConverter converter;  // copied for each chunk: it records what it converts
  SplitGroups splitLines;
  TransferLines transferLines;
  ReportFilterCriteria monthCriteria;
  ReportFilterCriteria twelveCriteria;
  TransactionFilter monthFilter;  // these two refer to the criteria above
  TransactionFilter twelveFilter;
  DateRange twelveRange;
  bool monthly;
  std::vector<QDate> starts;
  std::size_t accountCount;
};

struct WindowSums {
  DateRange window;
  ActualAmounts actuals;
};

// Newest date first, then the highest id; ties in list order.
[[nodiscard]] bool newerFirst(const LedgerTransaction& a, const LedgerTransaction& b);

// One chunk's share of every total. Sums left empty are zero throughout.
struct ChunkSums {
  ChunkPointer rows;  // held, so that no other chunk comes to lie at its address
  std::vector<Decimal> nets;  // per account place
  Decimal income;
  Decimal expense;
  std::vector<qint64> thisMonth;
  std::vector<qint64> monthFallbacks;
  std::vector<Decimal> twelve;  // per month of the twelve months' series
  std::vector<qint64> twelveFallbacks;
  std::vector<std::uint32_t> newest;  // positions of the newest in scope, newest first
  std::vector<WindowSums> windows;    // in the order of the totals' windows
};

// The transactions of the chunk the budget windows count: those of the
// accounts themselves.
[[nodiscard]] std::vector<const LedgerTransaction*> ofBudgetAccounts(const Chunk& rows, const Reading& reading);

// The actual amounts of one window over those transactions, converted on a
// converter of its own.
[[nodiscard]] ActualAmounts windowActuals(std::span<const LedgerTransaction* const> ofAccounts, const DateRange& window,
                                          const Reading& reading);

// The chunk's share of every total, the budget windows' in their order.
[[nodiscard]] ChunkSums sumsOf(const ChunkPointer& chunk, const Reading& reading, std::span<const DateRange> windows);

}  // namespace dashboard_sums
}  // namespace pv
