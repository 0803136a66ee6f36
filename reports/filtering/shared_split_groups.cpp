#include "reports/filtering/shared_split_groups.h"

#include <utility>

#include "database/tables/transaction_splits_table.h"

namespace pv {

SharedSplitGroups::SharedSplitGroups(std::shared_ptr<const std::vector<LedgerSplit>> lines)
    : lines_(lines ? std::move(lines) : std::make_shared<const std::vector<LedgerSplit>>()) {}

const SplitGroups& SharedSplitGroups::groups() const {
  std::call_once(once_, [this] { groups_.emplace(*lines_); });
  return *groups_;
}

}  // namespace pv
