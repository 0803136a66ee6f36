// Finalising a reconciliation (the ticked rows become reconciled on the
// reconciled account's side, the statement is logged once) and the counts of
// transaction sides still in the imported state.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <map>
#include <set>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// Marks `ownSideIds` on `state` and `transferSideIds` on `transfer_state`,
// then logs the statement: with a natural-key uid, a statement already logged
// (live or soft-deleted, which brings it back) is not written again.
void finalizeReconciliation(AppDatabase& db, TransactionContext& tx, qint64 accountId,
                            const std::set<qint64>& transferSideIds, const Decimal& endingBalance,
                            const std::set<qint64>& ownSideIds, QDate statementDate);
QFuture<void> finalizeReconciliation(AppDatabase& db, qint64 accountId, std::set<qint64> transferSideIds,
                                     Decimal endingBalance, std::set<qint64> ownSideIds, QDate statementDate);

// Whether a reconciliations row has the uid, live or not; a soft-deleted one
// is made live again.
bool statementAlreadyLogged(AppDatabase& db, TransactionContext& tx, const QString& reconciliationUid);

// The accounts in which the live row has an imported side: its own account,
// then the other account of a transfer imported there.
[[nodiscard]] std::vector<qint64> importedSideAccounts(const LedgerTransaction& row);
// Account id to its number of imported sides.
[[nodiscard]] std::map<qint64, qint64> importedCountsOf(RowsView<LedgerTransaction> rows);

}  // namespace pv
