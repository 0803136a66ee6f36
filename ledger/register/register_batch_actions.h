// The register's batch actions over its selected rows, without its widgets:
// move, payee or category by name, a tag toggled or all cleared, the state,
// the trash and the paste. Each user action is one transaction answering
// with its batch outcome (ledger/register/register_outcome_words.h words
// it), or for the state and the trash first the question asked when some
// of several rows is marked. A failure fails the future. The futures finish
// on the database worker.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <variant>
#include <vector>

#include "core/enums.h"
#include "database/access/transactions/batch_transactions.h"
#include "ledger/lists/list_result.h"

namespace pv {

class AppDatabase;
class AppLocalizations;
class AttachmentService;

// The batch's outcome, or the question asked before anything is written; a
// yes runs the action again confirmed.
using RegisterBatchResult = std::variant<BatchOutcome, ListQuestion>;

class RegisterBatchActions {
 public:
  // The register of `accountId`; `words` is read on the worker too.
  RegisterBatchActions(AppDatabase& db, std::shared_ptr<const AppLocalizations> words, qint64 accountId);

  [[nodiscard]] QFuture<BatchOutcome> move(std::vector<qint64> ids, qint64 destinationAccountId) const;
  // A blank name clears the reference.
  [[nodiscard]] QFuture<BatchOutcome> changePayee(std::vector<qint64> ids, QString name) const;
  [[nodiscard]] QFuture<BatchOutcome> changeCategory(std::vector<qint64> ids, QString name) const;
  // Over several rows, those it leaves as they were count as unchanged.
  [[nodiscard]] QFuture<BatchOutcome> toggleTag(std::vector<qint64> ids, qint64 tagId) const;
  [[nodiscard]] QFuture<BatchOutcome> clearTags(std::vector<qint64> ids) const;
  // One row is never asked about; over several, unconfirmed, a reconciled
  // side is asked about first.
  [[nodiscard]] QFuture<RegisterBatchResult> setState(std::vector<qint64> ids, TransactionState state, bool bothSides,
                                                      bool confirmed) const;
  // To the trash; over several rows, unconfirmed, a cleared or reconciled
  // one is asked about first.
  [[nodiscard]] QFuture<RegisterBatchResult> remove(std::vector<qint64> ids, bool confirmed) const;
  // Copies into this register's account; without a store the copies come
  // without their files.
  [[nodiscard]] QFuture<BatchOutcome> paste(std::vector<qint64> ids, AttachmentService* attachments) const;

 private:
  AppDatabase& db_;
  std::shared_ptr<const AppLocalizations> words_;
  qint64 accountId_;
};

}  // namespace pv
