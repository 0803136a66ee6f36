// Row application: one incoming record of a pull written to the document's
// tables with last-writer-wins, compared in whole seconds between the
// record's stamp and the local row's version. At a tie an unpushed local
// change wins and a transaction's lines and tags are decided apart; a row
// new here may take over the live local row of its natural key; references
// arrive as uids (currencies as codes) and become local ids; a record that
// cannot be applied yet is parked; and when the local row holds what the
// record lacks the outcome asks for it to be pushed back.
//
// Plain statements, so the written row keeps the sender's stamps. Worker
// thread only, inside the pull's transaction (foreign keys deferred); each
// record's write runs in its own savepoint. Database failures, and errors
// other than a constraint failure of the write, are thrown to the caller.
#pragma once

#include <QString>

#include <functional>

#include "cloud/sync/apply_outcome.h"
#include "cloud/sync/retry_parked.h"
#include "core/json_text.h"

namespace pv {

class AppDatabase;
class IncomingDays;
class TransactionContext;

// True when the pull itself wrote `recordUid` at `stampSecs` (the tracker's
// echo marks).
using EchoMarkTest = std::function<bool(const QString& recordUid, qint64 stampSecs)>;

// What one pull hands to every record it applies.
struct ApplyContext {
  AppDatabase& db;
  IncomingDays& days;
  QString documentUid;  // for the fixed-uid records
  EchoMarkTest hasEchoMark;
};

[[nodiscard]] ApplyOutcome applyWireRow(const ApplyContext& context, TransactionContext& tx, bool deleted,
                                        const QString& recordType, const QString& recordUid, const OrderedJson& row,
                                        qint64 stampMillis);

// The retry's operation over a pull's context, which must outlive it.
[[nodiscard]] ParkedApplyOperation parkedApplyOperation(const ApplyContext& context);

}  // namespace pv
