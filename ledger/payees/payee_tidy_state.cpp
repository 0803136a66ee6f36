#include "ledger/payees/payee_tidy_state.h"

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "ledger/payees/payee_tidy_service.h"

namespace pv {

const ComputedProvider<std::shared_ptr<PayeeTidyService>> payeeTidyServiceProvider(
    QStringLiteral("payeeTidyServiceProvider"), [](Ref& ref) -> std::shared_ptr<PayeeTidyService> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return nullptr;
      return std::make_shared<DocumentPayeeTidyService>(*db);
    });

}  // namespace pv
