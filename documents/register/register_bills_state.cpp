#include "documents/register/register_bills_state.h"

namespace pv {

const Family<qint64, ComputedProvider<AsyncValue<std::vector<BillOccurrence>>>> registerBillsProvider(
    QStringLiteral("registerBillsProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64) {
      return ComputedProvider<AsyncValue<std::vector<BillOccurrence>>>(
          QStringLiteral("registerBillsProvider"),
          [](Ref&) { return AsyncValue<std::vector<BillOccurrence>>::data({}); }, Lifetime::whileWatched);
    });

}  // namespace pv
