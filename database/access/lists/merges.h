// Merges of payees and categories and their undo: a merge points every
// reference of the sources at the target, soft-deletes the sources and
// records what it rewrote; the undo puts back each recorded reference that
// still shows the merge and restores the sources (what a merge did and why
// one is refused: database/values/lists/merges.h). Also the two helpers over
// schedule child lines that every removal shares. Each operation has a form
// over the caller's transaction and one that opens its own and returns a
// future; a refusal or failure leaves the document as it was.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "database/schema/schedule_children.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/values/lists/merges.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// Folds the sources into the target payee: payee_id of transactions and
// schedules, live or soft-deleted; the sources are soft-deleted.
MergeResult mergePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> sourceIds, qint64 targetId);
[[nodiscard]] QFuture<MergeResult> mergePayees(AppDatabase& db, std::vector<qint64> sourceIds, qint64 targetId);

// Folds one category into another: category_id of transactions, schedules
// and split lines, payee default categories and the category uid of
// schedule child lines; the source is soft-deleted.
MergeResult mergeCategories(AppDatabase& db, TransactionContext& tx, qint64 sourceId, qint64 targetId);
[[nodiscard]] QFuture<MergeResult> mergeCategories(AppDatabase& db, qint64 sourceId, qint64 targetId);

// The references put back (transactions and schedules). Rows changed since
// the merge keep their change; a purged source is passed over.
qint64 undoMergePayees(AppDatabase& db, TransactionContext& tx, const MergeResult& merge);
[[nodiscard]] QFuture<qint64> undoMergePayees(AppDatabase& db, MergeResult merge);
// The references put back (transactions, schedules, split lines, schedule
// lines); 0, changing nothing, when the source was purged. Throws
// ArgumentError unless the result holds exactly one source.
qint64 undoMergeCategories(AppDatabase& db, TransactionContext& tx, const MergeResult& merge);
[[nodiscard]] QFuture<qint64> undoMergeCategories(AppDatabase& db, MergeResult merge);

// A schedule whose child lines name a uid as category or transfer account,
// or whose tags hold it, with its decoded children.
struct ScheduleNaming {
  ScheduleChildren children;
  ScheduledTransaction row;
};

// Every schedule, live or soft-deleted, whose children name `uid`, in id
// order; a text that does not decode is passed over.
[[nodiscard]] std::vector<ScheduleNaming> schedulesNaming(AppDatabase& db, TransactionContext& tx, const QString& uid);
[[nodiscard]] QFuture<std::vector<ScheduleNaming>> schedulesNaming(AppDatabase& db, QString uid);

// One stamped write of the schedule's `children` (NULL when there is
// nothing to store) and updated_at; the first form stores a text as given,
// the second the encoding of the children.
void writeScheduleChildren(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                           const std::optional<QString>& stored);
void writeScheduleChildren(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                           const ScheduleChildren& children);
QFuture<void> writeScheduleChildren(AppDatabase& db, qint64 scheduleId, ScheduleChildren children);

}  // namespace pv
