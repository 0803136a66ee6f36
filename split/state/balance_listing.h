// What the Balances tab lists: per currency, in ascending code order, each
// debt still open with its title and amount text, and the lines that say
// what was left out. An expense the allocator refuses (one written by
// another device, say) is left out and named rather than hiding every
// balance. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "core/money.h"
#include "split/model/settlement.h"
#include "split/model/split_expense.h"
#include "split/model/split_person.h"
#include "split/model/transfer.h"

namespace pv {

struct BalanceDebt {
  Transfer transfer;
  QString title;   // "Ann owes you", "You owe Bob", "Ann owes Bob"
  QString amount;  // "3.333 USD"
};

struct BalanceCurrency {
  QString code;
  std::vector<BalanceDebt> debts;  // in the engine's order; never empty
};

struct BalanceListing {
  std::vector<BalanceCurrency> currencies;
  QStringList leftOut;  // one line per refused expense, then one for unread records

  [[nodiscard]] bool settled() const noexcept { return currencies.empty(); }
};

// `expenses` newest first, as the store lists them; `skippedRows` counts the
// stored records that could not be read.
[[nodiscard]] BalanceListing listBalances(const std::vector<SplitExpense>& expenses,
                                          const std::vector<Settlement>& settlements,
                                          const std::vector<SplitPerson>& people, const NumberMarks& marks,
                                          int skippedRows = 0);

// "You" for "me", else the name of the first live person with that uid,
// else the key itself.
[[nodiscard]] QString balanceName(const std::vector<SplitPerson>& people, const QString& key);

}  // namespace pv
