#include "ledger/editing/transaction_fields.h"

#include "database/access/transactions/transaction_reads.h"

namespace pv {

Decimal splitRemaining(const Decimal& amount, const std::vector<SplitLineText>& lines, const SplitAmountReader& read) {
  Decimal remaining = amount;
  for (const SplitLineText& line : lines) {
    if (const std::optional<Decimal> value = read(line.amount)) remaining -= *value;
  }
  return remaining;
}

bool splitsUnchanged(const std::vector<SplitLineText>& lines, const std::vector<HydratedSplitLine>& stored,
                     const SplitAmountReader& read) {
  if (lines.size() != stored.size()) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const SplitLineText& line = lines[i];
    const HydratedSplitLine& was = stored[i];
    if (line.cat.trimmed() != was.categoryName.trimmed()) return false;
    const std::optional<Decimal> amount = read(line.amount);
    if (!amount.has_value() || *amount != was.amount) return false;
    if (line.transferAccountId != was.transferAccountId || line.comment != was.comment) return false;
  }
  return true;
}

}  // namespace pv
