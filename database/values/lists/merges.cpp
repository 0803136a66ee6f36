#include "database/values/lists/merges.h"

namespace pv {

qint64 MergeResult::replacements() const {
  qint64 lines = 0;
  for (const auto& entry : rewrittenScheduleLines) lines += static_cast<qint64>(entry.second.size());
  return static_cast<qint64>(rewrittenTransactions.size() + rewrittenSchedules.size() + rewrittenSplits.size()) +
         lines;
}

QString toString(MergeRefusal refusal) {
  switch (refusal) {
    case MergeRefusal::notDistinct:
      return QStringLiteral("MergeRefusal.notDistinct");
    case MergeRefusal::targetInsideSource:
      return QStringLiteral("MergeRefusal.targetInsideSource");
    case MergeRefusal::sourceHasSubcategories:
      return QStringLiteral("MergeRefusal.sourceHasSubcategories");
  }
  return QStringLiteral("MergeRefusal.notDistinct");
}

MergeRefusedException::MergeRefusedException(MergeRefusal refusal)
    : StateError("MergeRefusedException(" + toString(refusal).toStdString() + ")"), refusal_(refusal) {}

}  // namespace pv
