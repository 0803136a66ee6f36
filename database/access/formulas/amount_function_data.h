// The ledger data the amount formula functions read: a snapshot gathered
// once (by the state graph from its streams, or by a loader inside a
// database transaction) and never changed afterwards.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/decimal.h"
#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

struct LedgerSplit;
struct LedgerTransaction;
struct Transaction;
struct TransactionSplit;

// What the balances read of a transaction: a small copy, since the data
// holds every transaction of the document.
struct BalanceLine {
  qint64 id = 0;
  qint64 accountId = 0;
  QDate date{};
  qint64 type = 0;
  qint64 state = 0;
  Decimal amount{};
  std::optional<qint64> transferAccountId{};
  std::optional<Decimal> transferAmount{};
  std::optional<qint64> transferState{};
};
[[nodiscard]] BalanceLine balanceLineOf(const Transaction& row);
[[nodiscard]] BalanceLine balanceLineOf(const LedgerTransaction& row);
// The transaction with the line's fields, every other field empty.
[[nodiscard]] Transaction transactionOf(const BalanceLine& line);

// What the balances read of a split line.
struct BalanceSplit {
  qint64 id = 0;
  qint64 transactionId = 0;
  std::optional<qint64> transferAccountId{};
  Decimal amount{};
};
[[nodiscard]] BalanceSplit balanceSplitOf(const TransactionSplit& row);
[[nodiscard]] BalanceSplit balanceSplitOf(const LedgerSplit& row);

// What the formulas need of an account's currency.
struct AccountCurrencyStyle {
  QString code{};
  int decimalPlaces = 2;

  friend bool operator==(const AccountCurrencyStyle&, const AccountCurrencyStyle&) = default;
};

// Reads a date typed in the user's own format; none when it does not read.
using UserDateReader = std::function<std::optional<QDate>(const QString&)>;

struct AmountFunctionData {
  bool ready = true;  // false while any of the lists is still loading
  std::vector<Account> accounts{};                  // the portfolio's live accounts
  std::vector<BalanceLine> transactions{};          // every live transaction
  std::vector<BalanceSplit> splits{};               // every split line
  std::vector<ScheduledTransaction> schedules{};    // the portfolio's live schedules
  std::map<qint64, AccountCurrencyStyle> currencies{};  // by account id
  UserDateReader userDates{};                       // none: ISO dates only
  std::function<QDate()> today{};                   // the local day now; none: the system's
};

}  // namespace pv
