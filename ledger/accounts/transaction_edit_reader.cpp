#include "ledger/accounts/transaction_edit_reader.h"

#include <stdexcept>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"

namespace pv {

const ComputedProvider<TransactionEditReader> transactionEditReaderProvider(
    QStringLiteral("transactionEditReaderProvider"), [](Ref& ref) -> TransactionEditReader {
      AppDatabase* const db = ref.watch(databaseProvider);
      return [db](qint64 transactionId) -> QFuture<std::optional<HydratedTransaction>> {
        if (db == nullptr) {
          return QtFuture::makeExceptionalFuture<std::optional<HydratedTransaction>>(
              std::make_exception_ptr(std::runtime_error("No document is open.")));
        }
        return readTransactionForEdit(*db, transactionId);
      };
    });

}  // namespace pv
