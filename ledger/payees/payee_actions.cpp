#include "ledger/payees/payee_actions.h"

#include <utility>

#include "app/text/app_localizations.h"
#include "database/access/lists/merges.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/lists/trash.h"
#include "database/database.h"

namespace pv {

PayeeActions::PayeeActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words)
    : db_(db), words_(std::move(words)) {}

QFuture<ListResult> PayeeActions::add(const QString& name) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, name](TransactionContext& tx) -> ListResult {
    (void)getOrCreatePayee(*db, tx, name);  // the list follows through its stream
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::rename(qint64 payeeId, const QString& name) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, name](TransactionContext& tx) -> ListResult {
    renamePayee(*db, tx, payeeId, name);
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::setPortfolio(qint64 payeeId, std::optional<qint64> portfolioId) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, portfolioId](TransactionContext& tx) -> ListResult {
    setPayeePortfolio(*db, tx, payeeId, portfolioId);
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::setActive(qint64 payeeId, bool active) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, active](TransactionContext& tx) -> ListResult {
    setPayeeActive(*db, tx, payeeId, active);
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::setDefaultCategory(qint64 payeeId, const QString& categoryName) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, categoryName](TransactionContext& tx) -> ListResult {
    const std::optional<qint64> category =
        categoryName.isEmpty() ? std::nullopt : std::optional<qint64>(getOrCreateCategory(*db, tx, categoryName));
    setPayeeDefaultCategory(*db, tx, payeeId, category);
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::setDetails(qint64 payeeId, PayeeDetails details) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, details = std::move(details)](TransactionContext& tx) -> ListResult {
    updatePayeeDetails(*db, tx, payeeId, details);
    return ListDone{};
  });
}

QFuture<ListResult> PayeeActions::remove(qint64 payeeId, const QString& name) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, payeeId, label = words_->accountsMovedToTrash(name)](TransactionContext& tx) {
    deletePayee(*db, tx, payeeId);
    return ListResult(ListDone{.undo = ListUndo{label, [payeeId](AppDatabase& on) {
                                                  return restorePayee(on, payeeId);
                                                }}});
  });
}

QFuture<ListResult> PayeeActions::deleteUnused(bool confirmed) const {
  AppDatabase* const db = &db_;
  const std::shared_ptr<const AppLocalizations> words = words_;
  UnusedRows rows{
      .find = [db](TransactionContext& tx) { return unusedPayeeIds(*db, tx); },
      .remove = [db](TransactionContext& tx) { return deleteUnusedPayees(*db, tx); },
      .restore = [](AppDatabase& on, std::vector<qint64> ids) { return restorePayees(on, std::move(ids)); },
      .question = [words](int count) { return words->payeesDeleteUnusedQuestion(count); },
      .deleted = [words](int count) { return words->payeesDeleteUnusedResult(count); }};
  return deleteUnusedRows(db_, std::move(rows), confirmed);
}

QFuture<ListUndo> PayeeActions::merge(PayeeMerge merge) const {
  AppDatabase* const db = &db_;
  return db_.transaction<ListUndo>([db, merge = std::move(merge), words = words_](TransactionContext& tx) {
    const MergeResult merged = mergePayees(*db, tx, merge.sourceIds, merge.targetId);
    const int replaced = static_cast<int>(merged.replacements());
    const QString label =
        merge.sourceName
            ? words->categoriesMergeResult(*merge.sourceName, merge.targetName, replaced)
            : words->payeesMergeManyResult(static_cast<int>(merge.sourceIds.size()), merge.targetName, replaced);
    return ListUndo{label, [merged](AppDatabase& on) { return QFuture<void>(undoMergePayees(on, merged)); }};
  });
}

QString PayeeActions::mergeRefusalWords(const MergeRefusedException&) {
  return QStringLiteral("Choose a payee to merge and a different payee to merge it into.");
}

Watch<std::vector<Payee>> PayeeActions::deleted() const { return watchDeletedPayees(db_); }

QFuture<void> PayeeActions::restore(qint64 payeeId) const { return restorePayee(db_, payeeId); }

QFuture<void> PayeeActions::purge(qint64 payeeId) const { return purgePayee(db_, payeeId); }

}  // namespace pv
