#include "ledger/payees/payees_show_inactive.h"

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"

namespace pv {

QFuture<bool> PayeesShowInactive::buildAsync(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture(false);
  QFuture<bool> read = db->transaction<bool>([db](TransactionContext& tx) {
    return db->getSetting(tx, QString::fromLatin1(kPayeesShowInactiveSetting)) == QStringLiteral("true");
  });
  return recoverOn(std::move(read), [] { return false; });
}

QFuture<void> PayeesShowInactive::set(bool show) {
  settle(show);
  AppDatabase* const db = container().read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  return db->setSetting(QString::fromLatin1(kPayeesShowInactiveSetting),
                        show ? QStringLiteral("true") : QStringLiteral("false"));
}

const ControllerProvider<PayeesShowInactive> payeesShowInactiveProvider(
    QStringLiteral("payeesShowInactiveProvider"), [] { return std::make_unique<PayeesShowInactive>(); });

}  // namespace pv
