#include "ledger/accounts/account_actions.h"

#include <utility>

#include "app/text/app_localizations.h"
#include "database/access/accounts/account_purge.h"
#include "database/access/transactions/batch_edits.h"
#include "database/database.h"

namespace pv {

AccountActions::AccountActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words)
    : db_(db), words_(std::move(words)) {}

QFuture<qint64> AccountActions::add(NewAccount account) const { return addAccount(db_, std::move(account)); }

QFuture<void> AccountActions::setClosed(qint64 accountId, bool closed) const {
  return QFuture<void>(setAccountClosed(db_, accountId, closed));
}

QFuture<ListResult> AccountActions::remove(qint64 accountId, const QString& name) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, accountId, label = words_->accountsMovedToTrash(name)](TransactionContext& tx) {
    (void)deleteAccount(*db, tx, accountId);
    return ListResult(ListDone{.undo = ListUndo{label, [accountId](AppDatabase& on) {
                                                  return QFuture<void>(restoreAccount(on, accountId));
                                                }}});
  });
}

QFuture<BatchOutcome> AccountActions::acceptImported(qint64 accountId) const {
  return acceptImportedTransactions(db_, accountId);
}

Watch<std::vector<Account>> AccountActions::deleted() const { return watchDeletedAccounts(db_); }

QFuture<void> AccountActions::restore(qint64 accountId) const {
  return QFuture<void>(restoreAccount(db_, accountId));
}

QFuture<void> AccountActions::purge(qint64 accountId) const { return purgeAccount(db_, accountId); }

}  // namespace pv
