#include "split/state/split_store_state.h"

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "split/records/database_split_store.h"

namespace pv {

const FutureProvider<std::shared_ptr<DatabaseSplitStore>> splitStoreProvider(
    QStringLiteral("splitStoreProvider"), [](Ref& ref) -> std::optional<QFuture<std::shared_ptr<DatabaseSplitStore>>> {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) return std::nullopt;
      // The store holds the session's own database, which it outlives when
      // a sheet is still open as another document opens.
      std::shared_ptr<AppDatabase> held = ref.read(documentManagerProvider).database;
      if (held.get() != db) return std::nullopt;
      return DatabaseSplitStore::load(std::move(held));
    });

}  // namespace pv
