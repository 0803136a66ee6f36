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

#include "database/tables/accounts_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {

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
  std::vector<Transaction> transactions{};          // every live transaction
  std::vector<TransactionSplit> splits{};           // every split line
  std::vector<ScheduledTransaction> schedules{};    // the portfolio's live schedules
  std::map<qint64, AccountCurrencyStyle> currencies{};  // by account id
  UserDateReader userDates{};                       // none: ISO dates only
  std::function<QDate()> today{};                   // the local day now; none: the system's
};

}  // namespace pv
