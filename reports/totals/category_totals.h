// Category totals with their roll-up to top-level categories, payee totals,
// income and expense, and the net per category id the budget figures use,
// all built on the allocations of the transactions. Exact decimals in the
// base currency. Pure and synchronous; any thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "reports/filtering/filtered_report_view.h"

namespace pv {

class BaseConverter;

// The names of the catch-all rows: no category or a missing one, and no
// payee or a missing one.
[[nodiscard]] QString unassignedName();
[[nodiscard]] QString noPayeeName();

struct CategoryTotal {
  QString name;
  Decimal income;
  Decimal expense;
  int count = 0;

  [[nodiscard]] Decimal net() const { return income - expense; }
  friend bool operator==(const CategoryTotal&, const CategoryTotal&) = default;
};

struct PayeeTotal {
  QString name;
  Decimal income;
  Decimal expense;

  [[nodiscard]] Decimal net() const { return income - expense; }
  friend bool operator==(const PayeeTotal&, const PayeeTotal&) = default;
};

struct IncomeExpense {
  Decimal income;
  Decimal expense;

  [[nodiscard]] Decimal net() const { return income - expense; }
};

// Net amount per category id, in the order the categories were first met.
class CategoryNets {
 public:
  void add(qint64 categoryId, const Decimal& amount);

  [[nodiscard]] const std::vector<std::pair<qint64, Decimal>>& entries() const { return entries_; }
  // None for a category that had no allocation.
  [[nodiscard]] std::optional<Decimal> value(qint64 categoryId) const;

 private:
  std::vector<std::pair<qint64, Decimal>> entries_;
  std::unordered_map<qint64, std::size_t> index_;
};

// One total per category name, a missing category under unassignedName();
// largest net magnitude first, ties in the order first met. `sides` none:
// transfers and split transfer lines give nothing.
[[nodiscard]] std::vector<CategoryTotal> categoryTotals(TransactionRows transactions,
                                                        std::span<const LedgerSplit> splitLines,
                                                        const NameTable& categoryNames, BaseConverter& converter,
                                                        const std::optional<TransferSides>& sides);

// As above, over the lines already grouped by transaction.
[[nodiscard]] std::vector<CategoryTotal> categoryTotalsGrouped(TransactionRows transactions,
                                                               const SplitGroups& splitLines,
                                                               const NameTable& categoryNames, BaseConverter& converter,
                                                               const std::optional<TransferSides>& sides);

// The totals merged by top-level category name, sorted as categoryTotals.
[[nodiscard]] std::vector<CategoryTotal> rolledUp(std::span<const CategoryTotal> totals);

// As categoryTotals, by payee: transfer sides under unassignedName(), no
// payee or a missing one under noPayeeName().
[[nodiscard]] std::vector<PayeeTotal> payeeTotals(TransactionRows transactions,
                                                  std::span<const LedgerSplit> splitLines,
                                                  const NameTable& payeeNames, BaseConverter& converter,
                                                  const std::optional<TransferSides>& sides);

[[nodiscard]] std::vector<PayeeTotal> payeeTotalsGrouped(TransactionRows transactions, const SplitGroups& splitLines,
                                                         const NameTable& payeeNames, BaseConverter& converter,
                                                         const std::optional<TransferSides>& sides);

// Deposits against withdrawals; transfers count nothing.
[[nodiscard]] IncomeExpense incomeExpense(std::span<const LedgerTransaction> transactions,
                                          std::span<const LedgerSplit> splitLines, BaseConverter& converter);

// Income adds, expense subtracts; allocations without a category are left
// out, and transfers count nothing.
[[nodiscard]] CategoryNets categoryNetById(std::span<const LedgerTransaction> transactions,
                                           std::span<const LedgerSplit> splitLines, BaseConverter& converter);

}  // namespace pv
