// Merges of payees and categories and their undo: a merge points every
// reference of the sources at the target, soft-deletes the sources and
// records what it rewrote; the undo puts back each recorded reference that
// still shows the merge and restores the sources. Also the two helpers over
// schedule child lines that every removal shares. Each operation has a form
// over the caller's transaction and one that opens its own and returns a
// future; a refusal or failure leaves the document as it was.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "database/engine/state_error.h"
#include "database/schema/schedule_children.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// A schedule child line whose category uid a merge replaced, as it stood.
struct MergedScheduleLine {
  qint64 index = 0;  // position in the schedule's lines, from 0
  QString amount{};  // "a", as plain decimal text
  QString comment{};  // "c", empty when absent

  friend bool operator==(const MergedScheduleLine&, const MergedScheduleLine&) = default;
};

// What a merge rewrote, each row with the reference it held before. Held
// only in memory, by the undo entry of the screen that merged.
struct MergeResult {
  std::vector<qint64> sourceIds{};  // payees: distinct, first seen first; categories: one
  qint64 targetId = 0;
  std::map<qint64, qint64> rewrittenTransactions{};
  std::map<qint64, qint64> rewrittenSchedules{};
  std::map<qint64, qint64> rewrittenSplits{};          // categories only
  std::map<qint64, qint64> rewrittenPayeeDefaults{};   // categories only
  std::map<qint64, std::vector<MergedScheduleLine>> rewrittenScheduleLines{};  // categories only

  // Transactions, schedules, split lines and schedule lines; payee defaults
  // are not counted.
  [[nodiscard]] qint64 replacements() const;

  friend bool operator==(const MergeResult&, const MergeResult&) = default;
};

// Why a merge is refused, in the order the rules are checked.
enum class MergeRefusal {
  notDistinct,             // no source, the target among them, or a row missing or soft-deleted
  targetInsideSource,      // the target category lies inside the source
  sourceHasSubcategories,  // the source has a live sub-category other than the target
};

// "MergeRefusal." and the value's name.
[[nodiscard]] QString toString(MergeRefusal refusal);

// Thrown before the first write; the text is "MergeRefusedException(" with
// the refusal's text and ")".
class MergeRefusedException : public StateError {
 public:
  explicit MergeRefusedException(MergeRefusal refusal);
  [[nodiscard]] MergeRefusal refusal() const noexcept { return refusal_; }

 private:
  MergeRefusal refusal_;
};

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
