// The accounts screens' writes without their widgets: adding an account,
// closing or reopening one, the delete with its undo, the acceptance of the
// imported transactions with its undo, and the trash. Each user action is
// one transaction; the delete answers with one result, refused in the words
// of its fault. The futures finish on the database worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

#include "database/access/accounts/accounts.h"
#include "database/access/transactions/batch_transactions.h"
#include "database/engine/watch.h"
#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;
class AppLocalizations;

class AccountActions {
 public:
  // `words` is read on the worker too.
  AccountActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words);

  // The new account's id.
  [[nodiscard]] QFuture<qint64> add(NewAccount account) const;
  // Fails with its fault.
  [[nodiscard]] QFuture<void> setClosed(qint64 accountId, bool closed) const;
  // To the trash, with an undo named by `name`.
  [[nodiscard]] QFuture<ListResult> remove(qint64 accountId, const QString& name) const;
  // Every imported side in the account becomes cleared; the outcome's undo
  // is set when any did. Fails with its fault.
  [[nodiscard]] QFuture<BatchOutcome> acceptImported(qint64 accountId) const;

  // The trash: the deleted accounts; a restore and a purge (the account and
  // its rows, other accounts' transfers kept as regular transactions), each
  // failing with its fault.
  [[nodiscard]] Watch<std::vector<Account>> deleted() const;
  [[nodiscard]] QFuture<void> restore(qint64 accountId) const;
  [[nodiscard]] QFuture<void> purge(qint64 accountId) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
};

}  // namespace pv
