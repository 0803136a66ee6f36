// A ledger's split lines with their grouping by transaction, made once for
// as long as the list lives: the report runs over one list share it, and the
// first run that asks does the grouping. Any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "reports/filtering/transaction_filter.h"

namespace pv {

class SharedSplitGroups {
 public:
  // Null counts as empty.
  explicit SharedSplitGroups(std::shared_ptr<const std::vector<LedgerSplit>> lines);

  [[nodiscard]] const std::shared_ptr<const std::vector<LedgerSplit>>& lines() const { return lines_; }
  // Made on the first call; pointing into lines().
  [[nodiscard]] const SplitGroups& groups() const;

 private:
  std::shared_ptr<const std::vector<LedgerSplit>> lines_;
  mutable std::once_flag once_;
  mutable std::optional<SplitGroups> groups_;
};

}  // namespace pv
