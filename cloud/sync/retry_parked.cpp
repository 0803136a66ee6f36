#include "cloud/sync/retry_parked.h"

#include <nlohmann/json.hpp>

#include "cloud/sync/parked_applies.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/stamps/sync_queue.h"
#include "database/tables/sync_pending_apply_table.h"

namespace pv {
namespace {

// Whole seconds, rounded up.
qint64 secondsUp(qint64 stampMillis) { return stampMillis / 1000 + (stampMillis % 1000 > 0 ? 1 : 0); }

}  // namespace

RetryResult retryParkedApplies(AppDatabase& db, TransactionContext& tx, const ParkedApplyOperation& apply) {
  RetryResult result;
  bool progress = true;
  while (progress) {
    progress = false;
    ++result.passes;
    for (const SyncPendingApplyData& entry : parkedForRetry(tx.connection(), db.syncPendingApply())) {
      const std::optional<ParkedApply> parked = parkedApplyOf(entry.rowJson);
      if (!parked) continue;
      const ApplyOutcome outcome =
          apply(tx, entry.recordType, entry.recordUid, parked->row, entry.stampMillis, parked->deleted);
      if (outcome.resend()) {
        result.resends.push_back({outcome.deleted(), entry.recordType, entry.recordUid,
                                  outcome.stampSecs().value_or(secondsUp(entry.stampMillis))});
      }
      if (outcome.kind() == ApplyKind::applied) {
        result.applied.push_back({entry.recordType, entry.recordUid, outcome.stamp().value_or(0)});
      }
      if (outcome.kind() != ApplyKind::parked) progress = true;
    }
  }
  return result;
}

}  // namespace pv
