#include "ledger/register/register_batch_actions.h"

#include <utility>

#include "app/text/app_localizations.h"
#include "database/access/transactions/batch_edits.h"
#include "database/database.h"

namespace pv {

RegisterBatchActions::RegisterBatchActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words,
                                           qint64 accountId)
    : db_(db), words_(std::move(words)), accountId_(accountId) {}

QFuture<BatchOutcome> RegisterBatchActions::move(std::vector<qint64> ids, qint64 destinationAccountId) const {
  return moveTransactions(db_, std::move(ids), destinationAccountId, accountId_);
}

QFuture<BatchOutcome> RegisterBatchActions::changePayee(std::vector<qint64> ids, QString name) const {
  return changePayees(db_, std::move(ids), std::move(name), accountId_);
}

QFuture<BatchOutcome> RegisterBatchActions::changeCategory(std::vector<qint64> ids, QString name) const {
  return changeCategories(db_, std::move(ids), std::move(name), accountId_);
}

QFuture<BatchOutcome> RegisterBatchActions::toggleTag(std::vector<qint64> ids, qint64 tagId) const {
  const bool several = ids.size() > 1;
  return toggleTransactionTag(db_, std::move(ids), tagId, several);
}

QFuture<BatchOutcome> RegisterBatchActions::clearTags(std::vector<qint64> ids) const {
  const bool several = ids.size() > 1;
  return clearTransactionTags(db_, std::move(ids), several);
}

QFuture<RegisterBatchResult> RegisterBatchActions::setState(std::vector<qint64> ids, TransactionState state,
                                                            bool bothSides, bool confirmed) const {
  return db_.transaction<RegisterBatchResult>(
      [&db = db_, words = words_, accountId = accountId_, ids = std::move(ids), state, bothSides,
       confirmed](TransactionContext& tx) -> RegisterBatchResult {
        const bool several = ids.size() > 1;
        if (several && !confirmed) {
          const qint64 marked = countMarkedForState(db, tx, ids, state, bothSides, accountId);
          if (marked > 0) {
            return ListQuestion{
                words->registerSelectionAskState(static_cast<int>(ids.size()), static_cast<int>(marked))};
          }
        }
        return setTransactionStates(db, tx, ids, state, accountId, {.bothSides = bothSides, .skipUnchanged = several});
      });
}

QFuture<RegisterBatchResult> RegisterBatchActions::remove(std::vector<qint64> ids, bool confirmed) const {
  return db_.transaction<RegisterBatchResult>(
      [&db = db_, words = words_, ids = std::move(ids), confirmed](TransactionContext& tx) -> RegisterBatchResult {
        if (ids.size() > 1 && !confirmed) {
          const qint64 marked = countMarkedForDelete(db, tx, ids);
          if (marked > 0) {
            return ListQuestion{
                words->registerSelectionAskDelete(static_cast<int>(ids.size()), static_cast<int>(marked))};
          }
        }
        return deleteTransactions(db, tx, ids);
      });
}

QFuture<BatchOutcome> RegisterBatchActions::paste(std::vector<qint64> ids, AttachmentService* attachments) const {
  return pasteTransactions(db_, std::move(ids), accountId_, attachments);
}

}  // namespace pv
