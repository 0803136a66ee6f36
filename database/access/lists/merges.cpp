#include "database/access/lists/merges.h"

#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "database/access/lists/reference_rewrites.h"
#include "database/access/lists/trash.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

using internal::idsIn;
using internal::keysOf;
using internal::pairsIn;
using internal::updateStampedByIds;
using internal::updateStampedWhereIn;

StampedRows named(std::vector<qint64> ids) {
  StampedRows rows;
  rows.ids = std::move(ids);
  return rows;
}

struct CategoryRow {
  qint64 id = 0;
  QString name;
  std::optional<QString> uid;
};

std::optional<CategoryRow> categoryRow(TransactionContext& tx, qint64 id, bool liveOnly) {
  Statement select = tx.connection().prepare(
      liveOnly ? R"(SELECT "id", "name", "uid" FROM "categories" WHERE "id" = ? AND "deleted_at" IS NULL)"
               : R"(SELECT "id", "name", "uid" FROM "categories" WHERE "id" = ?)");
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  const ResultRow& row = select.row();
  return CategoryRow{row.integer(0), row.text(1),
                     row.isNull(2) ? std::nullopt : std::optional<QString>(row.text(2))};
}

// Rows of `table` whose `column` is in `values`, each with that column.
std::map<qint64, qint64> referencesIn(TransactionContext& tx, const char* table, const char* column,
                                      std::span<const qint64> values) {
  return pairsIn(tx,
                 QStringLiteral(R"(SELECT "id", "%2" FROM "%3" WHERE "%2" IN (%1))")
                     .arg(QStringLiteral("%1"), QLatin1String(column), QLatin1String(table)),
                 values);
}

// Of `ids`, those of `table` whose `column` is `value`, ascending.
std::vector<qint64> stillNaming(TransactionContext& tx, const char* table, const char* column, qint64 value,
                                std::span<const qint64> ids) {
  return idsIn(tx,
               QStringLiteral(R"(SELECT "id" FROM "%2" WHERE "%3" = ? AND "id" IN (%1) ORDER BY "id")")
                   .arg(QStringLiteral("%1"), QLatin1String(table), QLatin1String(column)),
               ids, {SqlValue(value)});
}

// Of the transaction ids, those that still have a row.
std::vector<qint64> existingTransactions(TransactionContext& tx, const std::set<qint64>& ids) {
  const std::vector<qint64> listed(ids.begin(), ids.end());
  return idsIn(tx, QStringLiteral(R"(SELECT "id" FROM "transactions" WHERE "id" IN (%1) ORDER BY "id")"), listed);
}

template <class Map>
std::map<qint64, qint64> allTo(const Map& rows, qint64 value) {
  std::map<qint64, qint64> out;
  for (const auto& entry : rows) out.emplace(entry.first, value);
  return out;
}

struct ScheduleRewrite {
  qint64 scheduleId = 0;
  std::optional<QString> stored;
};

}  // namespace

MergeResult mergePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> sourceIds, qint64 targetId) {
  return tx.transaction([&](TransactionContext& inner) {
    std::vector<qint64> sources;
    std::set<qint64> seen;
    for (const qint64 id : sourceIds) {
      if (seen.insert(id).second) sources.push_back(id);
    }
    if (sources.empty() || seen.contains(targetId)) throw MergeRefusedException(MergeRefusal::notDistinct);
    std::vector<qint64> mentioned = sources;
    mentioned.push_back(targetId);
    const std::vector<qint64> live = idsIn(
        inner, QStringLiteral(R"(SELECT "id" FROM "payees" WHERE "deleted_at" IS NULL AND "id" IN (%1))"), mentioned);
    if (live.size() != mentioned.size()) throw MergeRefusedException(MergeRefusal::notDistinct);

    MergeResult result;
    result.sourceIds = sources;
    result.targetId = targetId;
    result.rewrittenTransactions = referencesIn(inner, "transactions", "payee_id", sources);
    result.rewrittenSchedules = referencesIn(inner, "scheduled_transactions", "payee_id", sources);
    const QString payeeColumn = QStringLiteral("payee_id");
    if (!result.rewrittenTransactions.empty()) {
      updateStampedWhereIn(db, inner, db.transactions(), named(keysOf(result.rewrittenTransactions)),
                           payeeColumn, sources, [targetId](const QDateTime& stamp) {
                             return TransactionsCompanion{.payeeId = std::optional<qint64>(targetId),
                                                          .updatedAt = std::optional<QDateTime>(stamp)};
                           });
    }
    if (!result.rewrittenSchedules.empty()) {
      updateStampedWhereIn(db, inner, db.scheduledTransactions(), named(keysOf(result.rewrittenSchedules)),
                           payeeColumn, sources, [targetId](const QDateTime& stamp) {
                             return ScheduledTransactionsCompanion{.payeeId = std::optional<qint64>(targetId),
                                                                   .updatedAt = std::optional<QDateTime>(stamp)};
                           });
    }
    updateStampedWhereIn(db, inner, db.payees(), named(sources), QStringLiteral("id"), sources,
                         [](const QDateTime& stamp) {
                           return PayeesCompanion{.deletedAt = std::optional<QDateTime>(stamp)};
                         });
    return result;
  });
}

QFuture<MergeResult> mergePayees(AppDatabase& db, std::vector<qint64> sourceIds, qint64 targetId) {
  return db.transaction<MergeResult>([&db, sourceIds = std::move(sourceIds), targetId](TransactionContext& tx) {
    return mergePayees(db, tx, sourceIds, targetId);
  });
}

MergeResult mergeCategories(AppDatabase& db, TransactionContext& tx, qint64 sourceId, qint64 targetId) {
  return tx.transaction([&](TransactionContext& inner) {
    const std::optional<CategoryRow> source = categoryRow(inner, sourceId, true);
    const std::optional<CategoryRow> target = categoryRow(inner, targetId, true);
    if (sourceId == targetId || !source || !target) throw MergeRefusedException(MergeRefusal::notDistinct);
    const QString prefix = source->name.toLower() + QLatin1Char(':');
    {
      Statement live = inner.connection().prepare(R"(SELECT "id", "name" FROM "categories" WHERE "deleted_at" IS NULL)");
      while (live.step()) {
        if (live.row().integer(0) != targetId && live.row().text(1).toLower().startsWith(prefix)) {
          throw MergeRefusedException(MergeRefusal::sourceHasSubcategories);
        }
      }
    }
    if (target->name.toLower().startsWith(prefix)) throw MergeRefusedException(MergeRefusal::targetInsideSource);

    const std::vector<qint64> sourceList{sourceId};
    MergeResult result;
    result.sourceIds = sourceList;
    result.targetId = targetId;
    result.rewrittenTransactions = referencesIn(inner, "transactions", "category_id", sourceList);
    result.rewrittenSchedules = referencesIn(inner, "scheduled_transactions", "category_id", sourceList);
    const std::map<qint64, qint64> splitParents = pairsIn(
        inner, QStringLiteral(R"(SELECT "id", "transaction_id" FROM "transaction_splits" WHERE "category_id" IN (%1))"),
        sourceList);
    std::set<qint64> parentIds;
    for (const auto& [split, parent] : splitParents) parentIds.insert(parent);
    const std::vector<qint64> parents = existingTransactions(inner, parentIds);

    std::vector<ScheduleRewrite> scheduleRewrites;
    if (source->uid && target->uid) {
      const QString sourceUid = *source->uid;
      const QString targetUid = *target->uid;
      for (const ScheduleNaming& naming : schedulesNaming(db, inner, sourceUid)) {
        const std::vector<QString> amounts = storedLineAmounts(naming.row.children);
        std::vector<MergedScheduleLine> noted;
        for (std::size_t i = 0; i < naming.children.lines.size() && i < amounts.size(); ++i) {
          const ScheduleChildLine& line = naming.children.lines[i];
          if (line.categoryUid == sourceUid) noted.push_back({static_cast<qint64>(i), amounts[i], line.comment});
        }
        if (noted.empty()) continue;
        ScheduleChildrenRewrite rewrite;
        rewrite.category = [&](const QString& uid) -> std::optional<QString> {
          return uid == sourceUid ? targetUid : uid;
        };
        std::optional<RewrittenScheduleChildren> rewritten = rewriteScheduleChildren(naming.row.children, rewrite);
        if (!rewritten) continue;
        scheduleRewrites.push_back({naming.row.id, std::move(rewritten->stored)});
        result.rewrittenScheduleLines.emplace(naming.row.id, std::move(noted));
      }
    }
    const std::vector<qint64> defaults = internal::idsOf(
        inner, R"(SELECT "id" FROM "payees" WHERE "default_category_id" = ? ORDER BY "id")", {SqlValue(sourceId)});

    result.rewrittenSplits = allTo(splitParents, sourceId);
    for (const qint64 payee : defaults) result.rewrittenPayeeDefaults.emplace(payee, sourceId);

    const QString categoryColumn = QStringLiteral("category_id");
    if (!result.rewrittenTransactions.empty()) {
      updateStampedWhereIn(db, inner, db.transactions(), named(keysOf(result.rewrittenTransactions)), categoryColumn,
                           sourceList, [targetId](const QDateTime& stamp) {
                             return TransactionsCompanion{.categoryId = std::optional<qint64>(targetId),
                                                          .updatedAt = std::optional<QDateTime>(stamp)};
                           });
    }
    if (!result.rewrittenSchedules.empty()) {
      updateStampedWhereIn(db, inner, db.scheduledTransactions(), named(keysOf(result.rewrittenSchedules)),
                           categoryColumn, sourceList, [targetId](const QDateTime& stamp) {
                             return ScheduledTransactionsCompanion{.categoryId = std::optional<qint64>(targetId),
                                                                   .updatedAt = std::optional<QDateTime>(stamp)};
                           });
    }
    if (!splitParents.empty()) {
      // Split lines carry no stamp: their parents are re-stamped instead.
      (void)db.transactionSplits().update(inner.connection(),
                                          TransactionSplitsCompanion{.categoryId = std::optional<qint64>(targetId)},
                                          u"\"category_id\" = ?", {SqlValue(sourceId)});
      touchTransactions(db, inner, parents);
    }
    if (!defaults.empty()) {
      updateStampedWhereIn(db, inner, db.payees(), named(defaults), QStringLiteral("default_category_id"), sourceList,
                           [targetId](const QDateTime& stamp) {
                             return PayeesCompanion{.defaultCategoryId = std::optional<qint64>(targetId),
                                                    .updatedAt = std::optional<QDateTime>(stamp)};
                           });
    }
    for (const ScheduleRewrite& rewrite : scheduleRewrites) {
      writeScheduleChildren(db, inner, rewrite.scheduleId, rewrite.stored);
    }
    updateStampedWhereIn(db, inner, db.categories(), named(sourceList), QStringLiteral("id"), sourceList,
                         [](const QDateTime& stamp) {
                           return CategoriesCompanion{.deletedAt = std::optional<QDateTime>(stamp)};
                         });
    return result;
  });
}

QFuture<MergeResult> mergeCategories(AppDatabase& db, qint64 sourceId, qint64 targetId) {
  return db.transaction<MergeResult>(
      [&db, sourceId, targetId](TransactionContext& tx) { return mergeCategories(db, tx, sourceId, targetId); });
}

qint64 undoMergePayees(AppDatabase& db, TransactionContext& tx, const MergeResult& merge) {
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    const std::vector<qint64> found =
        idsIn(inner, QStringLiteral(R"(SELECT "id" FROM "payees" WHERE "id" IN (%1))"), merge.sourceIds);
    const std::set<qint64> surviving(found.begin(), found.end());
    // Of the recorded rows that still name the target, those of a surviving
    // source, by source.
    const auto keptBySource = [&](const char* table, const std::map<qint64, qint64>& recorded) {
      std::map<qint64, std::vector<qint64>> kept;
      for (const qint64 id : stillNaming(inner, table, "payee_id", merge.targetId, keysOf(recorded))) {
        const qint64 source = recorded.at(id);
        if (surviving.contains(source)) kept[source].push_back(id);
      }
      return kept;
    };
    const std::map<qint64, std::vector<qint64>> transactions =
        keptBySource("transactions", merge.rewrittenTransactions);
    const std::map<qint64, std::vector<qint64>> schedules =
        keptBySource("scheduled_transactions", merge.rewrittenSchedules);

    qint64 putBack = 0;
    std::vector<qint64> restored;
    for (const qint64 source : merge.sourceIds) {
      if (!surviving.contains(source)) continue;
      restored.push_back(source);
      if (const auto rows = transactions.find(source); rows != transactions.end()) {
        updateStampedByIds(db, inner, db.transactions(), rows->second, [source](const QDateTime& stamp) {
          return TransactionsCompanion{.payeeId = std::optional<qint64>(source),
                                       .updatedAt = std::optional<QDateTime>(stamp)};
        });
        putBack += static_cast<qint64>(rows->second.size());
      }
      if (const auto rows = schedules.find(source); rows != schedules.end()) {
        updateStampedByIds(db, inner, db.scheduledTransactions(), rows->second, [source](const QDateTime& stamp) {
          return ScheduledTransactionsCompanion{.payeeId = std::optional<qint64>(source),
                                                .updatedAt = std::optional<QDateTime>(stamp)};
        });
        putBack += static_cast<qint64>(rows->second.size());
      }
    }
    restorePayees(db, inner, restored);
    return putBack;
  });
}

QFuture<qint64> undoMergePayees(AppDatabase& db, MergeResult merge) {
  return db.transaction<qint64>(
      [&db, merge = std::move(merge)](TransactionContext& tx) { return undoMergePayees(db, tx, merge); });
}

qint64 undoMergeCategories(AppDatabase& db, TransactionContext& tx, const MergeResult& merge) {
  if (merge.sourceIds.size() != 1) throw ArgumentError("sourceIds", "must hold exactly one id");
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    const qint64 sourceId = merge.sourceIds.front();
    const qint64 targetId = merge.targetId;
    const std::optional<CategoryRow> source = categoryRow(inner, sourceId, false);
    if (!source) return 0;  // purged since: nothing to put back onto

    const std::vector<qint64> transactions =
        stillNaming(inner, "transactions", "category_id", targetId, keysOf(merge.rewrittenTransactions));
    const std::vector<qint64> schedules =
        stillNaming(inner, "scheduled_transactions", "category_id", targetId, keysOf(merge.rewrittenSchedules));
    const std::map<qint64, qint64> splits =
        pairsIn(inner,
                QStringLiteral(R"(SELECT "id", "transaction_id" FROM "transaction_splits" )"
                               R"(WHERE "category_id" = ? AND "id" IN (%1))"),
                keysOf(merge.rewrittenSplits), {SqlValue(targetId)});

    std::vector<ScheduleRewrite> scheduleRewrites;
    qint64 linesPutBack = 0;
    const std::optional<CategoryRow> target = categoryRow(inner, targetId, false);
    if (source->uid && target && target->uid) {
      for (const auto& [scheduleId, lines] : merge.rewrittenScheduleLines) {
        Statement select =
            inner.connection().prepare(R"(SELECT "children" FROM "scheduled_transactions" WHERE "id" = ?)");
        select.bind(1, scheduleId);
        if (!select.step()) continue;
        const std::optional<QString> stored =
            select.row().isNull(0) ? std::nullopt : std::optional<QString>(select.row().text(0));
        const ScheduleChildrenRead read = readScheduleChildren(stored);
        const ScheduleChildren* children = std::get_if<ScheduleChildren>(&read);
        if (children == nullptr) continue;
        const std::vector<QString> amounts = storedLineAmounts(stored);
        std::set<std::size_t> back;
        for (const MergedScheduleLine& recorded : lines) {
          if (recorded.index < 0 || recorded.index >= static_cast<qint64>(children->lines.size()) ||
              recorded.index >= static_cast<qint64>(amounts.size())) {
            continue;
          }
          const auto at = static_cast<std::size_t>(recorded.index);
          const ScheduleChildLine& line = children->lines[at];
          if (line.categoryUid == target->uid && amounts[at] == recorded.amount && line.comment == recorded.comment) {
            back.insert(at);
          }
        }
        if (back.empty()) continue;
        ScheduleChildrenRewrite rewrite;
        rewrite.onLine = [&back](std::size_t at) { return back.contains(at); };
        rewrite.category = [&](const QString& uid) -> std::optional<QString> {
          return uid == *target->uid ? source->uid : uid;
        };
        std::optional<RewrittenScheduleChildren> rewritten = rewriteScheduleChildren(stored, rewrite);
        if (!rewritten) continue;
        scheduleRewrites.push_back({scheduleId, std::move(rewritten->stored)});
        linesPutBack += static_cast<qint64>(back.size());
      }
    }
    std::set<qint64> parentIds;
    for (const auto& [split, parent] : splits) parentIds.insert(parent);
    const std::vector<qint64> parents = existingTransactions(inner, parentIds);

    updateStampedByIds(db, inner, db.transactions(), transactions, [sourceId](const QDateTime& stamp) {
      return TransactionsCompanion{.categoryId = std::optional<qint64>(sourceId),
                                   .updatedAt = std::optional<QDateTime>(stamp)};
    });
    updateStampedByIds(db, inner, db.scheduledTransactions(), schedules, [sourceId](const QDateTime& stamp) {
      return ScheduledTransactionsCompanion{.categoryId = std::optional<qint64>(sourceId),
                                            .updatedAt = std::optional<QDateTime>(stamp)};
    });
    const std::vector<qint64> splitIds = keysOf(splits);
    for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(splitIds))) {
      (void)db.transactionSplits().update(
          inner.connection(), TransactionSplitsCompanion{.categoryId = std::optional<qint64>(sourceId)},
          QStringLiteral(R"("id" IN ()") + internal::placeholders(chunk.size()) + QLatin1Char(')'),
          internal::idValues(chunk));
    }
    if (!splitIds.empty()) touchTransactions(db, inner, parents);
    const std::vector<qint64> defaults =
        stillNaming(inner, "payees", "default_category_id", targetId, keysOf(merge.rewrittenPayeeDefaults));
    updateStampedByIds(db, inner, db.payees(), defaults, [sourceId](const QDateTime& stamp) {
      return PayeesCompanion{.defaultCategoryId = std::optional<qint64>(sourceId),
                             .updatedAt = std::optional<QDateTime>(stamp)};
    });
    for (const ScheduleRewrite& rewrite : scheduleRewrites) {
      writeScheduleChildren(db, inner, rewrite.scheduleId, rewrite.stored);
    }
    restoreCategories(db, inner, std::vector<qint64>{sourceId});
    return static_cast<qint64>(transactions.size() + schedules.size() + splitIds.size()) + linesPutBack;
  });
}

QFuture<qint64> undoMergeCategories(AppDatabase& db, MergeResult merge) {
  return db.transaction<qint64>(
      [&db, merge = std::move(merge)](TransactionContext& tx) { return undoMergeCategories(db, tx, merge); });
}

std::vector<ScheduleNaming> schedulesNaming(AppDatabase& db, TransactionContext& tx, const QString& uid) {
  // The text match narrows the rows; only those are decoded. LIKE's own
  // wildcards in the uid are escaped.
  QString pattern = uid;
  pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  Statement select = tx.connection().prepare(
      R"(SELECT * FROM "scheduled_transactions" WHERE "children" LIKE ? ESCAPE '\' ORDER BY "id")");
  select.bind(1, QLatin1Char('%') + pattern + QLatin1Char('%'));
  std::vector<ScheduleNaming> found;
  const ScheduledTransactionsTable& table = db.scheduledTransactions();
  while (select.step()) {
    ScheduledTransaction row = table.map(select.row());
    ScheduleChildrenRead read = readScheduleChildren(row.children);
    ScheduleChildren* children = std::get_if<ScheduleChildren>(&read);
    if (children == nullptr) continue;
    bool names = false;
    for (const ScheduleChildLine& line : children->lines) {
      if (line.categoryUid == uid || line.transferAccountUid == uid) names = true;
    }
    for (const QString& tag : children->tagUids) {
      if (tag == uid) names = true;
    }
    if (names) found.push_back({std::move(*children), std::move(row)});
  }
  return found;
}

QFuture<std::vector<ScheduleNaming>> schedulesNaming(AppDatabase& db, QString uid) {
  return db.transaction<std::vector<ScheduleNaming>>(
      [&db, uid = std::move(uid)](TransactionContext& tx) { return schedulesNaming(db, tx, uid); });
}

void writeScheduleChildren(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                           const std::optional<QString>& stored) {
  const std::vector<qint64> id{scheduleId};
  updateStampedWhereIn(db, tx, db.scheduledTransactions(), named(id), QStringLiteral("id"), id,
                       [&stored](const QDateTime& stamp) {
                         return ScheduledTransactionsCompanion{.children = stored,
                                                               .updatedAt = std::optional<QDateTime>(stamp)};
                       });
}

void writeScheduleChildren(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                           const ScheduleChildren& children) {
  writeScheduleChildren(db, tx, scheduleId, writeScheduleChildren(children));
}

QFuture<void> writeScheduleChildren(AppDatabase& db, qint64 scheduleId, ScheduleChildren children) {
  return db.transaction<void>([&db, scheduleId, children = std::move(children)](TransactionContext& tx) {
    writeScheduleChildren(db, tx, scheduleId, children);
  });
}

}  // namespace pv
