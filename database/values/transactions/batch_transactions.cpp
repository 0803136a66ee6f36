#include "database/values/transactions/batch_transactions.h"

#include <array>
#include <cstddef>

namespace pv {

QString textFormOf(BatchLeft reason) {
  static constexpr std::array<const char*, 11> kNames{
      "tradeCashEntry",        "otherAccountsSplitLine", "splitTransaction", "transferHasNoPayee",
      "transferNotInThisAccount", "splitTransfersToTarget", "transferToItsOtherEnd", "alreadyThere",
      "bankFeedRow",           "otherPortfolio",         "gone"};
  return QStringLiteral("BatchLeft.") + QString::fromLatin1(kNames.at(static_cast<std::size_t>(reason)));
}

}  // namespace pv
