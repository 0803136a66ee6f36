// One transaction as the transaction dialog shows it: the row with its
// names, split lines and tags. Read by
// database/access/transactions/transaction_reads.h.
#pragma once

#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "core/decimal.h"
#include "database/tables/transactions_table.h"

namespace pv {

struct HydratedSplitLine {
  QString categoryName{};  // empty without category or its row
  Decimal amount{};
  std::optional<qint64> transferAccountId{};
  QString comment{};

  friend bool operator==(const HydratedSplitLine&, const HydratedSplitLine&) = default;
};

struct HydratedTransaction {
  Transaction transaction{};
  QString payeeName{};
  QString categoryName{};
  std::vector<HydratedSplitLine> lines{};  // in the order the split rows are read
  std::set<qint64> tagIds{};

  friend bool operator==(const HydratedTransaction&, const HydratedTransaction&) = default;
};

}  // namespace pv
