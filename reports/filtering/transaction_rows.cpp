#include "reports/filtering/transaction_rows.h"

#include "database/tables/transactions_table.h"

namespace pv {

TransactionRows::TransactionRows(std::span<const LedgerTransaction> all) : all_(all.data()), size_(all.size()) {}

TransactionRows::TransactionRows(const std::vector<LedgerTransaction>& all) : all_(all.data()), size_(all.size()) {}

const LedgerTransaction& TransactionRows::operator[](std::size_t at) const {
  return kept_ != nullptr ? *kept_[at] : all_[at];
}

}  // namespace pv
