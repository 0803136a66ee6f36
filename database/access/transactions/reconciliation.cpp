#include "database/access/transactions/reconciliation.h"

#include <optional>

#include "core/enums.h"
#include "database/access/stamped_rows.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/tables/reconciliations_table.h"

namespace pv {

void finalizeReconciliation(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                            const std::set<qint64>& transferSideIds, const Decimal& endingBalance,
                            const std::set<qint64>& ownSideIds, QDate statementDate) {
  tx.transaction([&](TransactionContext& inner) {
    for (const qint64 id : ownSideIds) {
      setTransactionState(db, inner, id, TransactionState::reconciled, {.source = true, .transfer = false});
    }
    for (const qint64 id : transferSideIds) {
      setTransactionState(db, inner, id, TransactionState::reconciled, {.source = false, .transfer = true});
    }
    const std::optional<QString> uid =
        reconciliationUidForInsert(db, inner, accountId, statementDate, endingBalance);
    if (uid.has_value() && statementAlreadyLogged(db, inner, *uid)) return;
    ReconciliationsCompanion row = ReconciliationsCompanion::insert(accountId, statementDate, endingBalance);
    if (uid.has_value()) row.uid = uid;
    (void)insertStamped(db, inner, db.reconciliations(), std::move(row));
  });
}

QFuture<void> finalizeReconciliation(AppDatabase& db, qint64 accountId, std::set<qint64> transferSideIds,
                                     Decimal endingBalance, std::set<qint64> ownSideIds, QDate statementDate) {
  return db.transaction<void>([&db, accountId, transferSideIds = std::move(transferSideIds),
                               endingBalance = std::move(endingBalance), ownSideIds = std::move(ownSideIds),
                               statementDate](TransactionContext& tx) {
    finalizeReconciliation(db, tx, accountId, transferSideIds, endingBalance, ownSideIds, statementDate);
  });
}

bool statementAlreadyLogged(AppDatabase& db, TransactionContext& tx, const QString& reconciliationUid) {
  qint64 id = 0;
  bool deleted = false;
  {
    Statement select = tx.connection().prepare("SELECT id, deleted_at FROM reconciliations WHERE uid = ? LIMIT 1");
    select.bind(1, reconciliationUid);
    if (!select.step()) return false;
    id = select.row().integer(0);
    deleted = !select.row().isNull(1);
  }
  if (deleted) restoreRowStamped(db, tx, db.reconciliations(), id);
  return true;
}

std::vector<qint64> importedSideAccounts(const LedgerTransaction& row) {
  const qint64 imported = code(TransactionState::imported);
  std::vector<qint64> accounts;
  if (row.state == imported) accounts.push_back(row.accountId);
  if (row.transferAccountId.has_value() && row.type == code(TransactionType::transfer) &&
      *row.transferAccountId != row.accountId && row.transferState == std::optional<qint64>(imported)) {
    accounts.push_back(*row.transferAccountId);
  }
  return accounts;
}

std::map<qint64, qint64> importedCountsOf(RowsView<LedgerTransaction> rows) {
  std::map<qint64, qint64> counts;
  for (const LedgerTransaction& row : rows) {
    for (const qint64 account : importedSideAccounts(row)) ++counts[account];
  }
  return counts;
}

}  // namespace pv
