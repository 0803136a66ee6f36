// What a merge of payees or categories rewrote, kept for its undo, and why
// a merge is refused. The merges are in database/access/lists/merges.h.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <vector>

#include "database/engine/state_error.h"

namespace pv {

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

}  // namespace pv
