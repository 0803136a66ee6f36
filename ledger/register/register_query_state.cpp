#include "ledger/register/register_query_state.h"

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"

namespace pv {

RegisterQuery RegisterQueryController::build(Ref& ref) {
  (void)ref.watch(databaseProvider);
  return RegisterQuery{};
}

void RegisterQueryController::set(RegisterQuery query) { setState(std::move(query)); }

const Family<qint64, ControllerProvider<RegisterQueryController>> registerQueryProvider(
    QStringLiteral("registerQueryProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64) {
      return ControllerProvider<RegisterQueryController>(QStringLiteral("registerQueryProvider"),
                                                         [] { return std::make_unique<RegisterQueryController>(); });
    });

}  // namespace pv
