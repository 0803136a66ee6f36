// The banks page's writes without its widgets: deleting a bank, refused
// while a live account uses it, and deleting every unused bank after a
// question, with an undo. Each is one transaction and answers with one
// result; a failure other than the refusal fails the future, and the page
// says nothing of it. The futures finish on the database worker.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <memory>

#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;
class AppLocalizations;

class BankActions {
 public:
  // `words` is read on the worker too.
  BankActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words);

  // Done, or refused with the names of the live accounts that use it.
  [[nodiscard]] QFuture<ListResult> remove(qint64 bankId) const;
  // The banks no account row names, live or deleted.
  [[nodiscard]] QFuture<ListResult> deleteUnused(bool confirmed) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
};

}  // namespace pv
