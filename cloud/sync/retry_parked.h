// The retry of parked incoming records at a pull: passes over every parked
// record, oldest stamp first, until a pass makes no progress, so a child
// whose parent arrived meanwhile is applied after it. Worker thread only,
// inside the pull's transaction; database failures and those of the apply
// operation are passed on.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "cloud/sync/apply_outcome.h"
#include "core/json_text.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// Applies one parked record again (row application's `applyWireRow` with the
// pull's state). An applied or noop outcome must have cleared the parked
// copy (clearSettledRecord), as row application does.
using ParkedApplyOperation = std::function<ApplyOutcome(TransactionContext& tx, const QString& recordType,
                                                        const QString& recordUid, const OrderedJson& row,
                                                        qint64 stampMillis, bool deleted)>;

struct RetriedRecord {
  QString recordType;
  QString recordUid;
  qint64 stamp = 0;  // whole seconds
  friend bool operator==(const RetriedRecord&, const RetriedRecord&) = default;
};

struct RetryResend {
  bool deleted = false;
  QString recordType;
  QString recordUid;
  qint64 stamp = 0;  // whole seconds
  friend bool operator==(const RetryResend&, const RetryResend&) = default;
};

struct RetryResult {
  std::vector<RetriedRecord> applied;  // with the written version
  std::vector<RetryResend> resends;    // to queue for push again
  int passes = 0;                      // the last one made no progress
};

// Parked entries whose JSON is no map are passed over and stay parked;
// deletion markers are never retried. A resend without its own stamp takes
// the parked stamp rounded up to whole seconds.
[[nodiscard]] RetryResult retryParkedApplies(AppDatabase& db, TransactionContext& tx, const ParkedApplyOperation& apply);

}  // namespace pv
