#include "database/access/transactions/batch_transactions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

#include "core/enums.h"
#include "database/access/transactions/attachments.h"
#include "database/access/stamped_rows.h"
#include "database/access/transactions/transaction_reads.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/schema/attachment_files.h"
#include "database/tables/transaction_splits_table.h"
#include "database/values/transactions/split_draft.h"

namespace pv {
namespace {

const qint64 kTransferType = code(TransactionType::transfer);
const qint64 kReconciled = code(TransactionState::reconciled);
const qint64 kCleared = code(TransactionState::cleared);

bool isTransferWithAccount(const Transaction& row) {
  return row.type == kTransferType && row.transferAccountId.has_value();
}

std::vector<SplitDraft> draftsOf(const std::vector<TransactionSplit>& lines) {
  std::vector<SplitDraft> drafts;
  drafts.reserve(lines.size());
  for (const TransactionSplit& line : lines) {
    drafts.push_back(SplitDraft{.categoryId = line.categoryId,
                                .transferAccountId = line.transferAccountId,
                                .amount = line.amount,
                                .comment = line.comment});
  }
  return drafts;
}

bool anyLineTransfersTo(const std::vector<TransactionSplit>& lines, qint64 accountId) {
  return std::ranges::any_of(lines, [accountId](const TransactionSplit& line) {
    return line.transferAccountId == std::optional<qint64>(accountId);
  });
}

std::vector<TransactionAttachment> liveAttachmentsOf(AppDatabase& db, TransactionContext& tx, qint64 transactionId) {
  Statement select = tx.connection().prepare(
      "SELECT * FROM transaction_attachments WHERE transaction_id = ? AND deleted_at IS NULL ORDER BY id");
  select.bind(1, transactionId);
  std::vector<TransactionAttachment> rows;
  while (select.step()) rows.push_back(db.transactionAttachments().map(select.row()));
  return rows;
}

std::optional<TransactionSplit> splitLineById(AppDatabase& db, TransactionContext& tx, qint64 lineId) {
  Statement select = tx.connection().prepare("SELECT * FROM transaction_splits WHERE id = ?");
  select.bind(1, lineId);
  if (!select.step()) return std::nullopt;
  return db.transactionSplits().map(select.row());
}

NewTransaction copyOf(const Transaction& row, qint64 accountId) {
  return NewTransaction{.accountId = accountId,
                        .date = row.date,
                        .type = fromCodeOr(static_cast<int>(row.type), TransactionType::withdrawal),
                        .amount = row.amount,
                        .payeeId = row.payeeId,
                        .categoryId = row.categoryId,
                        .number = row.number,
                        .comment = row.comment,
                        .state = fromCodeOr(static_cast<int>(*pastedState(row.state)), TransactionState::uncleared),
                        .transferAccountId = row.transferAccountId,
                        .transferAmount = row.transferAmount};
}

// The files a paste copied, removed when the paste fails. A name that is not
// plain never reaches a path, so nothing outside the folder is touched.
void removeCopies(const QStringList& paths) {
  for (const QString& path : paths) (void)QFile::remove(path);
}

// The copies of the source's live attachments whose files are there.
void copyAttachments(AppDatabase& db, TransactionContext& tx, AttachmentService& attachments, qint64 sourceId,
                     qint64 copyId, QStringList& copiedPaths) {
  const QString folder = attachments.directory();
  for (const TransactionAttachment& source : liveAttachmentsOf(db, tx, sourceId)) {
    // The stored name may have arrived through synchronisation: anything but
    // a plain name reads as a missing file.
    const std::optional<QString> path = attachmentFilePath(folder, source.storedPath);
    if (!path.has_value() || !QFileInfo(*path).isFile()) continue;
    const QString storedName = attachments.copyIn(*path).result();
    const std::optional<QString> copyPath = attachmentFilePath(folder, storedName);
    if (!copyPath.has_value()) throw StateError("copyIn: the stored name is not a plain name");
    copiedPaths.append(*copyPath);
    (void)addAttachment(db, tx, source.fileName, source.mimeType, storedName, copyId);
  }
}

struct RowMove {
  qint64 before = 0;
  bool destination = false;
  qint64 id = 0;
};

struct SplitLineMove {
  qint64 before = 0;
  qint64 lineIndex = 0;
  qint64 parentId = 0;
};

bool samePortfolio(const std::optional<qint64>& a, const std::optional<qint64>& b) { return a == b; }

}  // namespace

std::vector<qint64> distinctIds(std::span<const qint64> ids) {
  std::vector<qint64> distinct;
  std::set<qint64> seen;
  for (const qint64 id : ids) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  return distinct;
}

std::map<qint64, Transaction> liveTransactionRows(AppDatabase& db, TransactionContext& tx,
                                                  std::span<const qint64> ids) {
  std::vector<qint64> positive;
  std::ranges::copy_if(ids, std::back_inserter(positive), [](qint64 id) { return id > 0; });
  std::map<qint64, Transaction> rows;
  for (const std::vector<qint64>& chunk : chunksOf(positive)) {
    Statement select = tx.connection().prepare(QStringLiteral("SELECT * FROM transactions WHERE deleted_at IS NULL "
                                                              "AND id IN (") +
                                               internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) {
      Transaction row = db.transactions().map(select.row());
      rows.emplace(row.id, std::move(row));
    }
  }
  return rows;
}

std::set<qint64> tradeCashEntries(AppDatabase&, TransactionContext& tx, std::span<const qint64> ids) {
  std::set<qint64> entries;
  for (const std::vector<qint64>& chunk : chunksOf(ids)) {
    Statement select = tx.connection().prepare(
        QStringLiteral("SELECT linked_transaction_id FROM investment_transactions WHERE deleted_at IS NULL "
                       "AND linked_transaction_id IN (") +
        internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) entries.insert(select.row().integer(0));
  }
  return entries;
}

std::set<qint64> tradeCashEntries(AppDatabase& db, TransactionContext& tx, const std::map<qint64, Transaction>& rows) {
  std::vector<qint64> ids;
  ids.reserve(rows.size());
  for (const auto& entry : rows) ids.push_back(entry.first);
  return tradeCashEntries(db, tx, ids);
}

std::optional<qint64> pastedState(std::optional<qint64> stateCode) {
  if (stateCode == std::optional<qint64>(kReconciled)) return kCleared;
  return stateCode;
}

BatchOutcome pasteTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                               qint64 targetAccountId, AttachmentService* attachments) {
  const std::vector<qint64> distinct = distinctIds(ids);
  BatchOutcome outcome;
  QStringList copiedPaths;
  try {
    tx.transaction([&](TransactionContext& inner) {
      const std::map<qint64, Transaction> rows = liveTransactionRows(db, inner, distinct);
      const std::set<qint64> cashEntries = tradeCashEntries(db, inner, rows);
      for (const qint64 id : distinct) {
        const auto leave = [&](BatchLeft reason) { outcome.left.emplace_back(id, reason); };
        if (id < 0) {
          leave(BatchLeft::otherAccountsSplitLine);
          continue;
        }
        const auto found = rows.find(id);
        if (found == rows.end()) {
          leave(BatchLeft::gone);
          continue;
        }
        const Transaction& row = found->second;
        if (cashEntries.contains(id)) {
          leave(BatchLeft::tradeCashEntry);
          continue;
        }
        const bool transfer = isTransferWithAccount(row);
        if (transfer && row.accountId != targetAccountId && *row.transferAccountId != targetAccountId) {
          leave(BatchLeft::transferNotInThisAccount);
          continue;
        }
        // A transfer is copied between its own two accounts and shows in the
        // register through whichever side that is.
        const qint64 copyAccount = transfer ? row.accountId : targetAccountId;
        const std::vector<TransactionSplit> lines = splitsForTransaction(db, inner, id);
        if (anyLineTransfersTo(lines, copyAccount)) {
          leave(BatchLeft::splitTransfersToTarget);
          continue;
        }
        const qint64 copyId = addTransaction(db, inner, copyOf(row, copyAccount));
        const std::optional<qint64> transferState = transfer ? pastedState(row.transferState) : std::nullopt;
        const std::optional<QString> transferNumber = transfer ? row.transferNumber : std::nullopt;
        if (transferState.has_value() || transferNumber.has_value()) {
          TransactionsCompanion changes;
          changes.transferNumber = transferNumber;
          if (transferState.has_value()) changes.transferState = transferState;
          updateRowWithStamp(db, inner, db.transactions(), copyId, std::move(changes));
        }
        if (!lines.empty()) replaceSplits(db, inner, copyId, draftsOf(lines));
        const std::vector<qint64> tags = tagIdsForTransaction(db, inner, id);
        const std::set<qint64> tagSet(tags.begin(), tags.end());
        if (!tagSet.empty()) {
          const std::vector<qint64> tagIds(tagSet.begin(), tagSet.end());
          replaceTransactionTags(db, inner, copyId, tagIds);
        }
        if (attachments != nullptr) copyAttachments(db, inner, *attachments, id, copyId, copiedPaths);
        outcome.changed.push_back(id);
        outcome.created.push_back(copyId);
      }
    });
  } catch (...) {
    removeCopies(copiedPaths);
    throw;
  }
  if (!outcome.changed.empty()) {
    outcome.undo = [database = &db, created = outcome.created]() {
      return database->transaction<qint64>([database, created](TransactionContext& undoTx) -> qint64 {
        for (const qint64 id : created) deleteTransaction(*database, undoTx, id);
        return 0;
      });
    };
  }
  return outcome;
}

QFuture<BatchOutcome> pasteTransactions(AppDatabase& db, std::vector<qint64> ids, qint64 targetAccountId,
                                        AttachmentService* attachments) {
  return db.transaction<BatchOutcome>(
      [&db, ids = std::move(ids), targetAccountId, attachments](TransactionContext& tx) {
        return pasteTransactions(db, tx, ids, targetAccountId, attachments);
      });
}

BatchOutcome moveTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                              qint64 destinationAccountId, qint64 registerAccountId) {
  const std::vector<qint64> distinct = distinctIds(ids);
  BatchOutcome outcome;
  std::vector<RowMove> rowMoves;
  std::vector<SplitLineMove> lineMoves;
  tx.transaction([&](TransactionContext& inner) {
    const std::map<qint64, Transaction> rows = liveTransactionRows(db, inner, distinct);
    const std::set<qint64> cashEntries = tradeCashEntries(db, inner, rows);
    std::map<qint64, std::optional<qint64>> portfolios;
    const auto portfolioOf = [&](qint64 accountId) {
      const auto cached = portfolios.find(accountId);
      if (cached != portfolios.end()) return cached->second;
      return portfolios.emplace(accountId, portfolioIdOfAccount(db, inner, accountId)).first->second;
    };
    for (const qint64 id : distinct) {
      const auto leave = [&](BatchLeft reason) { outcome.left.emplace_back(id, reason); };
      if (id < 0) {
        const std::optional<TransactionSplit> line = splitLineById(db, inner, -id);
        const std::map<qint64, Transaction> parents =
            line.has_value() ? liveTransactionRows(db, inner, std::array{line->transactionId})
                             : std::map<qint64, Transaction>{};
        if (!line.has_value() || parents.empty() || !line->transferAccountId.has_value()) {
          leave(BatchLeft::gone);
          continue;
        }
        const Transaction& parent = parents.begin()->second;
        if (*line->transferAccountId == destinationAccountId) {
          leave(BatchLeft::alreadyThere);
          continue;
        }
        if (parent.accountId == destinationAccountId) {
          leave(BatchLeft::transferToItsOtherEnd);
          continue;
        }
        if (!samePortfolio(portfolioOf(destinationAccountId), portfolioOf(parent.accountId))) {
          leave(BatchLeft::otherPortfolio);
          continue;
        }
        std::vector<TransactionSplit> lines = splitsForTransaction(db, inner, parent.id);
        const auto at = std::ranges::find(lines, line->id, &TransactionSplit::id);
        if (at == lines.end()) {
          leave(BatchLeft::gone);
          continue;
        }
        at->transferAccountId = destinationAccountId;
        replaceSplits(db, inner, parent.id, draftsOf(lines));
        lineMoves.push_back({.before = *line->transferAccountId,
                             .lineIndex = static_cast<qint64>(at - lines.begin()),
                             .parentId = parent.id});
        outcome.changed.push_back(id);
        continue;
      }
      const auto found = rows.find(id);
      if (found == rows.end()) {
        leave(BatchLeft::gone);
        continue;
      }
      const Transaction& row = found->second;
      const bool transfer = isTransferWithAccount(row);
      const bool destinationSide =
          transfer && *row.transferAccountId == registerAccountId && row.accountId != registerAccountId;
      const qint64 movedSide = destinationSide ? *row.transferAccountId : row.accountId;
      // Zero when the row has no other end: no account has that id.
      const qint64 otherEnd = !transfer ? 0 : destinationSide ? row.accountId : *row.transferAccountId;
      if (cashEntries.contains(id)) {
        leave(BatchLeft::tradeCashEntry);
      } else if (row.plaidTransactionId.has_value() || row.fitid.has_value()) {
        leave(BatchLeft::bankFeedRow);
      } else if (movedSide == destinationAccountId) {
        leave(BatchLeft::alreadyThere);
      } else if (transfer && otherEnd == destinationAccountId) {
        leave(BatchLeft::transferToItsOtherEnd);
      } else if (anyLineTransfersTo(splitsForTransaction(db, inner, id), destinationAccountId)) {
        leave(BatchLeft::splitTransfersToTarget);
      } else if (!samePortfolio(portfolioOf(destinationAccountId), portfolioOf(movedSide)) ||
                 (transfer && !samePortfolio(portfolioOf(destinationAccountId), portfolioOf(otherEnd)))) {
        leave(BatchLeft::otherPortfolio);
      } else {
        TransactionsCompanion changes;
        if (destinationSide) {
          changes.transferAccountId = std::optional<qint64>(destinationAccountId);
        } else {
          changes.accountId = destinationAccountId;
        }
        updateRowWithStamp(db, inner, db.transactions(), id, std::move(changes));
        rowMoves.push_back({.before = movedSide, .destination = destinationSide, .id = id});
        outcome.changed.push_back(id);
      }
    }
  });
  if (!outcome.changed.empty()) {
    outcome.undo = [database = &db, destinationAccountId, rowMoves, lineMoves]() {
      return database->transaction<qint64>([=](TransactionContext& undoTx) -> qint64 {
        AppDatabase& undoDb = *database;
        qint64 notPutBack = 0;
        for (const RowMove& move : rowMoves) {
          const std::map<qint64, Transaction> rows = liveTransactionRows(undoDb, undoTx, std::array{move.id});
          const auto found = rows.find(move.id);
          const std::optional<qint64> side =
              found == rows.end() ? std::nullopt
              : move.destination  ? found->second.transferAccountId
                                  : std::optional<qint64>(found->second.accountId);
          if (side != std::optional<qint64>(destinationAccountId)) {
            ++notPutBack;
            continue;
          }
          TransactionsCompanion changes;
          if (move.destination) {
            changes.transferAccountId = std::optional<qint64>(move.before);
          } else {
            changes.accountId = move.before;
          }
          updateRowWithStamp(undoDb, undoTx, undoDb.transactions(), move.id, std::move(changes));
        }
        for (const SplitLineMove& move : lineMoves) {
          std::vector<TransactionSplit> lines = splitsForTransaction(undoDb, undoTx, move.parentId);
          if (move.lineIndex >= static_cast<qint64>(lines.size()) ||
              lines[static_cast<std::size_t>(move.lineIndex)].transferAccountId !=
                  std::optional<qint64>(destinationAccountId)) {
            ++notPutBack;
            continue;
          }
          lines[static_cast<std::size_t>(move.lineIndex)].transferAccountId = move.before;
          replaceSplits(undoDb, undoTx, move.parentId, draftsOf(lines));
        }
        return notPutBack;
      });
    };
  }
  return outcome;
}

QFuture<BatchOutcome> moveTransactions(AppDatabase& db, std::vector<qint64> ids, qint64 destinationAccountId,
                                       qint64 registerAccountId) {
  return db.transaction<BatchOutcome>(
      [&db, ids = std::move(ids), destinationAccountId, registerAccountId](TransactionContext& tx) {
        return moveTransactions(db, tx, ids, destinationAccountId, registerAccountId);
      });
}

}  // namespace pv
