#include "database/access/transactions/batch_edits.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "database/access/lists/payees_and_categories.h"
#include "database/access/stamped_rows.h"
#include "database/access/transactions/reconciliation.h"
#include "database/access/transactions/transaction_save.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"

namespace pv {
namespace {

using Rows = std::map<qint64, Transaction>;
using TagSets = std::map<qint64, std::set<qint64>>;

const qint64 kTransferTypeCode = code(TransactionType::transfer);

enum class RefKind { payee, category };

std::optional<qint64> refOf(const Transaction& row, RefKind kind) {
  return kind == RefKind::payee ? row.payeeId : row.categoryId;
}

void writeRef(AppDatabase& db, TransactionContext& tx, const Transaction& row, qint64 registerAccountId,
              std::optional<qint64> refId, RefKind kind) {
  TransactionSaveInput input = TransactionSaveInput::fromExisting(row, registerAccountId);
  (kind == RefKind::payee ? input.payee : input.category) = KeepRef{refId};
  const TransactionSaveResult result = saveTransaction(db, tx, input);
  if (const auto* refused = std::get_if<TransactionSaveRefused>(&result)) {
    throw StateError("saveTransaction refused a payee or category change: " + refused->message().toStdString());
  }
}

std::set<qint64> idsWithSplits(TransactionContext& tx, const Rows& rows) {
  std::vector<qint64> ids;
  for (const auto& entry : rows) ids.push_back(entry.first);
  std::set<qint64> found;
  for (const std::vector<qint64>& chunk : chunksOf(ids)) {
    Statement select = tx.connection().prepare(QStringLiteral("SELECT DISTINCT transaction_id FROM transaction_splits "
                                                              "WHERE transaction_id IN (") +
                                               internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) found.insert(select.row().integer(0));
  }
  return found;
}

TagSets tagsOf(TransactionContext& tx, std::span<const qint64> ids) {
  TagSets sets;
  for (const qint64 id : ids) sets[id];
  const std::vector<qint64> all(ids.begin(), ids.end());
  for (const std::vector<qint64>& chunk : chunksOf(all)) {
    Statement select = tx.connection().prepare(QStringLiteral("SELECT transaction_id, tag_id FROM transaction_tags "
                                                              "WHERE transaction_id IN (") +
                                               internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select.bindAll(internal::idValues(chunk));
    while (select.step()) sets[select.row().integer(0)].insert(select.row().integer(1));
  }
  return sets;
}

// The ids a tag batch may touch, in order; the others go to `left`.
std::vector<qint64> taggable(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                             std::vector<std::pair<qint64, BatchLeft>>& left) {
  const Rows rows = liveTransactionRows(db, tx, ids);
  std::vector<qint64> kept;
  for (const qint64 id : ids) {
    if (id < 0) {
      left.emplace_back(id, BatchLeft::otherAccountsSplitLine);
    } else if (!rows.contains(id)) {
      left.emplace_back(id, BatchLeft::gone);
    } else {
      kept.push_back(id);
    }
  }
  return kept;
}

void writeTagSet(AppDatabase& db, TransactionContext& tx, qint64 id, const std::set<qint64>& tags) {
  const std::vector<qint64> tagIds(tags.begin(), tags.end());
  replaceTransactionTags(db, tx, id, tagIds);
}

BatchOutcome tagOutcome(AppDatabase& db, BatchOutcome outcome, TagSets before, TagSets after) {
  if (outcome.changed.empty()) return outcome;
  outcome.undo = [database = &db, changed = outcome.changed, before = std::move(before), after = std::move(after)]() {
    return database->transaction<qint64>([=](TransactionContext& tx) -> qint64 {
      const Rows rows = liveTransactionRows(*database, tx, changed);
      const TagSets current = tagsOf(tx, changed);
      qint64 notPutBack = 0;
      for (const qint64 id : changed) {
        if (!rows.contains(id) || current.at(id) != after.at(id)) {
          ++notPutBack;
          continue;
        }
        writeTagSet(*database, tx, id, before.at(id));
      }
      return notPutBack;
    });
  };
  return outcome;
}

BatchOutcome changeRef(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, const QString& name,
                       qint64 registerAccountId, RefKind kind) {
  const std::vector<qint64> distinct = distinctIds(ids);
  const QString trimmed = name.trimmed();
  BatchOutcome outcome;
  std::map<qint64, std::optional<qint64>> previous;
  std::optional<qint64> refId;
  tx.transaction([&](TransactionContext& inner) {
    const Rows rows = liveTransactionRows(db, inner, distinct);
    const std::set<qint64> withSplits = kind == RefKind::category ? idsWithSplits(inner, rows) : std::set<qint64>{};
    bool resolved = false;
    for (const qint64 id : distinct) {
      const auto found = rows.find(id);
      if (id < 0) {
        outcome.left.emplace_back(id, BatchLeft::otherAccountsSplitLine);
      } else if (found == rows.end()) {
        outcome.left.emplace_back(id, BatchLeft::gone);
      } else if (kind == RefKind::category && withSplits.contains(id)) {
        outcome.left.emplace_back(id, BatchLeft::splitTransaction);
      } else if (kind == RefKind::payee && found->second.type == kTransferTypeCode) {
        outcome.left.emplace_back(id, BatchLeft::transferHasNoPayee);
      } else {
        if (!resolved) {
          // Resolved at the first row that takes it, so a batch that leaves
          // every row out creates nothing.
          if (!trimmed.isEmpty()) {
            refId = kind == RefKind::payee ? getOrCreatePayee(db, inner, trimmed)
                                           : getOrCreateCategory(db, inner, trimmed);
          }
          resolved = true;
        }
        if (refOf(found->second, kind) == refId) {
          outcome.unchanged.push_back(id);
          continue;
        }
        previous.emplace(id, refOf(found->second, kind));
        writeRef(db, inner, found->second, registerAccountId, refId, kind);
        outcome.changed.push_back(id);
      }
    }
  });
  if (!outcome.changed.empty()) {
    outcome.undo = [database = &db, changed = outcome.changed, previous, refId, registerAccountId, kind]() {
      return database->transaction<qint64>([=](TransactionContext& undoTx) -> qint64 {
        const Rows rows = liveTransactionRows(*database, undoTx, changed);
        qint64 notPutBack = 0;
        for (const qint64 id : changed) {
          const auto found = rows.find(id);
          if (found == rows.end() || refOf(found->second, kind) != refId) {
            ++notPutBack;
            continue;
          }
          writeRef(*database, undoTx, found->second, registerAccountId, previous.at(id), kind);
        }
        return notPutBack;
      });
    };
  }
  return outcome;
}

TransactionStateSides sidesOf(const Transaction& row, qint64 registerAccountId, bool bothSides) {
  if (row.type != kTransferTypeCode) return {.source = true, .transfer = false};
  if (bothSides) return {.source = true, .transfer = true};
  if (row.accountId == registerAccountId) return {.source = true, .transfer = false};
  return {.source = false, .transfer = true};
}

struct StateRecord {
  bool source = false;
  qint64 state = 0;
  bool transfer = false;
  std::optional<qint64> transferState{};
};

template <class Batch>
QFuture<BatchOutcome> batchInTransaction(AppDatabase& db, Batch batch) {
  return db.transaction<BatchOutcome>(std::move(batch));
}

}  // namespace

BatchOutcome changePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, const QString& name,
                          qint64 registerAccountId) {
  return changeRef(db, tx, ids, name, registerAccountId, RefKind::payee);
}

QFuture<BatchOutcome> changePayees(AppDatabase& db, std::vector<qint64> ids, QString name, qint64 registerAccountId) {
  return batchInTransaction(db, [&db, ids = std::move(ids), name = std::move(name),
                                 registerAccountId](TransactionContext& tx) {
    return changePayees(db, tx, ids, name, registerAccountId);
  });
}

BatchOutcome changeCategories(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                              const QString& name, qint64 registerAccountId) {
  return changeRef(db, tx, ids, name, registerAccountId, RefKind::category);
}

QFuture<BatchOutcome> changeCategories(AppDatabase& db, std::vector<qint64> ids, QString name,
                                       qint64 registerAccountId) {
  return batchInTransaction(db, [&db, ids = std::move(ids), name = std::move(name),
                                 registerAccountId](TransactionContext& tx) {
    return changeCategories(db, tx, ids, name, registerAccountId);
  });
}

BatchOutcome toggleTransactionTag(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, qint64 tagId,
                                  bool skipUnchanged) {
  const std::vector<qint64> distinct = distinctIds(ids);
  BatchOutcome outcome;
  TagSets before;
  TagSets after;
  tx.transaction([&](TransactionContext& inner) {
    const std::vector<qint64> targets = taggable(db, inner, distinct, outcome.left);
    const TagSets sets = tagsOf(inner, targets);
    const bool remove = !targets.empty() && std::ranges::all_of(targets, [&](qint64 id) {
      return sets.at(id).contains(tagId);
    });
    for (const qint64 id : targets) {
      const std::set<qint64>& current = sets.at(id);
      if (skipUnchanged && !remove && current.contains(tagId)) {
        outcome.unchanged.push_back(id);
        continue;
      }
      std::set<qint64> next = current;
      if (remove) {
        next.erase(tagId);
      } else {
        next.insert(tagId);
      }
      writeTagSet(db, inner, id, next);
      before.emplace(id, current);
      after.emplace(id, std::move(next));
      outcome.changed.push_back(id);
    }
  });
  return tagOutcome(db, std::move(outcome), std::move(before), std::move(after));
}

QFuture<BatchOutcome> toggleTransactionTag(AppDatabase& db, std::vector<qint64> ids, qint64 tagId,
                                           bool skipUnchanged) {
  return batchInTransaction(db, [&db, ids = std::move(ids), tagId, skipUnchanged](TransactionContext& tx) {
    return toggleTransactionTag(db, tx, ids, tagId, skipUnchanged);
  });
}

BatchOutcome clearTransactionTags(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                                  bool skipUntagged) {
  const std::vector<qint64> distinct = distinctIds(ids);
  BatchOutcome outcome;
  TagSets before;
  TagSets after;
  tx.transaction([&](TransactionContext& inner) {
    const std::vector<qint64> targets = taggable(db, inner, distinct, outcome.left);
    const TagSets sets = tagsOf(inner, targets);
    for (const qint64 id : targets) {
      if (skipUntagged && sets.at(id).empty()) {
        outcome.unchanged.push_back(id);
        continue;
      }
      writeTagSet(db, inner, id, {});
      before.emplace(id, sets.at(id));
      after.emplace(id, std::set<qint64>{});
      outcome.changed.push_back(id);
    }
  });
  return tagOutcome(db, std::move(outcome), std::move(before), std::move(after));
}

QFuture<BatchOutcome> clearTransactionTags(AppDatabase& db, std::vector<qint64> ids, bool skipUntagged) {
  return batchInTransaction(db, [&db, ids = std::move(ids), skipUntagged](TransactionContext& tx) {
    return clearTransactionTags(db, tx, ids, skipUntagged);
  });
}

BatchOutcome setTransactionStates(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                                  TransactionState state, qint64 registerAccountId, StateBatchOptions options) {
  const std::vector<qint64> distinct = distinctIds(ids);
  const qint64 newCode = code(state);
  BatchOutcome outcome;
  std::map<qint64, StateRecord> records;
  tx.transaction([&](TransactionContext& inner) {
    const Rows rows = liveTransactionRows(db, inner, distinct);
    for (const qint64 id : distinct) {
      const auto found = rows.find(id);
      if (id < 0) {
        outcome.left.emplace_back(id, BatchLeft::otherAccountsSplitLine);
        continue;
      }
      if (found == rows.end()) {
        outcome.left.emplace_back(id, BatchLeft::gone);
        continue;
      }
      const Transaction& row = found->second;
      const TransactionStateSides sides = sidesOf(row, registerAccountId, options.bothSides);
      if (options.onlyIfCurrently.has_value()) {
        const qint64 required = code(*options.onlyIfCurrently);
        if ((sides.source && row.state != required) || (sides.transfer && row.transferState.value_or(0) != required)) {
          outcome.unchanged.push_back(id);
          continue;
        }
      }
      const bool differs = (sides.source && row.state != newCode) ||
                           (sides.transfer && row.transferState != std::optional<qint64>(newCode));
      if (options.skipUnchanged && !differs) {
        outcome.unchanged.push_back(id);
        continue;
      }
      records.emplace(id, StateRecord{.source = sides.source,
                                      .state = row.state,
                                      .transfer = sides.transfer,
                                      .transferState = row.transferState});
      setTransactionState(db, inner, id, state, sides);
      outcome.changed.push_back(id);
    }
  });
  if (!outcome.changed.empty()) {
    outcome.undo = [database = &db, changed = outcome.changed, records, newCode]() {
      return database->transaction<qint64>([=](TransactionContext& undoTx) -> qint64 {
        const Rows rows = liveTransactionRows(*database, undoTx, changed);
        qint64 notPutBack = 0;
        for (const qint64 id : changed) {
          const auto found = rows.find(id);
          if (found == rows.end()) {
            ++notPutBack;
            continue;
          }
          const StateRecord& record = records.at(id);
          const bool sourceHolds = record.source && found->second.state == newCode;
          const bool transferHolds = record.transfer && found->second.transferState == std::optional<qint64>(newCode);
          if ((record.source && !sourceHolds) || (record.transfer && !transferHolds)) ++notPutBack;
          if (!sourceHolds && !transferHolds) continue;
          TransactionsCompanion changes;
          if (sourceHolds) changes.state = record.state;
          if (transferHolds) changes.transferState = record.transferState;
          updateRowWithStamp(*database, undoTx, database->transactions(), id, std::move(changes));
        }
        return notPutBack;
      });
    };
  }
  return outcome;
}

QFuture<BatchOutcome> setTransactionStates(AppDatabase& db, std::vector<qint64> ids, TransactionState state,
                                           qint64 registerAccountId, StateBatchOptions options) {
  return batchInTransaction(db, [&db, ids = std::move(ids), state, registerAccountId, options](TransactionContext& tx) {
    return setTransactionStates(db, tx, ids, state, registerAccountId, options);
  });
}

qint64 countMarkedForState(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, TransactionState state,
                           bool bothSides, qint64 registerAccountId) {
  if (state == TransactionState::reconciled) return 0;
  const qint64 reconciled = code(TransactionState::reconciled);
  qint64 count = 0;
  for (const auto& [id, row] : liveTransactionRows(db, tx, distinctIds(ids))) {
    const TransactionStateSides sides = sidesOf(row, registerAccountId, bothSides);
    if ((sides.source && row.state == reconciled) ||
        (sides.transfer && row.transferState == std::optional<qint64>(reconciled))) {
      ++count;
    }
  }
  return count;
}

QFuture<qint64> countMarkedForState(AppDatabase& db, std::vector<qint64> ids, TransactionState state, bool bothSides,
                                    qint64 registerAccountId) {
  return db.transaction<qint64>([&db, ids = std::move(ids), state, bothSides,
                                 registerAccountId](TransactionContext& tx) -> qint64 {
    return countMarkedForState(db, tx, ids, state, bothSides, registerAccountId);
  });
}

BatchOutcome deleteTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids) {
  const std::vector<qint64> distinct = distinctIds(ids);
  BatchOutcome outcome;
  tx.transaction([&](TransactionContext& inner) {
    const Rows rows = liveTransactionRows(db, inner, distinct);
    const std::set<qint64> cashEntries = tradeCashEntries(db, inner, rows);
    for (const qint64 id : distinct) {
      if (id < 0) {
        outcome.left.emplace_back(id, BatchLeft::otherAccountsSplitLine);
      } else if (!rows.contains(id)) {
        outcome.left.emplace_back(id, BatchLeft::gone);
      } else if (cashEntries.contains(id)) {
        outcome.left.emplace_back(id, BatchLeft::tradeCashEntry);
      } else {
        deleteTransaction(db, inner, id);
        outcome.changed.push_back(id);
      }
    }
  });
  if (!outcome.changed.empty()) {
    outcome.undo = [database = &db, changed = outcome.changed]() {
      return database->transaction<qint64>([=](TransactionContext& undoTx) -> qint64 {
        for (const qint64 id : changed) restoreTransaction(*database, undoTx, id);
        return 0;
      });
    };
  }
  return outcome;
}

QFuture<BatchOutcome> deleteTransactions(AppDatabase& db, std::vector<qint64> ids) {
  return batchInTransaction(db,
                            [&db, ids = std::move(ids)](TransactionContext& tx) { return deleteTransactions(db, tx, ids); });
}

qint64 countMarkedForDelete(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids) {
  const qint64 cleared = code(TransactionState::cleared);
  const qint64 reconciled = code(TransactionState::reconciled);
  const auto marked = [&](std::optional<qint64> state) { return state == cleared || state == reconciled; };
  const Rows rows = liveTransactionRows(db, tx, distinctIds(ids));
  const std::set<qint64> cashEntries = tradeCashEntries(db, tx, rows);
  qint64 count = 0;
  for (const auto& [id, row] : rows) {
    if (cashEntries.contains(id)) continue;
    if (marked(row.state) || (row.type == kTransferTypeCode && marked(row.transferState))) ++count;
  }
  return count;
}

QFuture<qint64> countMarkedForDelete(AppDatabase& db, std::vector<qint64> ids) {
  return db.transaction<qint64>([&db, ids = std::move(ids)](TransactionContext& tx) -> qint64 {
    return countMarkedForDelete(db, tx, ids);
  });
}

BatchOutcome acceptImportedTransactions(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
  return tx.transaction([&](TransactionContext& inner) {
    const qint64 imported = code(TransactionState::imported);
    std::vector<qint64> taken;
    {
      Statement select = inner.connection().prepare(
          "SELECT * FROM transactions WHERE deleted_at IS NULL AND ((account_id = ? AND state = ?) OR "
          "(transfer_account_id = ? AND transfer_state = ?)) ORDER BY id");
      select.bindAll(std::array<SqlValue, 4>{accountId, imported, accountId, imported});
      while (select.step()) {
        const LedgerTransaction row = LedgerTransactionMapping(db.transactions()).map(select.row());
        if (std::ranges::count(importedSideAccounts(row), accountId) > 0) taken.push_back(row.id);
      }
    }
    return setTransactionStates(db, inner, taken, TransactionState::cleared, accountId,
                                {.onlyIfCurrently = TransactionState::imported});
  });
}

QFuture<BatchOutcome> acceptImportedTransactions(AppDatabase& db, qint64 accountId) {
  return batchInTransaction(
      db, [&db, accountId](TransactionContext& tx) { return acceptImportedTransactions(db, tx, accountId); });
}

}  // namespace pv
