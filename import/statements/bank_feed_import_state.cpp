#include "import/statements/bank_feed_import_state.h"

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "import/statements/bank_feed_import_service.h"

namespace pv {

const ComputedProvider<std::shared_ptr<BankFeedImportService>> bankFeedImportServiceProvider(
    QStringLiteral("bankFeedImportServiceProvider"), [](Ref& ref) -> std::shared_ptr<BankFeedImportService> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return nullptr;
      return std::make_shared<BankFeedImportService>(*db);
    });

}  // namespace pv
