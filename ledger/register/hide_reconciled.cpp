#include "ledger/register/hide_reconciled.h"

#include <QFuture>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace pv {

std::optional<QString> hideReconciledKey(TransactionContext& tx, qint64 accountId) {
  Statement account = tx.connection().prepare(QStringView(u"SELECT \"uid\" FROM \"accounts\" WHERE \"id\" = ?"));
  account.bind(1, SqlValue(accountId));
  if (!account.step() || account.row().isNull(0)) return std::nullopt;
  return QString::fromLatin1(kHideReconciledSettingPrefix) + account.row().text(0);
}

bool HideReconciledController::build(Ref& ref) {
  db_ = ref.watch(databaseProvider);
  setByUser_ = false;
  loads_ = std::make_unique<QObject>();
  if (db_ == nullptr) return false;
  AppDatabase* const db = db_;
  QFuture<bool> stored = db->transaction<bool>([db, accountId = accountId_](TransactionContext& tx) {
    const std::optional<QString> key = hideReconciledKey(tx, accountId);
    return key.has_value() && db->getSetting(tx, *key) == QStringLiteral("true");
  });
  // The owner goes with this document's controller state: a load of an
  // earlier document never lands.
  whenFinished(loads_.get(), stored, [this](const QFuture<bool>& done) {
    if (setByUser_ || !holdsValue(done)) return;
    if (done.result()) setState(true);
  });
  return false;
}

void HideReconciledController::set(bool hide) {
  setByUser_ = true;
  setState(hide);
  if (db_ == nullptr) return;
  AppDatabase* const db = db_;
  // One worker call per set, so the calls run in the order of the sets.
  (void)db->transaction<void>([db, accountId = accountId_, hide](TransactionContext& tx) {
    const std::optional<QString> key = hideReconciledKey(tx, accountId);
    if (!key.has_value()) return;
    if (hide) {
      db->setSetting(tx, *key, QStringLiteral("true"));
    } else {
      db->clearSetting(tx, *key);
    }
  });
}

const Family<qint64, ControllerProvider<HideReconciledController>> hideReconciledProvider(
    QStringLiteral("hideReconciledProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64 accountId) {
      return ControllerProvider<HideReconciledController>(
          QStringLiteral("hideReconciledProvider"),
          [accountId] { return std::make_unique<HideReconciledController>(accountId); });
    });

}  // namespace pv
